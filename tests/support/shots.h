#pragma once

// What the suites that draw screens share: a plain page under the drawing, the tokens of a
// palette, and saving a picture when VELLUTARA_SHOTS names a folder (see scripts/shots).

#include "core/theme.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace vellutara::test {

// Fills itself with a fixed colour, or with the background of the theme above it.
class Backdrop : public QWidget {
public:
    explicit Backdrop(std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr)
        : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> color_;
};

// The light or dark tokens recoloured by the palette `id`; throws std::invalid_argument for
// an unknown id.
VTokens paletteTokens(QStringView id, bool dark);

// Saves the picture under `fileName` in the VELLUTARA_SHOTS folder when one is named; false
// only when saving was asked for and failed.
bool saveShot(const QImage& image, const QString& fileName);
inline bool saveShot(const QPixmap& pixmap, const QString& fileName) {
    return saveShot(pixmap.toImage(), fileName);
}

}  // namespace vellutara::test
