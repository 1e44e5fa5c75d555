#!/usr/bin/env bash
# Install the working tree into a private library without touching src/:
#   tools/dev-install.sh NAME   ->  package in /tmp/dorvix-lib-NAME
# Several people (or agents) can build at once, each under their own NAME.
# Use it with:  R_LIBS=/tmp/dorvix-lib-NAME:$PWD/.lib Rscript ...
set -euo pipefail
name=${1:-dev}
top=$(cd "$(dirname "$0")/.." && pwd)
build=/tmp/dorvix-build-$name
lib=/tmp/dorvix-lib-$name
rm -rf "$build"; mkdir -p "$build" "$lib"
tar -C "$top" --exclude ./.git --exclude ./.lib --exclude ./build --exclude '*.o' --exclude '*.so' \
  -cf - . | tar -C "$build" -xf -
# DORVIX_EXCLUDE="src/a.cpp src/b.cpp": leave out files someone else is still writing.
for f in ${DORVIX_EXCLUDE:-}; do rm -f "$build/$f"; done
# DORVIX_FROM_HEAD="src/init.c": take the committed version of files being edited.
for f in ${DORVIX_FROM_HEAD:-}; do git -C "$top" show "HEAD:$f" > "$build/$f"; done
R_LIBS="$lib:$top/.lib${R_LIBS:+:$R_LIBS}" R CMD INSTALL --no-test-load --library="$lib" "$build" >"$build.log" 2>&1 || {
  cat "$build.log"; exit 1; }
echo "installed into $lib"
