# Stand-in matcher: answers with the starting transform of b.temp (the
# second line of a.mch from column 34), and keeps copies of the exchange
# files for the test to read.
cp a.mch kept.mch
cp a.temp kept_a.txt
cp b.temp kept_b.txt
tail -n 1 a.mch | cut -c34-93 > coeff.dat
