#pragma once

// The scrolling column of a page's body: frameless, see-through over the glass, as wide as the
// page, with no scroll bars (the wheel, the touchpad and the keyboard scroll it), as every
// scrolling surface of the App.

class QScrollArea;
class QWidget;

namespace vellutara {

// `content` (may be null, set later with setWidget) is laid out at the area's width.
QScrollArea* pageScroll(QWidget* content = nullptr, QWidget* parent = nullptr);

}  // namespace vellutara
