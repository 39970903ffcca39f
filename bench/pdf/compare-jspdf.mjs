// Draws a document of bench_jspdf.cpp with jsPDF in this Node process, with the same two Arimo
// faces embedded, and times it from `new jsPDF()` to the finished bytes: <warm-ups> documents
// untimed (the JIT's first passes are not what a long-running app sees), then <runs> documents.
// Writes the last document to <out.pdf> and prints JSON: {"times": [ms...], "bytes": size}. The
// document is the 24-page table ("table") or the 20-page quote ("quote", drawn as the quote's
// generator draws it, with <logo.png>).
//
//   node compare-jspdf.mjs <fonts folder> <out.pdf> <runs> <warm-ups> table | quote <logo.png>
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { performance } from "node:perf_hooks";

const require = createRequire(process.cwd() + "/");
const { jsPDF } = require("jspdf");

const [fonts, out, runsText, warmUpsText, which = "table", logoPath] = process.argv.slice(2);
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

// The quote: the layout of the quote's generator, step by step, on the same content.
const quoteLines = 355;
const [W, H, M, CW, R, D, B] = [210, 297, 12.7, 184.6, 197.3, 101.6, 269.3];
const columns = [["Nr", 8], ["Descrizione", D], ["U.M.", 15], ["Qtà", 12], ["Prezzo Unit.", 24],
    ["Totale", 24]];
const logo = which === "quote" ? new Uint8Array(readFileSync(logoPath)) : null;
const company = { name: "Edil Ferri S.r.l.", piva: "01234567890", sede: "Via Roma 1, Bergamo",
    tel: "035 123456", email: "info@edilferri.it" };
const rates = [["Acconto", 30, 300, "2026-03-01"], ["SAL", 40, 400, "2026-05-01"],
    ["Saldo", 30, 300, null]];
// Money as the quote prints it (cents as a Number or a BigInt): two decimals after a comma,
// thousands dots except in a whole part of exactly four digits (1234,50; 12.345,00).
const money = (cents) => {
    const value = BigInt(cents);
    const magnitude = value < 0n ? -value : value;
    const whole = String(magnitude / 100n);
    const part = String(magnitude % 100n).padStart(2, "0");
    const grouped = whole.length === 4 ? whole : whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
    return `${value < 0n ? "-" : ""}${grouped},${part}`;
};
const euro = (cents) => `€ ${money(cents)}`;
const dataIt = (iso) => (iso ? iso.split("-").reverse().join("/") : "—");

// The figures as the quote's generator makes them: a number is read through its shortest
// decimal text to millionths, products and the discount are kept exact (in 10⁻²⁰ euro, as
// BigInt) and never rounded until printed; the discount folded into the prices shares the
// printed total out in proportion to the lines, the last line taking the cents left over.
const micros = (x) => {
    const [whole, fraction = ""] = String(Math.abs(x)).split(".");
    const digits = (fraction + "0000000").slice(0, 7);
    let value = BigInt(whole) * 1000000n + BigInt(digits.slice(0, 6));
    if (digits[6] >= "5") value += 1n;
    return x < 0 ? -value : value;
};
// round(a ÷ b), half away from zero; b > 0.
const roundedDivision = (a, b) => {
    const q = a / b, r = a % b;
    if (r > 0n && 2n * r >= b) return q + 1n;
    if (r < 0n && -2n * r >= b) return q - 1n;
    return q;
};
const UNITS_PER_CENT = 10n ** 18n;

function quoteFigures() {
    const rows = [];
    let subtotal = 0n;
    for (let i = 1; i <= quoteLines; i++) {
        const qty = (i % 7) + 0.5;
        const price = micros(12.75 + (i % 41) * 3.1);
        const amount = price * micros(qty) * 10n ** 8n;
        subtotal += amount;
        rows.push({
            text: `Fornitura e posa in opera di materiale edile, lotto ${(i % 17) + 1}, ` +
                `compresi trasporto e smaltimento — voce ${i}`,
            unit: "m²", qty, price, amount,
        });
    }
    const discount = roundedDivision(subtotal * micros(5), 10n ** 8n);
    const total = roundedDivision(subtotal - discount, UNITS_PER_CENT);
    let shared = 0n;
    let last = -1;
    rows.forEach((row, index) => {
        if (row.amount !== 0n) last = index;
        row.printedPrice = roundedDivision(row.price * 10n ** 14n * total, subtotal);
        row.printedTotal = roundedDivision(row.amount * total, subtotal);
        shared += row.printedTotal;
    });
    if (last >= 0) rows[last].printedTotal += total - shared;
    return { rows, total };
}

