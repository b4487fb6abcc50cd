# Builds and runs the libFuzzer targets of fuzz/. Sourced by tools/fuzz.sh and tools/test.sh, never run on
# its own. The targets are a CMake project of their own, built with clang into build-fuzz/; each run keeps
# what it found new in build-fuzz/corpus/<target>/ and starts from there the next time, with the seeds of
# fuzz/corpus/<target>/ added. A crashing, leaking or undefined-behaving input is written to
# build-fuzz/findings/.

MIVORA_FUZZ_DIR="$MIVORA_ROOT/build-fuzz"

# The targets the fuzz project builds, one per line.
mivora_fuzz_targets() {
  sed -n 's/^set(MIVORA_FUZZ_TARGETS \(.*\))$/\1/p' "$MIVORA_ROOT/fuzz/CMakeLists.txt" | tr ' ' '\n'
}

mivora_fuzz_build() {
  local log="$MIVORA_LOGS/fuzz-build.log" launcher=()
  mkdir -p "$MIVORA_LOGS"
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  say "Building the fuzz targets with clang into build-fuzz/ (log: ${log#"$MIVORA_ROOT"/}) ..."
  if ! ( cmake -S "$MIVORA_ROOT/fuzz" -B "$MIVORA_FUZZ_DIR" -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" &&
         cmake --build "$MIVORA_FUZZ_DIR" -j"$(nproc)" ) >"$log" 2>&1; then
    warn "Fuzz build failed. First errors in $log:"
    grep -E -m 30 'error:|CMake Error|undefined reference' "$log" >&2 || true
    tail -n 15 "$log" >&2
    return 1
  fi
}

# Runs one target for the given seconds; prints one line of figures and returns non-zero on a finding.
mivora_fuzz_run() {
  local target=$1 seconds=$2 log rc=0 runs speed cov
  local work="$MIVORA_FUZZ_DIR/corpus/$target" findings="$MIVORA_FUZZ_DIR/findings"
  log="$MIVORA_LOGS/fuzz-$target.log"
  mkdir -p "$work" "$findings" "$MIVORA_LOGS"
  # nice: the fuzzers take every cycle they get, and the machine is shared. The private TMPDIR keeps the
  # profile folders of runs that were killed out of /tmp.
  (cd "$MIVORA_FUZZ_DIR" && TMPDIR="$MIVORA_FUZZ_DIR" nice -n 19 "bin/fuzz_$target" \
     -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
     -artifact_prefix="$findings/$target-" ${MIVORA_FUZZ_FLAGS:-} "$work" "$MIVORA_ROOT/fuzz/corpus/$target") >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  # A target that died before its first line of figures has none; that must not end the script here.
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -n 1 || true)
  if [ "$rc" -eq 0 ]; then
    printf '  ok    %-20s %ss, %s runs, %s/s, %s\n' "$target" "$seconds" "${runs:-?}" "${speed:-?}" "${cov:-?}"
  else
    printf '  FAIL  %-20s after %s runs: %s (log: %s)\n' "$target" "${runs:-?}" \
      "$(grep -E -m 1 'ERROR:|runtime error:' "$log" || echo "exit $rc")" "${log#"$MIVORA_ROOT"/}"
  fi
  return "$rc"
}

# Runs the targets named (all without a name), two at a time, each for the given seconds.
mivora_fuzz_all() {
  local seconds=$1; shift
  local targets=("$@") failed=0 pids=() t
  [ "${#targets[@]}" -gt 0 ] || mapfile -t targets < <(mivora_fuzz_targets)
  for t in "${targets[@]}"; do
    mivora_fuzz_run "$t" "$seconds" & pids+=($!)
    if [ "${#pids[@]}" -ge 2 ]; then
      wait "${pids[0]}" || failed=1
      pids=("${pids[@]:1}")
    fi
  done
  for t in "${pids[@]}"; do wait "$t" || failed=1; done
  return "$failed"
}
