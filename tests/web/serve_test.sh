#!/usr/bin/env bash
# The serve command's TLS files: a FIFO, a folder, a file too large and one that is not PEM are
# each refused with why, before anything listens; the FIFO without waiting for a writer.
set -u
S=${QV_SALES:?path of quintavo-sales}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf -- '-----BEGIN CERTIFICATE-----\n' >"$T/good.pem"
mkfifo "$T/fifo.pem"
mkdir "$T/folder.pem"
head -c 1048577 /dev/zero >"$T/large.pem"
printf 'not a certificate\n' >"$T/plain.pem"
while read -r file says; do
  # A FIFO once held the command until a writer came: the bound only stops a hung test.
  timeout 60 "$S" serve --listen 127.0.0.1:0 --tls-cert "$T/$file" --tls-key "$T/good.pem" \
    "$T" >"$T/out" 2>"$T/err"
  rc=$?
  [ "$rc" = 2 ] || fail "$file: exit $rc, not 2: $(cat "$T/err")"
  grep -qF "$T/$file $says" "$T/err" || fail "$file: '$says' not in: $(cat "$T/err")"
done <<'CASES'
fifo.pem is not a regular file
folder.pem is not a regular file
large.pem is too large
plain.pem is not a PEM file
missing.pem cannot be read: No such file or directory
CASES
echo ok
