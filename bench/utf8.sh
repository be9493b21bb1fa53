#!/usr/bin/env bash
# Times --utf8 beside the Shift-JIS run and the Shift-JIS run piped through iconv, in one
# hyperfine run on a generated data file.
#
#   bench/utf8.sh [SIZE_MB]    (default 200)
#
# Targets: --utf8 takes at most 1.5 times the Shift-JIS run, and less than the pipe.
# Environment: BUILD (build folder, default build-bench beside the sources, shared with
# bench/run.sh and its data files), RUNS (timed runs per command, default 10).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-bench}
data=$build/data
runs=${RUNS:-10}
size=${1:-200}
readonly kShiftJisRatio=1.5

die() {
  echo "utf8.sh: $*" >&2
  exit 1
}
for tool in hyperfine iconv cmake; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMARIN_BENCH=ON \
    -DLUMARIN_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || {
  tail -n 40 "$build/build.log" >&2
  die "build failed in $build"
}
lumarin=$build/lumarin
gen=$build/bench/gen_data
items=$data/items.itm
mkdir -p "$data"
dat=$data/data-${size}mb.dat
if [ ! -f "$dat" ] || [ ! -f "$dat.figures" ] || [ "$gen" -nt "$dat" ]; then
  echo "generating $size MB ..." >&2
  "$gen" --mb "$size" "$dat" "$items" >"$dat.figures.new"
  mv "$dat.figures.new" "$dat.figures"
fi
[ -f "$items" ] || "$gen" --bytes 1 "$data/tiny.dat" "$items" >/dev/null

# The two ways to UTF-8 must agree before they are timed.
o=$data/utf8
"$lumarin" "$dat" "$o-sjis.txt" "/i$items" >/dev/null || die "lumarin failed"
"$lumarin" "$dat" "$o-utf8.txt" "/i$items" --utf8 >/dev/null || die "lumarin --utf8 failed"
iconv -f CP932 -t UTF-8 "$o-sjis.txt" | tr -d '\r' | cmp -s - "$o-utf8.txt" ||
  die "--utf8 differs from iconv's conversion of the Shift-JIS text"

csv=$data/utf8-${size}mb.csv
# The pipe's text file is standard output; the report line joins the text at its end.
hyperfine --warmup 1 --runs "$runs" --prepare sync --export-csv "$csv" --style basic \
  -n lumarin "'$lumarin' '$dat' '$o-sjis.txt' '/i$items'" \
  -n "lumarin --utf8" "'$lumarin' '$dat' '$o-utf8.txt' '/i$items' --utf8" \
  -n "lumarin | iconv" "'$lumarin' '$dat' /dev/stdout '/i$items' | iconv -f CP932 -t UTF-8 > '$o-pipe.txt'" \
  -n iconv "iconv -f CP932 -t UTF-8 '$dat' > '$o-iconv.txt'" >&2
rm -f "$o"-*.txt

echo
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(hyperfine --version)"
echo "sources: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "data: $(awk -v b="$(stat -c %s "$dat")" 'BEGIN { printf "%.1f", b / 1e6 }') MB; $runs runs each after 1 warm-up"
echo
awk -F, -v k="$kShiftJisRatio" '
  NR == 1 { next }
  { name[NR - 1] = $1; median[$1] = $4; mean[$1] = $2; sd[$1] = $3; n = NR - 1 }
  END {
    print "| command | median (s) | mean ± sd (s) |"
    print "|---|---:|---:|"
    for (i = 1; i <= n; i++) {
      c = name[i]; shown = c; gsub(/\|/, "\\|", shown)
      printf "| %s | %.3f | %.3f ± %.3f |\n", shown, median[c], mean[c], sd[c]
    }
    u = median["lumarin --utf8"]; s = median["lumarin"]; p = median["lumarin | iconv"]
    print ""
    print "| ratio | value | target | |"
    print "|---|---:|---:|---|"
    printf "| --utf8 / lumarin | %.2f | <= %.2f | %s |\n", u / s, k, (u <= k * s) ? "PASS" : "FAIL"
    printf "| --utf8 / (lumarin \\| iconv) | %.2f | < 1.00 | %s |\n", u / p, (u < p) ? "PASS" : "FAIL"
  }' "$csv"
