/*
 * Builds the icon and title row for section cards and paints the outline of a bordered box. The
 * outline is paint only: it reserves no room, so the content needs its own padding.
 */
#include "screens/connettori/connettori_parts.h"

#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "core/theme.h"
#include "kit/layout_builder.h"

#include <QPainter>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kSectionIconSize = 18.0;

QColor _headerForeground(const VTokens& tokens) {
    return tokens.foreground;
}

}  // namespace

QWidget* sectionHeader(char32_t icon, const QString& title) {
    auto* text =
        new ToneText(title, {.pixelSize = VSection::kTitleSize, .weight = QFont::DemiBold});
    // The row is returned without a parent, and the caller must place it in a widget that owns it.
    auto* header =
        Row{spacing(8),
            Align(Qt::AlignVCenter, new LucideGlyph(icon, kSectionIconSize, _headerForeground)),
            Flex(1, text)}
            .build();
    return header;
}

BorderedBox::BorderedBox(QWidget* parent) : QWidget(parent) {}

void BorderedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VThemeX::v(this).border, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half pixel inset centres the one pixel stroke inside the widget; on the bare rectangle
    // its outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace vellutara
