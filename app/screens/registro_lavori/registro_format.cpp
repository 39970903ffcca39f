#include "screens/registro_lavori/registro_format.h"

#include "kit/number_text.h"

#include <cmath>

namespace vellutara {

QString itNum(double value, int maxFrac, int minFrac) {
    if (!std::isfinite(value))
        return QStringLiteral("—");
    return italianDigits(decimalParts(value, maxFrac, minFrac), /*groupFourDigits=*/false);
}

}  // namespace vellutara
