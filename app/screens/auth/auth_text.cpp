/*
 * Draws the text and the framed boxes of the sign-in pages and checks the shape of an e-mail
 * address. A style becomes ToneText options whose colour is a function of the theme's tokens, and
 * the notice box looks its tokens up at each paint. relayoutUpTo stands apart from both: a page
 * calls it once its new content is in place.
 */
#include "screens/auth/auth_text.h"

#include "controls/accessible_role.h"
#include "core/theme.h"
#include "kit/layout_builder.h"

#include <QLayout>
#include <QPainter>
#include <QRegularExpression>

#include <vector>

namespace vellutara {

namespace {

// In the local part "a.b" the starred group takes "a." and the single class after it "b"; in "a."
// that class finds only a dot, so the match fails.
const QRegularExpression& _emailRe() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?!\.)(?!.*\.\.)([A-Za-z0-9_'+\-\.]*)[A-Za-z0-9_+-])") +
        QStringLiteral(R"(@([A-Za-z0-9][A-Za-z0-9\-]*\.)+[A-Za-z]{2,}$)"));
    return pattern;
}

ToneTextOptions toneOptions(const AuthTextStyle& style) {
    return {.pixelSize = double(style.pixelSize),
            .weight = style.weight,
            .colour =
                [color = style.color, opacity = style.opacity](const VTokens& tokens) {
                    QColor ink = color ? color(tokens) : tokens.mutedForeground;
                    // Scales the alpha the colour already has: 0.8 at opacity 0.5 gives 0.4.
                    ink.setAlphaF(ink.alphaF() * opacity);
                    return ink;
                },
            .family = style.family,
            .lines = ToneLines::scaledAscent,
            .linePixels = style.lineHeight,
            .wrap = style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap};
}

}  // namespace

// The base is built before `style_`, so toneOptions reads the style before it is moved away.
AuthText::AuthText(const QString& text, AuthTextStyle style, QWidget* parent)
    : ToneText(text, toneOptions(style), parent), style_(std::move(style)) {}

AuthNoticeBox::AuthNoticeBox(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
    std::vector<kit::Node> column{kit::padding(16, 12)};
    column.insert(column.end(), children.begin(), children.end());
    kit::Column(column).applyTo(this);
    setAccessibleRole(this, QAccessible::Grouping);
}

void AuthNoticeBox::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(tokens.card);
    // The pen is centred on the path: half a pixel inside, its stroke stays within the widget and
    // its outer edge has radius kRadius.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5,
                            kRadius - 0.5);
}

bool matchesEmailRe(const QString& trimmedEmail) {
    return _emailRe().match(trimmedEmail).hasMatch();
}

// `page` itself is included; if it is not an ancestor of `changed`, the walk ends at the topmost
// parent.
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
