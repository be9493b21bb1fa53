#!/usr/bin/env bash
# Times lumarin side by side with iconv and the floor program on one generated data file.
#
#   bench/run.sh [SIZE_MB]        every mode of lumarin (those the binary has), lumarin on a
#                                 terminal, iconv, the floor and the fast floor in one
#                                 hyperfine run on a SIZE_MB file (default 200): medians,
#                                 ratios, RSS
#   bench/run.sh small            a small data file, whole process, against iconv (RUNS
#                                 default 500)
#   bench/run.sh longline [SIZE_MB]  peak memory of one SIZE_MB line (default 20)
#   bench/run.sh scale            cost per MB at 20 and 200 MB, peak RSS at 2 and 200 MB,
#                                 heap allocations (valgrind) at 2 and 20 MB
#   bench/run.sh profile [SIZE_MB]  where lumarin spends its time: perf on the SIZE_MB file
#                                 (default 200) when the CPU counters work, else callgrind
#                                 on a 20 MB file
#   bench/run.sh terminal [SIZE_MB]  lumarin with only its controlling terminal on a
#                                 pseudo-terminal (the text still goes to a file) against
#                                 a fully redirected run, in one hyperfine run on a SIZE_MB
#                                 file (default 200): both medians and their ratio
#   bench/run.sh exports [SIZE_MB]  lumarin, lumarin --json and lumarin --ical in one
#                                 hyperfine run on a SIZE_MB file (default 200), ratios to
#                                 the layout run, peak RSS at 2 MB and at SIZE_MB
#   bench/run.sh micro [ARGS]     the micro-benchmarks (ARGS go to Google Benchmark)
#
# Environment: BUILD (build folder, default build-bench beside the sources), RUNS (timed
# runs per command, default 10), SEED (generator seed), IR=0 (scale without the
# instruction counts, which take some minutes under callgrind), BEFORE (the comparison
# also times this lumarin binary, an earlier build, in every mode of the same run).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-bench}
data=$build/data
runs=${RUNS:-10}
seed=${SEED:-}
before=${BEFORE:-}

readonly kRssLimitKib=4096      # peak resident memory of a run
readonly kRssSpreadKib=256      # between a 2 MB and a 200 MB input
readonly kIconvRatio=0.35       # lumarin's wall time against iconv's, at most
readonly kFloorRatio=2.0        # and against the fast floor's
readonly kModeRatio=1.5         # /d and the other modes against the layout
readonly kTerminalRatio=1.1     # on a terminal against redirected
readonly kLineFactor=3          # peak memory of a single long line, times its size
readonly kCostSpreadPct=15      # cost per MB at 20 and at 200 MB
readonly kExportRatio=1.5       # an export's wall time against the layout run's, at most

die() {
  echo "run.sh: $*" >&2
  exit 1
}

need() {
  command -v "$1" >/dev/null || die "$1 is missing ($2)"
}

# quiet_build DIR: builds; the compiler's output is shown only when the build fails.
quiet_build() {
  if ! cmake --build "$1" -j "$(nproc)" >"$1/build.log" 2>&1; then
    tail -n 40 "$1/build.log" >&2
    die "build failed in $1 (others may be editing; retry in a minute)"
  fi
}

build_release() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMARIN_BENCH=ON \
      -DLUMARIN_TESTS=OFF >/dev/null
  fi
  quiet_build "$build"
  lumarin=$build/lumarin
  gen=$build/bench/gen_data
  floor=$build/bench/floor
  items=$data/items.itm
  mkdir -p "$data"
}

# data_file SIZE_MB: generates the file once per size and seed; sets `dat` and `records`.
data_file() {
  local size=$1
  dat=$data/data-${size}mb${seed:+-s$seed}.dat
  local figures=$dat.figures
  if [ ! -f "$dat" ] || [ ! -f "$figures" ] || [ "$gen" -nt "$dat" ]; then
    echo "generating $size MB ..." >&2
    "$gen" --mb "$size" ${seed:+--seed "$seed"} "$dat" "$items" >"$figures.new"
    mv "$figures.new" "$figures"
  fi
  [ -f "$items" ] || "$gen" --bytes 1 "$data/tiny.dat" "$items" >/dev/null
  records=$(awk '{ print $2 }' "$figures")
}

