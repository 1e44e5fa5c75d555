#!/usr/bin/env bash
# Install what building and testing dorvix needs, skipping what is already here.
#   tools/install-deps.sh runtime   Rcpp (current, from CRAN) into .lib/
#   tools/install-deps.sh test      + test tools: cmake, GoogleTest, waveslim,
#                                   PyWavelets (oracle), clang's sanitizer runtime
#   tools/install-deps.sh hardening + valgrind
set -euo pipefail
what=${1:-test}
top=$(cd "$(dirname "$0")/.." && pwd)
lib="$top/.lib"
mkdir -p "$lib"
export R_LIBS="$lib${R_LIBS:+:$R_LIBS}"

apt_install() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing system packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# R packages: the version check is done by R itself; CRAN for what Debian
# ships too old (Rcpp: the behaviours the library relies on need >= 1.1.0).
r_need() {  # r_need PACKAGE MIN_VERSION [debian-package]
  local pkg=$1 min=$2 deb=${3:-}
  if Rscript -e "quit(status = !(requireNamespace('$pkg', quietly = TRUE) && packageVersion('$pkg') >= '$min'))" >/dev/null 2>&1; then
    return 0
  fi
  if [ -n "$deb" ] && command -v apt-get >/dev/null; then
    apt_install "$deb" || true
    Rscript -e "quit(status = !(requireNamespace('$pkg', quietly = TRUE) && packageVersion('$pkg') >= '$min'))" >/dev/null 2>&1 && return 0
  fi
  echo "installing R package $pkg (>= $min) from CRAN into $lib"
  Rscript -e "install.packages('$pkg', lib = '$lib', repos = 'https://cloud.r-project.org', quiet = TRUE)"
  Rscript -e "quit(status = !(packageVersion('$pkg', lib.loc = '$lib') >= '$min'))"
}

r_need Rcpp 1.1.0
[ "$what" = runtime ] && exit 0

apt_install cmake g++ make libgtest-dev python3-pywt python3-numpy libclang-rt-14-dev clang-14 qpdf \
  pandoc r-cran-knitr r-cran-rmarkdown
r_need testthat 3.0.0 r-cran-testthat
r_need waveslim 1.8.0 r-cran-waveslim
r_need knitr 1.30 r-cran-knitr
r_need rmarkdown 2.0 r-cran-rmarkdown

# make sanitize / valgrind / fuzz / fuzz-r: the test tools above, plus valgrind.
if [ "$what" = hardening ]; then
  apt_install valgrind
fi
