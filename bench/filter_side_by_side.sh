#!/usr/bin/env bash
# `mivora text` beside the shell tool a user would reach for, in one run on the same generated inputs: wall
# time (median of the runs) and peak resident memory of each, as /usr/bin/time measures them.
#
#   bench/filter_side_by_side.sh [MIVORA_BINARY] [SIZES_MB...]     (defaults: build/bin/mivora, 10 50)
#
# Environment: RUNS (default 3); FORMER, another build's mivora to measure in the same run (a column of its
# own); COMMANDS, the commands to measure (default all of the table's, e.g. COMMANDS="sort remove-duplicates"). Prints a Markdown table. Every output goes to the same scratch file, not to /dev/null, which some
# tools notice and then skip their work; the comparison is of the work, not of whether the tools agree to
# the byte (they do not quite: `tr -s` keeps an empty first word, `sort` orders bytes).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/bin/mivora}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 50)
runs=${RUNS:-3}
[ -x "$binary" ] || { echo "no $binary: build the mivora target first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lines of one to twelve words from a small vocabulary in mixed case, one in ten of them empty or blanks only,
# and one in three repeating one of 2,000 earlier lines, so that duplicates and blank lines both occur.
generate() {
    awk -v size="$1" 'BEGIN {
        srand(29)
        n = split("the quick brown Fox jumps over a lazy Dog while Seven wizards quietly hex jolly " \
                  "kites and Item1 value_2 x = 1; return Error handling open Close file path /usr/lib " \
                  "Sphinx of black Quartz judge my Vow zebra", w, " ")
        total = 0; kept = 0
        while (total < size) {
            r = rand()
            if (r < 0.07) line = ""
            else if (r < 0.10) line = "    "
            else if (r < 0.40 && kept > 0) line = seen[1 + int(rand() * kept)]
            else {
                k = 1 + int(rand() * 12)
                line = w[1 + int(rand() * n)]
                for (i = 2; i <= k; i++) line = line " " w[1 + int(rand() * n)]
                if (kept < 2000) seen[++kept] = line
            }
            print line
            total += length(line) + 1
        }
    }'
}

# "median ms / peak MB" of a shell command line over RUNS runs, reading $input.
measure() {
    local times=() peak=0 i start end kb
    for ((i = 0; i < runs; i++)); do
        # The wall clock to the millisecond around it (time's own %e counts hundredths).
        start=$(date +%s%N)
        /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$1" <"$input" >"$work/out"
        end=$(date +%s%N)
        read -r _ kb <"$work/time"
        times+=($(((end - start) / 1000000)))
        ((kb > peak)) && peak=$kb
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    printf '%d ms / %s MB' "$median" "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
}

rows=(
    "upper|tr a-z A-Z"
    "lower|tr A-Z a-z"
    "words-to-lines|tr -s ' ' '\\n'"
    "remove-blank-lines|grep -v '^ *\$'"
    "sort|LC_ALL=C sort"
    "remove-duplicates|awk '!s[\$0]++'"
)

former=${FORMER:-}
if [ -n "$former" ]; then
    echo "| command | size | \`mivora text\` (time / peak) | former build | tool | tool (time / peak) |"
    echo "|---|---|---|---|---|---|"
else
    echo "| command | size | \`mivora text\` (time / peak) | tool | tool (time / peak) |"
    echo "|---|---|---|---|---|"
fi
for mb in "${sizes[@]}"; do
    input=$work/input-$mb
    generate $((mb * 1000 * 1000)) >"$input"
    for row in "${rows[@]}"; do
        command=${row%%|*}
        tool=${row#*|}
        [ -z "${COMMANDS:-}" ] || [[ " $COMMANDS " == *" $command "* ]] || continue
        ours=$(measure "'$binary' text $command")
        theirs=$(measure "$tool")
        if [ -n "$former" ]; then
            echo "| $command | $mb MB | $ours | $(measure "'$former' text $command") | \`$tool\` | $theirs |"
        else
            echo "| $command | $mb MB | $ours | \`$tool\` | $theirs |"
        fi
    done
done
