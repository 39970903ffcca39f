#!/usr/bin/env bash
# Reads bench/xlsx/righe-10000.xlsx with our reader and with SheetJS and exceljs in Node, in the
# same run on the same bytes, and prints one table with the ratios. The Node libraries are
# installed from the npm registry into a scratch folder under /tmp, removed afterwards; our
# benchmark is built in Release in build/bench (only the reader's files are compiled).
#
#   bench/xlsx/compare-node.sh [runs]          (9 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-9}
workbook="$root/bench/xlsx/righe-10000.xlsx"

scratch=$(mktemp -d /tmp/xlsx-compare-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
echo "compare: installing xlsx and exceljs in $scratch" >&2
(cd "$scratch" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund xlsx exceljs >/dev/null)
sheetjsVersion=$(cd "$scratch" && node -p 'require("xlsx/package.json").version')
exceljsVersion=$(cd "$scratch" && node -p 'require("exceljs/package.json").version')

echo "compare: building bench_xlsx_reader (Release)" >&2
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELLUTARA_BUILD_TESTS=OFF -DVELLUTARA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_xlsx_reader >/dev/null

echo "compare: timing ($runs runs each)" >&2
ours=$("$build/bin/bench_xlsx_reader" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null)
node=$(cd "$scratch" && node "$root/bench/xlsx/compare-node.mjs" "$workbook" "$runs")

node - "$ours" "$node" "$sheetjsVersion" "$exceljsVersion" <<'JS'
const [ours, node, sheetjsVersion, exceljsVersion] = process.argv.slice(2);
const median = (name) => JSON.parse(ours).benchmarks
    .find((b) => b.run_name.split("/")[0] === name && b.aggregate_name === "median").real_time;
const all = median("BM_ReadAllRows");
const capped = median("BM_ReadCapped");
const { sheetjs, exceljs } = JSON.parse(node);
const row = (what, ms, base) =>
    `| ${what.padEnd(42)} | ${ms.toFixed(1).padStart(8)} | ${(base / all).toFixed(2).padStart(8)}x |`;
console.log("10 000 rows x 12 columns, median ms of the same bytes, same machine and run");
console.log(`| ${"reader".padEnd(42)} | ${"ms".padStart(8)} | ${"ours is".padStart(9)} |`);
console.log(`|${"-".repeat(44)}|${"-".repeat(10)}|${"-".repeat(11)}|`);
console.log(row("ours, every row (off the UI thread)", all, all));
console.log(`| ${"ours, capped at 3000 rows (the product)".padEnd(42)} | ${capped.toFixed(1).padStart(8)} | ${"".padStart(9)} |`);
console.log(row(`SheetJS ${sheetjsVersion} read + sheet_to_json`, sheetjs, sheetjs));
console.log(row(`exceljs ${exceljsVersion} xlsx.load`, exceljs, exceljs));
console.log(`("ours is" = how many times faster ours reads every row than that reader)`);
JS
