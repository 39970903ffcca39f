#pragma once

// What QCOMPARE prints of an exact amount: its every decimal ("89.991"), so a total a tenth of
// a cent off shows where. Inline, as the suites of a folder compile together.

#include "models/exact_amount.h"

#include <QByteArray>

namespace vellutara {

inline char* toString(const ExactAmount& amount) {
    return qstrdup(amount.text().toUtf8().constData());
}

}  // namespace vellutara