mb_of() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }

# The converter must work end to end before it is timed: the right count, a text file.
check_lumarin() {
  local out=$data/check.txt report
  report=$("$lumarin" "$dat" "$out" "/i$items" | iconv -f CP932 -t UTF-8) ||
    die "lumarin failed on $dat"
  case $report in
    *"${records}件のデータを処理しました"*) ;;
    *) die "lumarin reported '$report', expected $records records" ;;
  esac
  [ -s "$out" ] || die "lumarin wrote an empty text file"
  rm -f "$out"
}

# peak_rss_kib COMMAND...: the highest of three runs' maximum resident set, in KiB.
peak_rss_kib() {
  local best=0 kib i
  for i in 1 2 3; do
    /usr/bin/time -f %M -o "$data/rss.txt" "$@" >/dev/null
    kib=$(tail -n 1 "$data/rss.txt")
    [ "$kib" -gt "$best" ] && best=$kib
  done
  echo "$best"
}

# The median of the numbers on standard input, one a line.
median_of() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "PASS" : "FAIL") }'; }

machine() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- |
    sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg), $(hyperfine --version)"
  local head dirty=""
  head=$(git -C "$root" rev-parse --short HEAD 2>/dev/null) || return 0
  git -C "$root" diff --quiet HEAD -- . ':!bench' 2>/dev/null || dirty=" with uncommitted changes"
  echo "sources: $head$dirty"
}

# instructions FILE: the instructions one full run executes (callgrind), whatever else the
# machine is doing.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$lumarin" "$1" "$data/ir.txt" \
    "/i$items" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  rm -f "$data/ir.txt"
}

# probe OPTION: true when lumarin does something with OPTION. Unknown options are ignored
# without a message, so the option counts only when the text differs from the layout's.
probe() {
  local ex=$root/examples plain=$data/probe-plain.txt with=$data/probe-with.txt ok=1
  "$lumarin" "$ex/organizer.dat" "$plain" "/i$ex/organizer.itm" >/dev/null 2>&1 || ok=0
  "$lumarin" "$ex/organizer.dat" "$with" "/i$ex/organizer.itm" "$1" >/dev/null 2>&1 || ok=0
  [ "$ok" = 1 ] && ! cmp -s "$plain" "$with"
  local found=$?
  rm -f "$plain" "$with"
  return $found
}

# The cases of one comparison: name, then the command line, in hyperfine's shell syntax.
# Each writes its own text file, removed before every timed run.
case_names=()
case_commands=()
case_outputs=()
add_case() {
  case_names+=("$1")
  case_commands+=("$2")
  case_outputs+=("$3")
}

