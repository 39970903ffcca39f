/*
 * Expands a compact table of colour numbers into the CSS text maps of each palette, once, and
 * serves them from one shared list. The first call of any PaletteList method triggers the build:
 * each table row passes through buildMap twice, for light and for dark, and opaque and translucent
 * write the single colours. Afterwards the list is only read, so the pointers handed out by begin,
 * find and operator[] stay valid, and PaletteList itself needs no state.
 */
#include "core/palettes.h"

#include <array>
#include <vector>

namespace vellutara {

namespace {

// The palettes are written down as OKLCH numbers (as "L C H" texts, exactly as they are to be
// printed) and alpha percentages; the CSS texts of every map follow from them by fixed rules.

struct AuroraSpec {
    // Lightness, chroma and hue separated by spaces, without the "oklch(...)" around them, so that
    // the same text can be wrapped with or without an alpha.
    const char* lch;
    int alphaPercent;
};

// The values that differ from map to map. The primary colour alone feeds five entries: primary and
// sidebarPrimary opaque, and ring, accent and sidebarAccent at the percentages below. Changing it
// therefore shifts all five together.
struct MapSpec {
    const char* primary;
    const char* primaryForeground;
    const char* accentForeground;
    std::array<int, 3> alphaPercent;  // ring, accent, sidebarAccent
    // The gradient's colours at 0% and at 100%; swapping them reverses the direction of the blend.
    const char* gradientFirst;
    const char* gradientSecond;
    // Position gives the key: index 0 becomes "aurora1" and index 3 becomes "aurora4".
    std::array<AuroraSpec, 4> aurora;
};

struct PaletteSpec {
    // A saved choice refers to this text, so renaming an id makes find return null for users who
    // had picked it.
    const char* id;
    const char* label;
    // Given on its own rather than taken from a map: for "indaco" the swatch has lightness 0.56,
    // while the primaries have 0.5 in light and 0.74 in dark.
    const char* swatch;
    MapSpec light;
    MapSpec dark;
};

// clang-format off
constexpr PaletteSpec kPaletteSpecs[] = {
    {"indaco", "Indaco", "0.56 0.22 275",
     {"0.5 0.22 275", "0.98 0.005 275", "0.3 0.1 275", {55, 14, 12},
      "0.56 0.22 270", "0.52 0.23 280",
      {{{"0.74 0.19 275", 58}, {"0.7 0.18 250", 52},
        {"0.76 0.16 300", 48}, {"0.8 0.12 210", 40}}}},
     {"0.74 0.17 275", "0.15 0.03 275", "0.92 0.03 275", {55, 16, 14},
      "0.66 0.19 270", "0.62 0.2 282",
      {{{"0.46 0.2 275", 62}, {"0.42 0.19 250", 56},
        {"0.46 0.17 300", 50}, {"0.4 0.12 210", 42}}}}},
    {"smeraldo", "Smeraldo", "0.55 0.14 162",
     {"0.48 0.14 162", "0.98 0.01 162", "0.28 0.07 162", {55, 14, 12},
      "0.54 0.14 158", "0.5 0.15 170",
      {{{"0.76 0.15 162", 56}, {"0.72 0.14 190", 50},
        {"0.78 0.13 130", 46}, {"0.82 0.1 200", 38}}}},
     {"0.72 0.14 162", "0.14 0.02 162", "0.9 0.04 162", {55, 16, 14},
      "0.64 0.14 158", "0.6 0.15 172",
      {{{"0.46 0.15 162", 60}, {"0.42 0.14 190", 54},
        {"0.46 0.13 130", 48}, {"0.42 0.1 200", 40}}}}},
    {"corallo", "Corallo", "0.63 0.2 30",
     {"0.56 0.2 25", "0.98 0.01 40", "0.34 0.1 25", {55, 14, 12},
      "0.62 0.2 20", "0.58 0.21 35",
      {{{"0.78 0.16 45", 56}, {"0.72 0.2 15", 50},
        {"0.76 0.15 70", 46}, {"0.8 0.11 350", 38}}}},
     {"0.72 0.18 28", "0.16 0.02 28", "0.92 0.05 28", {55, 16, 14},
      "0.68 0.19 20", "0.64 0.2 36",
      {{{"0.5 0.17 45", 60}, {"0.44 0.2 15", 54},
        {"0.48 0.15 70", 48}, {"0.42 0.11 350", 40}}}}},
    {"oceano", "Blu oceano", "0.55 0.16 230",
     {"0.48 0.16 230", "0.98 0.01 230", "0.28 0.08 230", {55, 14, 12},
      "0.54 0.16 224", "0.5 0.17 240",
      {{{"0.74 0.15 220", 56}, {"0.7 0.14 195", 50},
        {"0.76 0.13 250", 46}, {"0.8 0.1 175", 38}}}},
     {"0.72 0.14 224", "0.15 0.03 230", "0.9 0.04 224", {55, 16, 14},
      "0.64 0.15 220", "0.6 0.16 238",
      {{{"0.46 0.15 220", 60}, {"0.42 0.14 195", 54},
        {"0.46 0.13 250", 48}, {"0.42 0.1 175", 40}}}}},
    {"magenta", "Magenta", "0.58 0.21 335",
     {"0.52 0.21 335", "0.98 0.01 335", "0.32 0.1 335", {55, 14, 12},
      "0.58 0.21 330", "0.54 0.22 342",
      {{{"0.76 0.18 335", 54}, {"0.72 0.19 305", 48},
        {"0.78 0.14 5", 44}, {"0.8 0.11 280", 36}}}},
     {"0.72 0.19 335", "0.16 0.03 335", "0.92 0.05 335", {55, 16, 14},
      "0.66 0.2 330", "0.62 0.21 343",
      {{{"0.48 0.19 335", 58}, {"0.44 0.2 305", 52},
        {"0.48 0.15 5", 46}, {"0.42 0.11 280", 38}}}}},
    {"ambra", "Ambra", "0.68 0.16 75",
     {"0.55 0.15 68", "0.98 0.01 80", "0.34 0.08 68", {55, 14, 12},
      "0.66 0.16 72", "0.6 0.17 55",
      {{{"0.82 0.14 85", 54}, {"0.76 0.17 55", 48},
        {"0.8 0.12 110", 44}, {"0.84 0.09 40", 36}}}},
     {"0.76 0.15 72", "0.16 0.02 72", "0.92 0.04 72", {55, 16, 14},
      "0.7 0.16 74", "0.64 0.18 56",
      {{{"0.52 0.15 85", 58}, {"0.46 0.18 55", 52},
        {"0.5 0.13 110", 46}, {"0.44 0.1 40", 38}}}}},
    {"ciano", "Ciano", "0.62 0.14 200",
     {"0.5 0.13 200", "0.98 0.01 200", "0.28 0.06 200", {55, 14, 12},
      "0.58 0.14 197", "0.52 0.14 208",
      {{{"0.78 0.12 195", 54}, {"0.74 0.13 165", 48},
        {"0.8 0.1 225", 44}, {"0.82 0.08 140", 36}}}},
     {"0.74 0.12 197", "0.15 0.02 197", "0.9 0.03 197", {55, 16, 14},
      "0.68 0.13 195", "0.62 0.13 210",
      {{{"0.48 0.12 195", 58}, {"0.44 0.13 165", 52},
        {"0.48 0.1 225", 46}, {"0.42 0.08 140", 38}}}}},
    {"violetto", "Violetto profondo", "0.48 0.23 300",
     {"0.44 0.22 300", "0.98 0.01 300", "0.3 0.11 300", {55, 14, 12},
      "0.5 0.23 296", "0.46 0.24 308",
      {{{"0.66 0.2 300", 58}, {"0.62 0.21 325", 52},
        {"0.68 0.18 270", 48}, {"0.72 0.13 235", 38}}}},
     {"0.68 0.19 300", "0.14 0.03 300", "0.9 0.05 300", {55, 16, 14},
      "0.6 0.21 296", "0.56 0.22 310",
      {{{"0.4 0.2 300", 62}, {"0.36 0.21 325", 56},
        {"0.4 0.18 270", 50}, {"0.36 0.13 235", 40}}}}},
    {"rosso", "Rosso mattone", "0.5 0.19 22",
     {"0.46 0.19 20", "0.98 0.01 20", "0.3 0.1 20", {55, 14, 12},
      "0.52 0.19 16", "0.48 0.2 28",
      {{{"0.7 0.17 30", 54}, {"0.64 0.19 5", 48},
        {"0.7 0.14 55", 44}, {"0.76 0.1 340", 36}}}},
     {"0.66 0.18 20", "0.15 0.02 20", "0.9 0.04 20", {55, 16, 14},
      "0.6 0.19 16", "0.56 0.2 30",
      {{{"0.44 0.17 30", 58}, {"0.4 0.19 5", 52},
        {"0.44 0.14 55", 46}, {"0.4 0.1 340", 38}}}}},
    {"slate", "Grigio ardesia", "0.46 0.03 260",
     {"0.38 0.03 260", "0.98 0.005 260", "0.26 0.02 260", {50, 12, 10},
      "0.44 0.04 258", "0.38 0.04 268",
      {{{"0.68 0.04 260", 50}, {"0.62 0.05 220", 44},
        {"0.72 0.03 300", 40}, {"0.66 0.04 190", 34}}}},
     {"0.68 0.03 260", "0.13 0.01 260", "0.88 0.02 260", {50, 14, 12},
      "0.58 0.04 258", "0.52 0.04 268",
      {{{"0.38 0.04 260", 55}, {"0.34 0.05 220", 48},
        {"0.4 0.03 300", 44}, {"0.36 0.04 190", 36}}}}},
};
// clang-format on

QString opaque(const char* lch) {
    return QStringLiteral("oklch(%1)").arg(QLatin1StringView(lch));
}

QString translucent(const char* lch, int alphaPercent) {
    return QStringLiteral("oklch(%1 / %2%)").arg(QLatin1StringView(lch)).arg(alphaPercent);
}

// Light and dark go through the same rules, so both maps of a palette carry the same twelve keys
// in the same order. Readers look entries up by these exact texts, and a key changed here is no
// longer found by them.
PaletteMap buildMap(const MapSpec& spec) {
    // For the light map of "indaco" this gives "linear-gradient(135deg, oklch(0.56 0.22 270) 0%,
    // oklch(0.52 0.23 280) 100%)". Both colours are oklch texts, which meets the minimum of two
    // that parseCssGradient asks for.
    const QString gradient = QStringLiteral("linear-gradient(135deg, %1 0%, %2 100%)")
                                 .arg(opaque(spec.gradientFirst), opaque(spec.gradientSecond));
    return {
        {QStringLiteral("primary"), opaque(spec.primary)},
        {QStringLiteral("primaryForeground"), opaque(spec.primaryForeground)},
        {QStringLiteral("ring"), translucent(spec.primary, spec.alphaPercent[0])},
        {QStringLiteral("buttonGradient"), gradient},
        {QStringLiteral("accent"), translucent(spec.primary, spec.alphaPercent[1])},
        {QStringLiteral("accentForeground"), opaque(spec.accentForeground)},
        {QStringLiteral("sidebarPrimary"), opaque(spec.primary)},
        {QStringLiteral("sidebarAccent"), translucent(spec.primary, spec.alphaPercent[2])},
        {QStringLiteral("aurora1"), translucent(spec.aurora[0].lch, spec.aurora[0].alphaPercent)},
        {QStringLiteral("aurora2"), translucent(spec.aurora[1].lch, spec.aurora[1].alphaPercent)},
        {QStringLiteral("aurora3"), translucent(spec.aurora[2].lch, spec.aurora[2].alphaPercent)},
        {QStringLiteral("aurora4"), translucent(spec.aurora[3].lch, spec.aurora[3].alphaPercent)},
    };
}

const std::vector<PaletteDef>& palettes() {
    // A function-local static is initialised once, even if several threads arrive together, and
    // not before the first call, so a static object elsewhere can use the palettes during
    // start-up. Being const, the vector never reallocates later, which keeps element addresses
    // stable.
    static const std::vector<PaletteDef> list = [] {
        std::vector<PaletteDef> built;
        built.reserve(std::size(kPaletteSpecs));
        for (const PaletteSpec& spec : kPaletteSpecs) {
            built.push_back({QString::fromUtf8(spec.id), QString::fromUtf8(spec.label),
                             opaque(spec.swatch), buildMap(spec.light), buildMap(spec.dark)});
        }
        return built;
    }();
    return list;
}

}  // namespace

const QString* paletteText(const PaletteMap& map, QStringView key) {
    // The binding has to be a reference: the address of `text` is returned, and with a copy it
    // would dangle. The result points into `map`, so it is usable only while that map lives
    // unchanged. The comparison is exact, case included.
    for (const auto& [entryKey, text] : map) {
        if (entryKey == key)
            return &text;
    }
    return nullptr;
}

const PaletteDef* PaletteList::begin() const {
    return palettes().data();
}

// One past the last palette, for range-for loops and comparison only. It comes from the same
// vector as begin, so the two form a valid range.
const PaletteDef* PaletteList::end() const {
    return palettes().data() + palettes().size();
}

qsizetype PaletteList::size() const {
    return qsizetype(palettes().size());
}

// at checks the range and throws std::out_of_range. A negative index turns into a huge size_t and
// so throws as well.
const PaletteDef& PaletteList::operator[](qsizetype index) const {
    return palettes().at(size_t(index));
}

// The id must match exactly, case included: "Indaco" is a label and finds nothing, "indaco" finds
// the first palette.
const PaletteDef* PaletteList::find(QStringView id) const {
    for (const PaletteDef& palette : palettes()) {
        if (palette.id == id)
            return &palette;
    }
    return nullptr;
}

}  // namespace vellutara
