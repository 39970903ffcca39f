#pragma once

// The hostile workbook the file panel's suite and the spreadsheet bench both open. Header only:
// the bench borrows it without linking the test support.

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace vellutara::test {

// A workbook of under a kilobyte whose one cell shows a shared string of `levels` runs ("t")
// nested in one another, each holding an "x"; empty when it cannot be zipped.
inline QByteArray nestedRunsWorkbook(int levels) {
    const QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("xl/workbook.xml"),
         R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="a"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         R"(<Relationships><Relationship Id="a" Target="s.xml"/></Relationships>)"},
        {QStringLiteral("xl/sharedStrings.xml"), "<sst><si>" + QByteArray("<t>x").repeated(levels) +
                                                     QByteArray("</t>").repeated(levels) +
                                                     "</si></sst>"},
        {QStringLiteral("xl/s.xml"),
         R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)"
         R"(</worksheet>)"}};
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

}  // namespace vellutara::test
