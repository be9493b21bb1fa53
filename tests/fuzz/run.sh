#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a while. Fails (status 1) on any
# finding: a crash, a sanitizer report, a failed check, a leak, a timeout or running out
# of memory.
#
#   bash tests/fuzz/run.sh [SECONDS [BUILD_DIR]]
#
# SECONDS per target (default 20); BUILD_DIR defaults to build-fuzz in the source tree.
# FUZZ_PARALLEL=1 runs the three targets at once instead of one after the other; FUZZ_JOBS
# bounds the build's jobs (default: the cores, at most 8).
# The corpus grows in BUILD_DIR/fuzz/<target>/corpus across runs, seeded from
# tests/fuzz/corpus/<target>; a finding is saved in BUILD_DIR/fuzz/<target>/artifacts and
# can be replayed with BUILD_DIR/tests/fuzz/<target> <file>.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-20}"
build="${2:-$root/build-fuzz}"
targets=(fuzz_convert fuzz_cmdline fuzz_bufio)

# Inputs are kept small on purpose: an empty tag in the item list can push a column into
# the thousands, so the text grows with the square of the input. Long inputs would make
# the fuzzer measure that growth instead of looking for faults.
max_len_for() {
  case "$1" in
    fuzz_cmdline) echo 4096 ;;
    *) echo 8192 ;;
  esac
}
readonly rss_limit_mb=2048
readonly timeout_seconds=25

command -v clang++ >/dev/null || { echo "run.sh: clang++ is needed" >&2; exit 1; }
CXXFLAGS="${CXXFLAGS:-} -Werror" cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DLUMARIN_FUZZ=ON \
  -DLUMARIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}" --target "${targets[@]}" >/dev/null

run_target() {
  local target="$1" work="$build/fuzz/$1"
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work/artifacts"/*
  local status=0
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len_for "$target")" \
    -rss_limit_mb="$rss_limit_mb" -timeout="$timeout_seconds" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$root/tests/fuzz/corpus/$target" \
    >"$work/log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    echo "$target: FINDING (status $status), see $work/log and $work/artifacts" >&2
    grep -E 'ERROR|SUMMARY|fuzz_[a-z]+:' "$work/log" | head -5 >&2 || true
    return 1
  fi
  local runs cov
  runs="$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$work/log" | grep -Eo '[0-9]+$')"
  cov="$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$work/log" | tail -1 |
    grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+')"
  echo "$target: ok, $runs runs in ${seconds}s, $cov"
}

failed=0
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
else
  for target in "${targets[@]}"; do run_target "$target" || failed=1; done
fi
exit "$failed"
