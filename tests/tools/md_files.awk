# The files of a Markdown page: each indented block whose first line, or second after a "#!",
# is "# /PATH" is written to DIR/PATH as it stands.
function flush(   path, i) {
  path = ""
  if (n >= 1 && block[1] ~ /^# \/[^ ]+$/) path = substr(block[1], 3)
  else if (n >= 2 && block[1] ~ /^#!/ && block[2] ~ /^# \/[^ ]+$/) path = substr(block[2], 3)
  if (path != "") {
    system("mkdir -p '" dir "'$(dirname '" path "')")
    while (n > 0 && block[n] == "") n--
    for (i = 1; i <= n; i++) print block[i] > (dir path)
    close(dir path)
    print path
  }
  n = 0
}
/^    / { block[++n] = substr($0, 5); next }
/^$/ { if (n > 0) block[++n] = ""; next }
{ flush() }
END { flush() }
