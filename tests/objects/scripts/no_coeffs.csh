# Stand-in matcher that leaves no answer.
echo no match
