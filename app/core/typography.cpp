#include "core/typography.h"

#include <algorithm>
#include <cmath>

namespace vellutara {

QFont interFont(double pixels, QFont::Weight weight, double fractionDpi) {
    QFont font(QStringLiteral("Inter"));
    if (fractionDpi > 0.0 && pixels != std::round(pixels))
        font.setPointSizeF(pixels * 72.0 / fractionDpi);
    else
        font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

}  // namespace vellutara