compare() {
  local size=${1:-200}
  need hyperfine "apt-get install -y hyperfine"
  build_release
  data_file "$size"
  check_lumarin
  local o=$data/out csv=$data/compare-${size}mb.csv
  local run="'$lumarin' '$dat'" itm="'/i$items'"
  local missing=()
  add_case lumarin "$run '$o-layout.txt' $itm" "$o-layout.txt"
  add_case "lumarin /d" "$run '$o-d.txt' $itm /d" "$o-d.txt"
  local mode
  for mode in --utf8 --json --ical; do
    if probe "$mode"; then
      add_case "lumarin $mode" "$run '$o${mode#-}.txt' $itm $mode" "$o${mode#-}.txt"
      # What --utf8 saves its users: the layout through iconv in a pipe.
      [ "$mode" = --utf8 ] && add_case "lumarin piped to iconv" \
        "$run /dev/stdout $itm | iconv -f CP932 -t UTF-8 > '$o-pipe.txt'" "$o-pipe.txt"
    else
      missing+=("lumarin $mode")
    fi
  done
  # Only the controlling terminal and the report on a pseudo-terminal; the text to a file.
  if command -v script >/dev/null; then
    add_case "lumarin on a terminal" \
      "script -qec \"$run '$o-tty.txt' $itm\" /dev/null" "$o-tty.txt"
  else
    missing+=("lumarin on a terminal")
  fi
  # An earlier build beside this one, in the same invocation: its layout and modes.
  if [ -n "$before" ]; then
    [ -x "$before" ] || die "BEFORE=$before is no program"
    local brun="'$before' '$dat'"
    add_case "before: lumarin" "$brun '$o-b-layout.txt' $itm" "$o-b-layout.txt"
    add_case "before: lumarin /d" "$brun '$o-b-d.txt' $itm /d" "$o-b-d.txt"
    for mode in --utf8 --json --ical; do
      probe "$mode" && add_case "before: lumarin $mode" \
        "$brun '$o-b${mode#-}.txt' $itm $mode" "$o-b${mode#-}.txt"
    done
  fi
  add_case iconv "iconv -f CP932 -t UTF-8 '$dat' > '$o-iconv.txt'" "$o-iconv.txt"
  add_case floor "'$floor' '$dat' '$o-floor.txt'" "$o-floor.txt"
  add_case "fast floor" "'$floor' --fast '$dat' '$o-fast.txt'" "$o-fast.txt"

  local args=() i
  for i in "${!case_names[@]}"; do
    # No run pays for removing or writing back the text of the run before it.
    args+=(--prepare "rm -f '${case_outputs[$i]}'; sync")
  done
  for i in "${!case_names[@]}"; do
    args+=(-n "${case_names[$i]}" "${case_commands[$i]}")
  done
  hyperfine --warmup 1 --runs "$runs" --export-csv "$csv" --style basic "${args[@]}" >&2

  local rssL rssD rssI rssF rssQ
  rssL=$(peak_rss_kib "$lumarin" "$dat" "$o-layout.txt" "/i$items")
  rssD=$(peak_rss_kib "$lumarin" "$dat" "$o-d.txt" "/i$items" /d)
  # shellcheck disable=SC2016 # the inner shell expands $1 and $2
  rssI=$(peak_rss_kib sh -c 'exec iconv -f CP932 -t UTF-8 "$1" > "$2"' sh "$dat" "$o-iconv.txt")
  rssF=$(peak_rss_kib "$floor" "$dat" "$o-floor.txt")
  rssQ=$(peak_rss_kib "$floor" --fast "$dat" "$o-fast.txt")
  local outL outD
  outL=$(mb_of "$o-layout.txt")
  outD=$(mb_of "$o-d.txt")
  rm -f "${case_outputs[@]}"

  echo
  machine
  echo "data: $(mb_of "$dat") MB, $records records; $runs runs each after 1 warm-up"
  echo "text: $outL MB from lumarin, $outD MB from lumarin /d"
  for i in "${missing[@]}"; do echo "$i: not available"; done
  echo
  awk -F, -v mb="$(mb_of "$dat")" -v rssL="$rssL" -v rssD="$rssD" -v rssI="$rssI" \
    -v rssF="$rssF" -v rssQ="$rssQ" -v kIconv="$kIconvRatio" -v kFloor="$kFloorRatio" \
    -v kMode="$kModeRatio" -v kTty="$kTerminalRatio" -v kRss="$kRssLimitKib" '
    function check(label, value, limit) {
      printf "| %s | %.2f | <= %.2f | %s |\n", label, value, limit,
             (value <= limit) ? "PASS" : "FAIL"
    }
    NR == 1 { next }
    { name[NR - 1] = $1; median[$1] = $4; mean[$1] = $2; sd[$1] = $3; least[$1] = $7; n = NR - 1 }
    END {
      rss["lumarin"] = rssL; rss["lumarin /d"] = rssD; rss["iconv"] = rssI; rss["floor"] = rssF
      rss["fast floor"] = rssQ
      print "| command | median (s) | mean ± sd (s) | fastest (s) | MB/s (median) | peak RSS (KiB) |"
      print "|---|---:|---:|---:|---:|---:|"
      for (i = 1; i <= n; i++) {
        c = name[i]
        printf "| %s | %.3f | %.3f ± %.3f | %.3f | %.0f | %s |\n", c, median[c], mean[c], sd[c],
               least[c], mb / median[c], (c in rss) ? rss[c] : ""
      }
      l = median["lumarin"]
      print ""
      print "| ratio (medians) | value | target | |"
      print "|---|---:|---:|---|"
      check("lumarin / fast floor", l / median["fast floor"], kFloor)
      check("lumarin / iconv", l / median["iconv"], kIconv)
      printf "| lumarin / floor (byte by byte) | %.2f | | |\n", l / median["floor"]
      for (i = 1; i <= n; i++) {
        c = name[i]
        if (c ~ /^lumarin [\/-]/) check(c " / lumarin", median[c] / l, kMode)
      }
      if ("lumarin piped to iconv" in median) {
        u = median["lumarin --utf8"] / median["lumarin piped to iconv"]
        check("lumarin --utf8 / lumarin piped to iconv", u, 1.0)
      }
      if ("lumarin on a terminal" in median)
        check("lumarin on a terminal / lumarin", median["lumarin on a terminal"] / l, kTty)
      for (i = 1; i <= n; i++) {
        c = name[i]
        if (c !~ /^before: /) continue
        a = substr(c, 9)
        if (c != "before: lumarin")
          printf "| %s / before: lumarin | %.2f | | before |\n", c, median[c] / median["before: lumarin"]
        if (a in median) printf "| %s, after / before | %.2f | | |\n", a, median[a] / median[c]
      }
      printf "| lumarin peak RSS | %d KiB | <= %d KiB | %s |\n", rssL, kRss,
             (rssL <= kRss) ? "PASS" : "FAIL"
      printf "| lumarin /d peak RSS | %d KiB | <= %d KiB | %s |\n", rssD, kRss,
             (rssD <= kRss) ? "PASS" : "FAIL"
    }' "$csv"
}

