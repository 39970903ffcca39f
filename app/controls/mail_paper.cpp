/*
 * Paints a rounded sheet whose fill is a fixed colour while its frame follows the theme.
 */
#include "controls/mail_paper.h"

#include "controls/fixed_colours.h"
#include "core/theme.h"

#include <QPainter>

namespace vellutara {

MailPaper::MailPaper(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void MailPaper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VThemeScope::of(this).border, 1.0));
    painter.setBrush(QColor::fromRgba(fixed::kMailPaper));
    // The half-pixel inset keeps the whole one-pixel frame inside the widget, where it would
    // otherwise be cut at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace vellutara
