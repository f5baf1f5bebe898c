#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into a folder of their own and runs
# each for a short time on the seed corpus kept in tests/fuzz/corpus, one
# per core at a time (each target is one process on one core). A crash, a sanitizer report, a broken property or a leak fails the
# step; each target's executions per second and total runs are printed.
#   FUZZ_SECONDS   time per target (default 25)
#   FUZZ_TARGETS   space-separated subset, e.g. "semver base64"
#   FUZZ_JOBS      targets run at once (default: the number of cores)
#   QUADREL_BUILD_JOBS  parallel compile jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${QUADREL_FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-25}"
jobs="${FUZZ_JOBS:-$(nproc)}"
targets=(command_arguments relative_path base64 room_link url_pattern update_manifest minisign semver upload_pieces)
if [[ -n "${FUZZ_TARGETS:-}" ]]; then read -ra targets <<<"$FUZZ_TARGETS"; fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQUADREL_FUZZ=ON \
    -DQUADREL_BUILD_REFERENCE_SERVICE=OFF "${launcher[@]}"
fi
cmake --build "$build" -j"${QUADREL_BUILD_JOBS:-$(nproc)}" --target quadrel_fuzzers

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

run_target() {
  local name=$1 work="$build/fuzz-run/$1"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/crashes"
  local extra=()
  [[ -f tests/fuzz/fuzz_$name.dict ]] && extra+=(-dict="tests/fuzz/fuzz_$name.dict")
  # New inputs go to the first folder, so the seeds in the repository stay as they are.
  if "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/crashes/" "${extra[@]}" \
      "$work/corpus" "tests/fuzz/corpus/$name" >"$work/log" 2>&1; then
    echo ok >"$work/result"
  else
    echo FAILED >"$work/result"
  fi
}

start=$SECONDS
running=0
for name in "${targets[@]}"; do
  if [[ ! -d tests/fuzz/corpus/$name ]]; then
    echo "no seed corpus for $name in tests/fuzz/corpus" >&2
    exit 1
  fi
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

failed=0
printf '%-20s %12s %12s  %s\n' target runs exec/s result
for name in "${targets[@]}"; do
  work="$build/fuzz-run/$name"
  result=$(cat "$work/result" 2>/dev/null || echo FAILED)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n1)
  printf '%-20s %12s %12s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "$result"
  if [[ $result != ok ]]; then
    failed=1
    echo "--- $name: end of $work/log" >&2
    tail -n 60 "$work/log" >&2
    ls "$work/crashes" >&2
  fi
done
echo "fuzzing took $((SECONDS - start)) s"
exit "$failed"
