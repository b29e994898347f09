# Sourced by the shell checks: a scratch directory ($work) removed at exit,
# and the lines they report by: ok WHAT, fail WHAT [WHY] (which sets failed).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
ok() { echo "ok    $1"; }
fail() { echo "FAIL  $1${2:+: $2}"; failed=1; }
