#!/usr/bin/env bash
# Build the kernel fuzzers (clang-14 libFuzzer + ASan + UBSan, over the
# kernels' C interface and the stand-in host of the native tests) and run each one for a bounded time.
#   tests/fuzz/run.sh [SECONDS_PER_FUZZER] [FUZZER...]
# Defaults: 60 seconds, every fuzzer.  New inputs are collected under
# build/fuzz/corpus/<fuzzer> (the committed seeds in tests/fuzz/corpus stay as
# they are); a crash leaves its input as build/fuzz/crash-* and fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
fuzzers=${*:-reflect convolve conbar comconC comcbr}
out="$top/build/fuzz"
mkdir -p "$out"
CXX=${FUZZ_CXX:-clang++-14}
# FUZZ_SRC: another copy of src/ (e.g. a committed snapshot while src/ is being edited).
src=${FUZZ_SRC:-$top/src}
flags=(-std=c++14 -g -O1 -fno-omit-frame-pointer -ffp-contract=off
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I"$src" -I"$top/tests/native" -I"$top/tests/fuzz")

for f in $fuzzers; do
  bin="$out/fuzz_$f"
  "$CXX" "${flags[@]}" -o "$bin" "$top/tests/fuzz/fuzz_$f.cpp" \
    "$src"/core_*.cpp "$top/tests/native/kernels_adapter.cpp" "$top/tests/native/host_stub.cpp"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for f in $fuzzers; do
  mkdir -p "$out/corpus/$f"
  echo "== fuzz_$f for ${seconds}s"
  # One process (one core): the machine is shared.
  if ! "$out/fuzz_$f" "$out/corpus/$f" "$top/tests/fuzz/corpus/$f" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/crash-$f-" 2>"$out/fuzz_$f.log"; then
    status=1
    echo "fuzz_$f FOUND A FAILURE:"; tail -n 40 "$out/fuzz_$f.log"
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE" "$out/fuzz_$f.log" || true
done
exit $status
