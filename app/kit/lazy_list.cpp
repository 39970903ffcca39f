#include "kit/lazy_list.h"

#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/process_memory.h"
#include "kit/reserved_corner.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vellutara::kit {
namespace {

// Until a row has been measured (or the screen gives an estimate) rows count this tall.
constexpr int kFirstEstimate = 40;
// A wheel notch moves QApplication::wheelScrollLines() lines of this height.
constexpr int kWheelLinePx = 32;
constexpr int kWheelDurationMs = 180;
constexpr int kKeyStepPx = 40;
// Recycled widgets kept per kind beyond those in use, at least; the rest are deleted.
constexpr int kPoolPerKind = 8;
// Guards against rows of no height asking for thousands of widgets.
constexpr int kMaxBuiltRows = 1000;
// Binding and measuring converges in two or three passes; this only bounds a bad estimate.
constexpr int kMaxSettlePasses = 16;

int measureHeight(QWidget* widget, int width) {
    widget->ensurePolished();
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0) height = widget->sizeHint().height();
    const int minimum = widget->minimumHeight();
    return std::clamp(height, minimum, std::max(minimum, widget->maximumHeight()));
}

}  // namespace

struct LazyList::Private {
    struct Slot {
        int row;
        int kind;
        QWidget* widget;
        bool measure;
    };
    // Where the view should be: `inset` pixels below the top of `row`, or, with row -1, at the
    // absolute position `inset`.
    struct Anchor {
        int row = -1;
        qint64 inset = 0;
    };
    struct PendingScroll {
        int row;
        ScrollHint hint;
    };

    // Prefix sums of the rows' slots (height plus spacing), so the row at a position and the
    // position of a row take O(log n) for a hundred thousand rows.
    class SlotSums {
    public:
        template <class HeightOf>
        void assign(int count, HeightOf heightOf) {
            tree_.assign(size_t(count) + 1, 0);
            for (size_t i = 1; i < tree_.size(); ++i) {
                tree_[i] += heightOf(int(i - 1));
                const size_t parent = i + (i & -i);
                if (parent < tree_.size())
                    tree_[parent] += tree_[i];
            }
        }

        void add(int index, qint64 delta) {
            for (size_t i = size_t(index) + 1; i < tree_.size(); i += i & -i) tree_[i] += delta;
        }

        // The sum of the first `count` slots.
        qint64 prefix(int count) const {
            qint64 sum = 0;
            for (size_t i = size_t(count); i > 0; i -= i & -i) sum += tree_[i];
            return sum;
        }

        // How many leading slots fit wholly within `limit`.
        int countWithin(qint64 limit) const {
            size_t position = 0;
            size_t step = 1;
            while (step * 2 < tree_.size()) step *= 2;
            for (; step > 0; step /= 2) {
                if (position + step < tree_.size() && tree_[position + step] <= limit) {
                    position += step;
                    limit -= tree_[position];
                }
            }
            return int(position);
        }

    private:
        std::vector<qint64> tree_;
    };

    LazyList* q;
    RowBuilder builder;
    int count = 0;
    std::vector<int> measured;  // -1 until the row's widget has been measured
    SlotSums sums;
    int estimate = kFirstEstimate;
    bool estimateGiven = false;
    bool estimateTaken = false;
    int spacing = 0;
    QMargins padding;
    // Room after the end, so the last rows can scroll clear of a corner kept over the view.
    int cornerRoom = 0;
    QPointer<QWidget> header;
    QPointer<QWidget> footer;
    int headerHeight = 0;
    int footerHeight = 0;
    std::vector<Slot> built;  // in row order
    std::unordered_map<int, std::vector<QWidget*>> pool;
    std::vector<QWidget*> tabItems;
    std::optional<PendingScroll> pendingScroll;
    int measuredWidth = -1;
    qint64 position = 0;
    bool measureAll = false;
    size_t peakBuilt = 0;
    bool laying = false;

    Ticker wheelTicker;
    double wheelFrom = 0;
    double wheelTarget = 0;
    double wheelNow = 0;
    qint64 wheelStart = 0;

    explicit Private(LazyList* list) : q(list) {}

