#pragma once

// The scrolling column of a page's body: frameless, see-through over the glass, as wide as the
// page, with no scroll bars (the wheel, the touchpad and the keyboard scroll it), as every
// scrolling surface of the App.

#include <QPointer>
#include <QScrollArea>

class QWidget;

namespace vellutara {

// `content` (may be null, set later with setWidget) is laid out at the area's width.
QScrollArea* pageScroll(QWidget* content = nullptr, QWidget* parent = nullptr);

// For a page that builds its column anew when its data changes: the column `kept` already
// shows takes `content` in place of the old one, at the same scroll position; without one, a
// new area is made and kept.
QScrollArea* pageScroll(QPointer<QScrollArea>& kept, QWidget* content);

}  // namespace vellutara
