#!/usr/bin/env bash
# The manual page against the binary's usage texts: the entries of COMMANDS
# are the commands `quorvex --help` lists, those of LINT OPTIONS and FMT
# OPTIONS the options of `quorvex lint --help` and `quorvex fmt --help`, no
# more and no fewer; groff reads the page without a warning.
# Usage: man_page_test.sh BINARY MANPAGE
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BINARY MANPAGE" >&2
  exit 2
fi
binary=$1 page=$2
status=0

warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
  status=1
fi
rendered=$(groff -man -Tascii -P-cbou "$page")

# The lines of one section of the rendered page (headings start a line).
section() { awk -v name="$1" '$0 == name { on = 1; next } /^[^ ]/ { on = 0 } on' <<<"$rendered"; }
# The options a tag names: its first word and each word after ", ".
options() { grep -oE '(^|, )-[^ ,]+' | sed 's/^, //' | sort -u; }

same() {
  local what=$1 fromUsage=$2 fromPage=$3
  if [ -z "$fromUsage" ]; then
    echo "$what: the usage text names none"
    status=1
  elif [ "$fromUsage" != "$fromPage" ]; then
    echo "$what: the usage text's (<) and the manual page's (>) differ:"
    diff <(echo "$fromUsage") <(echo "$fromPage") || true
    status=1
  fi
}

# The top-level usage lists "    NAME - what it does"; the page's entries
# are tags at the section's indentation (7 columns; their text is at 14).
same commands \
  "$("$binary" --help | sed -n 's/^    \([a-z][a-z-]*\) - .*/\1/p' | sort -u)" \
  "$(section COMMANDS | sed -n 's/^       \([a-z][a-z-]*\)\( .*\)\{0,1\}$/\1/p' | sort -u)"
for command in lint fmt; do
  # A usage line "  -J, --jpath DIR    what it does": the tag ends at two blanks.
  same "$command options" \
    "$("$binary" "$command" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' | options)" \
    "$(section "${command^^} OPTIONS" | sed -n 's/^       \(-.*\)$/\1/p' | options)"
done

exit $status
