#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# Idempotent: apt is only touched when a package is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  nlohmann-json3-dev libfmt-dev libyaml-dev libgc-dev nettle-dev
  libjsonnet-dev jsonnet
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  dpkg-dev lintian groff-base file
  neovim
  chromium libkrb5-dev
)

# `make deb` builds the Debian package with dpkg-deb and dpkg-shlibdeps
# (dpkg-dev); its test checks it with lintian and file, and the manual page's
# test renders the page with groff.
# The real-VS-Code test drives code-server through Debian's Chromium; one of
# code-server's native modules builds against Kerberos' headers.
# The VS Code tests run on Node.js with packages from npm.
# Debian's nodejs and npm are taken only when the commands are missing:
# Debian's npm conflicts with a Node.js installed from elsewhere.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
