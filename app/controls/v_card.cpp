/*
 * Builds a card as one glass surface around a column, plus the header and content blocks that go
 * into it. By default the column has no side padding, so both blocks add kSideRoom themselves.
 * Header texts are CardText widgets, which measure and paint with the same wrapping rule and read
 * their colour from the theme at each paint. A description widget handed in by the caller gets its
 * font and colours pushed into it instead, on theme changes and on each show.
 */
#include "controls/v_card.h"

#include "controls/accessible_role.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/scoped_value.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vellutara {
namespace {

constexpr int kSideRoom = 24;
constexpr int kCardTitleGap = 8;

struct TextStyle {
    int pixelSize;
    QFont::Weight weight;
    double letterSpacing;
    double lineHeight;  // a multiple of the size
};

constexpr TextStyle kTitleStyle{19, QFont::DemiBold, -0.3, 1.1};
constexpr TextStyle kDescriptionStyle{14, QFont::Normal, 0.0, 20.0 / 14.0};

QFont fontOf(const TextStyle& style) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(style.pixelSize);
    font.setWeight(style.weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return font;
}

// Plain text wrapped at word boundaries with an exact line height: each line box is
// lineHeight × size tall, with the font's ascent and descent scaled into it, so a card's
// rhythm does not depend on the font's own leading.
class CardText : public QWidget {
public:
    enum class Tone { Foreground, Muted };

    CardText(QString text, const TextStyle& style, Tone tone, QWidget* parent = nullptr)
        : QWidget(parent),
          text_(std::move(text)),
          font_(fontOf(style)),
          lineHeight_(style.pixelSize * style.lineHeight),
          tone_(tone) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(text_);
    }

    QString text() const { return text_; }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font_);
        double widest = 0.0;
        for (const QString& line : text_.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int lines = int(text_.count(QLatin1Char('\n'))) + 1;
        return {int(std::ceil(widest)), boxHeight(lines)};
    }

    // Zero width lets a layout squeeze the text narrower than its longest line; the text then
    // wraps and heightForWidth answers with the extra lines.
    QSize minimumSizeHint() const override { return {0, boxHeight(1)}; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return boxHeight(lineCount(width)); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setPen(tone_ == Tone::Foreground ? tokens.foreground : tokens.mutedForeground);
        QTextLayout layout(text_, font_, this);
        layout.setTextOption(wrapping());
        const QFontMetricsF metrics(font_);
        const double ascent = metrics.ascent();
        // Splits the line box between ascent and descent in the font's own proportion. With an
        // ascent of 15, a descent of 5 and a box of 20.9 px, the baseline lies 20.9 × 15 / 20 =
        // 15.675 px below the top of the box.
        const double baseline = lineHeight_ * ascent / (ascent + metrics.descent());
        layout.beginLayout();
        for (int index = 0;; ++index) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width());
            // A QTextLine is positioned by its top, so its own ascent is taken off to put it on
            // the baseline. Lines step by the exact line height, not by the height the font would
            // give them.
            line.setPosition(QPointF(0, index * lineHeight_ + baseline - line.ascent()));
        }
        layout.endLayout();
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    // Shared by paintEvent and lineCount: with different rules the height asked for would not
    // match the lines drawn. A word too long for a line is broken inside.
    static QTextOption wrapping() {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return option;
    }

    // Layouts ask for the height at the same width many times over: the last answer is kept.
    int lineCount(int width) const {
        // The width is enough of a key because text and font never change after construction; a
        // setter for either would have to reset measuredWidth_ to -1.
        if (width == measuredWidth_)
            return measuredLines_;
        QTextLayout layout(text_, font_);
        layout.setTextOption(wrapping());
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            ++lines;
        }
        layout.endLayout();
        measuredWidth_ = width;
        measuredLines_ = std::max(lines, 1);
        return measuredLines_;
    }

    // Rounds up the whole block, not each line: eleven title lines take ceil(11 × 20.9) = 230 px,
    // where 21 px each would make 231.
    int boxHeight(int lines) const { return int(std::ceil(lines * lineHeight_)); }

    QString text_;
    QFont font_;
    double lineHeight_;
    Tone tone_;
    mutable int measuredWidth_ = -1;
    mutable int measuredLines_ = 1;
};

}  // namespace

VCard::VCard(const QList<QWidget*>& children, VCardStyle style, QWidget* parent)
    : GlassSurface(nullptr, GlassStyle{.radius = kRadius, .padding = style.padding}, parent),
      items_(children) {
    std::vector<kit::Node> column{kit::spacing(style.gap)};
    column.insert(column.end(), children.begin(), children.end());
    setChild(kit::Column(column).build());
    setMaximumWidth(style.maxWidth);
    // As tall as the column needs, never stretched.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleRole(this, QAccessible::Grouping);
}

VCardHeader::VCardHeader(const QString& title, const QString& description, QWidget* parent)
    : VCardHeader(title, new CardText(description, kDescriptionStyle, CardText::Tone::Muted),
                  parent) {
    // Set in the body because a delegating constructor cannot initialise members itself. From here
    // on restyleDescription leaves the description alone.
    plainDescription_ = true;
}

VCardHeader::VCardHeader(const QString& title, QWidget* description, QWidget* parent)
    : QWidget(parent), title_(title), description_(description) {
    titleWidget_ = new CardText(title, kTitleStyle, CardText::Tone::Foreground);
    kit::Column{kit::padding(kSideRoom, 0), titleWidget_,
                description_ ? kit::Gap(kCardTitleGap) : kit::Node(), description_}
        .applyTo(this);
    VThemeScope::watch(this, [this] {
        restyleDescription();
        update();
    });
}

void VCardHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyleDescription();
}

void VCardHeader::restyleDescription() {
    // Our own text paints from the tokens; another widget takes the style through its font
    // and palette, as a default text style would reach it.
    if (!description_ || plainDescription_)
        return;
    // Without a theme in reach there is nothing to apply yet; showEvent tries again each time the
    // header is shown.
    const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
    if (!tokens)
        return;
    description_->setFont(fontOf(kDescriptionStyle));
    // Starts from the widget's own palette so that its other roles survive. Labels draw with
    // WindowText, editors with Text, hence both.
    QPalette palette = description_->palette();
    palette.setColor(QPalette::WindowText, tokens->mutedForeground);
    palette.setColor(QPalette::Text, tokens->mutedForeground);
    description_->setPalette(palette);
}

VCardContent::VCardContent(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    kit::Column{kit::padding(kSideRoom, 0), kit::Flex(1, child_)}.applyTo(this);
}

}  // namespace vellutara
