#pragma once

// Test-table column types that neither Qt nor the App declares as metatypes, declared once for
// every suite: the suites of a folder compile together, and a second Q_DECLARE_METATYPE of one
// type in a batch redefines it. A suite that needs one includes this header instead of
// declaring it itself.

#include "models/rec.h"

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(vellutara::Json)
