#!/usr/bin/env bash
# Long fuzz runs: builds the libFuzzer targets of fuzz/ with clang (installing what is missing) and runs
# each for a while, two at a time, at the lowest priority. Findings go to build-fuzz/findings/, logs to
# artifacts/logs/fuzz-<target>.log. The test command runs the same targets for a few seconds each.
#
#   ./tools/fuzz.sh                       every target, 10 minutes each
#   ./tools/fuzz.sh --seconds 60 key_file  one target for a minute
#
# MIVORA_FUZZ_FLAGS adds libFuzzer options, e.g. "-max_len=65536" for inputs beyond the 4 KB default.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
source tools/install-deps.sh
source tools/lib/fuzz.sh

seconds=600
if [ "${1:-}" = --seconds ]; then seconds=${2:?--seconds needs a number}; shift 2; fi
for t in "$@"; do
  mivora_fuzz_targets | grep -qx "$t" || die "no fuzz target \"$t\" (targets: $(mivora_fuzz_targets | xargs))"
done

mivora_install_deps
mivora_fuzz_build
say "Fuzzing ${*:-every target} for ${seconds}s each:"
mivora_fuzz_all "$seconds" "$@"
