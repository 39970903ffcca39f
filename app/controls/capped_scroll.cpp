#include "controls/capped_scroll.h"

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
