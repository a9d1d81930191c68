#!/usr/bin/env bash
# Fetches and unpacks the Debian source package of `jsonnet` (the reference
# implementation with its test_suite/ and examples/) into DEST (first argument).
#
# Layout after a successful run:
#   DEST/apt/      private apt state, cache and source list (never the machine's own)
#   DEST/jsonnet/  the unpacked source tree (test_suite/, examples/, core/, ...)
# The unpacked source directory (DEST/jsonnet) is printed on standard output as
# the only line; progress goes to standard error. Idempotent: when DEST/jsonnet
# already holds an unpacked tree nothing is fetched again.
# Exit status is non-zero with a message on standard error when anything fails.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DEST" >&2
  exit 2
fi
dest=$1
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
out="$dest/jsonnet"

if [ -f "$out/.unpacked" ] && [ -d "$out/test_suite" ]; then
  echo "$out"
  exit 0
fi

for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fetch-jsonnet-source: $tool is missing (install dpkg-dev and apt)" >&2
    exit 1
  fi
done

aptdir="$dest/apt"
rm -rf "$aptdir"
mkdir -p "$aptdir/state/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/etc" "$aptdir/download"
srclist="$aptdir/etc/sources.list"
: >"$srclist"

# One-line lists: turn every `deb` line into a `deb-src` line.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$srclist"
done

# deb822 lists: every stanza whose Types include `deb` becomes deb-src lines.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() {
      if (types ~ /(^|[[:space:]])deb($|[[:space:]])/ && enabled != "no" && uris != "" && suites != "") {
        n = split(uris, u, /[[:space:]]+/); m = split(suites, s, /[[:space:]]+/)
        opt = (signed != "") ? "[signed-by=" signed "] " : ""
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
          if (u[i] != "" && s[j] != "") print "deb-src " opt u[i] " " s[j] " " comps
      }
      types = ""; uris = ""; suites = ""; comps = ""; signed = ""; enabled = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    {
      key = tolower($1); sub(/:$/, "", key)
      val = $0; sub(/^[^:]*:[[:space:]]*/, "", val); sub(/[[:space:]]+$/, "", val)
      if (key == "types") types = val
      else if (key == "uris") uris = val
      else if (key == "suites") suites = val
      else if (key == "components") comps = val
      else if (key == "signed-by") signed = val
      else if (key == "enabled") enabled = tolower(val)
    }
    END { flush() }
  ' "$f" >>"$srclist"
done

if [ ! -s "$srclist" ]; then
  echo "fetch-jsonnet-source: no deb sources found in /etc/apt to derive deb-src lines from" >&2
  exit 1
fi

aptopts=(
  -o "Dir::State=$aptdir/state"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Dir::Cache=$aptdir/cache"
  -o "Dir::Etc::SourceList=$srclist"
  -o "Dir::Etc::SourceParts=/dev/null"
  -o "APT::Sandbox::User=root"
  -q
)

echo "fetch-jsonnet-source: updating private source lists" >&2
if ! apt-get "${aptopts[@]}" update >&2; then
  echo "fetch-jsonnet-source: apt-get update failed (network?)" >&2
  exit 1
fi

echo "fetch-jsonnet-source: downloading the jsonnet source package" >&2
if ! (cd "$aptdir/download" && apt-get "${aptopts[@]}" source --download-only jsonnet >&2); then
  echo "fetch-jsonnet-source: apt-get source --download-only jsonnet failed" >&2
  exit 1
fi

dsc=$(ls "$aptdir"/download/jsonnet_*.dsc 2>/dev/null | head -n 1 || true)
if [ -z "$dsc" ]; then
  echo "fetch-jsonnet-source: no .dsc file was downloaded" >&2
  exit 1
fi

rm -rf "$out" "$out.tmp"
if ! dpkg-source -x "$dsc" "$out.tmp" >&2; then
  echo "fetch-jsonnet-source: dpkg-source -x failed" >&2
  rm -rf "$out.tmp"
  exit 1
fi
if [ ! -d "$out.tmp/test_suite" ]; then
  echo "fetch-jsonnet-source: the unpacked source has no test_suite/" >&2
  exit 1
fi
touch "$out.tmp/.unpacked"
mv "$out.tmp" "$out"
echo "$out"
