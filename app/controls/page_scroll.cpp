#include "controls/page_scroll.h"

#include <QScrollBar>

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

QScrollArea* pageScroll(QPointer<QScrollArea>& kept, QWidget* content) {
    if (!kept) {
        kept = pageScroll(content);
        return kept;
    }
    const int position = kept->verticalScrollBar()->value();
    delete kept->takeWidget();
    kept->setWidget(content);
    content->setAutoFillBackground(false);
    kept->verticalScrollBar()->setValue(position);
    return kept;
}

}  // namespace vellutara
