#!/usr/bin/env bash
# Makes bench/xlsx/righe-10000.xlsx: 10 000 rows x 12 columns of text, numbers and dates, written
# by LibreOffice Calc from a CSV that a fixed-seed generator writes, so the file is the same on
# every run. Needs soffice (libreoffice-calc-nogui) and python3; only this script does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/xlsx-bench-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
python3 - "$scratch/righe-10000.csv" <<'PY'
import csv, datetime, random, sys
random.seed(10000)
clients = ["Edil Nord", "Rossi Costruzioni", "Città Nuova", "Bianchi & Figli", "Cantieri Riuniti"]
works = ["Scavo", "Getto fondazioni", "Muratura", "Intonaco", "Impianto elettrico", "Tetto"]
with open(sys.argv[1], "w", newline="", encoding="utf-8") as out:
    w = csv.writer(out)
    w.writerow(["Codice", "Cliente", "Lavorazione", "Data", "Ore", "Tariffa", "Importo",
                "Quantità", "Sconto", "Consegna", "Note", "Stato"])
    start = datetime.date(2020, 1, 1)
    for n in range(1, 10000):
        day = start + datetime.timedelta(days=random.randrange(1500))
        end = day + datetime.timedelta(days=random.randrange(90))
        hours = random.randrange(1, 200)
        rate = round(random.uniform(18, 60), 2)
        w.writerow([f"L-{n:05d}", random.choice(clients), random.choice(works),
                    day.strftime("%d/%m/%Y"), hours, str(rate).replace(".", ","),
                    str(round(hours * rate, 2)).replace(".", ","), random.randrange(1, 5000),
                    str(round(random.random() / 4, 3)).replace(".", ","),
                    end.strftime("%d/%m/%Y"), f"Nota {random.randrange(100000)}",
                    random.choice(["aperto", "chiuso", "sospeso"])])
PY
export HOME="$scratch/home"
cd "$scratch"
# Comma, double quote, UTF-8, from line 1, Italian (decimal commas, dd/mm/yyyy dates).
soffice --headless --infilter='CSV:44,34,76,1,,1040' \
    --convert-to 'xlsx:Calc MS Excel 2007 XML' righe-10000.csv >/dev/null
cp righe-10000.xlsx "$here/"
