#!/usr/bin/env bash
# The bash completion kelvane-cli makes offers what each command takes, and nothing it refuses:
# a table of command lines and the words offered at their end, run with compgen in a fresh
# bash, without bash-completion and with it when it is installed; the zsh script with the
# completion system's functions standing in, and the fish one with `complete -C`, when those
# shells are there.
#   completion_test.sh KELVANE_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir/sub" && touch "$work/dir/file.json"
"$cli" completion bash >"$work/kelvane-cli.bash"

failures=0
# offered LINE: the words offered for the last word of LINE (a trailing space starts a new one).
offered() {
  local loader=$1 line=$2
  (cd "$work/dir" && bash --norc --noprofile -c '
    [[ -n $1 ]] && source "$1"
    source "$2"
    read -ra COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$3 COMP_POINT=${#3}
    _kelvane_cli kelvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd" "
  ' _ "$loader" "$work/kelvane-cli.bash" "$line")
}
check() {  # check LINE EXPECTED
  local loader
  for loader in "" ${bashCompletion:+"$bashCompletion"}; do
    local got
    got=$(offered "$loader" "$1")
    if [[ "$got" != "$2" ]]; then
      echo "FAIL${loader:+ (with bash-completion)}: '$1' offered '$got', expected '$2'" >&2
      failures=$((failures + 1))
    fi
  done
}
bashCompletion=""
[[ -f /usr/share/bash-completion/bash_completion ]] && bashCompletion=/usr/share/bash-completion/bash_completion

check "kelvane-cli sc" "scan"
check "kelvane-cli --v" "--version"
check "kelvane-cli scan --" "--deep --help --ignore --json --quiet --rules --summary"
check "kelvane-cli large --r" "--result-limit --root"
check "kelvane-cli large --root " "sub"
check "kelvane-cli large --min-mb " ""
check "kelvane-cli rules --rules " "file.json sub"
check "kelvane-cli map " "sub"
check "kelvane-cli map sub " "--help --json --max-children --quiet"
check "kelvane-cli move " "file.json sub"
check "kelvane-cli move file.json " "file.json sub"
check "kelvane-cli quarantine " "delete list purge restore"
check "kelvane-cli quarantine delete --" "--help --json --quiet --yes"
check "kelvane-cli settings " "ignore schedule set show"
check "kelvane-cli settings ignore " "add remove"
check "kelvane-cli settings ignore add " "file.json sub"
check "kelvane-cli settings set ret" "retentionDays"
check "kelvane-cli settings schedule " "daily manual weekly"
check "kelvane-cli settings schedule weekly 09:00 mon" "monday"
check "kelvane-cli apps --root " "sub"
check "kelvane-cli apps --root sub " "leftovers list uninstall"
check "kelvane-cli completion " "bash fish zsh"
check "kelvane-cli history " "--help --json --quiet"

if command -v zsh >/dev/null; then
  "$cli" completion zsh >"$work/_kelvane-cli"
  # words and CURRENT as zsh's completion system sets them; its functions stand in, each saying
  # what it would offer (zsh itself then keeps what matches the word being completed).
  cat >"$work/offered.zsh" <<'ZSH'
script=$1
shift
words=("$@")
CURRENT=${#words}
offers=()
compadd() { while [[ $1 != -- ]]; do shift; done; shift; offers+=("$@"); }
_describe() {
  local item
  for item in "${(P@)${@[-1]}}"; do offers+=("${${item%%:*}//\\/}"); done
}
_files() { if [[ $1 == -/ ]]; then offers+=("<folders>"); else offers+=("<files>"); fi; }
source "$script"
print -l -- "${(o)offers[@]}" | paste -sd' '
ZSH
  zshCheck() {
    local got
    read -ra line <<<"$1"
    [[ $1 == *" " ]] && line+=("")
    got=$(zsh -f "$work/offered.zsh" "$work/_kelvane-cli" "${line[@]}")
    if [[ "$got" != "$2" ]]; then
      echo "FAIL (zsh): '$1' offered '$got', expected '$2'" >&2
      failures=$((failures + 1))
    fi
  }
  zshCheck "kelvane-cli scan --" "--deep --help --ignore --json --quiet --rules --summary"
  zshCheck "kelvane-cli quarantine " "delete list purge restore"
  zshCheck "kelvane-cli settings set " \
    "duplicateRoot hasCompletedOnboarding largeFileRoot minDuplicateMB minLargeFileMB retentionDays rule:"
  zshCheck "kelvane-cli settings ignore add " "<files>"
  zshCheck "kelvane-cli large --root " "<folders>"
  zshCheck "kelvane-cli map sub --max-children " ""
fi
if command -v fish >/dev/null; then
  "$cli" completion fish >"$work/kelvane-cli.fish"
  fishOffered() {
    (cd "$work/dir" && HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
      fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$work/kelvane-cli.fish" "$1" |
      cut -f1 | sort | paste -sd" ")
  }
  fishCheck() {
    local got
    got=$(fishOffered "$1")
    if [[ "$got" != "$2" ]]; then
      echo "FAIL (fish): '$1' offered '$got', expected '$2'" >&2
      failures=$((failures + 1))
    fi
  }
  fishCheck "kelvane-cli sc" "scan"
  fishCheck "kelvane-cli scan --" "--deep --help --ignore --json --quiet --rules --summary"
  fishCheck "kelvane-cli quarantine " "delete list purge restore"
  fishCheck "kelvane-cli settings ignore " "add remove"
  fishCheck "kelvane-cli settings schedule weekly 09:00 mon" "monday"
  fishCheck "kelvane-cli large --root s" "sub/"
  fishCheck "kelvane-cli move f" "file.json"
  fishCheck "kelvane-cli history " ""
fi
((failures == 0)) && echo "completion: every case offered what it should"
exit $((failures > 0))
