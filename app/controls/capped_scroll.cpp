#include "controls/capped_scroll.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace vellutara {

CappedScroll::CappedScroll(QWidget* inner, std::function<int(const QWidget&)> cap, QWidget* parent)
    : QScrollArea(parent), cap_(std::move(cap)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(inner);
    // After setWidget, which turns it on.
    inner->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    inner->installEventFilter(this);
    // The area shows and hides its bar through a container of its own.
    QScrollBar* bar = verticalScrollBar();
    barHolder_ = bar->parentWidget() ? bar->parentWidget() : bar;
    barHolder_->installEventFilter(this);
}

// A scroll area keeps its own size when what it holds grows (a list that loads after the
// dialog opened): its holder is told, so the area grows up to its cap before it scrolls.
bool CappedScroll::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // While the bar shows, the content keeps a gap from it instead of running into it.
    if (watched == barHolder_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        setViewportMargins(0, 0, event->type() == QEvent::Show ? kBarGap : 0, 0);
    }
    return handled;
}

int CappedScroll::heightForWidth(int width) const {
    const QWidget* inner = widget();
    const int natural =
        inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
    return std::min(natural, cap_ ? cap_(*this) : natural);
}

// A scroll area asks for the room of its bars at the least; this one is never taller than
// its content, which a popover or a dialog shorter than that minimum would otherwise cut.
QSize CappedScroll::minimumSizeHint() const {
    const QSize least = QScrollArea::minimumSizeHint();
    return {least.width(), std::min(least.height(), heightForWidth(width()))};
}

QSize CappedScroll::sizeHint() const {
    const int width = widget()->sizeHint().width();
    return {width, heightForWidth(width > 0 ? width : this->width())};
}

}  // namespace vellutara
