#pragma once

// The statistic cards of summary panels (a caption, a large figure, a line under it) and the
// row that lays them out, as many per line as the width allows.

#include "core/glass.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vellutara {

class PhoneObserver;

struct VStatCardOptions {
    QString label;
    // Already formatted ("1.234,50 €").
    QString value;
    // Lucide code point before the caption; 0 for none.
    char32_t icon = 0;
    // Absent: mutedForeground of the current tokens. A colour given is drawn in its shade that
    // reads on the card (tone::ink).
    std::optional<QColor> iconColor;
    // Absent: foreground of the current tokens. As for the icon, a colour given is read.
    std::optional<QColor> valueColor;
    std::optional<QString> sub;
};

// A glass card: icon and caption, the figure (shrunk as a whole when it does not fit the
// card's width, never enlarged), and an optional line under it. It takes no pointer input.
//
//   new VStatCard({.label = QStringLiteral("Da incassare"), .value = eur(totale),
//                  .icon = lucide::kPercent, .valueColor = tokens.destructive});
class VStatCard : public GlassSurface {
    Q_OBJECT
public:
    static constexpr double kRadius = 22.0;
    static constexpr int kIconSize = 14;
    static constexpr int kIconGap = 6;
    static constexpr int kLabelSize = 12;
    static constexpr int kValueGap = 4;
    static constexpr int kValueSize = 18;

    explicit VStatCard(VStatCardOptions options, QWidget* parent = nullptr);

    const VStatCardOptions& options() const { return options_; }
    // The figure's scale now: 1, or less while it is shrunk to fit.
    double valueScale() const;
    QColor iconColor() const;
    QColor valueColor() const;
    // The icon and caption line; the figure.
    QWidget* captionLine() const { return caption_; }
    QWidget* valueWidget() const { return value_; }
    QLabel* subLabel() const { return sub_; }

private:
    void applyPhone(bool phone);

    VStatCardOptions options_;
    PhoneObserver* phone_;
    QWidget* caption_;
    QWidget* value_;
    QLabel* sub_ = nullptr;
};

// Cards in lines of n: `columns` when the row is at least 760 pixels wide, else 2 from 300
// pixels, else 1; each card (W − 12 (n − 1)) / n wide at its own height, 12 pixels between
// cards and between lines.
class StatRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kWideFrom = 760;
    static constexpr int kTwoFrom = 300;

    StatRow(QList<QWidget*> children, int columns, QWidget* parent = nullptr);

    // Cards per line at a width of the row.
    int perLine(int width) const;
    // The width of each card at a width of the row.
    double cardWidth(int width) const;

private:
    int columns_;
};

}  // namespace vellutara
