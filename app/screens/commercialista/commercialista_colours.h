#pragma once

// The fixed colours of the accountant's page: the lights of the flat-rate regime badge, the
// same in both themes.

#include <QColor>
#include <QString>

namespace vellutara {

// "verde", "giallo" or "rosso"; any other value takes the colour of "verde".
QColor regimeLightColour(const QString& colore);

}  // namespace vellutara
