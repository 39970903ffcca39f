/*
 * Builds two PDFs from work entries: a landscape monthly register with one row per entry or empty
 * day, and a portrait hour sheet with one row per day. Each has a step that turns entries into
 * plain data, a draw function that lays that data out, and a coroutine that loads the images,
 * creates the document, draws and returns the bytes. Both draw functions share the header wrapping
 * and drawing, and keep column edges in HeaderCell so that header, body and totals line up. Fonts,
 * colours and line widths are state held by the JsPdf object, so the order of the setter calls
 * matters throughout.
 */
#include "screens/registro_lavori/registro_pdf.h"

#include "core/jspdf.h"
#include "models/app_error.h"
#include "screens/registro_lavori/registro_format.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace vellutara {

namespace {

// ---- Monthly register (landscape) ----

constexpr double kRegMargin = 9;
// The two height limits bound the shared row height in registroRowLayout. Below the lower one rows
// stop shrinking and the register runs on to another page.
constexpr double kMinRowHeight = 3.2;
constexpr double kMaxRowHeight = 5.8;
constexpr double kMinRowFont = 5.5;
constexpr double kMaxRowFont = 8;
// Used both when the room for rows is worked out and when the totals are drawn, so the two stay in
// step.
constexpr double kRegTotalsHeight = 6;
// Line pitch and padding of the wrapped header labels, both documents.
constexpr double kHeaderLinePitch = 2.8;
constexpr double kHeaderPadding = 2.5;
// Applies to single-line headers: one line needs 2.8 + 2.5 = 5.3 and is raised to 6.5, while two
// lines need 8.1 and keep that.
constexpr double kMinHeaderHeight = 6.5;
// Room for rounding when rows are laid against the bottom margin: the shared height is the
// exact quotient, so n rows of it end on the margin give or take the last bit.
constexpr double kFitTolerance = 1e-6;

// The kind of a column decides its alignment, its number format and whether its value comes from a
// text member or from _amounts.
enum class Cell { data, cliente, commessa, ore, euro, km };

struct RegColumn {
    // UTF-8 text, because some labels hold the euro sign; it is decoded with fromUtf8 when the
    // labels are collected.
    const char* label;
    double width;
    Cell kind;
};

// Base widths add up to 266 mm; what the page has beyond them goes to the two name columns.
constexpr std::array<RegColumn, 12> kRegColumns{{
    {"DATA", 21, Cell::data},
    {"CLIENTE", 42, Cell::cliente},
    {"COMMESSA", 40, Cell::commessa},
    {"ORE LAVORO", 16, Cell::ore},
    {"TARIFFA €/h", 18, Cell::euro},
    {"COMPENSO LAVORO €", 20, Cell::euro},
    {"ORE VIAGGIO", 16, Cell::ore},
    {"TARIFFA VIAGGIO €/h", 20, Cell::euro},
    {"COMPENSO VIAGGIO €", 20, Cell::euro},
    {"KM", 13, Cell::km},
    {"RIMBORSO KM €", 18, Cell::euro},
    {"TOTALE €", 22, Cell::euro},
}};
// Has to equal the sum of the widths above. Change a width without it and the table no longer ends
// at the right margin.
constexpr double kRegBaseWidth = 266;

// Sunday comes first because the index is Qt's dayOfWeek modulo 7, which turns Sunday's 7 into 0.
const QStringList kWeekdays{QStringLiteral("DOM"), QStringLiteral("LUN"), QStringLiteral("MAR"),
                            QStringLiteral("MER"), QStringLiteral("GIO"), QStringLiteral("VEN"),
                            QStringLiteral("SAB")};

// The day of the month in the ninth and tenth characters of an ISO date; none when the text is
// shorter or they are no number.
std::optional<int> _dayOf(const QString& data) {
    // Text after the tenth character is ignored, so a date with a time behind it still gives its
    // day: "2024-03-07T08:00" gives 7.
    if (data.size() < 10)
        return std::nullopt;
    bool ok = false;
    const int day = data.mid(8, 2).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return day;
}

// Zero and negative hours give an empty text, which the callers take as a cell with nothing to
// draw.
QString _hours(double value) {
    return value > 0 ? itNum(value, 2) : QString();
}
// Only zero is blank here: unlike hours and kilometres, a negative amount is printed.
QString _euro(double value) {
    return value != 0 ? itNum(value, 2, 2) : QString();
}
QString _km(double value) {
    return value > 0 ? itNum(value, 1) : QString();
}

// The values of a row (or of the totals) in column order, from column 4 on.
std::array<double, 9> _amounts(const RigaRegistro& row) {
    // The order must follow kRegColumns, since drawCellTexts picks the value by position: ORE
    // LAVORO is column index 3 and reads index 0, TOTALE is index 11 and reads index 8.
    return {row.oreLavoro,  row.tariffaLavoro,  row.compensoLavoro,
            row.oreViaggio, row.tariffaViaggio, row.compensoViaggio,
            row.km,         row.rimborsoKm,     row.totaleGiornata};
}

QString _cellText(Cell kind, double value) {
    switch (kind) {
        case Cell::ore:
            return _hours(value);
        case Cell::km:
            return _km(value);
        case Cell::euro:
            return _euro(value);
        default:
            return QString();
    }
}

// The header row of a table: each label wrapped to its column in bold 7 pt, the lines centred
// in the row's height; white on the dark fill, every cell outlined.
struct HeaderCell {
    // The left edge and width serve the body and totals rows as well, so the grid below follows
    // the header.
    double x;
    double width;
    bool leftAligned;
    QStringList lines;
};

// Returns copies of the cells with their lines filled in and sets `height` to what the tallest
// label needs. `labels` must have at least as many items as `cells`, as they are paired by index.
std::vector<HeaderCell> _wrapHeader(JsPdf& pdf, const std::vector<HeaderCell>& cells,
                                    const std::vector<QString>& labels, double& height) {
    // The font is set before wrapping so that the labels are measured in the one _drawHeader
    // prints them in.
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(7);
    std::vector<HeaderCell> wrapped = cells;
    qsizetype most = 1;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        // The 4 taken off the width leaves 2 on each side, matching the 2 by which left-aligned
        // text is set in.
        wrapped[i].lines = wrapAtSpaces(pdf, labels[i], wrapped[i].width - 4);
        most = std::max(most, wrapped[i].lines.size());
    }
    height = std::max(kMinHeaderHeight, double(most) * kHeaderLinePitch + kHeaderPadding);
    return wrapped;
}

