#!/usr/bin/env bash
# The R test suite under valgrind memcheck (R -d valgrind).
#   tools/valgrind.sh [FILTER]    FILTER: only the test files matching it
#                                 (testthat's filter, e.g. "average_basis|complex")
# Installs the package (default flags, with debug info) into
# build/valgrind/lib without touching src/, runs tools/run-tests.R under
# memcheck and fails on any invalid read, write or free, on any use of an
# uninitialised value inside the library, and on any block definitely lost
# whose allocation stack passes through the library (R's own start-up leaks
# are not ours).  Slow: many minutes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-}
out=${VALGRIND_OUT:-$top/build/valgrind}
rm -rf "$out/pkg" "$out/lib"; mkdir -p "$out/pkg" "$out/lib"
tar -C "$top" --exclude ./.git --exclude ./.lib --exclude ./build --exclude '*.o' --exclude '*.so' \
  -cf - . | tar -C "$out/pkg" -xf -
printf 'CFLAGS = -g -O1\nCXXFLAGS = -g -O1\nCXX11FLAGS = -g -O1\nCXX14FLAGS = -g -O1\nCXX17FLAGS = -g -O1\n' \
  > "$out/Makevars"
echo "== building the package"
R_MAKEVARS_USER="$out/Makevars" R_LIBS="$top/.lib" \
  R CMD INSTALL --no-test-load --library="$out/lib" "$out/pkg" >"$out/install.log" 2>&1 ||
  { cat "$out/install.log"; exit 1; }

script="$top/tools/run-tests.R"
if [ -n "$filter" ]; then
  script="$out/run-tests.R"
  cat > "$script" <<RSCRIPT
library(testthat)
library(dorvix)
results <- as.data.frame(test_dir("tests/testthat", package = "dorvix", filter = "$filter",
                                  load_package = "installed", stop_on_failure = TRUE))
cat(sprintf("rtests: %d passed, %d failed, %d skipped\\n",
            sum(results\$nb) - sum(results\$failed), sum(results\$failed), sum(results\$skipped)))
RSCRIPT
fi
# The slow sweeps would take hours under memcheck: they are skipped here
# (make sanitize runs them under ASan), and the skips are allowed.
echo "== R tests under valgrind memcheck (slow)"
set +e
(cd "$out/pkg" &&
 R_LIBS="$out/lib:$top/.lib" NOT_CRAN=true DORVIX_ALLOW_SKIPS=true \
 R -d "valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --track-origins=yes --num-callers=30 --log-file=$out/memcheck.log" \
   --vanilla --no-echo -f "$script") >"$out/rtests.log" 2>&1
rc=$?
set -e
tail -n 3 "$out/rtests.log"

# One record per error: the lines between blank "==pid== " separators.
findings=$(awk '
  /^==[0-9]+== $/ { if (rec != "") flush(); rec = ""; next }
  /^==[0-9]+== / { rec = rec $0 "\n"; next }
  function flush() {
    if (rec ~ /Invalid (read|write|free)|Mismatched free|overlap/) { print rec; n++ }
    else if (rec ~ /uninitialised|Uninitialised/ && rec ~ /dorvix\.so/) { print rec; n++ }
    else if (rec ~ /definitely lost in loss record/ && rec ~ /dorvix\.so/) { print rec; n++ }
  }
  END { if (rec != "") flush() }
' "$out/memcheck.log")
summary=$(grep -E "ERROR SUMMARY|definitely lost:" "$out/memcheck.log" | tail -n 2 || true)
echo "$summary"
if [ $rc -ne 0 ] || [ -n "$findings" ]; then
  echo "valgrind run FAILED (exit $rc); see $out/memcheck.log"
  printf '%s\n' "$findings" | head -n 80
  exit 1
fi
echo "valgrind: no invalid access, no definite leak in dorvix"
