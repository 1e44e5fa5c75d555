#!/usr/bin/env bash
# The installer (tools/install-deps.sh) run against stand-in apt-get,
# dpkg-query, Rscript and sudo commands on PATH: they record what they were
# asked and answer from a small state directory, so nothing on this machine is
# installed or removed.  Each case starts from a clean state (no system or R
# package present) and says what the registries hold.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/dorvix-installer-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fails=0

# ---- the stand-ins ------------------------------------------------------------
# State: deb-installed, deb-available (Debian's registry), r-installed,
# cran-available; one name per line; r-cran-NAME installs the R package NAME.
# Every call is appended to calls.log.  network=off makes every download fail.
mkdir -p "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
echo "dpkg-query $*" >> "$STATE/calls.log"
pkg=${!#}
grep -qx "$pkg" "$STATE/deb-installed" && { printf 'install ok installed'; exit 0; }
echo "dpkg-query: no packages found matching $pkg" >&2; exit 1
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >> "$STATE/calls.log"
[ -f "$STATE/network-off" ] && { echo "E: network unreachable" >&2; exit 100; }
[ "$1" = update ] && exit 0
pkgs=(); for a in "$@"; do case "$a" in install|-*) ;; *) pkgs+=("$a") ;; esac; done
for p in "${pkgs[@]}"; do
  grep -qx "$p" "$STATE/deb-available" || { echo "E: Unable to locate package $p" >&2; exit 100; }
done
for p in "${pkgs[@]}"; do
  echo "$p" >> "$STATE/deb-installed"
  case "$p" in r-cran-*) echo "${p#r-cran-}" >> "$STATE/r-installed" ;; esac
done
STUB
# Rscript -e CODE ACTION PACKAGE ...: the installer passes what it asks about
# as trailing arguments, so the stand-in answers from those.  R's repository
# (getOption("repos")) is the state file repos, "@CRAN@" when none is set.
cat > "$work/bin/Rscript" <<'STUB'
#!/usr/bin/env bash
shift 2
echo "Rscript $*" | sed 's/ *$//' >> "$STATE/calls.log"
action=$1 pkg=$2
case "$action" in
  has) grep -qx "$pkg" "$STATE/r-installed" ;;
  repos)
    if [ -n "$pkg" ]; then echo "$pkg"; exit 0; fi
    grep -qvx "@CRAN@" "$STATE/repos" && cat "$STATE/repos" ;;
  install)
    if [ ! -f "$STATE/network-off" ] && grep -qx "$pkg" "$STATE/cran-available"; then
      echo "$pkg" >> "$STATE/r-installed"
    else
      echo "Warning message: package '$pkg' is not available for this version of R" >&2
    fi ;;
  *) echo "stand-in Rscript: unexpected call $*" >&2; exit 3 ;;
esac
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/usr/bin/env bash
"$@"
STUB
chmod +x "$work/bin/"*

# Every Debian package the installer asks for, and the R packages it needs.
system_pkgs="cmake g++ make libgtest-dev python3-pywt python3-numpy python3-mpmath python3-scipy"
system_pkgs="$system_pkgs qpdf pandoc chromium libjs-mathjax fonts-font-awesome"
system_pkgs="$system_pkgs python3-skimage valgrind clang-14 libclang-rt-14-dev"
r_pkgs="Rcpp testthat waveslim zoo xts pkgdown roxygen2 knitr rmarkdown future future.apply progressr"
debian_r="r-cran-testthat r-cran-waveslim r-cran-zoo r-cran-xts r-cran-pkgdown r-cran-roxygen2 r-cran-knitr"
debian_r="$debian_r r-cran-rmarkdown r-cran-future r-cran-future.apply r-cran-progressr r-cran-bench"

# run_case NAME TARGET: a clean state shaped by the case's set-up commands
# (given on stdin), then the installer; output in $out, exit code in $rc.
run_case() {
  name=$1 target=$2
  export STATE="$work/$name"
  mkdir -p "$STATE"
  : > "$STATE/deb-installed"; : > "$STATE/r-installed"; : > "$STATE/calls.log"
  : > "$STATE/deb-available"; : > "$STATE/cran-available"
  echo "https://cran.example.org" > "$STATE/repos"
  (cd "$STATE" && bash -s) >/dev/null
  mkdir -p "$work/clone-$name/tools"
  cp "$top/tools/install-deps.sh" "$work/clone-$name/tools/"
  out=$(PATH="$work/bin:$PATH" bash "$work/clone-$name/tools/install-deps.sh" "$target" 2>&1)
  rc=$?
}

# A failing case shows the installer's output once, under its first failure.
fail() {
  echo "FAIL [$name]: $*"
  [ "$shown" = "$name" ] || echo "$out" | sed 's/^/    | /'
  shown=$name
  fails=$((fails + 1))
}
shown=""
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit $rc, expected $1"; }
expect_out() { grep -q -- "$1" <<<"$out" || fail "output lacks: $1"; }
expect_no_out() { ! grep -q -- "$1" <<<"$out" || fail "output has: $1"; }
expect_call() { grep -qx -- "$1" "$STATE/calls.log" || fail "no call: $1"; }
expect_no_call() { ! grep -q -- "$1" "$STATE/calls.log" || fail "unexpected call matching: $1"; }
expect_r_installed() {
  local p; for p in "$@"; do grep -qx "$p" "$STATE/r-installed" || fail "R package $p not installed"; done
}

