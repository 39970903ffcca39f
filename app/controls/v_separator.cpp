/*
 * Gives a widget a fixed thickness of one pixel along the chosen direction and fills its whole
 * rectangle with the border colour, looked up at each paint.
 */
#include "controls/v_separator.h"

#include "controls/accessible_role.h"
#include "core/theme.h"

#include <QPainter>

namespace vellutara {

VSeparator::VSeparator(bool vertical, int length, QWidget* parent)
    : QWidget(parent), vertical_(vertical) {
    if (vertical_) {
        setFixedSize(1, length);
    } else {
        setFixedSize(length, 1);
    }
    setAccessibleRole(this, QAccessible::Separator);
}

void VSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VThemeScope::of(this).border);
}

}  // namespace vellutara
