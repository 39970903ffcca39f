/*
 * Builds a card from stacked pieces: a caption that cuts its text, a figure that shrinks to the
 * width it gets and, when given, a wrapping label. The first two ask the card for their colours
 * through callbacks at each paint, so they hold no colour that could go stale. The row's layout
 * measures and places cards in one routine, which asks the row how many go on a line and how wide
 * they are. Heights depend on widths, so the width is settled first.
 */
#include "controls/v_stat_card.h"

#include "controls/accessible_role.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/item_list_layout.h"
#include "kit/scoped_value.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vellutara {
namespace {

const QMargins kPadding(18, 16, 18, 16);
const QMargins kPhonePadding(14, 12, 14, 12);

// The icon and the caption on one line, the caption cut with an ellipsis when the card is
// narrower than it.
class CaptionLine final : public QWidget {
public:
    CaptionLine(const VStatCardOptions& options, std::function<QColor()> iconColor)
        : options_(options), iconColor_(std::move(iconColor)) {
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(options_.label);
        // Ignored makes the layout disregard the width hint, so a long caption does not widen the
        // column; paintEvent cuts it to the room there is.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(
            int(std::ceil(std::max<double>(VStatCard::kIconSize, QFontMetricsF(font()).height()))));
    }

    // Hides QWidget::font(), so that measuring and painting share this face instead of the font
    // the widget inherits.
    QFont font() const { return interFont(VStatCard::kLabelSize); }

