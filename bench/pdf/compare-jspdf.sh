#!/usr/bin/env bash
# Draws the same 24-page table document with our drawing layer and with jsPDF in Node, in the
# same run, and prints both times (median of the runs), the ratio and both files' sizes. jsPDF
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
ninja -C "$build" -j3 bench_jspdf >/dev/null

echo "compare: timing ($runs runs each)" >&2
ours=$("$build/bin/bench_jspdf" --benchmark_filter=tableDocument24Pages \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null)
"$build/bin/bench_jspdf" --table-pdf="$scratch/ours.pdf"
theirs=$(cd "$scratch" && node "$root/bench/pdf/compare-jspdf.mjs" "$fonts" "$scratch/jspdf.pdf" "$runs")

node - "$ours" "$theirs" "$version" "$(stat -c %s "$scratch/ours.pdf")" <<'JS'
const [ours, theirs, version, ourBytes] = process.argv.slice(2);
const median = JSON.parse(ours).benchmarks
    .find((b) => b.aggregate_name === "median").real_time;
const jspdf = JSON.parse(theirs);
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
console.log("24-page table document (45 rows a page, Arimo embedded), median of the same run");
console.log(`| ${"writer".padEnd(28)} | ${"ms".padStart(8)} | ${"file".padStart(10)} |`);
console.log(`|${"-".repeat(30)}|${"-".repeat(10)}|${"-".repeat(12)}|`);
console.log(`| ${"ours (JsPdf, QPdfWriter)".padEnd(28)} | ${median.toFixed(1).padStart(8)} | ${kb(Number(ourBytes)).padStart(10)} |`);
console.log(`| ${`jsPDF ${version} in Node`.padEnd(28)} | ${jspdf.ms.toFixed(1).padStart(8)} | ${kb(jspdf.bytes).padStart(10)} |`);
console.log(`ours is ${(jspdf.ms / median).toFixed(1)}x faster`);
JS
