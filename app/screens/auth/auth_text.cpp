#include "screens/auth/auth_text.h"

#include "controls/accessible_role.h"
#include "core/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace vellutara {

namespace {

const QRegularExpression& _emailRe() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?!\.)(?!.*\.\.)([A-Za-z0-9_'+\-\.]*)[A-Za-z0-9_+-])") +
        QStringLiteral(R"(@([A-Za-z0-9][A-Za-z0-9\-]*\.)+[A-Za-z]{2,}$)"));
    return pattern;
}

QTextOption _textOption(bool wrap) {
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return option;
}

}  // namespace

AuthText::AuthText(const QString& text, AuthTextStyle style, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)) {
    QSizePolicy policy(style_.wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                       QSizePolicy::Preferred);
    policy.setHeightForWidth(style_.wrap);
    setSizePolicy(policy);
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text_);
}

void AuthText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QFont AuthText::textFont() const {
    QFont font(style_.family);
    font.setPixelSize(style_.pixelSize);
    font.setWeight(style_.weight);
    return font;
}

QColor AuthText::inkColor() const {
    const VTokens& tokens = VThemeX::v(const_cast<AuthText*>(this));
    QColor color = style_.color ? style_.color(tokens) : tokens.mutedForeground;
    color.setAlphaF(color.alphaF() * style_.opacity);
    return color;
}

QSize AuthText::sizeHint() const {
    const double width = QFontMetricsF(textFont()).horizontalAdvance(text_);
    return {int(std::ceil(width)), int(std::ceil(style_.lineHeight))};
}

QSize AuthText::minimumSizeHint() const {
    if (!style_.wrap)
        return sizeHint();
    return {0, int(std::ceil(style_.lineHeight))};
}

int AuthText::heightForWidth(int width) const {
    return int(std::ceil(lineCount(width) * style_.lineHeight));
}

int AuthText::lineCount(int width) const {
    if (!style_.wrap || text_.isEmpty())
        return 1;
    QTextLayout layout(text_, textFont());
    layout.setTextOption(_textOption(true));
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        ++lines;
    }
    layout.endLayout();
    return std::max(lines, 1);
}

void AuthText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(inkColor());
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    // Each line box is lineHeight tall with the font's ascent and descent scaled into it.
    const double baseline =
        style_.lineHeight * metrics.ascent() / (metrics.ascent() + metrics.descent());
    QTextLayout layout(text_, font, this);
    layout.setTextOption(_textOption(style_.wrap));
    layout.beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line is laid out only once it has a width: one line takes all it needs.
        line.setLineWidth(style_.wrap ? width() : std::numeric_limits<int>::max() / 4);
        line.setPosition(QPointF(0, index * style_.lineHeight + baseline - line.ascent()));
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

AuthNoticeBox::AuthNoticeBox(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);
    for (QWidget* child : children) column->addWidget(child);
    setAccessibleRole(this, QAccessible::Grouping);
}

void AuthNoticeBox::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(tokens.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5,
                            kRadius - 0.5);
}

bool matchesEmailRe(const QString& trimmedEmail) {
    return _emailRe().match(trimmedEmail).hasMatch();
}

void relayoutUpTo(QWidget* changed, QWidget* page) {
    for (QWidget* widget = changed; widget; widget = widget->parentWidget()) {
        if (QLayout* layout = widget->layout())
            layout->invalidate();
        widget->updateGeometry();
        if (widget == page)
            break;
    }
}

QString emailPlaceholder() {
    return QStringLiteral("mario.rossi@impresa.it");
}

}  // namespace vellutara
