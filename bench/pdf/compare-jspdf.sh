#!/usr/bin/env bash
# Draws the same documents with our drawing layer and with jsPDF in Node, in the same run, and
# prints both times (median of the runs), the ratio and both files' sizes: a 24-page table, and
# a 20-page quote drawn by the quote's own generator (and by its layout ported to jsPDF). jsPDF
# is installed from the npm registry into a scratch folder under the build folder (never into
# the repository); our benchmark is built in Release in build/rel, that target alone.
#
#   bench/pdf/compare-jspdf.sh [runs]          (9 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-9}
build="$root/build/rel"
fonts=/usr/share/fonts/truetype/croscore   # where the build takes the bundled Arimo from
scratch="$build/jspdf-compare"

echo "compare: installing jspdf in $scratch" >&2
mkdir -p "$scratch"
(cd "$scratch" && { [ -f package.json ] || npm init -y >/dev/null; } &&
    npm install --silent --no-audit --no-fund jspdf >/dev/null)
version=$(cd "$scratch" && node -p 'require("jspdf/package.json").version')

echo "compare: building bench_jspdf (Release)" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELLUTARA_BUILD_TESTS=ON -DVELLUTARA_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j2 bench_jspdf >/dev/null

# compare <title> <benchmark> <document> [logo]
compare() {
    local title=$1 benchmark=$2 document=$3 logo=${4:-}
    echo "compare: timing the $document ($runs runs each)" >&2
    local ours theirs
    ours=$("$build/bin/bench_jspdf" --benchmark_filter="^$benchmark\$" \
        --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
        --benchmark_format=json 2>/dev/null)
    "$build/bin/bench_jspdf" --"$document"-pdf="$scratch/ours-$document.pdf"
    theirs=$(cd "$scratch" && node "$root/bench/pdf/compare-jspdf.mjs" "$fonts" \
        "$scratch/jspdf-$document.pdf" "$runs" "$document" $logo)
    node - "$ours" "$theirs" "$version" "$(stat -c %s "$scratch/ours-$document.pdf")" "$title" <<'JS'
const [ours, theirs, version, ourBytes, title] = process.argv.slice(2);
const median = JSON.parse(ours).benchmarks
    .find((b) => b.aggregate_name === "median").real_time;
const jspdf = JSON.parse(theirs);
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
console.log(`${title}, median of the same run`);
console.log(`| ${"writer".padEnd(28)} | ${"ms".padStart(8)} | ${"file".padStart(10)} |`);
console.log(`|${"-".repeat(30)}|${"-".repeat(10)}|${"-".repeat(12)}|`);
console.log(`| ${"ours (JsPdf, QPdfWriter)".padEnd(28)} | ${median.toFixed(1).padStart(8)} | ${kb(Number(ourBytes)).padStart(10)} |`);
console.log(`| ${`jsPDF ${version} in Node`.padEnd(28)} | ${jspdf.ms.toFixed(1).padStart(8)} | ${kb(jspdf.bytes).padStart(10)} |`);
console.log(`ours is ${(jspdf.ms / median).toFixed(1)}x faster`);
JS
}

compare "24-page table document (45 rows a page, Arimo embedded)" tableDocument24Pages table
"$build/bin/bench_jspdf" --quote-logo="$scratch/quote-logo.png"
compare "20-page quote (355 two-line rows, folded discount, logo on every page)" \
    quoteDocument20Pages quote "$scratch/quote-logo.png"
