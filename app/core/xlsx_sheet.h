#pragma once

// One sheet of a spreadsheet as plain text: what the reader hands to the viewer.

#include <QList>
#include <QString>
#include <QStringList>

namespace vellutara {

struct XlsxSheet {
    QString name;
    QList<QStringList> rows;
    int columnCount = 0;
    bool truncated = false;

    friend bool operator==(const XlsxSheet&, const XlsxSheet&) = default;
};

}  // namespace vellutara
