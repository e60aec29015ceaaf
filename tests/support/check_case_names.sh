#!/usr/bin/env bash
# Lists the tests of every test program given and fails when a case of a
# parameterised test is known only by its number: such a case needs a name
# generator, so that the test runner's lines name what it checks.
set -euo pipefail
status=0
for program in "$@"; do
  suite=""
  while IFS= read -r line; do
    case "$line" in
      "  "*)
        name="${line#  }"
        name="${name%%  #*}"
        if [[ "$name" =~ /[0-9]+$ || "$name" =~ ^[0-9]+$ ]]; then
          echo "$(basename "$program"): ${suite}${name} has no readable name"
          status=1
        fi
        ;;
      *) suite="${line%%  #*}" ;;
    esac
  done < <("$program" --gtest_list_tests)
done
exit $status
