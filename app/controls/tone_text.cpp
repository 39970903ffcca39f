#include "controls/tone_text.h"

#include "controls/accessible_role.h"
#include "controls/field_box_look.h"
#include "core/theme.h"
#include "core/typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vellutara {

ToneText::ToneText(QString text, ToneTextOptions options, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), options_(std::move(options)) {
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ToneText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ToneText::setOptions(ToneTextOptions options) {
    options_ = std::move(options);
    updateGeometry();
    update();
}

QFont ToneText::font() const {
    return interFont(options_.pixelSize, options_.weight);
}

double ToneText::lineStep() const {
    if (options_.lineHeight > 0.0)
        return options_.pixelSize * options_.lineHeight;
    return QFontMetricsF(font()).lineSpacing();
}

double ToneText::firstBaseline() const {
    const QFontMetricsF metrics(font());
    // The extra leading of a set line height is shared above and below the glyphs.
    return (lineStep() - metrics.height()) / 2.0 + metrics.ascent();
}

std::vector<ToneText::Line> ToneText::layoutLines(double width) const {
    std::vector<Line> lines;
    if (text_.isEmpty())
        return lines;
    const QFont face = font();
    QString prepared = text_;
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, face);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double wrapWidth = std::max(1.0, width);
    const double step = lineStep();
    const double baseline = firstBaseline();
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrapWidth);
        const int index = int(lines.size());
        const bool last = options_.maxLines > 0 && index == options_.maxLines - 1;
        QString piece = prepared.mid(line.textStart(), line.textLength());
        if (last && line.textStart() + line.textLength() < prepared.size()) {
            QString rest = prepared.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            // The rest is cut with the ellipsis at the line's width.
            piece = QFontMetricsF(face).elidedText(rest, Qt::ElideRight, wrapWidth);
        }
        piece.remove(QChar::LineSeparator);
        lines.push_back({piece.trimmed().isEmpty() ? QString() : piece, baseline + index * step});
        if (last)
            break;
    }
    layout.endLayout();
    return lines;
}

QStringList ToneText::shownLines() const {
    QStringList shown;
    for (const Line& line : layoutLines(width())) shown << line.text;
    return shown;
}

int ToneText::heightForWidth(int width) const {
    const size_t lines = std::max<size_t>(1, layoutLines(width).size());
    return int(std::ceil(lines * lineStep()));
}

QSize ToneText::sizeHint() const {
    const double natural = QFontMetricsF(font()).horizontalAdvance(text_);
    const int width = int(std::ceil(std::min(natural, 2000.0)));
    return {width, heightForWidth(std::max(1, width))};
}

QSize ToneText::minimumSizeHint() const {
    return {0, int(std::ceil(lineStep()))};
}

void ToneText::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(options_.colour ? options_.colour(tokens) : tokens.foreground);
    for (const Line& line : layoutLines(width()))
        painter.drawText(QPointF(0.0, line.baseline), line.text);
}

}  // namespace vellutara
