#!/usr/bin/env bash
# Draws the same documents with our drawing layer and with jsPDF in Node, in the same run, and
# prints both times, the ratio and both files' sizes: a 24-page table, and a 20-page quote drawn
# by the quote's own generator (and by its layout ported to jsPDF). jsPDF is installed from the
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

# compare <title> <document> [logo]
compare() {
    local title=$1 document=$2 logo=${3:-}
    echo "compare: the $document, $rounds rounds of $runs documents each side" >&2
    local results="$scratch/rounds-$document.jsonl" ours theirs
    : >"$results"
    for ((round = 1; round <= rounds; round++)); do
        ours=$(QT_QPA_PLATFORM=offscreen "$build/bin/bench_jspdf" --"$document"-times="$runs,3" \
            2>/dev/null)
        theirs=$(cd "$scratch" && node "$root/bench/pdf/compare-jspdf.mjs" "$fonts" \
            "$scratch/jspdf-$document.pdf" "$runs" 8 "$document" $logo)
        echo "{\"ours\": $ours, \"theirs\": $theirs}" >>"$results"
    done
    QT_QPA_PLATFORM=offscreen "$build/bin/bench_jspdf" --"$document"-pdf="$scratch/ours-$document.pdf" \
        2>/dev/null

    local same="not checked (poppler-utils missing)"
    if command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null; then
        pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
        pdftotext "$scratch/ours-$document.pdf" "$scratch/ours-$document.txt"
        pdftotext "$scratch/jspdf-$document.pdf" "$scratch/jspdf-$document.txt"
        if [ "$(pages "$scratch/ours-$document.pdf")" = "$(pages "$scratch/jspdf-$document.pdf")" ] &&
            cmp -s "$scratch/ours-$document.txt" "$scratch/jspdf-$document.txt"; then
            same="yes: $(pages "$scratch/ours-$document.pdf") pages each, the same text (pdftotext)"
        else
            same="NO: pages $(pages "$scratch/ours-$document.pdf") and $(pages "$scratch/jspdf-$document.pdf"), texts differ"
        fi
    fi

    node - "$results" "$version" "$(stat -c %s "$scratch/ours-$document.pdf")" "$same" "$title" <<'JS'
const fs = require("node:fs");
const [results, version, ourBytes, same, title] = process.argv.slice(2);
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
console.log(`${title}: ${rounds.length} rounds, ${ours.length} documents each side, taking turns`);
console.log(`| ${"writer".padEnd(28)} | ${"ms: median (range)".padStart(22)} | ${"file".padStart(10)} |`);
console.log(`|${"-".repeat(30)}|${"-".repeat(24)}|${"-".repeat(12)}|`);
console.log(`| ${"ours (JsPdf, QPdfWriter)".padEnd(28)} | ${ms(ours).padStart(22)} | ${kb(Number(ourBytes)).padStart(10)} |`);
console.log(`| ${`jsPDF ${version} in Node`.padEnd(28)} | ${ms(theirs).padStart(22)} | ${kb(rounds.at(-1).theirs.bytes).padStart(10)} |`);
console.log(`same pages and text: ${same}`);
console.log(`ours is ${(median(theirs) / median(ours)).toFixed(1)}x faster ` +
    `(rounds: ${Math.min(...ratios).toFixed(1)}x-${Math.max(...ratios).toFixed(1)}x)`);
JS
}

compare "24-page table document (45 rows a page, Arimo embedded)" table
QT_QPA_PLATFORM=offscreen "$build/bin/bench_jspdf" --quote-logo="$scratch/quote-logo.png" 2>/dev/null
compare "20-page quote (355 two-line rows, folded discount, logo on every page)" quote \
    "$scratch/quote-logo.png"