// Sets its own font, fill and text colour but not the outline colour or line width, which the
// caller has to set first. It leaves the font bold at 7 and the dark fill in place, and puts the
// text back to black.
void _drawHeader(JsPdf& pdf, const std::vector<HeaderCell>& cells, double top, double height) {
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(7);
    pdf.setFillColor(30, 41, 59);
    pdf.setTextColor(255, 255, 255);
    for (const HeaderCell& cell : cells) {
        pdf.rect(cell.x, top, cell.width, height, QStringLiteral("FD"));
        // Centres the block of lines, then drops 2.1 to the first baseline. Two lines in a height
        // of 8.1 start at (8.1 - 5.6) / 2 + 2.1 = 3.35 below the top, and the second sits at 6.15.
        double baseline = top + (height - double(cell.lines.size()) * kHeaderLinePitch) / 2 + 2.1;
        for (const QString& line : cell.lines) {
            if (cell.leftAligned)
                pdf.text(line, cell.x + 2, baseline);
            else
                pdf.text(line, cell.x + cell.width / 2, baseline, TextAlign::center);
            baseline += kHeaderLinePitch;
        }
    }
    pdf.setTextColor(0, 0, 0);
}

// ---- Hour sheet (portrait) ----

constexpr double kSheetMargin = 12.7;
// At this height 31 days take 167.4.
constexpr double kSheetRowHeight = 5.4;
constexpr double kSheetTotalsHeight = 6.5;
constexpr double kSheetFont = 7.5;

}  // namespace

