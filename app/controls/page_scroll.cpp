#include "controls/page_scroll.h"

#include "kit/reserved_corner.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QVariant>

namespace vellutara {

namespace {

constexpr char kRoomProperty[] = "vellutaraCornerRoom";

// Where a corner kept over the page (the assistant's button) covers the foot of the scroll's
// view, the column gets that much room after its end, below its own margins, so its last
// controls scroll clear of what floats there.
class EndRoom final : public QObject {
public:
    explicit EndRoom(QScrollArea* scroll) : QObject(scroll), scroll_(scroll) {
        setObjectName(QString::fromLatin1(kRoomProperty));
        scroll->viewport()->installEventFilter(this);
        kit::ReservedCorner::watch(this, [this] { apply(); });
    }

    // The room the column has now; the one it had goes first.
    void apply() {
        QWidget* content = scroll_->widget();
        if (!content)
            return;
        const QRect kept = kit::ReservedCorner::over(scroll_->viewport());
        const int room = kept.isEmpty() ? 0 : scroll_->viewport()->height() - kept.top();
        const int given = content->property(kRoomProperty).toInt();
        if (room == given)
            return;
        QMargins margins = content->contentsMargins();
        margins.setBottom(margins.bottom() - given + room);
        content->setContentsMargins(margins);
        content->setProperty(kRoomProperty, room);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == scroll_->viewport() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea* scroll_;
};

EndRoom* endRoomOf(QScrollArea* scroll) {
    return dynamic_cast<EndRoom*>(scroll->findChild<QObject*>(QString::fromLatin1(kRoomProperty),
                                                              Qt::FindDirectChildrenOnly));
}

}  // namespace

QScrollArea* pageScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* room = new EndRoom(scroll);
    if (content) {
        scroll->setWidget(content);
        // setWidget turns the content's background on; the glass under it shows through.
        content->setAutoFillBackground(false);
        room->apply();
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
    if (EndRoom* room = endRoomOf(kept))
        room->apply();
    kept->verticalScrollBar()->setValue(position);
    return kept;
}

}  // namespace vellutara
