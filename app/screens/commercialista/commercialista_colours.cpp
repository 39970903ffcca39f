/*
 * Picks a fixed opaque colour by exact, case-sensitive comparison, so "Giallo" with a capital
 * falls through to green.
 */
#include "screens/commercialista/commercialista_colours.h"

namespace vellutara {

QColor regimeLightColour(const QString& colore) {
    if (colore == u"giallo")
        return QColor::fromRgba(0xFFD97706);
    if (colore == u"rosso")
        return QColor::fromRgba(0xFFDC2626);
    return QColor::fromRgba(0xFF059669);
}

}  // namespace vellutara
