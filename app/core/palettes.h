#pragma once

// The ten colour palettes a user can recolour the application with. A palette carries CSS
// colour texts, one map for the light theme and one for the dark, which VTokens::withPalette
// reads; the settings page shows them as chips in list order.

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace vellutara {

// One light or dark map of a palette: CSS colour texts by key, in the order they are given.
using PaletteMap = QList<std::pair<QString, QString>>;

// The text under `key` in `map` (the first one, should a key repeat), or null.
const QString* paletteText(const PaletteMap& map, QStringView key);

struct PaletteDef {
    QString id;      // the value stored under "palette_id"
    QString label;   // the name on the chooser chip
    QString swatch;  // CSS colour of the chip's dot
    PaletteMap light;
    PaletteMap dark;
};

// The constant palette list, built on first use and kept for the life of the process.
class PaletteList {
public:
    const PaletteDef* begin() const;
    const PaletteDef* end() const;
    qsizetype size() const;
    const PaletteDef& operator[](qsizetype index) const;
    // The first palette with this id, or null: an unknown id leaves the base tokens unchanged.
    const PaletteDef* find(QStringView id) const;
};

inline constexpr PaletteList kPalettes{};

}  // namespace vellutara
