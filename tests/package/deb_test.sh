#!/usr/bin/env bash
# `make deb`'s package, built as it builds it (a Release build of its own in
# WORK_DIR, kept between runs; the VS Code extension from the npm packages in
# VSCODE_STAGE), then checked: its name, metadata and files, dependencies
# that cover every shared library the binary links, lintian without errors or
# warnings, and an install with dpkg into a scratch root (never the machine's
# own), from which the installed binary prints its usage and lints the
# fixture.
# Usage: deb_test.sh SOURCE_DIR WORK_DIR VSCODE_STAGE VERSION JOBS
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 SOURCE_DIR WORK_DIR VSCODE_STAGE VERSION JOBS" >&2
  exit 2
fi
src=$1 work=$2 stage=$3 version=$4 jobs=$5
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_eq() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff <(echo "$2") <(echo "$3") || true
  fi
}

mkdir -p "$work"
cmake -S "$src" -B "$work/release" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF \
  -DQUORVEX_VSCODE_STAGE="$stage" >/dev/null || {
  echo "FAIL: the Release build does not configure"
  exit 1
}
cmake --build "$work/release" -j "$jobs" --target deb >"$work/build.log" 2>&1 || {
  tail -50 "$work/build.log"
  echo "FAIL: the deb target did not build"
  exit 1
}

arch=$(dpkg --print-architecture)
deb=$work/release/quorvex_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $deb; the build directory holds:"
  ls "$work/release"
  exit 1
fi

# Metadata: the project's version, the machine's architecture.
for field in Package:quorvex Version:"$version" Architecture:"$arch" Section:devel Priority:optional; do
  expect_eq "field ${field%%:*}" "${field#*:}" "$(dpkg-deb -f "$deb" "${field%%:*}")"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[[ "$(dpkg-deb -f "$deb" Description)" == "language server, linter and formatter for Jsonnet"* ]] || fail "Description"

# The files, their owners and modes.
expect_eq "contents" \
  "-rwxr-xr-x root/root ./usr/bin/quorvex
-rw-r--r-- root/root ./usr/share/doc/quorvex/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/quorvex/copyright
-rw-r--r-- root/root ./usr/share/man/man1/quorvex.1.gz
-rw-r--r-- root/root ./usr/share/quorvex/quorvex-$(sed -n 's/^  "version": "\(.*\)",$/\1/p' "$src/editors/vscode/package.json").vsix" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3)"

scratch=$work/run
rm -rf "$scratch"
mkdir -p "$scratch"
dpkg-deb -x "$deb" "$scratch/unpacked"
bin=$scratch/unpacked/usr/bin/quorvex

# Every library the binary links belongs to a package Depends names.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | tr -s ' ' '\n' | sed '/^$/d')
libraries=$(ldd "$bin" | awk '$2 == "=>" { print $3 }')
[ -n "$libraries" ] || fail "ldd lists no library of $bin"
for lib in $libraries; do
  owner=$({ dpkg -S "$lib" || dpkg -S "/usr$lib" || dpkg -S "${lib#/usr}"; } 2>/dev/null | head -1 | cut -d: -f1)
  if [ -z "$owner" ]; then
    fail "no package owns $lib"
  elif ! grep -qFx "$owner" <<<"$depended"; then
    fail "Depends ($depends) leaves out $owner, which holds $lib"
  fi
done
if file "$bin" | grep -q "not stripped"; then fail "the binary is not stripped"; fi

# The pieces carry the one version.
zcat "$scratch/unpacked/usr/share/doc/quorvex/changelog.gz" | head -1 | grep -qF "quorvex ($version) " ||
  fail "the changelog's first entry is not of $version"
zcat "$scratch/unpacked/usr/share/man/man1/quorvex.1.gz" | grep -qF "\"Quorvex $version\"" ||
  fail "the manual page's header does not name Quorvex $version"
vsix=$(echo "$scratch"/unpacked/usr/share/quorvex/*.vsix)
[ "$(head -c 4 "$vsix" | od -An -tx1 | tr -d ' ')" = "504b0304" ] || fail "$vsix is not a zip archive"
grep -qa "extension/package.json" "$vsix" || fail "$vsix holds no extension/package.json"

# lintian: nothing worse than information.
if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1; then
  fail "lintian:"
  cat "$scratch/lintian.txt"
fi

# Installing: a database of the dependencies' packages as this machine has
# them (empty file lists: dpkg looks for them), so that dpkg checks the
# declared versions against what is installed here.
root=$scratch/root admin=$scratch/admin
mkdir -p "$root" "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
for p in $depended; do
  dpkg-query -s "$p" >>"$admin/status" 2>/dev/null && echo >>"$admin/status" || fail "$p is not installed here"
  : >"$admin/info/$p.list"
  : >"$admin/info/$p:$arch.list"
done
dpkg=(dpkg --instdir="$root" --admindir="$admin" --log="$scratch/dpkg.log" --force-not-root)
if ! "${dpkg[@]}" -i "$deb" >"$scratch/install.txt" 2>&1; then
  fail "dpkg -i:"
  cat "$scratch/install.txt"
fi
if grep -q "warning" "$scratch/install.txt"; then
  fail "dpkg warns:"
  cat "$scratch/install.txt"
fi
expect_eq "status after the install" "install ok installed" "$(dpkg-query --admindir="$admin" -W -f='${Status}' quorvex)"
"${dpkg[@]}" --verify quorvex || fail "the installed files do not match the package's md5sums"

installed=$root/usr/bin/quorvex
[ -x "$installed" ] || { echo "FAIL: nothing installed at $installed"; exit 1; }
usage=$("$installed" --help)
[[ "$usage" == "usage:"$'\n'"    help - show this help message"* ]] || fail "--help prints: $usage"
for c in lsp lint fmt; do grep -q "^    $c - " <<<"$usage" || fail "--help leaves out $c"; done
zcat "$root/usr/share/man/man1/quorvex.1.gz" | groff -man -Tascii -P-cbou 2>&1 |
  grep -q "quorvex - language server, linter and formatter for Jsonnet" || fail "the installed manual page does not render"

# A lint of the fixture (its evaluation in a worker process of the installed
# binary), in the text and GitHub formats.
cp -r "$here/fixture" "$scratch/fixture"
lint() {
  local expected_status=$1
  shift
  local out code=0
  out=$(cd "$scratch/fixture" && "$installed" lint "$@" 2>&1) || code=$?
  [ "$code" = "$expected_status" ] || fail "lint $*: status $code"
  echo "$out"
}
expect_eq "lint --evaluate ." \
  'broken.jsonnet:1:12: error: unexpected "}"
fails.jsonnet:1:6: error: boom [RuntimeError]
unused.jsonnet:1:7: warning: unused local variable '"'unused'"' [UnusedVar]' \
  "$(lint 1 --evaluate .)"
expect_eq "lint --format github" \
  '::error file=broken.jsonnet,line=1,col=12,endLine=1,endColumn=13,title=jsonnet::unexpected "}"' \
  "$(lint 1 --format github "$scratch/fixture/broken.jsonnet")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "package $deb: checked and installed into $root"
