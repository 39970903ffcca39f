#include "screens/module_placeholder.h"

#include "controls/accessible_role.h"
#include "controls/lucide_icon.h"
#include "core/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace vellutara {

namespace {

constexpr int kIconSize = 40;
constexpr int kIconGap = 12;
constexpr int kNoteGap = 4;
constexpr int kSideMargin = 24;
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

QFont _font(int pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Made on first use rather than at program start, when no QApplication exists yet.
const QFont& _headingFont() {
    static const QFont font = _font(16, QFont::DemiBold);
    return font;
}

const QFont& _noteFont() {
    static const QFont font = _font(14, QFont::Normal);
    return font;
}

// Icon, heading and note as one centred block. Painted rather than made of labels so that
// both texts wrap as one piece on a phone-wide page and take their colours from the tokens.
class PlaceholderBody : public QWidget {
public:
    PlaceholderBody(char32_t icon, QString heading, QString note)
        : icon_(icon), heading_(std::move(heading)), note_(std::move(note)) {
        setAccessibleRole(this, QAccessible::StaticText);
        // The texts are painted, so assistive tools get them only from here. The members are read
        // because the parameters have been moved from.
        setAccessibleName(heading_);
        setAccessibleDescription(note_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // Width 0 sets no lower limit on the page's width; the height is what the block needs at 320
    // pixels, where the text gets 320 - 48 = 272.
    QSize minimumSizeHint() const override { return {0, blockHeight(320)}; }
    QSize sizeHint() const override { return {420, blockHeight(420)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double textWidth = textWidthFor(width());
        // A widget 400 high with a block of 120 starts at 140. In one lower than the block this
        // goes negative and both ends are cut alike.
        double top = (height() - blockHeight(width())) / 2.0;
        paintLucide(painter, QRectF((width() - kIconSize) / 2.0, top, kIconSize, kIconSize), icon_,
                    kIconSize, tokens.mutedForeground);
        top += kIconSize + kIconGap;
        const double left = (width() - textWidth) / 2.0;
        painter.setFont(_headingFont());
        painter.setPen(tokens.foreground);
        const double headingHeight = textHeight(_headingFont(), heading_, textWidth);
        const QRectF heading(left, top, textWidth, headingHeight);
        painter.drawText(heading, kTextFlags, heading_);
        top = heading.bottom() + kNoteGap;
        painter.setFont(_noteFont());
        painter.setPen(tokens.mutedForeground);
        painter.drawText(QRectF(left, top, textWidth, textHeight(_noteFont(), note_, textWidth)),
                         kTextFlags, note_);
    }

private:
    // Kept at 1 or more: a width of 40 would give -8.
    static double textWidthFor(int width) { return qMax(1, width - 2 * kSideMargin); }

    static double textHeight(const QFont& font, const QString& text, double width) {
        // The height of 1e6 leaves the wrapped lines room, so only the width shapes the text.
        return QFontMetricsF(font)
            .boundingRect(QRectF(0, 0, width, 1e6), kTextFlags, text)
            .height();
    }

    int blockHeight(int width) const {
        const double textWidth = textWidthFor(width);
        return qCeil(kIconSize + kIconGap + textHeight(_headingFont(), heading_, textWidth) +
                     kNoteGap + textHeight(_noteFont(), note_, textWidth));
    }

    char32_t icon_;
    QString heading_;
    QString note_;
};

}  // namespace

QWidget* placeholderBlock(char32_t icon, const QString& heading, const QString& note) {
    return new PlaceholderBody(icon, heading, note);
}

// heading() and note() are static, so they can be called here before the base class is built.
ModulePlaceholder::ModulePlaceholder(const QString& name, QWidget* parent)
    : ModuleScaffold({.title = name, .child = placeholderBlock(kIcon, heading(name), note())},
                     parent) {}

QString ModulePlaceholder::heading(const QString& name) {
    return QStringLiteral("\"") + name + QStringLiteral("\" è in corso di traduzione in C++");
}

QString ModulePlaceholder::note() {
    return QStringLiteral("Questo modulo arriverà nelle prossime fasi.");
}

}  // namespace vellutara
