# After a ctest run: each test that skipped because it needs root, with the one line it gave
# (tests say "needs root: WHY"), read from ctest's log of the run (Testing/Temporary/LastTest.log).
/^[0-9]+\/[0-9]+ Test: / { test = $3 }
match($0, /needs root: .*/) && !(test in told) {
  told[test] = 1
  if (!count++) print "Skipped, as they need root (CI runs them as root):"
  printf "  %s: %s\n", test, substr($0, RSTART + 12)
}
