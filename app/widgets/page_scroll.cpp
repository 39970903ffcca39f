#include "widgets/page_scroll.h"

#include <QScrollArea>

namespace vellutara {

QScrollArea* pageScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (content) {
        scroll->setWidget(content);
        // setWidget turns the content's background on; the glass under it shows through.
        content->setAutoFillBackground(false);
    }
    return scroll;
}

}  // namespace vellutara
