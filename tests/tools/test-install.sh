#!/usr/bin/env bash
# The README's "Installing it elsewhere" as a user on a new machine follows
# it, with R's own tools only: R sees no library but R's own and those named
# here (no site or user library), so nothing is found that the DESCRIPTION
# does not ask for.
#   - The README's install command, as written, puts the built tarball into
#     an empty library beside one that holds Rcpp alone; the package loads
#     and the README's example runs.
#   - Where the Rcpp first on the library path is older than 1.1.0, an
#     install (R CMD INSTALL or install.packages()) and a build from the
#     sources stop before compiling anything, with a message that names
#     Rcpp, the version found and the version needed.
# usage: tests/tools/test-install.sh out/dorvix_VERSION.tar.gz
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$(sed -n 's/^Version: //p' "$top/DESCRIPTION")
need=$(sed -n 's/^LinkingTo:.*Rcpp (>= \([0-9.]*\)).*/\1/p' "$top/DESCRIPTION")
work=$(mktemp -d /tmp/dorvix-install-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fails=0
checks=0
check() { checks=$((checks + 1)); }
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# The compiler runs with four jobs unless told otherwise (the shared
# machines' limit).
export MAKEFLAGS=${DORVIX_INSTALL_MAKEFLAGS:--j4}

# R with the libraries $1 (colon-separated) and R's own, nothing else.
isolated() {
  local libs=$1; shift
  env R_LIBS="$libs" R_LIBS_USER="$work/none" R_LIBS_SITE="$work/none" R_PROFILE_USER=/dev/null \
    R_ENVIRON_USER=/dev/null R_ENVIRON=/dev/null "$@"
}

mkdir -p "$work/deps" "$work/lib" "$work/user"
cp "$tarball" "$work/user/"

check
[ -n "$need" ] || fail "DESCRIPTION's LinkingTo states no version of Rcpp"
# The DESCRIPTION's one requirement beyond R: a current Rcpp, from the
# project's library, alone in a library of its own.
rcpp=$(R_LIBS="$top/.lib" Rscript -e 'cat(dirname(system.file(package = "Rcpp")))')
ln -s "$rcpp/Rcpp" "$work/deps/Rcpp"
isolated "$work/deps" Rscript -e '
  stopifnot(identical(normalizePath(.libPaths()[1]), normalizePath(commandArgs(TRUE)[1])),
            length(.libPaths()) == 2L, packageVersion("Rcpp") >= commandArgs(TRUE)[2])
  stopifnot(!requireNamespace("knitr", quietly = TRUE))
' "$work/deps" "$need" || fail "the isolated R sees more than the libraries given it"

# The README's install command for the tarball, exactly as written.
check
grep -qF "dorvix_${version}.tar.gz" "$top/README.md" ||
  fail "the README does not name the tarball the build makes, dorvix_${version}.tar.gz"
command=$(awk '/^## Installing it elsewhere/ { inside = 1; next } /^## / { inside = 0 }
               inside && /^ *R CMD INSTALL dorvix_/ { sub(/^ */, ""); print; exit }' "$top/README.md")
if [ -z "$command" ]; then
  fail "the README's install section has no R CMD INSTALL of the tarball"
else
  (cd "$work/user" && isolated "$work/lib:$work/deps" $command) > "$work/install.log" 2>&1 ||
    { tail -n 20 "$work/install.log"; fail "the README's install command fails: $command"; }
fi

# Loaded from there, the README's example runs as written.
check
awk '/^```r$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$top/README.md" > "$work/example.R"
grep -q "ti_denoise" "$work/example.R" || fail "the README's example was not found"
(cd "$work/user" && isolated "$work/lib:$work/deps" Rscript -e '
  library(dorvix)
  stopifnot(identical(normalizePath(dirname(system.file(package = "dorvix"))),
                      normalizePath(commandArgs(TRUE)[1])))
  source(commandArgs(TRUE)[2], echo = FALSE)
  stopifnot(inherits(est, "dorvix_estimate"), mean((est - f)^2) < mean((y - f)^2))
' "$work/lib" "$work/example.R") > "$work/example.log" 2>&1 ||
  { cat "$work/example.log"; fail "the README's example does not run on the installed tarball"; }
ls "$work/lib" | grep -qvx dorvix && fail "the install put more than dorvix into the empty library"

# A machine whose Rcpp is too old: a stand-in Rcpp of version 1.0.0 (its
# DESCRIPTION is all a version check reads).
mkdir -p "$work/old-src/Rcpp" "$work/old"
printf 'Package: Rcpp\nVersion: 1.0.0\nTitle: Stand-in\nDescription: Stand-in.\nLicense: GPL-2\nAuthor: x\nMaintainer: x <x@example.org>\n' \
  > "$work/old-src/Rcpp/DESCRIPTION"
: > "$work/old-src/Rcpp/NAMESPACE"
isolated "$work/old" R CMD INSTALL --library="$work/old" "$work/old-src/Rcpp" > "$work/old.log" 2>&1 ||
  { cat "$work/old.log"; fail "the stand-in Rcpp does not install"; }
expected="package ‘Rcpp’ 1.0.0 was found, but >= $need is required by ‘dorvix’"
stops_early() {  # stops_early LOG WHAT
  grep -qF "$expected" "$1" || { cat "$1"; fail "$2 with an old Rcpp does not say: $expected"; return; }
  if grep -qE '(g\+\+|gcc|clang).* -c ' "$1"; then fail "$2 with an old Rcpp compiles before it stops"; fi
}
check
mkdir -p "$work/lib2"
isolated "$work/old" Rscript -e 'install.packages(commandArgs(TRUE)[1], lib = commandArgs(TRUE)[2], repos = NULL, type = "source")' \
  "$work/user/dorvix_${version}.tar.gz" "$work/lib2" > "$work/old-install.log" 2>&1 || true
stops_early "$work/old-install.log" "install.packages() of the tarball"
[ -d "$work/lib2/dorvix" ] && fail "install.packages() with an old Rcpp left a package behind"
# The build needs the vignettes' builder before anything else: a machine
# with knitr (as the README asks) and the old Rcpp first.
check
tar -C "$work" -xzf "$tarball"
knitr=$(Rscript -e 'cat(dirname(system.file(package = "knitr")))')
(cd "$work" && isolated "$work/old:$knitr" R CMD build dorvix) > "$work/old-build.log" 2>&1 || true
stops_early "$work/old-build.log" "R CMD build of the sources"

if [ $fails -eq 0 ]; then
  echo "install: $checks passed, 0 failed"
else
  echo "install: $((checks - fails)) passed, $fails failed"
  exit 1
fi