# A small data file, whole process: start-up and the first block, against iconv on the
# same file. Many runs, since each takes about a millisecond, taken in turn (lumarin, then
# iconv) so that a busy spell of the machine falls on both alike.
small() {
  build_release
  local ex=$root/examples o=$data/small times=$data/timing-small.txt n=${RUNS:-500} i t0 t1 t2
  : >"$times"
  echo "timing lumarin and iconv in turn, $n rounds ..." >&2
  for ((i = 0; i < n + 20; i++)); do
    t0=$EPOCHREALTIME
    "$lumarin" "$ex/organizer.dat" "$o-lumarin.txt" "/i$ex/organizer.itm" >/dev/null
    t1=$EPOCHREALTIME
    iconv -f CP932 -t UTF-8 -o "$o-iconv.txt" "$ex/organizer.dat"
    t2=$EPOCHREALTIME
    ((i >= 20)) && echo "$t0 $t1 $t2" >>"$times"  # the first rounds warm up
  done
  local irL="" irI=""
  if command -v valgrind >/dev/null; then
    irL=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$lumarin" \
      "$ex/organizer.dat" "$o-lumarin.txt" "/i$ex/organizer.itm" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    irI=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null iconv -f CP932 -t UTF-8 \
      -o "$o-iconv.txt" "$ex/organizer.dat" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  fi
  rm -f "$o"-*.txt
  echo
  machine
  echo "data: examples/organizer.dat, $(stat -c %s "$ex/organizer.dat") bytes; $n rounds"
  echo
  local mL mI fL fI
  mL=$(awk '{ print ($2 - $1) * 1000 }' "$times" | median_of)
  mI=$(awk '{ print ($3 - $2) * 1000 }' "$times" | median_of)
  fL=$(awk '{ print ($2 - $1) * 1000 }' "$times" | sort -g | head -n 1)
  fI=$(awk '{ print ($3 - $2) * 1000 }' "$times" | sort -g | head -n 1)
  awk -v mL="$mL" -v mI="$mI" -v fL="$fL" -v fI="$fI" -v irL="$irL" -v irI="$irI" 'BEGIN {
      print "| command | median (ms) | fastest (ms) | instructions |"
      print "|---|---:|---:|---:|"
      printf "| lumarin | %.3f | %.3f | %s |\n", mL, fL, irL
      printf "| iconv | %.3f | %.3f | %s |\n", mI, fI, irI
      r = mL / mI
      printf "\nlumarin / iconv, whole process: %.2f by the medians, %.2f by the fastest runs" \
             " (target <= 1.00): %s\n", r, fL / fI, (r <= 1.0) ? "PASS" : "FAIL"
    }'
}

