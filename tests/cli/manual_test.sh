#!/usr/bin/env bash
# The manual pages describe exactly the options the programs take: every option either
# program's --help names (each command's, for kelvane-cli) is in its manual page and the page
# names no other; every command has its entry; groff reads both pages without a warning.
#   manual_test.sh KELVANE_CLI KELVANE MAN_FOLDER
set -euo pipefail
cli=$1 app=$2 man=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

optionsIn() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
manOptions() { sed 's/\\-/-/g' "$1" | optionsIn; }

helpOptions=$({
  "$cli" --help
  for command in $("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }'); do
    "$cli" "$command" --help
  done
} | optionsIn)
if [[ "$helpOptions" != "$(manOptions "$man/kelvane-cli.1")" ]]; then
  fail "kelvane-cli(1) and --help name different options:"
  diff <(echo "$helpOptions") <(manOptions "$man/kelvane-cli.1") >&2 || true
fi
for command in $("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }'); do
  grep -qE "^\.BR? $command( |$)" "$man/kelvane-cli.1" || fail "kelvane-cli(1) has no entry for $command"
done
if [[ "$("$app" --help | optionsIn)" != "$(manOptions "$man/kelvane.1")" ]]; then
  fail "kelvane(1) and kelvane --help name different options:"
  diff <("$app" --help | optionsIn) <(manOptions "$man/kelvane.1") >&2 || true
fi
# The exit statuses the programs say are the ones the pages list.
grep -q "130" "$man/kelvane-cli.1" || fail "kelvane-cli(1) does not list exit status 130"
"$cli" --help | grep -q "130" || fail "kelvane-cli --help does not list exit status 130"
for page in "$man/kelvane.1" "$man/kelvane-cli.1"; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1 || true)
  [[ -z "$warnings" ]] || fail "groff warns about $(basename "$page"): $warnings"
done
((failures == 0)) && echo "manual: both pages match the programs"
exit $((failures > 0))