function quoteDocument() {
    const pdf = new jsPDF({ unit: "mm", format: "a4" });
    pdf.addFileToVFS("Arimo-400-normal.ttf", regular);
    pdf.addFont("Arimo-400-normal.ttf", "Arimo", "normal");
    pdf.addFileToVFS("Arimo-700-normal.ttf", bold);
    pdf.addFont("Arimo-700-normal.ttf", "Arimo", "bold");
    const font = (style, size) => { pdf.setFont("Arimo", style); pdf.setFontSize(size); };
    const { rows, total } = quoteFigures();
    const props = pdf.getImageProperties(logo);
    const ratio = props.width / props.height;
    const tablePages = new Set([1]);

    let lw = 67.6, lh = lw / ratio;
    if (lh > 33.8) { lh = 33.8; lw = lh * ratio; }
    pdf.addImage(logo, "PNG", M, M, lw, lh);
    const y1 = Math.max(M + lh + 3, 37.7);
    pdf.setTextColor(0, 0, 0);
    font("bold", 10);
    pdf.text(company.name, M, y1);
    font("normal", 9);
    pdf.text(`P.IVA ${company.piva}`, M, y1 + 5);
    pdf.text(`Sede legale: ${company.sede}`, M, y1 + 9);
    pdf.text(`Tel. ${company.tel}`, M, y1 + 13);
    pdf.text(`Email: ${company.email}`, M, y1 + 17);
    font("bold", 10);
    pdf.text("C.a. Alfa Costruzioni", R, 37.7, { align: "right" });
    font("normal", 9);
    const d = Math.max(y1 + 17, 42.7);
    font("bold", 9);
    pdf.text("Preventivo N. 12/2024", M, d + 10);
    font("bold", 11);
    pdf.text("Oggetto: Bagno", M, d + 16);
    font("bold", 9);
    pdf.text("Ubicazione lavoro:", M, d + 24);
    const after = M + pdf.getTextWidth("Ubicazione lavoro:");
    font("normal", 9);
    pdf.text(" ,   ()", after, d + 24);

    const header = (top) => {
        pdf.setFillColor(200, 200, 200);
        pdf.setDrawColor(0, 0, 0);
        pdf.setLineWidth(0.3);
        let x = M;
        for (const [, width] of columns) { pdf.rect(x, top, width, 7, "FD"); x += width; }
        font("bold", 9);
        pdf.setTextColor(0, 0, 0);
        x = M;
        for (const [title, width] of columns) {
            pdf.text(title, x + width / 2, top + 5, { align: "center" });
            x += width;
        }
        font("normal", 9);
        return top + 7;
    };
    const newTablePage = () => { pdf.addPage(); tablePages.add(pdf.getNumberOfPages()); };
    const split = (text, width) => {
        const lines = [];
        for (const line of pdf.splitTextToSize(text, width)) {
            if (pdf.getTextWidth(line) <= width) { lines.push(line); continue; }
            let rest = line;
            while (rest.length) {
                let take = 1;
                while (take < rest.length && pdf.getTextWidth(rest.slice(0, take + 1)) <= width) take++;
                lines.push(rest.slice(0, take));
                rest = rest.slice(take);
            }
        }
        return lines.length ? lines : [""];
    };

    let y = header(d + 32);
    rows.forEach((row, index) => {
        font("normal", 9);
        const lines = split(row.text, D - 4);
        let next = 0;
        while (next < lines.length) {
            const fit = Math.floor((B - y - 5) / 4);
            if (fit > 0) {
                const take = Math.min(fit, lines.length - next);
                const h = Math.max(4 * take + 5, 10);
                if (h <= B - y) {
                    pdf.setDrawColor(0, 0, 0);
                    pdf.setLineWidth(0.3);
                    let x = M;
                    for (const [, width] of columns) { pdf.rect(x, y, width, h, "S"); x += width; }
                    font("normal", 9);
                    pdf.setTextColor(0, 0, 0);
                    if (next === 0) pdf.text(String(index + 1), 16.7, y + 5, { align: "center" });
                    for (let i = 0; i < take; i++) pdf.text(lines[next + i], 22.7, y + 5 + 4 * i);
                    next += take;
                    if (next === lines.length) {
                        const base = y + h - 2;
                        pdf.text(row.unit, 129.8, base, { align: "center" });
                        pdf.text(String(row.qty), 147.3, base, { align: "right" });
                        pdf.text(euro(row.printedPrice), 171.3, base, { align: "right" });
                        pdf.text(euro(row.printedTotal), 195.3, base, { align: "right" });
                    }
                    y += h;
                    continue;
                }
            }
            newTablePage();
            y = header(12.7);
        }
    });

    let ty = y + 5;
    if (B - ty < 25) { newTablePage(); ty = header(12.7) + 5; }
    const totalsPage = pdf.getNumberOfPages();
    font("bold", 9);
    pdf.setTextColor(0, 0, 0);
    const totalRow = (label, value) => {
        pdf.rect(M, ty, D + 59, 6, "S");
        pdf.rect(173.3, ty, 24, 6, "S");
        pdf.text(label, R - 26, ty + 4, { align: "right" });
        pdf.text(value, R - 2, ty + 4, { align: "right" });
        ty += 6;
    };
    totalRow("Subtotale:", euro(total));
    const totalTop = ty;
    totalRow("TOTALE:", euro(total));
    let position = totalTop + 16;

    const terms = rates.map(([kind, percent, amount, due]) =>
        `${kind} — ${percent}% (€ ${money(Math.round(amount * 100))}) entro il ${dataIt(due)}`)
        .join("\n");
    const estimate = 4 * pdf.splitTextToSize(terms, CW).length + 20;
    if (B - position < estimate + 40) { pdf.addPage(); position = 32.7; }
    font("bold", 10);
    pdf.text("Modalità di pagamento:", M, position + 5);
    font("normal", 9);
    const termLines = pdf.splitTextToSize(terms, CW);
    pdf.text(termLines, M, position + 10);
    position = position + 10 + 4 * termLines.length + 10;
    font("bold", 10);
    pdf.text("Firma per Accettazione", R, position + 5, { align: "right" });
    pdf.setFont("Arimo", "normal");
    pdf.line(R - 60, position + 20, R, position + 20);

    const n = pdf.getNumberOfPages();
    const companyLine = `${company.name} - P.IVA ${company.piva} - ${company.sede} - Tel. ` +
        `${company.tel} - ${company.email}`;
    for (let p = 1; p <= n; p++) {
        pdf.setPage(p);
        if (p > 1 && !tablePages.has(p) && p !== totalsPage) {
            pdf.setFillColor(245, 245, 250);
            pdf.setDrawColor(0, 0, 0);
            pdf.setLineWidth(0.3);
            pdf.rect(M, M, CW, 8, "FD");
            font("bold", 7);
            pdf.setTextColor(0, 0, 0);
            pdf.text(`PREVENTIVO N. 12/2024 | TOTALE: ${euro(total)}`, W / 2, 17.7, { align: "center" });
        }
        if (p === 1) {
            font("normal", 8);
            pdf.setTextColor(100, 100, 100);
            pdf.text(`Pagina ${p} di ${n}`, W - M, H - 7, { align: "right" });
            continue;
        }
        let fw = 10, fh = fw / ratio;
        if (fh > 5) { fh = 5; fw = fh * ratio; }
        pdf.addImage(logo, "PNG", M, H - 13, fw, fh);
        font("normal", 6.5);
        pdf.setTextColor(80, 80, 80);
        pdf.text(companyLine, W / 2, H - 7, { align: "center" });
        pdf.setFontSize(7.5);
        pdf.setTextColor(100, 100, 100);
        pdf.text(`Pagina ${p} di ${n}`, W - M, H - 7, { align: "right" });
    }
    return new Uint8Array(pdf.output("arraybuffer"));
}

const draw = which === "quote" ? quoteDocument : tableDocument;
let bytes;
for (let i = 0; i < warmUps; i++) bytes = draw();
const times = [];
for (let i = 0; i < runs; i++) {
    const start = performance.now();
    bytes = draw();
    times.push(performance.now() - start);
}
writeFileSync(out, bytes);
console.log(JSON.stringify({ times, bytes: bytes.length }));