# One record whose text is SIZE_MB (default 20) on a single line: peak memory of the
# layout and of /d against the line's own size.
longline() {
  local size=${1:-20}
  build_release
  local line=$data/line-${size}mb${seed:+-s$seed}.dat
  if [ ! -f "$line" ] || [ "$gen" -nt "$line" ]; then
    echo "generating a $size MB line ..." >&2
    "$gen" --mb "$size" ${seed:+--seed "$seed"} --one-line "$line" >/dev/null
  fi
  local bytes rssL rssD o=$data/line-out.txt
  bytes=$(stat -c %s "$line")
  rssL=$(peak_rss_kib "$lumarin" "$line" "$o")
  rssD=$(peak_rss_kib "$lumarin" "$line" "$o" /d)
  rm -f "$o"
  echo
  machine
  echo
  awk -v b="$bytes" -v l="$rssL" -v d="$rssD" -v k="$kLineFactor" 'BEGIN {
      kib = b / 1024
      printf "one line of %d bytes (%.0f KiB)\n\n", b, kib
      print "| run | peak RSS (KiB) | times the line | target | |"
      print "|---|---:|---:|---:|---|"
      printf "| layout | %d | %.2f | <= %.1f | %s |\n", l, l / kib, k, (l <= k * kib) ? "PASS" : "FAIL"
      printf "| /d | %d | %.2f | <= %.1f | %s |\n", d, d / kib, k, (d <= k * kib) ? "PASS" : "FAIL"
    }'
}

# heap_usage FILE: valgrind's heap summary of one full run ("total heap usage: ...").
heap_usage() {
  valgrind --tool=memcheck "$lumarin" "$1" "$data/heap.txt" "/i$items" 2>&1 >/dev/null |
    sed -n 's/.*\(total heap usage: .*\)/\1/p'
  rm -f "$data/heap.txt"
}

allocs_of() { sed -n 's/total heap usage: \([0-9,]*\) allocs.*/\1/p' <<<"$1" | tr -d ,; }

