#pragma once

// The hostile workbooks the spreadsheet suites and benches open. Header only: the benches
// borrow them without linking the test support.

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

namespace vellutara::test {

// The parts zipped as a workbook's archive; empty when they cannot be zipped.
inline QByteArray zippedParts(const QList<QPair<QString, QByteArray>>& parts) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto& [name, data] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) ||
            file.write(data) != data.size())
            return {};
        file.close();
    }
    zip.close();
    return bytes;
}

// A workbook of under a kilobyte whose one cell shows a shared string of `levels` runs ("t")
// nested in one another, each holding an "x"; empty when it cannot be zipped.
inline QByteArray nestedRunsWorkbook(int levels) {
    return zippedParts(
        {{QStringLiteral("xl/workbook.xml"),
          R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="a"/></sheets></workbook>)"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          R"(<Relationships><Relationship Id="a" Target="s.xml"/></Relationships>)"},
         {QStringLiteral("xl/sharedStrings.xml"),
          "<sst><si>" + QByteArray("<t>x").repeated(levels) + QByteArray("</t>").repeated(levels) +
              "</si></sst>"},
         {QStringLiteral("xl/s.xml"),
          R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)"
          R"(</worksheet>)"}});
}

// A workbook whose styles hold `formats` cell formats ("xf" in "cellXfs"), all of one custom
// date format whose code is `codeLength` characters long (zeros, then "dd/mm/yyyy"), and one
// sheet whose cell A1 holds 45292.5 in the last of those formats (01/01/2024 12:00): about
// 50 kB zipped for a million formats of a 100 000-character code.
inline QByteArray stylesBombWorkbook(int formats, int codeLength) {
    const QByteArray last = QByteArray::number(formats - 1);
    const QByteArray date = "dd/mm/yyyy";
    const QByteArray code = QByteArray(std::max<int>(codeLength - date.size(), 0), '0') + date;
    return zippedParts(
        {{QStringLiteral("xl/workbook.xml"),
          R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="a"/></sheets></workbook>)"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          R"(<Relationships><Relationship Id="a" Target="s.xml"/></Relationships>)"},
         {QStringLiteral("xl/styles.xml"),
          R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode=")" + code +
              R"("/></numFmts><cellXfs>)" +
              QByteArray(R"(<xf numFmtId="164"/>)").repeated(formats) + "</cellXfs></styleSheet>"},
         {QStringLiteral("xl/s.xml"),
          R"(<worksheet><sheetData><row r="1"><c r="A1" s=")" + last +
              R"("><v>45292.5</v></c></row></sheetData></worksheet>)"}});
}

// A workbook of `sheets` sheets, each named with `nameLength` letters and all sharing one empty
// worksheet part: a few kilobytes zipped for a thousand names of 20 000 characters.
inline QByteArray longSheetNamesWorkbook(int sheets, int nameLength) {
    QByteArray list;
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const char letter = char('A' + sheet % 26);
        list += R"(<sheet name=")" + QByteArray(nameLength, letter) + QByteArray::number(sheet) +
                R"(" r:id="a"/>)";
    }
    return zippedParts(
        {{QStringLiteral("xl/workbook.xml"),
          R"(<workbook xmlns:r="r"><sheets>)" + list + "</sheets></workbook>"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          R"(<Relationships><Relationship Id="a" Target="s.xml"/></Relationships>)"},
         {QStringLiteral("xl/s.xml"),
          R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c>)"
          R"(</row></sheetData></worksheet>)"}});
}

}  // namespace vellutara::test