// Sorts the entries into one list per day, then walks the days in order, so the rows come out by
// date and, within a day, by client name. Only the day number of an entry is read, so the caller
// must pass the entries of this month alone.
std::vector<RigaRegistro> buildRigheRegistroMensile(const std::vector<Rec>& entries,
                                                    const NomiPerId& clienti,
                                                    const NomiPerId& cantieri, const QDate& month) {
    const int days = QDate(month.year(), month.month(), 1).daysInMonth();
    // One slot more than there are days, so that the day number is the index; slot 0 stays empty.
    // The pointers refer to `entries`, which is not changed while they are in use.
    std::vector<std::vector<const Rec*>> byDay(std::size_t(days) + 1);
    for (const Rec& entry : entries) {
        const std::optional<int> day = _dayOf(entry.s("data"));
        // Entries without a readable day, or with one outside the month, get no row. The check
        // also keeps the index inside byDay.
        if (day && *day >= 1 && *day <= days)
            byDay[std::size_t(*day)].push_back(&entry);
    }

    const auto nameOf = [](const NomiPerId& names, qint64 id) {
        const auto found = names.constFind(id);
        // An id without a name shows as the number, such as #42, so the row is still traceable.
        return found != names.constEnd() ? *found : QLatin1Char('#') + QString::number(id);
    };
    std::vector<RigaRegistro> rows;
    // An upper bound: a day adds either one empty row or its entries.
    rows.reserve(std::size_t(days) + entries.size());
    for (int day = 1; day <= days; ++day) {
        std::vector<const Rec*>& list = byDay[std::size_t(day)];
        if (list.empty()) {
            // A day without work still gets a row with its date alone. Its zero figures print as
            // blank cells, and it counts towards the row height.
            rows.push_back(
                RigaRegistro{.data = _iso(QDate(month.year(), month.month(), day).startOfDay())});
            continue;
        }
        // Clients are compared in lower case. One missing from the name list compares as empty
        // text and so comes first, though its cell shows the number. The stable sort keeps entries
        // of the same client in the order they came.
        std::stable_sort(list.begin(), list.end(), [&](const Rec* a, const Rec* b) {
            return clienti.value(a->i("cliente_id")).toLower() <
                   clienti.value(b->i("cliente_id")).toLower();
        });
        for (const Rec* entry : list) {
            RigaRegistro row;
            row.data = entry->s("data");
            row.cliente = nameOf(clienti, entry->i("cliente_id"));
            // An entry need not have a site: its cell stays empty rather than naming a site 0
            // that does not exist.
            if (const qint64 site = entry->iN("cantiere_id").value_or(0); site != 0)
                row.commessa = nameOf(cantieri, site);
            row.oreLavoro = entry->dbl("ore_lavoro");
            row.tariffaLavoro = entry->dbl("tariffa_lavoro");
            row.compensoLavoro = entry->dbl("compenso_lavoro");
            row.oreViaggio = entry->dbl("ore_viaggio");
            row.tariffaViaggio = entry->dbl("tariffa_viaggio");
            row.compensoViaggio = entry->dbl("compenso_viaggio");
            row.km = entry->dbl("km");
            row.rimborsoKm = entry->dbl("rimborso_km_totale");
            row.totaleGiornata = entry->dbl("totale_giornata");
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Turns an ISO date into weekday and two-digit day: "2024-03-07" gives "GIO - 07". Text that is
// not three integers joined by hyphens throws DataError, which ends the drawing.
QString _fmtData(const QString& isoDate) {
    const QStringList parts = isoDate.split(QLatin1Char('-'));
    std::array<int, 3> numbers{};
    bool ok = parts.size() == 3;
    // Stops at the first part that is no number, and does not run at all unless there are three
    // parts, so the index stays in range.
    for (qsizetype i = 0; ok && i < 3; ++i) numbers[std::size_t(i)] = parts[i].toInt(&ok);
    if (!ok)
        throw DataError(QStringLiteral("data non leggibile nel registro: \"%1\"").arg(isoDate));
    const auto [year, month, day] = numbers;
    // A month or day past its end runs on into the next, as a calendar counts.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    return kWeekdays[date.dayOfWeek() % 7] + QStringLiteral(" - ") +
           QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
}

// Shares the available height among the rows and scales the font with it, both within their
// limits. 150 for 31 rows gives a height of about 4.84 and a font of about 6.67; at the smallest
// height the scaled font would be 4.41 and is raised to 5.5.
RegistroRowLayout registroRowLayout(double available, std::size_t rows) {
    // No rows would mean a division by zero, so that case takes the largest height.
    const double height = rows == 0
                              ? kMaxRowHeight
                              : std::clamp(available / double(rows), kMinRowHeight, kMaxRowHeight);
    return {height, std::clamp(height / kMaxRowHeight * 8, kMinRowFont, kMaxRowFont)};
}

// Draws from top to bottom. The header is wrapped before the row height is chosen, because its
// height comes out of the room the rows share.
void drawRegistroMensile(JsPdf& pdf, const std::vector<RigaRegistro>& rows,
                         const UserCompany& company, const std::optional<ImageAsset>& logo,
                         const QDate& month) {
    const double pageWidth = pdf.pageWidth();
    const double pageHeight = pdf.pageHeight();
    const double o = drawCompanyHeader(pdf, company, logo, kRegMargin);

    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(14);
    pdf.text(QStringLiteral("REGISTRO LAVORO"), pageWidth / 2, o - 5, TextAlign::center);

    // The month box hangs from the position the company header returns. It is 6 high, and the
    // table starts 8.5 below its top, which leaves a gap of 2.5.
    const double y0 = o - 1.5;
    pdf.setDrawColor(0, 0, 0);
    pdf.setLineWidth(0.3);
    pdf.setFillColor(245, 245, 245);
    pdf.rect(kRegMargin, y0, 26, 6, QStringLiteral("FD"));
    // The value box starts at 35, where the label box ends: margin 9 plus width 26.
    pdf.rect(35, y0, pageWidth - kRegMargin - 35, 6, QStringLiteral("S"));
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(9);
    pdf.text(QStringLiteral("MESE"), 11, y0 + 3.8);
    pdf.setFont(QStringLiteral("normal"));
    pdf.text(capitalize(meseLabelFromDate(month)), 37, y0 + 3.8);

    // Column edges.
    const double extra = std::max(0.0, pageWidth - 2 * kRegMargin - kRegBaseWidth) / 2;
    std::vector<HeaderCell> cells;
    std::vector<QString> labels;
    double x = kRegMargin;
    for (const RegColumn& column : kRegColumns) {
        const bool name = column.kind == Cell::cliente || column.kind == Cell::commessa;
        // Each of the two name columns takes half of the spare width. On a page 297 wide that is
        // (297 - 18 - 266) / 2 = 6.5, so CLIENTE becomes 48.5. On a narrower page the spare width
        // is held at zero.
        const double width = column.width + (name ? extra : 0);
        cells.push_back(HeaderCell{x, width, name, {}});
        labels.push_back(QString::fromUtf8(column.label));
        x += width;
    }
    const double tableWidth = x - kRegMargin;

    const double y1 = y0 + 8.5;
    double headerHeight = 0;
    cells = _wrapHeader(pdf, cells, labels, headerHeight);

    const double bottom = pageHeight - kRegMargin;
    // The totals height is held back here, so that rows which fit at the shared height leave
    // exactly enough room for it.
    const RegistroRowLayout layout =
        registroRowLayout(bottom - y1 - headerHeight - kRegTotalsHeight, rows.size());
    const double r = layout.height;

    pdf.setLineWidth(0.3);
    _drawHeader(pdf, cells, y1, headerHeight);

    // Writes the texts of one row or of the totals; the grid is drawn by the caller. The caller
    // also sets font and size first, as names are cut to their column width before they are
    // printed.
    const auto drawCellTexts = [&](double baseline, const RigaRegistro& row, bool totals) {
        const std::array<double, 9> values = _amounts(row);
        for (std::size_t c = 0; c < kRegColumns.size(); ++c) {
            const HeaderCell& cell = cells[c];
            const Cell kind = kRegColumns[c].kind;
            QString text;
            if (kind == Cell::data) {
                text = totals ? QString() : _fmtData(row.data);
            } else if (kind == Cell::cliente || kind == Cell::commessa) {
                text = totals ? (kind == Cell::cliente ? QStringLiteral("TOTALI") : QString())
                              : truncateToWidth(pdf,
                                                kind == Cell::cliente ? row.cliente : row.commessa,
                                                cell.width - 4);
                if (!text.isEmpty())
                    pdf.text(text, cell.x + 2, baseline);
                // Name cells are left-aligned and finished here; the rest falls through to the
                // centred output.
                continue;
            } else {
                text = _cellText(kind, values[c - 3]);
            }
            if (text.isEmpty())
                continue;
            // The day total stands out in its row; the totals row is bold throughout.
            const bool dayTotal = c == kRegColumns.size() - 1 && !totals;
            if (dayTotal)
                pdf.setFont(QStringLiteral("bold"));
            pdf.text(text, cell.x + cell.width / 2, baseline, TextAlign::center);
            // Only reached in a day row, whose other cells are in normal weight.
            if (dayTotal)
                pdf.setFont(QStringLiteral("normal"));
        }
    };

    // The register is meant to be one page; a month with more rows than the smallest height
    // holds goes on over further pages rather than losing its last rows and totals off the
    // bottom edge. The totals never stand alone on a page.
    double y = y1 + headerHeight;
    RigaRegistro sums;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool last = i + 1 == rows.size();
        // The last row asks for its own height plus that of the totals, so the two move to a new
        // page together.
        const double needed = r + (last ? kRegTotalsHeight : 0);
        if (y + needed > bottom + kFitTolerance) {
            pdf.addPage();
            // The rows leave a line width of 0.2, so the header's 0.3 is set again before it is
            // repeated.
            pdf.setDrawColor(0, 0, 0);
            pdf.setLineWidth(0.3);
            _drawHeader(pdf, cells, kRegMargin, headerHeight);
            // Further pages have no company header, title or month box: the table header starts at
            // the top margin and rows go on below it.
            y = kRegMargin + headerHeight;
        }
        const RigaRegistro& row = rows[i];
        // The shading goes down before the cell outlines, which it would otherwise cover. It
        // follows the row index, so the alternation carries on across pages.
        if (i % 2 == 0) {
            pdf.setFillColor(240, 244, 248);
            pdf.rect(kRegMargin, y, tableWidth, r, QStringLiteral("F"));
        }
        pdf.setDrawColor(0, 0, 0);
        pdf.setLineWidth(0.2);
        for (const HeaderCell& cell : cells) pdf.rect(cell.x, y, cell.width, r);
        pdf.setFont(QStringLiteral("normal"));
        pdf.setFontSize(layout.fontSize);
        // Puts the baseline two thirds of the way down the row, so it moves with the shared
        // height.
        drawCellTexts(y + r - r / 3, row, false);

        sums.oreLavoro += row.oreLavoro;
        sums.compensoLavoro += row.compensoLavoro;
        sums.oreViaggio += row.oreViaggio;
        sums.compensoViaggio += row.compensoViaggio;
        sums.km += row.km;
        sums.rimborsoKm += row.rimborsoKm;
        sums.totaleGiornata += row.totaleGiornata;
        y += r;
    }

    // The rates are no sums: their columns stay empty in the totals.
    pdf.setFillColor(230, 230, 230);
    for (const HeaderCell& cell : cells)
        pdf.rect(cell.x, y, cell.width, kRegTotalsHeight, QStringLiteral("FD"));
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(8);
    drawCellTexts(y + 4, sums, true);
    pdf.setFont(QStringLiteral("normal"));
}

// The arguments are taken by value so that they live in the coroutine while it is suspended;
// references to a caller's objects could be gone after the first co_await.
QCoro::Task<QByteArray> generaRegistroMensilePdf(std::vector<Rec> entries, UserCompany company,
                                                 NomiPerId clienti, NomiPerId cantieri,
                                                 QDate month) {
    const std::vector<RigaRegistro> rows =
        buildRigheRegistroMensile(entries, clienti, cantieri, month);
    const std::optional<ImageAsset> logo = co_await imageAssetFromDataUrl(company.logoUrl);
    std::unique_ptr<JsPdf> pdf = co_await JsPdf::create(/*landscape=*/true);
    drawRegistroMensile(*pdf, rows, company, logo, month);
    co_return co_await pdf->output();
}

// Adds up the entries per day number, so a day with several entries gives one DayAgg. As in the
// register, the month is not checked here.
std::map<int, DayAgg> aggregaModuloOre(const std::vector<Rec>& entries, const NomiPerId& cantieri) {
    std::map<int, DayAgg> days;
    for (const Rec& entry : entries) {
        const std::optional<int> day = _dayOf(entry.s("data"));
        if (!day || *day == 0)
            continue;
        // The first entry of a day creates its record, even when all its figures are zero.
        DayAgg& agg = days[*day];
        agg.oreLavoro += entry.dbl("ore_lavoro");
        agg.oreViaggio += entry.dbl("ore_viaggio");
        agg.km += entry.dbl("km");
        const auto site = cantieri.constFind(entry.i("cantiere_id"));
        // Sites are kept once per day, compared by name, in order of first occurrence. An id
        // without a name in the list, such as 0, adds nothing.
        if (site != cantieri.constEnd() && !agg.cantieri.contains(*site))
            agg.cantieri.append(*site);
        // Empty places and "altro", in any case and with spaces around it, are left out. Unlike
        // sites, a repeated place is added again.
        const QString place = entry.s("tipo_luogo");
        if (!place.isEmpty() &&
            place.trimmed().compare(QStringLiteral("altro"), Qt::CaseInsensitive) != 0)
            agg.luoghi.append(place);
    }
    return days;
}

// Joins sites with hyphens and places with semicolons, then puts a dash between the two groups if
// both exist. Sites "Sede" and "Villa" with the place "Ufficio" give "Villa — Ufficio".
QString trattaLuogo(const DayAgg& day) {
    QStringList sites = day.cantieri;
    // The head office says nothing beside a real site; alone it is where the work was.
    if (sites.size() > 1) {
        // Works on the copy made above, so the day's own list keeps the head office.
        sites.removeIf([](const QString& name) {
            return name.trimmed().compare(QStringLiteral("sede"), Qt::CaseInsensitive) == 0;
        });
    }
    QStringList parts;
    const QString joinedSites = sites.join(QLatin1Char('-'));
    const QString joinedPlaces = day.luoghi.join(QStringLiteral("; "));
    if (!joinedSites.isEmpty())
        parts << joinedSites;
    if (!joinedPlaces.isEmpty())
        parts << joinedPlaces;
    return parts.join(QStringLiteral(" — "));
}

// Draws one line per calendar day, whether or not it has work, with totals and signature boxes
// below. `days` is looked up by day number, so keys outside 1 to daysInMonth are neither printed
// nor added.
void drawModuloOre(JsPdf& pdf, const std::map<int, DayAgg>& days, const UserCompany& company,
                   const std::optional<ImageAsset>& logo,
                   const std::optional<ImageAsset>& signature, const Cliente& client,
                   const QString& monthLabel, int daysInMonth) {
    const double pageWidth = pdf.pageWidth();
    const double content = pageWidth - 2 * kSheetMargin;
    const double b = drawCompanyHeader(pdf, company, logo);

    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(16);
    pdf.text(QStringLiteral("MODULO ORE"), pageWidth / 2, b, TextAlign::center);

    // The month and the client, label beside value.
    const double valueWidth = content - 30;
    pdf.setDrawColor(0, 0, 0);
    pdf.setLineWidth(0.3);
    pdf.setFillColor(245, 245, 245);
    // Relies on the fill, outline colour and line width set just above. It leaves the font normal
    // at 9.
    const auto labelRow = [&](double top, const QString& label, const QString& value) {
        pdf.rect(kSheetMargin, top, 30, 7, QStringLiteral("FD"));
        pdf.rect(kSheetMargin + 30, top, valueWidth, 7, QStringLiteral("S"));
        pdf.setFont(QStringLiteral("bold"));
        pdf.setFontSize(9);
        pdf.text(label, kSheetMargin + 2, top + 4.3);
        pdf.setFont(QStringLiteral("normal"));
        pdf.text(value, kSheetMargin + 32, top + 4.3);
    };
    labelRow(b + 9, QStringLiteral("MESE"), monthLabel);
    // The client name is cut before labelRow's body runs, so it is measured in the font in force
    // here: normal weight from the previous call, at the size it will be printed in.
    pdf.setFontSize(9);
    labelRow(b + 16, QStringLiteral("CLIENTE"),
             truncateToWidth(pdf, client.nome(), valueWidth - 4));

    // Columns: four fixed, the rest shared 55 to 45 by the route and the notes.
    const double rest = content - 63;
    // The fixed columns take 12 + 3 * 17 = 63. The last width is what remains after the route
    // column, so the six add up to the content width without a second rounded factor.
    const std::array<double, 6> widths{12, 17, 17, 17, rest * 0.55, rest - rest * 0.55};
    const std::vector<QString> labels{QStringLiteral("GIORNO"),
                                      QStringLiteral("ORE LAVORATE"),
                                      QStringLiteral("KM PERCORSI"),
                                      QStringLiteral("ORE VIAGGIO"),
                                      QStringLiteral("TRATTA / LUOGO / COMMESSA"),
                                      QStringLiteral("NOTE")};
    std::vector<HeaderCell> cells;
    double x = kSheetMargin;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        // The route and the notes, columns 4 and 5, are left-aligned.
        cells.push_back(HeaderCell{x, widths[c], c >= 4, {}});
        x += widths[c];
    }
    const double yT = b + 27;
    double u = 0;
    cells = _wrapHeader(pdf, cells, labels, u);
    _drawHeader(pdf, cells, yT, u);

    const auto centre = [&](std::size_t c) {
        return cells[c].x + cells[c].width / 2;
    };
    double oreLavoro = 0;
    double km = 0;
    double oreViaggio = 0;
    for (int day = 1; day <= daysInMonth; ++day) {
        // Worked out from the day number, so the `continue` for days without work below cannot
        // shift later rows.
        const double top = yT + u + (day - 1) * kSheetRowHeight;
        if (day % 2 == 0) {
            pdf.setFillColor(240, 244, 248);
            pdf.rect(kSheetMargin, top, content, kSheetRowHeight, QStringLiteral("F"));
        }
        pdf.setDrawColor(0, 0, 0);
        pdf.setLineWidth(0.2);
        for (const HeaderCell& cell : cells) pdf.rect(cell.x, top, cell.width, kSheetRowHeight);
        pdf.setFont(QStringLiteral("normal"));
        pdf.setFontSize(kSheetFont);
        const double baseline = top + kSheetRowHeight - 1.8;
        pdf.text(QString::number(day), centre(0), baseline, TextAlign::center);
        const auto found = days.find(day);
        // The grid and day number are already drawn, so a day without work stays as an empty line.
        if (found == days.end())
            continue;
        const DayAgg& agg = found->second;
        oreLavoro += agg.oreLavoro;
        km += agg.km;
        oreViaggio += agg.oreViaggio;
        const std::array<QString, 3> numbers{_hours(agg.oreLavoro), _km(agg.km),
                                             _hours(agg.oreViaggio)};
        // The three figures go into columns 1 to 3; their order must match the labels, with
        // kilometres between the two kinds of hours.
        for (std::size_t c = 0; c < numbers.size(); ++c) {
            if (!numbers[c].isEmpty())
                pdf.text(numbers[c], centre(c + 1), baseline, TextAlign::center);
        }
        const QString route = truncateToWidth(pdf, trattaLuogo(agg), cells[4].width - 4);
        if (!route.isEmpty())
            pdf.text(route, cells[4].x + 2, baseline);
    }

    // The month's totals are those of the days shown, so the sheet adds up as printed.
    const double totalsTop = yT + u + daysInMonth * kSheetRowHeight;
    pdf.setFillColor(230, 230, 230);
    for (const HeaderCell& cell : cells)
        pdf.rect(cell.x, totalsTop, cell.width, kSheetTotalsHeight, QStringLiteral("FD"));
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(kSheetFont);
    const double baseline = totalsTop + 4.3;
    pdf.text(QStringLiteral("TOTALI"), centre(0), baseline, TextAlign::center);
    // The totals go straight to itNum rather than through _hours and _km, so a total of zero is
    // not left blank as it is in a day row.
    pdf.text(itNum(oreLavoro, 2), centre(1), baseline, TextAlign::center);
    pdf.text(itNum(km, 1), centre(2), baseline, TextAlign::center);
    pdf.text(itNum(oreViaggio, 2), centre(3), baseline, TextAlign::center);

    pdf.setFont(QStringLiteral("normal"));
    drawSignatureBoxes(pdf, signature, totalsTop + kSheetTotalsHeight + 3);
}

// `api` is a plain pointer that is not owned here, so it must stay valid until the signature has
// been loaded. The other arguments are held by the coroutine across its suspensions.
QCoro::Task<QByteArray> generaModuloOrePdf(ApiClient* api, std::shared_ptr<SignatureLookup> lookup,
                                           std::vector<Rec> entries, UserCompany company,
                                           Cliente client, NomiPerId cantieri, QString monthLabel,
                                           int daysInMonth,
                                           std::optional<qint64> microsoftAccountId) {
    const std::map<int, DayAgg> days = aggregaModuloOre(entries, cantieri);
    const std::optional<ImageAsset> logo = co_await imageAssetFromDataUrl(company.logoUrl);
    const std::optional<ImageAsset> signature =
        co_await loadSignatureAsset(api, std::move(lookup), microsoftAccountId);
    std::unique_ptr<JsPdf> pdf = co_await JsPdf::create();
    drawModuloOre(*pdf, days, company, logo, signature, client, monthLabel, daysInMonth);
    co_return co_await pdf->output();
}

}  // namespace vellutara