scale() {
  build_release
  local d2 d20 d200 r2 r20 r200
  data_file 2
  d2=$dat r2=$records
  data_file 20
  d20=$dat r20=$records
  data_file 200
  d200=$dat r200=$records
  check_lumarin
  # The two sizes take turns, so that a busy spell of the machine falls on both alike.
  local times=$data/timing-scale.txt i t0 t1
  : >"$times"
  "$lumarin" "$d20" "$data/scale-20.txt" "/i$items" >/dev/null  # warm-up
  echo "timing 20 MB and 200 MB in turn, $runs rounds ..." >&2
  # sync before each run, or the 20 MB run would pay for writing back the 200 MB text.
  for ((i = 0; i < runs; i++)); do
    sync
    t0=$EPOCHREALTIME
    "$lumarin" "$d20" "$data/scale-20.txt" "/i$items" >/dev/null
    t1=$EPOCHREALTIME
    echo "20 $t0 $t1" >>"$times"
    sync
    t0=$EPOCHREALTIME
    "$lumarin" "$d200" "$data/scale-200.txt" "/i$items" >/dev/null
    t1=$EPOCHREALTIME
    echo "200 $t0 $t1" >>"$times"
  done
  rm -f "$data"/scale-*.txt

  local rss2 rss200 heap2="" heap20="" usage2="" usage20="" ir20="" ir200=""
  rss2=$(peak_rss_kib "$lumarin" "$d2" "$data/scale-2.txt" "/i$items")
  rss200=$(peak_rss_kib "$lumarin" "$d200" "$data/scale-200.txt" "/i$items")
  rm -f "$data"/scale-*.txt
  if command -v valgrind >/dev/null; then
    echo "counting heap allocations under valgrind ..." >&2
    usage2=$(heap_usage "$d2")
    usage20=$(heap_usage "$d20")
    heap2=$(allocs_of "$usage2")
    heap20=$(allocs_of "$usage20")
    if [ "${IR:-1}" != 0 ]; then
      echo "counting instructions under callgrind (some minutes; IR=0 skips) ..." >&2
      ir20=$(instructions "$d20")
      ir200=$(instructions "$d200")
    fi
  fi

  echo
  machine
  echo
  # Medians of the wall times, per size.
  local m20 m200
  m20=$(awk '$1 == 20 { print $3 - $2 }' "$times" | sort -g | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  m200=$(awk '$1 == 200 { print $3 - $2 }' "$times" | sort -g | awk '{ v[NR] = $1 }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  local n20 n200
  n20=$(awk '$1 == 20 { print $3 - $2 }' "$times" | sort -g | head -n 1)
  n200=$(awk '$1 == 200 { print $3 - $2 }' "$times" | sort -g | head -n 1)
  awk -v mb20="$(mb_of "$d20")" -v mb200="$(mb_of "$d200")" -v m20="$m20" -v m200="$m200" \
    -v n20="$n20" -v n200="$n200" \
    -v k="$kCostSpreadPct" -v runs="$runs" 'BEGIN {
      c20 = m20 / mb20 * 1000; c200 = m200 / mb200 * 1000
      printf "lumarin with every item, median of %d runs taken in turn\n\n", runs
      print "| input | median (s) | cost (ms/MB) | fastest (s) | cost (ms/MB) |"
      print "|---|---:|---:|---:|---:|"
      printf "| %.1f MB | %.3f | %.2f | %.3f | %.2f |\n", mb20, m20, c20, n20, n20 / mb20 * 1000
      printf "| %.1f MB | %.3f | %.2f | %.3f | %.2f |\n", mb200, m200, c200, n200,
             n200 / mb200 * 1000
      d = (c200 - c20) / c20 * 100
      e = (n200 / mb200 - n20 / mb20) / (n20 / mb20) * 100
      printf "\ncost per MB, 200 MB against 20 MB: %+.1f %% by the medians, %+.1f %% by the", d, e
      printf " fastest runs (target within %d %%): %s\n", k, (d <= k && d >= -k) ? "PASS" : "FAIL"
    }'
  if [ -n "$ir20" ] && [ -n "$ir200" ]; then
    awk -v mb20="$(mb_of "$d20")" -v mb200="$(mb_of "$d200")" -v i20="$ir20" -v i200="$ir200" \
      'BEGIN {
        printf "instructions per byte (callgrind): %.2f at %.1f MB, %.2f at %.1f MB: %+.2f %%\n",
               i20 / (mb20 * 1e6), mb20, i200 / (mb200 * 1e6), mb200,
               (i200 / mb200 - i20 / mb20) / (i20 / mb20) * 100
      }'
  fi
  echo
  echo "| input | records | peak RSS (KiB) | heap allocations |"
  echo "|---|---:|---:|---:|"
  echo "| $(mb_of "$d2") MB | $r2 | $rss2 | ${heap2:-n/a} |"
  echo "| $(mb_of "$d20") MB | $r20 | | ${heap20:-n/a} |"
  echo "| $(mb_of "$d200") MB | $r200 | $rss200 | |"
  echo
  echo "peak RSS 2 MB to 200 MB: $((rss200 - rss2)) KiB (target within $kRssSpreadKib KiB," \
    "both <= $kRssLimitKib KiB): $(verdict "$((rss200 - rss2 <= kRssSpreadKib &&
      rss2 - rss200 <= kRssSpreadKib && rss2 <= kRssLimitKib && rss200 <= kRssLimitKib))")"
  if [ -n "$heap2" ] && [ -n "$heap20" ]; then
    echo "valgrind, 2 MB: $usage2"
    echo "valgrind, 20 MB: $usage20"
    echo "heap allocations 2 MB to 20 MB: $heap2 and $heap20 (target: not growing):" \
      "$(verdict "$((heap20 <= heap2))")"
  fi
}

