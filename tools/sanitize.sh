#!/usr/bin/env bash
# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer.
#   tools/sanitize.sh            R tests (slow sweeps included) on an instrumented build, then the
#                                native kernel tests built with the sanitizers
#   tools/sanitize.sh r|native   only one of the two
#   tools/sanitize.sh build      only the instrumented build (for make fuzz-r)
# The package is built with gcc and a private Makevars (R_MAKEVARS_USER)
# adding the sanitizer flags, installed into build/sanitize/lib (src/ is not
# touched), and the tests run in an R whose process has the ASan runtime
# preloaded (R itself is not instrumented, so its own leaks are not checked:
# detect_leaks=0).  Any sanitizer report fails the run.
set -euo pipefail
what=${1:-all}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build/sanitize"
mkdir -p "$out"
status=0

if [ "$what" = all ] || [ "$what" = r ] || [ "$what" = build ]; then
  flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
  cat > "$out/Makevars" <<MAKEVARS
CC = gcc
CXX = g++
CXX11 = g++
CXX14 = g++
CXX17 = g++
CFLAGS = $flags
CXXFLAGS = $flags
CXX11FLAGS = $flags
CXX14FLAGS = $flags
CXX17FLAGS = $flags
LDFLAGS = -fsanitize=address,undefined
MAKEVARS
  rm -rf "$out/pkg" "$out/lib"; mkdir -p "$out/pkg" "$out/lib"
  tar -C "$top" --exclude ./.git --exclude ./.lib --exclude ./build --exclude '*.o' --exclude '*.so' \
    -cf - . | tar -C "$out/pkg" -xf -
  echo "== building the instrumented package"
  R_MAKEVARS_USER="$out/Makevars" R_LIBS="$top/.lib" \
    R CMD INSTALL --no-test-load --library="$out/lib" "$out/pkg" >"$out/install.log" 2>&1 ||
    { cat "$out/install.log"; exit 1; }
  grep -q -- "-fsanitize=address" "$out/install.log" || { echo "sanitizer flags not used"; exit 1; }
  [ "$what" = build ] && exit 0

  asan_rt=$(gcc -print-file-name=libasan.so)
  echo "== R tests under ASan + UBSan (runtime $asan_rt)"
  set +e
  (cd "$out/pkg" &&
   LD_PRELOAD="$asan_rt" \
   ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_odr_violation=0" \
   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
   R_LIBS="$out/lib:$top/.lib" NOT_CRAN=true \
   DORVIX_SLOW_TESTS=true Rscript "$top/tools/run-tests.R") >"$out/rtests.log" 2>&1
  rc=$?
  set -e
  tail -n 5 "$out/rtests.log"
  if [ $rc -ne 0 ] || grep -q -E "ERROR: AddressSanitizer|runtime error:|LeakSanitizer" "$out/rtests.log"; then
    echo "R tests under sanitizers FAILED (exit $rc); see $out/rtests.log"
    grep -n -E -A 30 "ERROR: AddressSanitizer|runtime error:" "$out/rtests.log" | head -n 60 || true
    status=1
  else
    echo "R tests under sanitizers: no report"
  fi
fi

if [ "$what" = all ] || [ "$what" = native ]; then
  echo "== native tests under ASan + UBSan"
  cmake -S "$top/tests/native" -B "$out/native" -DDORVIX_SANITIZE=ON >/dev/null
  cmake --build "$out/native" -j2 >/dev/null
  if ASAN_OPTIONS="detect_leaks=1" ctest --test-dir "$out/native" --output-on-failure >"$out/native.log" 2>&1; then
    tail -n 3 "$out/native.log"
  else
    cat "$out/native.log" | tail -n 60
    status=1
  fi
fi
exit $status
