#!/usr/bin/env bash
# The README as a user follows it after `make demo`, in the project's
# directory: its example runs in `R_LIBS=$PWD/.lib R` as written, the
# vignette opens, and the workers of a future multisession plan find the
# package too (they inherit R_LIBS from R's environment).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
work=$(mktemp -d /tmp/dorvix-readme-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

grep -qF 'R_LIBS=$PWD/.lib R' README.md || fail "the README does not say how to start R: R_LIBS=\$PWD/.lib R"
# The README's first R example, exactly as written.
awk '/^```r$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' README.md > "$work/example.R"
[ -s "$work/example.R" ] || fail "no R example in the README"
R_LIBS=$PWD/.lib Rscript "$work/example.R" > "$work/example.out" 2>&1 ||
  { cat "$work/example.out"; fail "the README's example does not run"; }

R_LIBS=$PWD/.lib Rscript -e '
  v <- vignette("dorvix")
  stopifnot(inherits(v, "vignette"), file.exists(file.path(v$Dir, "doc", v$PDF)))
  cat("vignette:", file.path(v$Dir, "doc", v$PDF), "\n")
' > "$work/vignette.out" 2>&1 || { cat "$work/vignette.out"; fail "vignette(\"dorvix\") does not open"; }

R_LIBS=$PWD/.lib Rscript -e '
  library(dorvix)
  set.seed(1)
  M <- matrix(rnorm(256 * 4), 256)
  sequential <- ti_denoise(M, threshold = "universal")
  future::plan(future::multisession, workers = 2)
  stopifnot(identical(ti_denoise(M, threshold = "universal"), sequential))
  future::plan(future::sequential)
' > "$work/workers.out" 2>&1 || { cat "$work/workers.out"; fail "future workers do not find dorvix"; }

# Every range of filter names the documentation gives ("d4" to "d76") is
# the range of that family in wavelet_filter()'s table.
R_LIBS=$PWD/.lib Rscript -e '
  ns <- asNamespace("dorvix")
  names <- c(names(ns$wavelet_taps), ns$filter_aliases$alias)
  files <- c("README.md", Sys.glob(c("vignettes/*.Rmd", "man/*.Rd", "R/*.R")))
  wrong <- character()
  for (f in files) {
    text <- gsub("\\\\", "", paste(readLines(f, warn = FALSE), collapse = " "))
    pattern <- "\"([a-z]+)([0-9]+)\"`?[[:space:]]+to[[:space:]]+`?\"([a-z]+)([0-9]+)\""
    for (m in regmatches(text, gregexpr(pattern, text))[[1]]) {
      p <- regmatches(m, regexec(pattern, m))[[1]]
      if (p[2] != p[4]) next
      L <- as.integer(sub(p[2], "", grep(sprintf("^%s[0-9]+$", p[2]), names, value = TRUE)))
      if (!length(L) || min(L) != as.integer(p[3]) || max(L) != as.integer(p[5]))
        wrong <- c(wrong, sprintf("%s: %s (the table has %s%d to %s%d)", f, m, p[2], min(L), p[2], max(L)))
    }
  }
  if (length(wrong)) { cat(wrong, sep = "\n"); quit(status = 1) }
' > "$work/names.out" 2>&1 || { cat "$work/names.out"; fail "the documentation lists filter names that are not the table's"; }

if [ $fails -eq 0 ]; then
  echo "readme: 5 passed, 0 failed"
else
  echo "readme: $((5 - fails)) passed, $fails failed"
  exit 1
fi