    QSize sizeHint() const override {
        const double text = QFontMetricsF(font()).horizontalAdvance(options_.label);
        return {int(std::ceil(textLeft() + text)), minimumHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (options_.icon) {
            const QRectF box(0, (height() - VStatCard::kIconSize) / 2.0, VStatCard::kIconSize,
                             VStatCard::kIconSize);
            paintLucide(painter, box, options_.icon, VStatCard::kIconSize, iconColor_());
        }
        const QFont face = font();
        const QFontMetricsF metrics(face);
        const double room = width() - textLeft();
        painter.setFont(face);
        painter.setPen(tokens.mutedForeground);
        // Centres the text's ascent and descent in the line: with a height of 16, an ascent of 11
        // and a descent of 3, the baseline is at 1 + 11 = 12.
        const double baseline =
            (height() - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
        painter.drawText(QPointF(textLeft(), baseline),
                         kit::elidedLine(metrics, options_.label, Qt::ElideRight, room));
    }

private:
    double textLeft() const {
        return options_.icon ? VStatCard::kIconSize + VStatCard::kIconGap : 0.0;
    }

    // The card's own options, not a copy: the line can be used only while they exist.
    const VStatCardOptions& options_;
    std::function<QColor()> iconColor_;
};

// The figure, drawn at its size while it fits and shrunk as a whole (height too) when not.
class FittedValue final : public QWidget {
public:
    FittedValue(const QString& text, std::function<QColor()> color)
        : text_(text), color_(std::move(color)) {
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(text_);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QFont font() const { return interFont(VStatCard::kValueSize, QFont::Bold); }
    double naturalWidth() const { return QFontMetricsF(font()).horizontalAdvance(text_); }
    double lineHeight() const { return QFontMetricsF(font()).height(); }

    double scaleAt(int width) const {
        // A figure 120 wide in 90 pixels gets 0.75, and a line height of 22 then becomes 17,
        // rounded up from 16.5. Empty text has no width and stays at 1, which also avoids dividing
        // by zero.
        const double natural = naturalWidth();
        return natural <= width || natural <= 0 ? 1.0 : std::max(0.0, width / natural);
    }

    QSize sizeHint() const override {
        return {int(std::ceil(naturalWidth())), int(std::ceil(lineHeight()))};
    }
    // No minimum, so a layout may give the figure less than its natural width and leave scaleAt to
    // make it fit.
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return int(std::ceil(lineHeight() * scaleAt(width)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double scale = scaleAt(width());
        // Scales about the top-left corner, so the shrunk figure stays at the left edge, and its
        // baseline, set below in unscaled units, shrinks with it.
        painter.scale(scale, scale);
        painter.setFont(font());
        painter.setPen(color_());
        painter.drawText(QPointF(0, QFontMetricsF(font()).ascent()), text_);
    }

private:
    QString text_;
    std::function<QColor()> color_;
};

// A card's height at the width it will really get; the size hint would give the height at its
// preferred width, too little once a line wraps.
int heightAt(QLayoutItem* item, int width) {
    if (item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}

// The lines of a StatRow: every card as wide as the rule says, at its own height for that
// width, top-aligned in its line.
class StatFlowLayout final : public kit::ItemListLayout {
public:
    StatFlowLayout(StatRow* row, int gap) : ItemListLayout(row), row_(row), gap_(gap) {
        setContentsMargins(0, 0, 0, 0);
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the routine that places the cards, so the height promised and the height used
    // come from the same sums.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // Everything on one line.
    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        int shown = 0;
        for (QLayoutItem* item : items()) {
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            // The gap is added before each shown card but the first: three hints of 200 make 200 +
            // 212 + 212 = 624.
            width += hint.width() + (shown++ > 0 ? gap_ : 0);
            height = std::max(height, hint.height());
        }
        return {width, height};
    }
    // One card per line.
    QSize minimumSize() const override {
        // Starts invalid, at -1 by -1, and grows to the largest minimum among the shown cards.
        QSize size;
        for (QLayoutItem* item : items()) {
            if (!item->isEmpty())
                size = size.expandedTo(item->minimumSize());
        }
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect& rect, bool apply) const {
        // Hidden cards are left out before the lines are cut, so they leave no hole.
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : items()) {
            if (!item->isEmpty())
                shown.append(item);
        }
        if (shown.isEmpty())
            return 0;
        // At least 1, because StatRow raises its column count to 1; the loop below steps by it and
        // would never end at 0.
        const int perLine = row_->perLine(rect.width());
        const double width = row_->cardWidth(rect.width());
        int y = rect.top();
        for (qsizetype first = 0; first < shown.size(); first += perLine) {
            int lineHeight = 0;
            const qsizetype end = std::min<qsizetype>(shown.size(), first + perLine);
            for (qsizetype index = first; index < end; ++index) {
                // Positions stay in real numbers and the edges are rounded, not the widths, so
                // errors do not add up. Three cards in 800 pixels are 258.67 wide: they run 0 to
                // 259, 271 to 529 and 541 to 800, ending exactly at the row's edge.
                const double start = double(index - first) * (width + gap_);
                const int left = int(std::lround(start));
                const int right = int(std::lround(start + width));
                const int height = heightAt(shown.at(index), right - left);
                if (apply) {
                    shown.at(index)->setGeometry(
                        QRect(rect.left() + left, y, right - left, height));
                }
                lineHeight = std::max(lineHeight, height);
            }
            // No gap follows the last line, so lines of 100 and 80 give a height of 192.
            y += lineHeight + (end < shown.size() ? gap_ : 0);
        }
        return y - rect.top();
    }

    StatRow* row_;
    int gap_;
};

}  // namespace

// VStatCard

VStatCard::VStatCard(VStatCardOptions options, QWidget* parent)
    : GlassSurface(nullptr, {.radius = kRadius, .padding = kPadding}, parent),
      options_(std::move(options)),
      phone_(new PhoneObserver(this)) {
    setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(options_.label);
    // Not Maximum: a layout item caps such a widget at its size hint, the height at its natural
    // width, and a narrower card whose line wraps would overlap its own figure.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Passes the member, since the constructor's parameter has already been moved from and the
    // caption keeps a reference.
    caption_ = new CaptionLine(options_, [this] { return iconColor(); });
    layout->addWidget(caption_);
    layout->addSpacing(kValueGap);
    value_ = new FittedValue(options_.value, [this] { return valueColor(); });
    layout->addWidget(value_);
    if (options_.sub) {
        sub_ = new QLabel(*options_.sub);
        sub_->setTextFormat(Qt::PlainText);
        sub_->setWordWrap(true);
        sub_->setFont(interFont(kLabelSize));
        layout->addWidget(sub_);
        // A QLabel paints itself, so its colour has to go through the palette instead of a
        // callback asked at paint time.
        followTokens(sub_, [this](const VTokens& tokens) {
            QPalette palette = sub_->palette();
            palette.setColor(QPalette::WindowText, tokens.mutedForeground);
            sub_->setPalette(palette);
        });
    }
    setChild(column);
    // The connection below acts on later signals, so the padding for the present form is set here
    // first.
    applyPhone(phone_->isPhone());
    connect(phone_, &PhoneObserver::phoneChanged, this, &VStatCard::applyPhone);
}

void VStatCard::applyPhone(bool phone) {
    // Starts from the current style so that the radius and the rest survive; the padding alone
    // changes.
    GlassStyle next = style();
    next.padding = phone ? kPhonePadding : kPadding;
    setStyle(next);
}

double VStatCard::valueScale() const {
    // The member is a plain QWidget because FittedValue is local to this source; the cast holds as
    // long as the constructor puts a FittedValue there.
    return static_cast<const FittedValue*>(value_)->scaleAt(value_->width());
}

QColor VStatCard::iconColor() const {
    const VTokens& tokens = VThemeScope::of(const_cast<VStatCard*>(this));
    // A colour given for its meaning, in the shade of it that reads on the card's glass.
    return options_.iconColor ? tone::ink(tokens, *options_.iconColor) : tokens.mutedForeground;
}

QColor VStatCard::valueColor() const {
    const VTokens& tokens = VThemeScope::of(const_cast<VStatCard*>(this));
    return options_.valueColor ? tone::ink(tokens, *options_.valueColor) : tokens.foreground;
}

// StatRow

StatRow::StatRow(QList<QWidget*> children, int columns, QWidget* parent)
    : QWidget(parent), columns_(std::max(1, columns)) {
    auto* layout = new StatFlowLayout(this, kGap);
    for (QWidget* child : std::as_const(children)) layout->addWidget(child);
}

// The column count applies from 760 pixels up: a row of four columns shows 4 at 760, 2 at 759 and
// 1 at 299.
int StatRow::perLine(int width) const {
    if (width >= kWideFrom)
        return columns_;
    return width >= kTwoFrom ? 2 : 1;
}

double StatRow::cardWidth(int width) const {
    const int count = perLine(width);
    // Two cards in 500 pixels share 500 - 12 = 488 and get 244 each. The lower bound keeps the
    // width from going negative when the gaps alone exceed the row.
    return std::max(0.0, double(width - kGap * (count - 1)) / count);
}

}  // namespace vellutara
