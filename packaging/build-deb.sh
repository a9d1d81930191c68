#!/usr/bin/env bash
# Builds OUT_DIR/quorvex_VERSION_ARCH.deb with Debian's own tools: the binary
# (stripped) in /usr/bin, the manual page, the VS Code extension in
# /usr/share/quorvex, the copyright file and a changelog; the dependencies are
# what dpkg-shlibdeps finds the binary links. Prints the package's path.
# Usage: build-deb.sh VERSION BINARY MANPAGE VSIX OUT_DIR
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 VERSION BINARY MANPAGE VSIX OUT_DIR" >&2
  exit 2
fi
version=$1 binary=$2 manpage=$3 vsix=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
arch=$(dpkg --print-architecture)
maintainer="Quorvex maintainers <maintainers@users.noreply.c-seed-4e7fb115.example>"

# dpkg-shlibdeps reads debian/control of the directory it runs in and finds
# the package's root by its DEBIAN directory: the tree is laid out as a
# source package's would be.
work=$out/deb
root=$work/debian/quorvex
rm -rf "$work"
mkdir -p "$root/DEBIAN"
printf 'Source: quorvex\n\nPackage: quorvex\nArchitecture: any\n' >"$work/debian/control"

install -D -m 0755 "$binary" "$root/usr/bin/quorvex"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/quorvex"
install -d -m 0755 "$root/usr/share/man/man1" "$root/usr/share/doc/quorvex" "$root/usr/share/quorvex"
gzip -9n <"$manpage" >"$root/usr/share/man/man1/quorvex.1.gz"
install -m 0644 "$vsix" "$root/usr/share/quorvex/"
install -m 0644 "$here/copyright" "$root/usr/share/doc/quorvex/copyright"

# A native package's changelog: one entry for this version, dated by the
# commit it is built from (the build's time outside a git checkout), so that
# the same commit gives the same package text.
date=$(git -C "$here" log -1 --format=%cD 2>/dev/null || date -R)
{
  printf 'quorvex (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Quorvex %s, built from its own sources with make deb.\n\n' "$version"
  printf ' -- %s  %s\n' "$maintainer" "$date"
} | gzip -9n >"$root/usr/share/doc/quorvex/changelog.gz"

depends=$(cd "$work" && dpkg-shlibdeps -O -edebian/quorvex/usr/bin/quorvex | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "build-deb: dpkg-shlibdeps found no dependencies of $binary" >&2
  exit 1
fi
size=$(du -sk --apparent-size "$root/usr" | cut -f1)

cat >"$root/DEBIAN/control" <<CONTROL
Package: quorvex
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: devel
Priority: optional
Description: language server, linter and formatter for Jsonnet
 Quorvex is a language server for the Jsonnet configuration language.
 Editors start it as "quorvex lsp" and get diagnostics (syntax and static
 errors, the linter's findings, evaluation errors), formatting, evaluation,
 completion, hover, signature help, definitions, references and rename.
 .
 The same checks and formatter run from the command line for CI jobs and
 commit hooks: "quorvex lint" (text, JSON, SARIF or GitHub annotations)
 and "quorvex fmt" (the options and output of jsonnetfmt).
 .
 The VS Code extension that starts the server comes along in
 /usr/share/quorvex.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$out/quorvex_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >&2
echo "$deb"
