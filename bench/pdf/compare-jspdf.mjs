// Draws the 24-page table document of bench_jspdf.cpp with jsPDF in this Node process, with the
// same two Arimo faces embedded, and times it from `new jsPDF()` to the finished bytes: <warm-ups>
// documents untimed (the JIT's first passes are not what a long-running app sees), then <runs>
// documents. Writes the last document to <out.pdf> and prints JSON: {"times": [ms...], "bytes":
// size}.
//
//   node compare-jspdf.mjs <fonts folder> <out.pdf> <runs> [warm-ups]
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { performance } from "node:perf_hooks";

const require = createRequire(process.cwd() + "/");
const { jsPDF } = require("jspdf");

const [fonts, out, runsText, warmUpsText] = process.argv.slice(2);
const runs = Number(runsText || 9);
const warmUps = Number(warmUpsText || 5);
const regular = readFileSync(`${fonts}/Arimo-Regular.ttf`).toString("base64");
const bold = readFileSync(`${fonts}/Arimo-Bold.ttf`).toString("base64");

const pages = 24;
const rowsPerPage = 45;
const description = (n) =>
    `Fornitura e posa in opera di materiale edile, lotto ${(n % 17) + 1}, ` +
    `compresi trasporto e smaltimento — voce ${n}`;

function tableDocument() {
    const pdf = new jsPDF({ unit: "mm", format: "a4" });
    pdf.addFileToVFS("Arimo-400-normal.ttf", regular);
    pdf.addFont("Arimo-400-normal.ttf", "Arimo", "normal");
    pdf.addFileToVFS("Arimo-700-normal.ttf", bold);
    pdf.addFont("Arimo-700-normal.ttf", "Arimo", "bold");
    let n = 0;
    for (let page = 1; page <= pages; page++) {
        if (page > 1) pdf.addPage();
        pdf.setFont("Arimo", "bold");
        pdf.setFontSize(14);
        pdf.text("Computo metrico — Cantiere Via Roma 12", 14, 20);
        pdf.setFontSize(9);
        pdf.setFillColor(230, 230, 230);
        pdf.rect(14, 26, 182, 6, "F");
        pdf.text("N.", 16, 30);
        pdf.text("Descrizione", 30, 30);
        pdf.text("Q.tà", 130, 30, { align: "right" });
        pdf.text("Prezzo", 160, 30, { align: "right" });
        pdf.text("Importo", 194, 30, { align: "right" });
        pdf.setFont("Arimo", "normal");
        pdf.setFontSize(8.5);
        pdf.setFillColor(245, 245, 245);
        pdf.setDrawColor(200, 200, 200);
        pdf.setLineWidth(0.1);
        for (let row = 0; row < rowsPerPage; row++, n++) {
            const y = 37 + row * 5.6;
            if (row % 2 === 1) pdf.rect(14, y - 4, 182, 5.6, "F");
            const quantity = (n % 23) + 0.5;
            const price = 12.75 + (n % 41) * 3.1;
            pdf.text(String(n + 1), 16, y);
            pdf.text(pdf.splitTextToSize(description(n), 80)[0], 30, y);
            pdf.text(quantity.toFixed(2), 130, y, { align: "right" });
            pdf.text(price.toFixed(2), 160, y, { align: "right" });
            pdf.text((quantity * price).toFixed(2), 194, y, { align: "right" });
            pdf.line(14, y + 1.6, 196, y + 1.6);
        }
    }
    pdf.setFontSize(8);
    pdf.setTextColor(100, 100, 100);
    for (let page = 1; page <= pages; page++) {
        pdf.setPage(page);
        pdf.text(`Pagina ${page} di ${pages}`, 105, 290, { align: "center" });
    }
    return new Uint8Array(pdf.output("arraybuffer"));
}

let bytes;
for (let i = 0; i < warmUps; i++) bytes = tableDocument();
const times = [];
for (let i = 0; i < runs; i++) {
    const start = performance.now();
    bytes = tableDocument();
    times.push(performance.now() - start);
}
writeFileSync(out, bytes);
console.log(JSON.stringify({ times, bytes: bytes.length }));