    int viewHeight() const { return q->viewport()->height(); }
    int contentWidth() const {
        return std::max(0, q->viewport()->width() - padding.left() - padding.right());
    }
    bool hasHeader() const { return header && !header->isHidden(); }
    bool hasFooter() const { return footer && !footer->isHidden(); }
    int heightOf(int row) const { return measured[row] >= 0 ? measured[row] : estimate; }

    qint64 rowsTop() const { return padding.top() + (hasHeader() ? headerHeight + spacing : 0); }
    qint64 rowTop(int row) const { return rowsTop() + sums.prefix(row); }
    qint64 rowsBottom() const {
        return rowsTop() + (count > 0 ? sums.prefix(count) - spacing : 0);
    }
    qint64 footerTop() const { return rowsBottom() + (hasFooter() && count > 0 ? spacing : 0); }
    qint64 contentHeight() const {
        return footerTop() + (hasFooter() ? footerHeight : 0) + padding.bottom() + cornerRoom;
    }

    // The part of the view a kept corner covers, from its top to the view's foot.
    bool measureCornerRoom() {
        const QRect kept = ReservedCorner::over(q->viewport());
        const int room = kept.isEmpty() ? 0 : q->viewport()->height() - kept.top();
        if (room == cornerRoom)
            return false;
        cornerRoom = room;
        return true;
    }
    qint64 maxPosition() const {
        return std::clamp<qint64>(contentHeight() - viewHeight(), 0, INT_MAX);
    }
    qint64 clampPosition(qint64 y) const { return std::clamp<qint64>(y, 0, maxPosition()); }

    // The row whose slot (the row and the spacing below it) holds content position y.
    int rowAt(qint64 y) const {
        return std::clamp(sums.countWithin(y - rowsTop()), 0, std::max(count - 1, 0));
    }
    // The first row whose bottom lies below y: in the spacing after a row, the next one.
    int firstRowBelow(qint64 y) const {
        const int row = rowAt(y);
        return rowTop(row) + heightOf(row) <= y && row + 1 < count ? row + 1 : row;
    }

    void rebuildSums() {
        sums.assign(count, [this](int row) { return heightOf(row) + spacing; });
    }

    void setMeasured(int row, int height) {
        const int before = heightOf(row);
        measured[row] = height;
        if (!estimateGiven && !estimateTaken) {
            estimateTaken = true;
            estimate = std::max(height, 1);
            rebuildSums();
        } else if (height != before) {
            sums.add(row, height - before);
        }
    }

    void forgetMeasurements() {
        std::fill(measured.begin(), measured.end(), -1);
        rebuildSums();
    }

    Anchor anchorAt(qint64 y) const {
        if (count == 0 || y <= 0 || y < rowsTop()) return {-1, y};
        const int row = firstRowBelow(y);
        return {row, y - rowTop(row)};
    }

    qint64 resolve(const Anchor& anchor) const {
        return anchor.row >= 0 && anchor.row < count ? rowTop(anchor.row) + anchor.inset
                                                     : anchor.inset;
    }

    // Rows to build for the view at y: those within one view height above and below it.
    std::pair<int, int> rangeAround(qint64 y) const {
        const int height = viewHeight();
        if (count == 0 || height <= 0) return {0, -1};
        const qint64 top = std::max(y - height, rowsTop());
        const qint64 bottom = std::min(y + 2 * qint64(height), rowsBottom());
        if (top >= bottom) return {0, -1};
        const int first = firstRowBelow(top);
        return {first, std::min(rowAt(bottom - 1), first + kMaxBuiltRows - 1)};
    }

    int kindOf(int row) const { return builder.kindOf ? builder.kindOf(row) : 0; }

    QWidget* take(int row, int kind) {
        std::vector<QWidget*>& free = pool[kind];
        if (!free.empty() && builder.rebind) {
            QWidget* widget = free.back();
            free.pop_back();
            builder.rebind(widget, row);
            return widget;
        }
        QWidget* widget = builder.build ? builder.build(row) : nullptr;
        if (!widget) {
            qWarning("LazyList: the row builder gave no widget for row %d", row);
            widget = new QWidget;
        }
        if (widget->parentWidget() != q->viewport()) widget->setParent(q->viewport());
        return widget;
    }

