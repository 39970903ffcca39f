#pragma once

// A font with the widths of the labels it has measured. Controls that every row of a long list
// paints on each scroll frame say only a handful of words: making the font and shaping a label
// again on each paint would cost more than drawing the control.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

namespace vellutara {

struct MeasuredFace {
    // Enough for every word a screen's controls say; past it the widths start again.
    static constexpr qsizetype kRemembered = 512;

    explicit MeasuredFace(const QFont& face) : font(face), metrics(face) {}

    double width(const QString& label) {
        const auto known = widths.constFind(label);
        if (known != widths.constEnd())
            return *known;
        if (widths.size() >= kRemembered)
            widths.clear();
        return *widths.insert(label, metrics.horizontalAdvance(label));
    }

    QFont font;
    QFontMetricsF metrics;
    QHash<QString, double> widths;
};

}  // namespace vellutara
