#pragma once

// The App's type and the spacing around its sections: Inter at the design's sizes, the sizes
// the screens share by name, and the padding of a page's sections.

#include <QFont>
#include <QMargins>

namespace vellutara {

// Inter at `pixels` in `weight`, with no letter spacing. A whole size is a pixel size. A size
// between whole pixels is rounded to the nearest pixel, unless `fractionDpi` is given: then the
// point size carries the fraction, as many points as make those pixels at that DPI.
QFont interFont(double pixels, QFont::Weight weight = QFont::Normal, double fractionDpi = 0.0);

// The text sizes most screens share, in pixels.
namespace text_size {
inline constexpr int kCaption = 12;
inline constexpr int kSmall = 13;
inline constexpr int kBody = 14;
}  // namespace text_size

// The inner padding of a page's titled sections (cards of the profile, settings and the like).
inline constexpr QMargins kSectionPadding{22, 20, 22, 20};

}  // namespace vellutara