    void release(const Slot& slot) {
        QWidget* widget = slot.widget;
        // Hiding the focused widget would hand focus to the next row in the chain, and revealing
        // that one would scroll the view back; the list keeps it instead.
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == widget || widget->isAncestorOf(focused))) {
            q->setFocus(Qt::OtherFocusReason);
        }
        if (builder.rebind) {
            // Kept showing until the layout pass ends: a widget rebound to a row entering the
            // view in the same pass is only moved, and hiding and showing a row (its layout
            // activated again, each child shown) costs more than binding it.
            pool[slot.kind].push_back(widget);
        } else {
            widget->hide();
            widget->deleteLater();
        }
    }

    // Widgets left in the pool at the end of a pass are out of view and out of the tab chain.
    void hidePooled() {
        for (auto& [kind, widgets] : pool) {
            for (QWidget* widget : widgets) {
                if (!widget->isHidden()) widget->hide();
                // A row shown and hidden again before Qt made it (built while the list was out
                // of sight) stays marked visible: screen readers would read it, and it would be
                // painted, over the rows drawn where it stood.
                if (widget->isVisible()) widget->setAttribute(Qt::WA_WState_Visible, false);
            }
        }
    }

    void releaseOutside(int first, int last) {
        std::erase_if(built, [&](const Slot& slot) {
            if (slot.row >= first && slot.row <= last) return false;
            release(slot);
            return true;
        });
    }

    void releaseAll() { releaseOutside(0, -1); }

    // Every row may hold other data now: rows still in the list are bound again where they
    // stand (hiding and showing each costs more than binding it) and measured anew.
    void rebindBuilt() {
        if (!builder.rebind) {
            releaseAll();
            return;
        }
        std::erase_if(built, [&](Slot& slot) {
            if (slot.row < count && kindOf(slot.row) == slot.kind) {
                builder.rebind(slot.widget, slot.row);
                slot.measure = true;
                return false;
            }
            release(slot);
            return true;
        });
    }

    void dropPool() {
        for (auto& [kind, widgets] : pool) {
            for (QWidget* widget : widgets) {
                widget->hide();
                widget->deleteLater();
            }
        }
        pool.clear();
    }

    std::vector<Slot>::iterator slotOf(int row) {
        return std::lower_bound(built.begin(), built.end(), row,
                                [](const Slot& slot, int value) { return slot.row < value; });
    }

    // Binds the row when it has no widget and measures it when needed; true when its height
    // changed, which moves the rows below.
    bool bind(int row, int width) {
        auto slot = slotOf(row);
        if (slot == built.end() || slot->row != row) {
            const int kind = kindOf(row);
            QWidget* widget = take(row, kind);
            slot = built.insert(slotOf(row), Slot{row, kind, widget, true});
        }
        if (!slot->measure && measured[row] >= 0) return false;
        slot->measure = false;
        const bool first = !estimateGiven && !estimateTaken;
        const int before = heightOf(row);
        setMeasured(row, measureHeight(slot->widget, width));
        return first || heightOf(row) != before;
    }

    void layout(const Anchor& anchor, qint64 reference) {
        if (laying) return;
        laying = true;
        const int width = contentWidth();
        if (width != measuredWidth) {
            // Heights were taken at another width.
            measuredWidth = width;
            forgetMeasurements();
            measureAll = true;
        }
        if (measureAll) {
            for (Slot& slot : built) slot.measure = true;
            measureAll = false;
        }
        headerHeight = hasHeader() ? measureHeight(header, width) : 0;
        footerHeight = hasFooter() ? measureHeight(footer, width) : 0;

        qint64 y = clampPosition(resolve(anchor));
        for (int pass = 0; pass < kMaxSettlePasses; ++pass) {
            const auto [first, last] = rangeAround(y);
            releaseOutside(first, last);
            bool moved = false;
            for (int row = first; row <= last; ++row) moved |= bind(row, width);
            const qint64 next = clampPosition(resolve(anchor));
            if (!moved && next == y) break;
            y = next;
        }
        const auto [first, last] = rangeAround(y);
        releaseOutside(first, last);
        position = y;
        peakBuilt = std::max(peakBuilt, built.size());

        place(width);
        QScrollBar* bar = q->verticalScrollBar();
        bar->setRange(0, int(maxPosition()));
        bar->setPageStep(std::max(viewHeight(), 1));
        bar->setSingleStep(kKeyStepPx);
        bar->setValue(int(position));
        trimPool();
        hidePooled();
        updateTabChain();
        laying = false;

        // The content moved under a running wheel glide; it glides on from where it is.
        const double shift = double(position - reference);
        if (shift != 0 && wheelTicker.active()) {
            wheelFrom += shift;
            wheelTarget += shift;
            wheelNow += shift;
        }
        if (shift != 0 && QScroller::hasScroller(q->viewport())) {
            QScroller* scroller = QScroller::scroller(q->viewport());
            if (scroller->state() != QScroller::Inactive) scroller->resendPrepareEvent();
        }
    }

    void place(int width) {
        const int left = padding.left();
        if (header) {
            header->setGeometry(left, int(padding.top() - position), width, headerHeight);
        }
        for (const Slot& slot : built) {
            slot.widget->setGeometry(left, int(rowTop(slot.row) - position), width,
                                     heightOf(slot.row));
            if (slot.widget->isHidden()) slot.widget->show();
        }
        if (footer) footer->setGeometry(left, int(footerTop() - position), width, footerHeight);
    }

    void trimPool() {
        for (auto& [kind, widgets] : pool) {
            // A search narrowing and widening the list again finds its rows kept: no more
            // are kept than the view has needed at once.
            while (widgets.size() > std::max(size_t(kPoolPerKind), peakBuilt)) {
                widgets.back()->hide();
                widgets.back()->deleteLater();
                widgets.pop_back();
            }
        }
    }

    // Widgets are recycled out of order; Tab must still walk the rows top to bottom. The chain
    // is set between the focusable widgets themselves: QWidget::setTabOrder does not keep the
    // children of containers together when they are reordered many times.
    void updateTabChain() {
        std::vector<QWidget*> items;
        items.reserve(built.size() + 2);
        if (header) items.push_back(header);
        for (const Slot& slot : built) items.push_back(slot.widget);
        if (footer) items.push_back(footer);
        if (items == tabItems) return;
        tabItems = items;
        followReadingOrder(items);
        std::vector<QWidget*> chain;
        for (QWidget* item : items) collectFocusable(item, chain);
        for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    }

    // Screen readers read a widget's children in the order the parent keeps them, which for
    // recycled rows is the order they were first made in: raising each in turn puts the rows
    // the view shows in their order on screen. Rows never overlap, so nothing covers another.
    void followReadingOrder(const std::vector<QWidget*>& items) {
        const QObjectList& children = q->viewport()->children();
        qsizetype last = -1;
        bool inOrder = true;
        for (QWidget* item : items) {
            const qsizetype at = children.indexOf(item);
            if (at < last) {
                inOrder = false;
                break;
            }
            last = at;
        }
        if (inOrder) return;
        for (QWidget* item : items) item->raise();
    }

    // In creation order; a focusable widget keeps its own inner widgets.
    static void collectFocusable(QWidget* widget, std::vector<QWidget*>& into) {
        if (widget->focusPolicy() & Qt::TabFocus) {
            into.push_back(widget);
            return;
        }
        for (QObject* child : widget->children()) {
            if (child->isWidgetType()) collectFocusable(static_cast<QWidget*>(child), into);
        }
    }

    void relayout() { layout(anchorAt(position), position); }

    void scrollTo(qint64 y) { layout(anchorAt(y), y); }

    void applyScroll(int row, ScrollHint hint) {
        if (viewHeight() <= 0 || !q->isVisible()) {
            pendingScroll = PendingScroll{row, hint};
            return;
        }
        pendingScroll.reset();
        // The row's height is known only once it is built, and building the rows around it
        // can move it: a second pass places it where it belongs.
        for (int pass = 0; pass < 3; ++pass) {
            const int view = viewHeight();
            const int height = heightOf(row);
            const qint64 top = rowTop(row) - position;
            qint64 wanted = top;
            switch (hint) {
                case ScrollHint::Top:
                    wanted = 0;
                    break;
                case ScrollHint::Centre:
                    wanted = (view - height) / 2;
                    break;
                case ScrollHint::Visible:
                    if (top < 0 || height > view) {
                        wanted = 0;
                    } else if (top + height > view) {
                        wanted = view - height;
                    }
                    break;
            }
            if (wanted == top && measured[row] >= 0 && pass > 0) break;
            layout(Anchor{row, -wanted}, position);
        }
    }

    // Shows the whole row (or header, or footer) holding the focus, or, when that is taller
    // than the view, the focused widget itself.
    void revealFocus(QWidget* focused) {
        if (!focused || laying || QGuiApplication::mouseButtons() != Qt::NoButton) return;
        if (!q->viewport()->isAncestorOf(focused)) return;
        QWidget* item = focused;
        while (item->parentWidget() != q->viewport()) item = item->parentWidget();
        const int view = viewHeight();
        QRect area = item->geometry();
        if (area.height() > view) {
            area = QRect(focused->mapTo(q->viewport(), QPoint()), focused->size());
        }
        qint64 delta = 0;
        if (area.top() < 0) {
            delta = area.top();
        } else if (area.bottom() >= view) {
            delta = std::min(area.top(), area.bottom() + 1 - view);
        }
        if (delta != 0) {
            stopWheel();
            scrollTo(position + delta);
        }
    }

    void stopWheel() { wheelTicker.stop(); }

    void glide(double delta) {
        auto& driver = AnimationDriver::instance();
        const double base = wheelTicker.active() ? wheelTarget : double(position);
        wheelFrom = wheelTicker.active() ? wheelNow : double(position);
        wheelNow = wheelFrom;
        wheelTarget = std::clamp(base + delta, 0.0, double(maxPosition()));
        wheelStart = driver.now();
        if (!wheelTicker.active()) {
            wheelTicker = driver.addTicker([this](qint64 now) { onGlideFrame(now); });
        }
    }

    void onGlideFrame(qint64 now) {
        const qint64 duration = AnimationDriver::instance().scaled(kWheelDurationMs);
        const double t = duration <= 0 ? 1.0 : std::min(1.0, double(now - wheelStart) / duration);
        wheelNow = wheelFrom + (wheelTarget - wheelFrom) * easeOutCubic(t);
        if (t >= 1.0) wheelTicker.stop();
        scrollTo(std::llround(wheelNow));
    }
};

