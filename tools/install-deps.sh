#!/usr/bin/env bash
# Install what building and testing dorvix needs, skipping what is already here.
#   tools/install-deps.sh runtime   Rcpp (current, from CRAN) into .lib/, and
#                                   knitr, rmarkdown and pandoc for the vignette
#   tools/install-deps.sh test      + test tools: cmake, GoogleTest, waveslim, roxygen2,
#                                   future, zoo, xts, PyWavelets (oracle),
#                                   mpmath and scipy (the taps' check), qpdf,
#                                   pkgdown and chromium (the site and its check)
#   tools/install-deps.sh bench     + the benchmark tools and peers (bench,
#                                   scikit-image)
#   tools/install-deps.sh hardening + valgrind, clang and its sanitizer runtime
#
# R packages come from the distribution (r-cran-*) when its version is recent
# enough, else from R's configured repository (getOption("repos"), as R's
# own install.packages() uses it) into the project-local library .lib/.
# Anything that cannot be installed stops the script with a message that
# names the package and says what to do.
#
# DORVIX_REPOS overrides R's repository for this script.
# tests/tools/test-install-deps.sh runs this script against stand-in apt-get,
# dpkg-query and Rscript commands.
set -euo pipefail
what=${1:-test}
top=$(cd "$(dirname "$0")/.." && pwd)
lib="$top/.lib"
mkdir -p "$lib"
export R_LIBS="$lib${R_LIBS:+:$R_LIBS}"

die() {
  echo "install-deps: $*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

deb_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

apt_updated=false
apt_update() {
  $apt_updated && return 0
  as_root apt-get update -qq >/dev/null 2>&1 ||
    die "could not read the package lists (apt-get update failed): check network access to the distribution's mirror, then run this again"
  apt_updated=true
}

# apt_install PACKAGE...: the missing ones, in one transaction; when that
# fails, one by one, to name the packages that cannot be installed.
apt_install() {
  local pkg missing=() failed=()
  for pkg in "$@"; do
    deb_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  command -v apt-get >/dev/null ||
    die "system packages ${missing[*]} are missing and there is no apt-get here: install them with the system's package manager"
  echo "installing system packages: ${missing[*]}"
  apt_update
  if DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
       "${missing[@]}" >/dev/null 2>&1; then
    return 0
  fi
  for pkg in "${missing[@]}"; do
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
      "$pkg" >/dev/null 2>&1 || failed+=("$pkg")
  done
  [ ${#failed[@]} -eq 0 ] && return 0
  return 1
}

# Like apt_install, but a package that cannot be installed ends the script.
apt_require() {
  apt_install "$@" && return 0
  local pkg failed=()
  for pkg in "$@"; do
    deb_installed "$pkg" || failed+=("$pkg")
  done
  die "could not install the system package(s) ${failed[*]} with apt-get: check network access to the distribution's mirror, or install them by hand (apt-get install ${failed[*]}), then run this again"
}

# r_has PACKAGE MIN_VERSION: installed, at least that version.
r_has() {
  Rscript -e 'a <- commandArgs(TRUE); quit(status = !(requireNamespace(a[2], quietly = TRUE) && packageVersion(a[2]) >= a[3]))' \
    has "$1" "$2" >/dev/null 2>&1
}

# R's repository, as install.packages() would use it: DORVIX_REPOS, else
# getOption("repos").  Asked only when a package has to come from there.
repos_checked=false
r_repos() {
  $repos_checked && return 0
  local shown
  shown=$(Rscript -e 'a <- commandArgs(TRUE); r <- if (nzchar(a[2])) a[2] else getOption("repos"); r <- r[nzchar(r) & r != "@CRAN@"]; if (length(r)) cat(r, sep = " ") else quit(status = 1)' \
    repos "${DORVIX_REPOS:-}" 2>/dev/null) ||
    die "R has no package repository configured (getOption(\"repos\") is unset or \"@CRAN@\"), so the R packages missing here cannot be installed: choose a CRAN mirror once in R with chooseCRANmirror(), or put options(repos = c(CRAN = \"<a CRAN mirror's address>\")) in ~/.Rprofile, or run this with DORVIX_REPOS=<a CRAN mirror's address>; then run this again"
  repos_checked=true
  repos_shown=$shown
}

# R packages: the version check is done by R itself.  The distribution's
# package first when there is one (already built), CRAN when that fails or is
# too old (Rcpp: the behaviours the library relies on need >= 1.1.0).
r_need() {  # r_need PACKAGE MIN_VERSION [debian-package]
  local pkg=$1 min=$2 deb=${3:-}
  r_has "$pkg" "$min" && return 0
  if [ -n "$deb" ] && command -v apt-get >/dev/null; then
    if apt_install "$deb"; then
      r_has "$pkg" "$min" && return 0
      echo "the distribution's $deb is older than $pkg $min"
    else
      echo "the distribution's $deb could not be installed"
    fi
  fi
  r_repos
  echo "installing R package $pkg (>= $min) from R's repository ($repos_shown) into $lib"
  Rscript -e 'a <- commandArgs(TRUE); if (nzchar(a[4])) options(repos = c(CRAN = a[4])); install.packages(a[2], lib = a[3], quiet = TRUE)' \
    install "$pkg" "$lib" "${DORVIX_REPOS:-}" >/dev/null 2>&1 || true
  r_has "$pkg" "$min" ||
    die "could not install the R package $pkg (>= $min) from R's repository ($repos_shown): check network access to it (or set DORVIX_REPOS to a reachable CRAN mirror), or install it by hand (install.packages(\"$pkg\", lib = \"$lib\")), then run this again"
}

case "$what" in
  runtime|test|bench|hardening) ;;
  *) die "unknown target '$what': use runtime, test, bench or hardening" ;;
esac

r_need Rcpp 1.1.0
# The vignette is built by make demo too, so that vignette("dorvix") opens.
apt_require pandoc
r_need knitr 1.30 r-cran-knitr
r_need rmarkdown 2.13 r-cran-rmarkdown
[ "$what" = runtime ] && exit 0

apt_require cmake g++ make libgtest-dev python3-pywt python3-numpy python3-mpmath python3-scipy \
  qpdf chromium libjs-mathjax fonts-font-awesome
r_need testthat 3.0.0 r-cran-testthat
r_need waveslim 1.8.0 r-cran-waveslim
r_need zoo 1.8.0 r-cran-zoo
r_need xts 0.12.0 r-cran-xts
r_need pkgdown 2.0.0 r-cran-pkgdown
r_need roxygen2 7.2.0 r-cran-roxygen2
r_need future 1.21.0 r-cran-future
r_need future.apply 1.7.0 r-cran-future.apply
r_need progressr 0.8.0 r-cran-progressr

case "$what" in
  bench)
    apt_require python3-skimage
    r_need bench 1.1.0 r-cran-bench ;;
  # make sanitize / valgrind / fuzz / fuzz-r: the test tools above, plus
  # valgrind, and clang with its runtime for the libFuzzer harnesses.
  hardening) apt_require valgrind clang-14 libclang-rt-14-dev ;;
esac
exit 0
