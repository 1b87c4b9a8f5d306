#!/usr/bin/env bash
# The page rules' cost and accuracy, run by hand:
#   1. 1,900 A4 300-dpi scans (corpus_gen a4) and the labelled set of
#      tests/support/page_set.py: page_measures_bench times decoding every page
#      at the reduced scale in a bare loop, then the same with skew, borders
#      and blank measured, one thread per core; orientation on its own.
#   2. page_measures_score on the labelled set: faults found, false findings,
#      skew error.
#   3. ImageMagick's deskew over the labelled set's pages, one process a page:
#      its time and its angle error against the labels.
#
#   bench/page_measures_bench.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR must be configured with -DQUILLMERE_BUILD_BENCH=ON (default: build).
# Set PAGES_PER_CASE (default 14) for the labelled set's size, A4_COUNT
# (default 1900), ORIENTATION=0 to leave orientation out, MAGICK_PAGES
# (default: every labelled page) to limit ImageMagick's share.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${2:-${TMPDIR:-/tmp}/quillmere-page-bench}
per_case=${PAGES_PER_CASE:-14}
a4_count=${A4_COUNT:-1900}
orientation=${ORIENTATION:-1}

cmake --build "$build" --target page_measures_bench page_measures_score corpus_gen >/dev/null
mkdir -p "$work"

labelled=$work/labelled-$per_case
if [[ ! -f $labelled/labels.csv ]]; then
  echo "making the labelled set ($per_case pages a case) in $labelled"
  /usr/bin/python3 "$here/../tests/support/page_set.py" "$labelled.tmp" --seed 2026 --per-case "$per_case"
  mv "$labelled.tmp" "$labelled"
fi
a4=$work/a4-$a4_count
if [[ ! -d $a4 ]]; then
  echo "making $a4_count A4 scans in $a4"
  "$build/bench/corpus_gen" a4 "$a4.tmp" "$a4_count"
  mv "$a4.tmp" "$a4"
fi

# Warm the page cache, so both passes read from memory.
cat "$labelled"/* "$a4"/*/* >/dev/null 2>&1 || true

flags=()
[[ $orientation == 1 ]] && flags+=(--orientation)
echo "== labelled set"
"$build/bench/page_measures_bench" "$labelled" "${flags[@]}"
"$build/bench/page_measures_score" "$labelled" "${flags[@]}" | tail -4
echo "== $a4_count A4 scans"
"$build/bench/page_measures_bench" "$a4"

echo "== ImageMagick: convert -deskew 40% -format '%[deskew:angle]' info:"
mapfile -t pages < <(tail -n +2 "$labelled/labels.csv" | cut -d, -f1,4 | grep -v '^blank' | head -n "${MAGICK_PAGES:-100000}")
start=$(date +%s.%N)
: >"$work/magick.txt"
for entry in "${pages[@]}"; do
  file=${entry%%,*}
  angle=$(convert "$labelled/$file" -deskew 40% -format '%[deskew:angle]' info: 2>/dev/null || echo nan)
  echo "$file ${entry##*,} $angle" >>"$work/magick.txt"
done
end=$(date +%s.%N)
# ImageMagick's angle and the labels' lean share their sign.
python3 - "$work/magick.txt" "$start" "$end" <<'EOF'
import sys
rows = [line.split() for line in open(sys.argv[1])]
errors = sorted(abs(float(measured) - float(label)) for _, label, measured in rows if measured != "nan")
seconds = float(sys.argv[3]) - float(sys.argv[2])
def percentile(share):
    return errors[min(len(errors) - 1, max(0, int(-(-share * len(errors) // 1)) - 1))]
print("%d pages, %.1f s, %.0f ms a page (one process a page, one core)" % (len(rows), seconds, 1000 * seconds / len(rows)))
print("angle error: median %.3f°, 95th percentile %.3f°, largest %.3f°" % (percentile(0.5), percentile(0.95), errors[-1]))
EOF
