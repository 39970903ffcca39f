#include "controls/capped_scroll.h"

#include <QEvent>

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
}

// A scroll area keeps its own size when what it holds grows (a list that loads after the
// dialog opened): its holder is told, so the area grows up to its cap before it scrolls.
bool CappedScroll::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

int CappedScroll::heightForWidth(int width) const {
    const QWidget* inner = widget();
    const int natural =
        inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
    return std::min(natural, cap_ ? cap_(*this) : natural);
}

QSize CappedScroll::sizeHint() const {
    const int width = widget()->sizeHint().width();
    return {width, heightForWidth(width > 0 ? width : this->width())};
}

}  // namespace vellutara
