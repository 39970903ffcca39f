// Times SheetJS and exceljs reading the same workbook in this Node process: the bytes are read
// once, then each library parses them `runs` times and the median is kept (Node's start-up and
// the file read are outside the timing). Prints JSON: {"sheetjs": ms, "exceljs": ms}.
//
//   node compare-node.mjs <workbook.xlsx> <runs>
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { performance } from "node:perf_hooks";

const require = createRequire(process.cwd() + "/");
const XLSX = require("xlsx");
const ExcelJS = require("exceljs");

const [file, runsText] = process.argv.slice(2);
const runs = Number(runsText || 9);
const buffer = readFileSync(file);

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

async function time(read) {
    await read();  // warm-up: the JIT's first pass is not what a long-running app sees
    const times = [];
    for (let i = 0; i < runs; i++) {
        const start = performance.now();
        await read();
        times.push(performance.now() - start);
    }
    return median(times);
}

let cells = 0;
const sheetjs = await time(async () => {
    // Every cell's formatted text, as a viewer would show it.
    const workbook = XLSX.read(buffer, { type: "buffer", cellDates: false });
    cells = 0;
    for (const name of workbook.SheetNames) {
        const rows = XLSX.utils.sheet_to_json(workbook.Sheets[name], { header: 1, raw: false });
        for (const row of rows) cells += row.length;
    }
});

let excelCells = 0;
const exceljs = await time(async () => {
    const workbook = new ExcelJS.Workbook();
    await workbook.xlsx.load(buffer);
    excelCells = 0;
    workbook.eachSheet((sheet) => {
        sheet.eachRow({ includeEmpty: false }, (row) => {
            row.eachCell({ includeEmpty: false }, (cell) => {
                if (cell.text !== undefined) excelCells++;
            });
        });
    });
});

console.log(JSON.stringify({ sheetjs, exceljs, sheetjsCells: cells, exceljsCells: excelCells }));