profile() {
  local size=${1:-200}
  build_release
  # The same Release code with symbols and line tables, for the reports.
  local pbuild=$build-prof
  if [ ! -f "$pbuild/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$pbuild" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
      -DLUMARIN_TESTS=OFF >/dev/null
  fi
  quiet_build "$pbuild"
  if perf stat -e instructions true 2>&1 | grep -q '[0-9] *instructions'; then
    data_file "$size"
    perf record -o "$data/perf.data" -g "$pbuild/lumarin" "$dat" "$data/prof.txt" "/i$items" \
      >/dev/null 2>&1
    perf report -i "$data/perf.data" --stdio --no-children --percent-limit 1 2>/dev/null |
      grep -v '^$' | head -60
  else
    need valgrind "apt-get install -y valgrind"
    data_file 20
    echo "perf has no CPU counters here: callgrind on the $(mb_of "$dat") MB file" >&2
    valgrind --tool=callgrind --callgrind-out-file="$data/callgrind.out" \
      "$pbuild/lumarin" "$dat" "$data/prof.txt" "/i$items" >/dev/null 2>&1
    echo "== self cost"
    callgrind_annotate "$data/callgrind.out" 2>/dev/null | grep -E '^ *[0-9,]+ \(' | head -25
    echo "== inclusive cost"
    callgrind_annotate --inclusive=yes "$data/callgrind.out" 2>/dev/null |
      grep -E '^ *[0-9,]+ \(' | grep -v -e '???' -e 'libc-start' -e 'libc_start' | head -25
  fi
  rm -f "$data/prof.txt"
}

terminal() {
  local size=${1:-200}
  need hyperfine "apt-get install -y hyperfine"
  need script "apt-get install -y bsdutils"
  need setsid "apt-get install -y util-linux"
  build_release
  data_file "$size"
  check_lumarin
  local o=$data/out csv=$data/terminal-${size}mb.csv
  # Both runs start inside script, so that both pay for the pseudo-terminal alike; the
  # redirected one leaves its session, and with it the controlling terminal.
  local run="'$lumarin' '$dat' '$o-terminal.txt' '/i$items'"
  hyperfine --warmup 1 --runs "$runs" --prepare sync --export-csv "$csv" --style basic \
    -n terminal "script -qefc \"$run\" /dev/null > /dev/null" \
    -n redirected "script -qefc \"setsid -w $run < /dev/null > /dev/null 2>&1\" /dev/null > /dev/null" >&2
  rm -f "$o"-*.txt

  echo
  machine
  echo "data: $(mb_of "$dat") MB, $records records; $runs runs each after 1 warm-up"
  echo
  awk -F, -v k="$kTerminalRatio" '
    NR == 1 { next }
    { median[$1] = $4; mean[$1] = $2; sd[$1] = $3; least[$1] = $7; name[NR - 1] = $1
      cpu[$1] = $5 + $6 }
    END {
      print "| command | median (s) | mean ± sd (s) | fastest (s) | CPU, user + system (s) |"
      print "|---|---:|---:|---:|---:|"
      for (i = 1; i <= 2; i++) {
        c = name[i]
        printf "| %s | %.3f | %.3f ± %.3f | %.3f | %.3f |\n", c, median[c], mean[c], sd[c],
               least[c], cpu[c]
      }
      r = median["terminal"] / median["redirected"]
      print ""
      print "| ratio | value | target | |"
      print "|---|---:|---:|---|"
      printf "| terminal / redirected (medians) | %.3f | <= %.2f | %s |\n", r, k,
             (r <= k) ? "PASS" : "FAIL"
      printf "| terminal / redirected (fastest) | %.3f | | |\n", least["terminal"] / least["redirected"]
      printf "| terminal / redirected (CPU) | %.3f | | |\n", cpu["terminal"] / cpu["redirected"]
    }' "$csv"
}

# The exports beside the layout run: the same data, the same item file.
exports() {
  local size=${1:-200}
  need hyperfine "apt-get install -y hyperfine"
  build_release
  data_file 2
  local small=$dat
  data_file "$size"
  check_lumarin
  local o=$data/out csv=$data/exports-${size}mb.csv
  hyperfine --warmup 1 --runs "$runs" --prepare sync --export-csv "$csv" --style basic \
    -n lumarin "'$lumarin' '$dat' '$o-lumarin.txt' '/i$items'" \
    -n "lumarin --json" "'$lumarin' '$dat' '$o-lumarin.json' '/i$items' --json" \
    -n "lumarin --ical" "'$lumarin' '$dat' '$o-lumarin.ics' '/i$items' --ical" >&2

  local rssL rssJ rssC rssJ2 rssC2 rssL2
  rssL=$(peak_rss_kib "$lumarin" "$dat" "$o-lumarin.txt" "/i$items")
  rssJ=$(peak_rss_kib "$lumarin" "$dat" "$o-lumarin.json" "/i$items" --json)
  rssC=$(peak_rss_kib "$lumarin" "$dat" "$o-lumarin.ics" "/i$items" --ical)
  local outL outJ outC
  outL=$(mb_of "$o-lumarin.txt")
  outJ=$(mb_of "$o-lumarin.json")
  outC=$(mb_of "$o-lumarin.ics")
  rssL2=$(peak_rss_kib "$lumarin" "$small" "$o-lumarin.txt" "/i$items")
  rssJ2=$(peak_rss_kib "$lumarin" "$small" "$o-lumarin.json" "/i$items" --json)
  rssC2=$(peak_rss_kib "$lumarin" "$small" "$o-lumarin.ics" "/i$items" --ical)
  rm -f "$o"-*

  echo
  machine
  echo "data: $(mb_of "$dat") MB, $records records; $runs runs each after 1 warm-up"
  echo "output: $outL MB text, $outJ MB JSON Lines, $outC MB iCalendar"
  echo
  awk -F, -v mb="$(mb_of "$dat")" -v k="$kExportRatio" \
    -v rssL="$rssL" -v rssJ="$rssJ" -v rssC="$rssC" \
    -v rssL2="$rssL2" -v rssJ2="$rssJ2" -v rssC2="$rssC2" '
    NR == 1 { next }
    { name[NR - 1] = $1; median[$1] = $4; mean[$1] = $2; sd[$1] = $3; least[$1] = $7; n = NR - 1 }
    END {
      rss["lumarin"] = rssL; rss["lumarin --json"] = rssJ; rss["lumarin --ical"] = rssC
      rss2["lumarin"] = rssL2; rss2["lumarin --json"] = rssJ2; rss2["lumarin --ical"] = rssC2
      print "| command | median (s) | mean ± sd (s) | fastest (s) | MB/s (median) |" \
            " peak RSS at 2 MB (KiB) | peak RSS (KiB) |"
      print "|---|---:|---:|---:|---:|---:|---:|"
      for (i = 1; i <= n; i++) {
        c = name[i]
        printf "| %s | %.3f | %.3f ± %.3f | %.3f | %.0f | %d | %d |\n", c, median[c], mean[c],
               sd[c], least[c], mb / median[c], rss2[c], rss[c]
      }
      l = median["lumarin"]
      print ""
      print "| ratio | value | target | |"
      print "|---|---:|---:|---|"
      for (i = 2; i <= n; i++) {
        c = name[i]
        printf "| %s / lumarin | %.2f | <= %.2f | %s |\n", c, median[c] / l, k,
               (median[c] <= k * l) ? "PASS" : "FAIL"
      }
    }' "$csv"
}

micro() {
  build_release
  "$build/bench/micro_bench" "$@"
}

case ${1:-} in
  scale) scale ;;
  small) small ;;
  longline) shift; longline "$@" ;;
  profile) shift; profile "$@" ;;
  terminal) shift; terminal "$@" ;;
  exports) shift; exports "$@" ;;
  micro) shift; micro "$@" ;;
  "" | [0-9]*) compare "$@" ;;
  -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" ;;
  *) die "unknown mode '$1' (see --help)" ;;
esac