LazyList::LazyList(QWidget* parent) : QAbstractScrollArea(parent), d(new Private(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clicking a row's empty area gives the list the keys (page up and down); Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    // Lists sit on cards and glass: the viewport paints nothing of its own.
    viewport()->setAutoFillBackground(false);
    // A scroll area's viewport stands on the field colours, and a widget without a colour role
    // of its own takes its text colour from its parent's background: a row's label would read
    // the field's text colour rather than the one it was given.
    viewport()->setBackgroundRole(QPalette::Window);

    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
    QScroller* scroller = QScroller::scroller(viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    scroller->setScrollerProperties(properties);

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { d->revealFocus(now); });
    ReservedCorner::watch(this, [this] {
        if (d->measureCornerRoom())
            d->relayout();
    });
}

LazyList::~LazyList() {
    // Deleting the rows moves the focus, and nothing of the list may answer by then.
    disconnect(qApp, nullptr, this, nullptr);
    d->stopWheel();
}

void LazyList::setRows(RowBuilder builder, int count) {
    d->stopWheel();
    d->pendingScroll.reset();
    // Recycled widgets were made by the old builder and cannot be rebound by the new one.
    d->releaseAll();
    d->dropPool();
    d->peakBuilt = 0;
    d->builder = std::move(builder);
    d->count = std::max(count, 0);
    d->measured.assign(size_t(d->count), -1);
    d->estimateTaken = false;
    if (!d->estimateGiven) d->estimate = kFirstEstimate;
    d->rebuildSums();
    d->layout(Private::Anchor{-1, 0}, 0);
}

int LazyList::rowCount() const { return d->count; }

void LazyList::insertRows(int first, int count) {
    first = std::clamp(first, 0, d->count);
    if (count <= 0) return;
    Private::Anchor anchor = d->anchorAt(d->position);
    if (anchor.row >= first) anchor.row += count;
    d->measured.insert(d->measured.begin() + first, size_t(count), -1);
    d->count += count;
    d->rebuildSums();
    for (Private::Slot& slot : d->built) {
        if (slot.row < first) continue;
        slot.row += count;
        if (d->builder.rebind) d->builder.rebind(slot.widget, slot.row);
    }
    if (!d->builder.rebind) d->releaseOutside(0, first - 1);
    d->layout(anchor, d->position);
}

void LazyList::removeRows(int first, int count) {
    first = std::clamp(first, 0, d->count);
    count = std::min(count, d->count - first);
    if (count <= 0) return;
    const int end = first + count;
    Private::Anchor anchor = d->anchorAt(d->position);
    if (anchor.row >= end) {
        anchor.row -= count;
    } else if (anchor.row >= first) {
        // The first row in view went away: the row after the removed ones takes its place.
        anchor = end < d->count ? Private::Anchor{first, anchor.inset}
                                : Private::Anchor{-1, d->position};
    }
    std::erase_if(d->built, [&](const Private::Slot& slot) {
        if (slot.row < first || slot.row >= end) return false;
        d->release(slot);
        return true;
    });
    d->measured.erase(d->measured.begin() + first, d->measured.begin() + end);
    d->count -= count;
    d->rebuildSums();
    for (Private::Slot& slot : d->built) {
        if (slot.row < end) continue;
        slot.row -= count;
        if (d->builder.rebind) d->builder.rebind(slot.widget, slot.row);
    }
    if (!d->builder.rebind) d->releaseOutside(0, first - 1);
    d->layout(anchor, d->position);
}

void LazyList::setRowCount(int count) {
    count = std::max(count, 0);
    if (count > d->count) {
        insertRows(d->count, count - d->count);
    } else if (count < d->count) {
        removeRows(count, d->count - count);
    }
}

void LazyList::updateRows(int first, int count) {
    first = std::clamp(first, 0, d->count);
    const int end = first + std::clamp(count, 0, d->count - first);
    if (end == first) return;
    std::erase_if(d->built, [&](Private::Slot& slot) {
        if (slot.row < first || slot.row >= end) return false;
        if (d->builder.rebind && d->kindOf(slot.row) == slot.kind) {
            d->builder.rebind(slot.widget, slot.row);
            slot.measure = true;
            return false;
        }
        d->release(slot);
        return true;
    });
    for (int row = first; row < end; ++row) {
        if (!rowWidget(row)) d->measured[row] = -1;
    }
    d->rebuildSums();
    d->relayout();
}

void LazyList::reset(int count) {
    d->stopWheel();
    Private::Anchor anchor = d->anchorAt(d->position);
    d->count = std::max(count, 0);
    d->rebindBuilt();
    d->measured.assign(size_t(d->count), -1);
    d->rebuildSums();
    if (anchor.row >= d->count) anchor = Private::Anchor{-1, d->position};
    d->layout(anchor, d->position);
    releaseFreedMemorySoon();
}

void LazyList::setHeader(QWidget* header) {
    if (header == d->header) return;
    if (d->header) {
        d->header->hide();
        d->header->deleteLater();
    }
    d->header = header;
    if (header) {
        header->setParent(viewport());
        header->installEventFilter(this);
        header->show();
    }
    d->relayout();
}

QWidget* LazyList::header() const { return d->header; }

void LazyList::setFooter(QWidget* footer) {
    if (footer == d->footer) return;
    if (d->footer) {
        d->footer->hide();
        d->footer->deleteLater();
    }
    d->footer = footer;
    if (footer) {
        footer->setParent(viewport());
        footer->installEventFilter(this);
        footer->show();
    }
    d->relayout();
}

QWidget* LazyList::footer() const { return d->footer; }

void LazyList::setSpacing(int spacing) {
    spacing = std::max(spacing, 0);
    if (spacing == d->spacing) return;
    d->spacing = spacing;
    d->rebuildSums();
    d->relayout();
}

int LazyList::spacing() const { return d->spacing; }

void LazyList::setPadding(const QMargins& padding) {
    if (padding == d->padding) return;
    d->padding = padding;
    d->relayout();
}

QMargins LazyList::padding() const { return d->padding; }

void LazyList::setEstimatedRowHeight(int height) {
    d->estimateGiven = true;
    d->estimate = std::max(height, 1);
    d->rebuildSums();
    d->relayout();
}

int LazyList::estimatedRowHeight() const { return d->estimate; }

int LazyList::scrollPosition() const { return int(d->position); }

void LazyList::setScrollPosition(int position) {
    d->stopWheel();
    d->pendingScroll.reset();
    d->scrollTo(position);
}

int LazyList::maximumScrollPosition() const { return int(d->maxPosition()); }

int LazyList::contentHeight() const {
    return int(std::min<qint64>(d->contentHeight(), INT_MAX));
}

void LazyList::scrollToRow(int row, ScrollHint hint) {
    if (row < 0 || row >= d->count) return;
    d->stopWheel();
    d->applyScroll(row, hint);
}

int LazyList::firstVisibleRow() const {
    const qint64 top = std::max(d->position, d->rowsTop());
    const qint64 bottom = std::min(d->position + d->viewHeight(), d->rowsBottom());
    if (d->count == 0 || top >= bottom) return -1;
    const int row = d->firstRowBelow(top);
    return d->rowTop(row) < bottom ? row : -1;
}

int LazyList::lastVisibleRow() const {
    const qint64 top = std::max(d->position, d->rowsTop());
    const qint64 bottom = std::min(d->position + d->viewHeight(), d->rowsBottom());
    if (d->count == 0 || top >= bottom) return -1;
    const int row = d->rowAt(bottom - 1);
    return d->rowTop(row) + d->heightOf(row) > top ? row : -1;
}

QRect LazyList::rowRect(int row) const {
    if (row < 0 || row >= d->count) return {};
    return QRect(d->padding.left(), int(d->rowTop(row) - d->position), d->contentWidth(),
                 d->heightOf(row));
}

QWidget* LazyList::rowWidget(int row) const {
    auto slot = d->slotOf(row);
    return slot != d->built.end() && slot->row == row ? slot->widget : nullptr;
}

bool LazyList::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            if (event->type() != QEvent::Resize) d->measureAll = true;
            d->measureCornerRoom();
            if (d->pendingScroll && viewport()->height() > 0 && isVisible()) {
                d->relayout();
                d->applyScroll(d->pendingScroll->row, d->pendingScroll->hint);
            } else {
                d->relayout();
            }
            break;
        default:
            break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool LazyList::eventFilter(QObject* watched, QEvent* event) {
    const bool frame = watched == d->header || watched == d->footer;
    const QEvent::Type type = event->type();
    if (frame && (type == QEvent::ShowToParent || type == QEvent::HideToParent)) {
        d->relayout();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void LazyList::scrollContentsBy(int, int dy) {
    if (d->laying) return;
    // A drag or a key took over from the wheel.
    d->stopWheel();
    viewport()->scroll(0, dy);
    const int y = verticalScrollBar()->value();
    d->layout(d->anchorAt(y), y);
}

void LazyList::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const int angle = event->angleDelta().y();
    if (d->maxPosition() == 0 || (pixels.isNull() && angle == 0) ||
        (!pixels.isNull() && pixels.y() == 0)) {
        event->ignore();
        return;
    }
    event->accept();
    if (!pixels.isNull()) {
        // Touchpads already deliver a smooth stream of pixels; follow them exactly.
        d->stopWheel();
        d->scrollTo(d->position - pixels.y());
        return;
    }
    d->glide(-angle / 120.0 * QApplication::wheelScrollLines() * kWheelLinePx);
}

}  // namespace vellutara::kit
