#!/usr/bin/env bash
# Installs the VS Code suite's pinned packages into DEST (the first argument)
# with `npm ci`, from the committed package-lock.json. Nothing is fetched
# again while DEST already holds the packages of the same lock file.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DEST" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")" && pwd)
dest=$1
mkdir -p "$dest"

if cmp -s "$src/package-lock.json" "$dest/package-lock.json" &&
   [ -f "$dest/node_modules/vscode-languageserver-protocol/package.json" ]; then
  exit 0
fi
for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "install: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
cp "$src/package.json" "$src/package-lock.json" "$dest/"
cd "$dest"
npm ci --no-audit --no-fund --loglevel=error
