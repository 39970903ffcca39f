#include "shots.h"

#include "core/palettes.h"

#include <QDir>
#include <QPainter>

#include <stdexcept>

namespace vellutara::test {

void Backdrop::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), color_ ? *color_ : VThemeScope::of(this).background);
}

VTokens paletteTokens(QStringView id, bool dark) {
    const PaletteDef* def = kPalettes.find(id);
    if (!def)
        throw std::invalid_argument("unknown palette " + id.toString().toStdString());
    return dark ? VTokens::darkTokens().withPalette(def->dark)
                : VTokens::light().withPalette(def->light);
}

bool saveShot(const QImage& image, const QString& fileName) {
    const QString folder = qEnvironmentVariable("VELLUTARA_SHOTS");
    if (folder.isEmpty())
        return true;
    return QDir().mkpath(folder) && image.save(QDir(folder).filePath(fileName));
}

}  // namespace vellutara::test
