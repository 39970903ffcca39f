#pragma once

// Printing a PDF from a page: the system's print dialog, and a toast saying why when the
// document cannot be printed (it cannot be read, a page is too large to draw, the printer
// failed), as the document's preview says why it cannot be shown.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vellutara {

// The print dialog for `pdf` under the job name `name`; the reason it was not printed in a
// toast on `context`, while that lasts. A cancelled dialog says nothing.
QCoro::Task<> stampaPdf(QWidget* context, QString name, QByteArray pdf);

}  // namespace vellutara
