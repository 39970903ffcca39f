/*
 * Draws a pill badge whose digits all take the same width. The size hint and the painting each
 * build the same text layout from the current text and the regular or compact metrics, so the size
 * asked for and the text drawn agree. No layout is kept between calls: a new text only has to ask
 * for a new size and a repaint.
 */
#include "controls/v_badge_ui.h"

#include "controls/accessible_role.h"
#include "controls/fixed_colours.h"
#include "core/squircle.h"
#include "core/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

// Lengths in pixels. The paddings count once on each side, and minimumSide is the least width and
// the least height alike.
struct BadgeMetrics {
    int pixelSize;
    double paddingX;
    double paddingY;
    double minimumSide;
};

constexpr BadgeMetrics kRegular{12, 9, 3, 0};
constexpr BadgeMetrics kCompact{10, 5, 1, 17};
constexpr double kPillRadius = 99.0;

QFont badgeFont(const BadgeMetrics& metrics) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(metrics.pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Tabular figures: Qt 6.4 cannot ask the font for its "tnum" feature, so every digit gets the
// advance of the widest one, centred in it, and counts keep their width as they change.
// Other characters run with their own advances (and kerning) between the digits.
class TabularText {
public:
    TabularText(const QString& text, const QFont& font) : metrics_(font) {
        for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
            digitAdvance_ = std::max(digitAdvance_, metrics_.horizontalAdvance(digit));
        qsizetype start = 0;
        while (start < text.size()) {
            // Splits the text into runs that alternate between digits and other characters: "3 di
            // 12" becomes "3", " di " and "12". An empty text gives no runs and a width of 0.
            const bool digits = text[start].isDigit();
            qsizetype end = start;
            while (end < text.size() && text[end].isDigit() == digits) ++end;
            runs_.push_back({text.mid(start, end - start), digits});
            start = end;
        }
    }

    double width() const {
        double total = 0.0;
        for (const Run& run : runs_) total += advance(run);
        return total;
    }

    double lineHeight() const { return metrics_.height(); }
    double ascent() const { return metrics_.ascent(); }

    void draw(QPainter& painter, QPointF baselineStart) const {
        double x = baselineStart.x();
        for (const Run& run : runs_) {
            if (!run.digits) {
                painter.drawText(QPointF(x, baselineStart.y()), run.text);
            } else {
                for (const QChar digit : run.text) {
                    // With a widest digit of 8 px, a "1" of 5 px starts 1.5 px into its cell, and
                    // the next digit starts 8 px on.
                    const double inset = (digitAdvance_ - metrics_.horizontalAdvance(digit)) / 2.0;
                    painter.drawText(QPointF(x + inset, baselineStart.y()), QString(digit));
                    x += digitAdvance_;
                }
                continue;
            }
            x += advance(run);
        }
    }

private:
    struct Run {
        QString text;
        bool digits;
    };

    // Used by both width() and draw(), so the centring rests on the same widths the drawing steps
    // through.
    double advance(const Run& run) const {
        return run.digits ? digitAdvance_ * double(run.text.size())
                          : metrics_.horizontalAdvance(run.text);
    }

    QFontMetricsF metrics_;
    double digitAdvance_ = 0.0;
    std::vector<Run> runs_;
};

}  // namespace

VBadgeUi::VBadgeUi(const QString& text, bool destructive, bool compact, QWidget* parent)
    : QWidget(parent), text_(text), destructive_(destructive), compact_(compact) {
    // Fixed both ways: a layout gives the badge its size hint and neither stretches nor squeezes
    // it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text_);
}

void VBadgeUi::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    // The hint depends on the text, so the layout must ask for it again; a repaint alone would
    // draw the new text in the old size.
    updateGeometry();
    update();
}

QSize VBadgeUi::sizeHint() const {
    const BadgeMetrics& metrics = compact_ ? kCompact : kRegular;
    const TabularText text(text_, badgeFont(metrics));
    const double width = std::max(text.width() + 2 * metrics.paddingX, metrics.minimumSide);
    const double height = std::max(text.lineHeight() + 2 * metrics.paddingY, metrics.minimumSide);
    // Rounded up, so that a fraction of a pixel is not taken from the padding.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void VBadgeUi::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const BadgeMetrics& metrics = compact_ ? kCompact : kRegular;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The white text needs a fill dark enough under it, whatever the theme or palette.
    painter.fillPath(squircle(bounds, kPillRadius),
                     tone::underWhite(destructive_ ? tokens.destructive : tokens.primary));

    const QFont font = badgeFont(metrics);
    const TabularText text(text_, font);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(fixed::kBadgeText));
    // drawText places text by its baseline: the line box is centred first, then the ascent leads
    // down from its top to the baseline.
    const QPointF start((bounds.width() - text.width()) / 2.0,
                        (bounds.height() - text.lineHeight()) / 2.0 + text.ascent());
    text.draw(painter, start);
}

}  // namespace vellutara
