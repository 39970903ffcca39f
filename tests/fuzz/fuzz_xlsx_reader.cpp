// The spreadsheet reader under libFuzzer: any bytes must end in sheets or an AppError, never in
// a crash, a hang or memory beyond the reader's limits. The first byte chooses how the rest is
// used, so both halves of the reader get inputs that reach them:
//   even: the rest is the archive itself (the ZIP reading and everything after it);
//   odd:  the rest is cut at each "|||" into the parts of a well-formed archive, in this order:
//         workbook, its relationships, shared strings, styles, two worksheets (the XML reading).

#include "core/xlsx_reader.h"
#include "models/app_error.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace vellutara;

namespace {

QByteArray archiveOf(const QByteArray& recipe) {
    static const char* const names[] = {"xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
                                        "xl/sharedStrings.xml",     "xl/styles.xml",
                                        "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
    QList<QByteArray> parts;
    for (qsizetype from = 0;;) {
        const qsizetype cut = recipe.indexOf("|||", from);
        parts.append(recipe.mid(from, cut < 0 ? -1 : cut - from));
        if (cut < 0)
            break;
        from = cut + 3;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(names)); ++i) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(names[i]))))
            return {};
        file.write(parts[i]);
        file.close();
    }
    zip.close();
    return bytes;
}

}  // namespace

// Qt's warnings on damaged archives (a seek past the end) say nothing the fuzzer needs, and
// printing them would take most of its time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QByteArray bytes = (data[0] & 1) ? archiveOf(rest) : rest;
    // Small limits keep each input fast; the code paths are the product's.
    detail::XlsxLimits limits;
    limits.maxPartBytes = 4 << 20;
    limits.maxTotalBytes = 8 << 20;
    limits.maxValues = 200'000;
    limits.maxCellFormats = 5'000;
    limits.maxSheets = 50;
    try {
        const QList<XlsxSheet> sheets = detail::parseXlsx(bytes, limits);
        for (const XlsxSheet& sheet : sheets) {
            // What the viewer relies on.
            if (sheet.rows.size() > limits.maxRows || sheet.columnCount > limits.maxColumns)
                __builtin_trap();
            for (const QStringList& row : sheet.rows) {
                if (row.size() > sheet.columnCount)
                    __builtin_trap();
            }
            if (!sheet.rows.isEmpty() &&
                std::all_of(sheet.rows.back().cbegin(), sheet.rows.back().cend(),
                            [](const QString& text) { return text.isEmpty(); }))
                __builtin_trap();
        }
    } catch (const AppError&) {
    }
    return 0;
}
