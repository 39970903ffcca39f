#!/usr/bin/env bash
# Draws the same 24-page table document with our drawing layer and with jsPDF in Node, in the
# same run, and prints both times, the ratio and both files' sizes. jsPDF is installed from the
# npm registry into a scratch folder under the build folder (never into the repository); our
# benchmark is built in Release in build/rel, that target alone.
#
# The two sides take turns, round after round, so that a machine that gets busier or quieter
# during the run weighs on both alike; each side is warmed up in every round (jsPDF the longer,
# for its JIT) and every document is timed on its own. Printed: the median of all documents of
# each side with the range, and the ratio of the medians with its range over the rounds. The two
# files are checked to hold the same pages and the same text (pdfinfo, pdftotext).
#
#   bench/pdf/compare-jspdf.sh [rounds] [documents a round]     (5 and 7 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-5}
runs=${2:-7}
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

echo "compare: $rounds rounds of $runs documents each side" >&2
results="$scratch/rounds.jsonl"
: >"$results"
for ((round = 1; round <= rounds; round++)); do
    ours=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_jspdf" --table-times="$runs,3" 2>/dev/null)
    theirs=$(cd "$scratch" && node "$root/bench/pdf/compare-jspdf.mjs" "$fonts" "$scratch/jspdf.pdf" \
        "$runs" 8)
    echo "{\"ours\": $ours, \"theirs\": $theirs}" >>"$results"
done
QT_QPA_PLATFORM=offscreen "$build/bin/bench_jspdf" --table-pdf="$scratch/ours.pdf" 2>/dev/null

same="not checked (poppler-utils missing)"
if command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null; then
    pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
    pdftotext "$scratch/ours.pdf" "$scratch/ours.txt"
    pdftotext "$scratch/jspdf.pdf" "$scratch/jspdf.txt"
    if [ "$(pages "$scratch/ours.pdf")" = "$(pages "$scratch/jspdf.pdf")" ] &&
        cmp -s "$scratch/ours.txt" "$scratch/jspdf.txt"; then
        same="yes: $(pages "$scratch/ours.pdf") pages each, the same text (pdftotext)"
    else
        same="NO: pages $(pages "$scratch/ours.pdf") and $(pages "$scratch/jspdf.pdf"), texts differ"
    fi
fi

node - "$results" "$version" "$(stat -c %s "$scratch/ours.pdf")" "$same" <<'JS'
const fs = require("node:fs");
const [results, version, ourBytes, same] = process.argv.slice(2);
const rounds = fs.readFileSync(results, "utf8").trim().split("\n").map((l) => JSON.parse(l));
const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const all = (side) => rounds.flatMap((r) => r[side].times);
const ours = all("ours");
const theirs = all("theirs");
const ratios = rounds.map((r) => median(r.theirs.times) / median(r.ours.times));
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const ms = (xs) => `${median(xs).toFixed(1)} (${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)})`;
console.log(`24-page table document (45 rows a page, Arimo embedded): ${rounds.length} rounds, ` +
    `${ours.length} documents each side, taking turns`);
console.log(`| ${"writer".padEnd(28)} | ${"ms: median (range)".padStart(22)} | ${"file".padStart(10)} |`);
console.log(`|${"-".repeat(30)}|${"-".repeat(24)}|${"-".repeat(12)}|`);
console.log(`| ${"ours (JsPdf, QPdfWriter)".padEnd(28)} | ${ms(ours).padStart(22)} | ${kb(Number(ourBytes)).padStart(10)} |`);
console.log(`| ${`jsPDF ${version} in Node`.padEnd(28)} | ${ms(theirs).padStart(22)} | ${kb(rounds.at(-1).theirs.bytes).padStart(10)} |`);
console.log(`same pages and text: ${same}`);
console.log(`ours is ${(median(theirs) / median(ours)).toFixed(1)}x faster ` +
    `(rounds: ${Math.min(...ratios).toFixed(1)}x-${Math.max(...ratios).toFixed(1)}x)`);
JS