# 1. Everything from Debian but Rcpp (too old there): after a Debian package
#    is installed, the check asks R about the R package's own name, and nothing
#    goes to CRAN under the Debian name.
run_case debian test <<SETUP
printf '%s\n' $system_pkgs $debian_r > deb-available
echo Rcpp > cran-available
SETUP
expect_rc 0
expect_call "Rscript has waveslim 1.8.0"
expect_no_call "Rscript has r-cran-"
expect_no_call "Rscript install r-cran-"
expect_no_call "Rscript install waveslim"
expect_call "Rscript install Rcpp $work/clone-debian/.lib"
expect_out "from R's repository (https://cran.example.org)"
expect_r_installed $r_pkgs
for p in cmake libgtest-dev python3-pywt pandoc qpdf; do
  grep -qx "$p" "$STATE/deb-installed" || fail "system package $p not installed"
done

# 2. Debian lacks waveslim: it comes from CRAN under its R name.
run_case cran-fallback test <<SETUP
printf '%s\n' $system_pkgs $debian_r | grep -vx r-cran-waveslim > deb-available
printf '%s\n' Rcpp waveslim > cran-available
SETUP
expect_rc 0
expect_call "Rscript install waveslim $work/clone-cran-fallback/.lib"
expect_no_call "Rscript install r-cran-"
expect_r_installed $r_pkgs

# 3. Neither registry has it: the script stops, names the package and says
#    what to do, with no bare R error.
run_case nowhere test <<SETUP
printf '%s\n' $system_pkgs $debian_r | grep -vx r-cran-waveslim > deb-available
echo Rcpp > cran-available
SETUP
expect_rc 1
expect_out "could not install the R package waveslim (>= 1.8.0) from R's repository"
expect_out 'install.packages("waveslim"'
expect_no_out "Error in"

# 4. A system package the registry does not have: named, with the command to
#    install it by hand; the others of the same request are installed.
run_case missing-deb test <<SETUP
printf '%s\n' $system_pkgs $debian_r | grep -vx chromium > deb-available
echo Rcpp > cran-available
SETUP
expect_rc 1
expect_out "could not install the system package(s) chromium with apt-get"
expect_out "apt-get install chromium"
grep -qx qpdf "$STATE/deb-installed" || fail "qpdf not installed beside the missing chromium"

# 5. No network: the first download that fails stops the script, named.
run_case offline runtime <<SETUP
touch network-off
SETUP
expect_rc 1
expect_out "could not install the R package Rcpp (>= 1.1.0) from R's repository"

# 6. Nothing to do when everything is present: no installer call at all.
run_case present test <<SETUP
printf '%s\n' $system_pkgs $debian_r > deb-installed
printf '%s\n' $r_pkgs > r-installed
SETUP
expect_rc 0
expect_no_call "apt-get"
expect_no_call "Rscript install"

# 7. The benchmark and hardening targets add their own tools.
run_case bench bench <<SETUP
printf '%s\n' $system_pkgs $debian_r > deb-available
echo Rcpp > cran-available
SETUP
expect_rc 0
grep -qx python3-skimage "$STATE/deb-installed" || fail "python3-skimage not installed"
expect_r_installed bench
run_case hardening hardening <<SETUP
printf '%s\n' $system_pkgs $debian_r > deb-available
echo Rcpp > cran-available
SETUP
expect_rc 0
for p in valgrind clang-14 libclang-rt-14-dev; do
  grep -qx "$p" "$STATE/deb-installed" || fail "system package $p not installed"
done

# 8. No repository configured in R ("@CRAN@"): nothing is installed from
#    there, and the message says how to configure one, naming no address.
run_case no-repos runtime <<SETUP
echo "@CRAN@" > repos
echo Rcpp > cran-available
SETUP
expect_rc 1
expect_out "R has no package repository configured"
expect_out "chooseCRANmirror()"
expect_no_out "://"
expect_no_call "Rscript install"

# 9. No repository, but nothing needs one: not asked at all.
run_case no-repos-needed test <<SETUP
echo "@CRAN@" > repos
printf '%s\n' $system_pkgs $debian_r > deb-available
echo Rcpp > r-installed
SETUP
expect_rc 0
expect_no_call "Rscript repos"

# 10. DORVIX_REPOS overrides R's repository.
DORVIX_REPOS=https://mirror.example.net run_case override runtime <<SETUP
echo "@CRAN@" > repos
printf '%s\n' $system_pkgs $debian_r > deb-available
echo Rcpp > cran-available
SETUP
expect_rc 0
expect_call "Rscript install Rcpp $work/clone-override/.lib https://mirror.example.net"

# The installer itself names no registry's address.
name=static
grep -n "://" "$top/tools/install-deps.sh" && fail "tools/install-deps.sh names an address"

if [ $fails -eq 0 ]; then
  echo "installer tests: all cases passed"
else
  echo "installer tests: $fails failure(s)"
  exit 1
fi
