/*
 * Shows a document as a zoomable column of page images that one scroll area paints itself. Images
 * arrive from an asynchronous raster job; each arrival is laid out, then the window of kept images
 * is updated. Scrolling, resizing and zooming lead to that same update: it drops images far from
 * the viewport, asks a second job for missing ones nearby and moves the accessibility widgets. All
 * of this works on one shared private state, whose layout must be current before the window is
 * worked out. A failure in either job ends both and replaces the pages with a message.
 */
#include "widgets/pdf_view.h"

#include "controls/accessible_role.h"
#include "controls/tone_text.h"
#include "controls/v_spinner.h"
#include "controls/zoom_controls.h"
#include "core/box_shadow.h"
#include "core/theme.h"
#include "kit/platform_channels.h"

#include <QAbstractScrollArea>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace vellutara {
namespace {

// The paper and the soft shadow it casts, the same in both themes: a page looks like a page.
namespace pdf_colours {
inline constexpr QRgb kPaper = 0xFFFFFFFF;
inline constexpr QRgb kPaperShadow = 0x29000000;
}  // namespace pdf_colours

BoxShadow pageShadow() {
    // fromRgba keeps the alpha byte, 0x29 or 41 of 255; a QColor built straight from a QRgb would
    // ignore it and give solid black.
    return {QColor::fromRgba(pdf_colours::kPaperShadow), QPointF(0.0, 2.0), 10.0, 0.0};
}

double distance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The pages' column, scrolled both ways. It paints the pages itself, so scrolling a long
// document moves no widgets; the view behind it does the layout and holds the images.
class PageArea final : public QAbstractScrollArea {
public:
    // All four are called without a check for emptiness, so the owner must set each one. pointer
    // returns true when it has dealt with the event, which keeps it from the scroll area's own
    // handling.
    struct Hooks {
        std::function<void(QPainter&, const QRect& exposed)> paint;
        std::function<void()> scrolled;
        std::function<void()> resized;
        std::function<bool(QEvent*)> pointer;
    };

    PageArea(Hooks hooks, QWidget* parent) : QAbstractScrollArea(parent), hooks_(std::move(hooks)) {
        setFrameShape(QFrame::NoFrame);
        // As every scrolling surface of the App: no bars, the wheel and the fingers scroll.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
        // Fingers are the view's own: the area's two-finger pan would scroll during a pinch.
        viewport()->ungrabGesture(Qt::PanGesture);
        viewport()->setAttribute(Qt::WA_NoSystemBackground);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        setAccessibleName(QStringLiteral("Documento PDF"));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // A scroll area's paint event is meant for its viewport, so the painter must open on that
        // and not on this widget.
        QPainter painter(viewport());
        hooks_.paint(painter, event->rect());
    }

    void scrollContentsBy(int, int) override {
        // Repainted whole, not moved: the rounded corners stay where they are.
        viewport()->update();
        // update() only schedules a repaint, so the hook can still drop and request images and
        // move the proxies before anything is drawn.
        hooks_.scrolled();
    }

    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        hooks_.resized();
    }

    bool viewportEvent(QEvent* event) override {
        // The view sees the event first; what it declines, such as a wheel turn without Ctrl, gets
        // the area's usual handling.
        if (hooks_.pointer(event))
            return true;
        return QAbstractScrollArea::viewportEvent(event);
    }

private:
    Hooks hooks_;
};

}  // namespace

namespace {
// The smallest halved copy worth making.
constexpr int kSmallestHalf = 64;
}  // namespace

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that members have types local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct PdfView::Private {
    struct Page {
        // The full image size, set on arrival and kept after the image is dropped, so the layout
        // does not depend on which images are held.
        QSize pixels;
        QImage image;
        // Halved copies of the image, made when first drawn that small: a page shrunk to a
        // phone's width is drawn from the copy nearest its size, so its small print stays
        // legible instead of breaking up.
        std::vector<QImage> halves;
        double top = 0.0;
        double height = 0.0;

        void drop() {
            image = QImage();
            halves.clear();
        }
        const QImage& imageFor(double devicePixelsAcross);
    };
    struct Pointer {
        int id;
        QPointF position;
    };

    PdfView* q;
    QByteArray bytes;
    std::vector<Page> pages;
    bool loading = true;
    std::optional<QString> error;
    double zoom = 1.0;
    // Touch points in the order they went down.
    std::vector<Pointer> pointers;
    // Set when a finger goes down while zoomed in, and held until the last finger lifts, even if a
    // pinch brings the zoom back to 1 meanwhile.
    bool panMode = false;
    double pinchStartDistance = 0.0;
    double pinchStartZoom = 1.0;

    // The layout of the last relayout.
    double pageWidth = 0.0;
    double contentWidth = 0.0;
    double listHeight = 0.0;

    // The first rendering of the whole document, and the one that brings back pages that
    // came near the viewport again.
    QPointer<platform::RasterJob> job;
    QPointer<platform::RasterJob> refill;
    // Page indices asked of refill and not yet delivered; they decide whether the running job is
    // still worth waiting for.
    std::vector<int> refillPending;

    PageArea* area = nullptr;
    VSpinner* spinner = nullptr;
    ToneText* failure = nullptr;
    ZoomControls* controls = nullptr;
    // Screen readers see the pages in view, each as its picture.
    std::map<int, QWidget*> pageProxies;

    explicit Private(PdfView* view, QByteArray pdf) : q(view), bytes(std::move(pdf)) {}

    platform::Printing& printing() { return platform::platformChannel<platform::Printing>(); }

    void render();
    void onPage(int index, const QImage& image);
    void fail(const QString& message);
    void rebuild();
    void placeChildren();

    void setZoom(double value, std::optional<QPointF> anchor = std::nullopt);
    void relayout();
    double pageLeft() const { return (contentWidth - pageWidth) / 2.0; }
    // The pages whose images are kept: those in view, then the nearest within a viewport's
    // height above and below, within the pixel budget.
    std::vector<bool> wantedPages() const;
    void updateWindow();
    void ensureRefill(const std::vector<bool>& wanted);
    void onRefilled(int index, const QImage& image);
    void placeProxies();

    void paint(QPainter& painter, const QRect& exposed);
    bool pointer(QEvent* event);
    void touch(QTouchEvent* event);
    void scrollBy(QPointF delta, bool horizontal);
};
#pragma GCC diagnostic pop

// Halves step by step while the next copy would still be at least as wide as the drawing. An image
// 1075 wide and 1520 high, drawn across 250 device pixels, goes to 537, then 268; the next, 134,
// is too narrow, so the 268 copy is returned. Copies stay cached for later paints.
const QImage& PdfView::Private::Page::imageFor(double devicePixelsAcross) {
    const QImage* best = &image;
    for (std::size_t level = 0;; ++level) {
        const int halfWidth = best->width() / 2;
        if (halfWidth < devicePixelsAcross || halfWidth < kSmallestHalf ||
            best->height() / 2 < kSmallestHalf)
            return *best;
        if (level == halves.size()) {
            halves.push_back(best->scaled(halfWidth, best->height() / 2, Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation));
        }
        // Set after the push, which can move the vector's elements and leave the old pointer
        // dangling. For the same reason the returned reference lasts only until another copy is
        // made or the page is dropped.
        best = &halves[level];
    }
}

void PdfView::Private::render() {
    try {
        // The empty list asks for the whole document; a refill names the pages it wants.
        job = printing().rasterise(bytes, kDpi, {}, q);
    } catch (const platform::PlatformError& missing) {
        // No job exists in this case, which is one reason why fail() checks both pointers before
        // cancelling.
        fail(QString::fromUtf8(missing.what()));
        return;
    }
    // The job is the view's child: when the view goes, the job is cancelled with it and no
    // delivery reaches the view again.
    QObject::connect(job, &platform::RasterJob::pageReady, q,
                     [this](int index, const QImage& image) { onPage(index, image); });
    QObject::connect(job, &platform::RasterJob::finished, q, [this] {
        loading = false;
        // The job is emitting this signal, so its deletion has to wait until control is back in
        // the event loop.
        job->deleteLater();
        rebuild();
    });
    QObject::connect(job, &platform::RasterJob::failed, q,
                     [this](const QString& message) { fail(message); });
}

void PdfView::Private::onPage(int index, const QImage& image) {
    if (image.isNull()) {
        fail(QStringLiteral("la pagina %1 non si può mostrare").arg(index + 1));
        return;
    }
    // Pages are stored in order of arrival, while a refill asks for them by position, so this job
    // must deliver them in document order from 0; here index serves only the message.
    pages.push_back({image.size(), image});
    const bool first = pages.size() == 1;
    // The new page needs its position before updateWindow can tell whether it is near the
    // viewport; one that lands far below gives its image back at once.
    relayout();
    if (first)
        rebuild();
    updateWindow();
    area->viewport()->update();
}

// Ends the view for good: error is never cleared, and updateWindow does nothing while it is set,
// so no further refill starts.
void PdfView::Private::fail(const QString& message) {
    error = message;
    loading = false;
    for (QPointer<platform::RasterJob>* running : {&job, &refill}) {
        if (*running) {
            (*running)->cancel();
            (*running)->deleteLater();
        }
    }
    refillPending.clear();
    // The failure replaces the page area: the pages received give their memory back.
    pages.clear();
    rebuild();
}

void PdfView::Private::rebuild() {
    // Failure, spinner and page area exclude one another. If loading ends without an error and
    // without pages, the area is shown empty.
    const bool showPages = !error && !(pages.empty() && loading);
    if (error && !failure) {
        failure = new ToneText(PdfView::errorMessage(*error),
                               {.colour = [](const VTokens& t) { return tone::destructive(t); },
                                .alignment = Qt::AlignCenter},
                               q);
    }
    if (failure)
        failure->setVisible(bool(error));
    spinner->setVisible(!error && pages.empty() && loading);
    area->setVisible(showPages);
    controls->setVisible(showPages);
    if (!showPages) {
        for (auto& [index, proxy] : pageProxies) delete proxy;
        pageProxies.clear();
    }
    placeChildren();
}

void PdfView::Private::placeChildren() {
    const QRect whole = q->rect();
    area->setGeometry(whole);
    const QSize spinnerSize = spinner->sizeHint();
    spinner->setGeometry(QRect(QPoint(0, 0), spinnerSize)
                             .translated(whole.center() - QPoint(spinnerSize.width() / 2,
                                                                 spinnerSize.height() / 2)));
    if (failure) {
        const QRect inside = whole.adjusted(kGap, 0, -kGap, 0);
        // The height follows from the width inside the margins and is capped at the view's, so in
        // a low view the message starts at the top edge and not above it.
        const int height = std::min(inside.height(), failure->heightForWidth(inside.width()));
        failure->setGeometry(inside.left(), (whole.height() - height) / 2, inside.width(), height);
    }
    controls->adjustSize();
    // In a view 400 by 600, controls of 120 by 36 sit at x 270 and y 554, which leaves 10 to both
    // edges.
    controls->move(whole.width() - kControlsInset - controls->width(),
                   whole.height() - kControlsInset - controls->height());
    // The controls overlap the page area, so they must be above it in the stacking order to be
    // seen and clicked.
    controls->raise();
}

// Turns the viewport's size, the zoom and the pages' pixel sizes into positions and scroll ranges.
// In a viewport 388 wide at zoom 1, pages are 360 wide; one of 1000 by 1500 pixels is 540 high.
// Two such pages start at 14 and 568, and the column is 1122 long, so a viewport 600 high scrolls
// from 0 to 522.
void PdfView::Private::relayout() {
    const QSize view = area->viewport()->size();
    const double base =
        std::max(0.0, std::min(double(view.width()) - 2 * kGap, double(kMaxBaseWidth)));
    // Only the pages grow with the zoom, not the gaps, so scroll positions at two zooms are not in
    // simple proportion; setZoom therefore anchors to a place within a page.
    pageWidth = base * zoom;
    contentWidth = std::max(double(view.width()), pageWidth + 2 * kGap);
    double y = kGap;
    for (Page& page : pages) {
        page.top = y;
        page.height =
            page.pixels.width() > 0 ? pageWidth * page.pixels.height() / page.pixels.width() : 0.0;
        y += page.height + kGap;
    }
    listHeight = pages.empty() ? 2.0 * kGap : y;

    QScrollBar* across = area->horizontalScrollBar();
    QScrollBar* down = area->verticalScrollBar();
    // Shrinking a range can move the scroll value and so run updateWindow from inside this call;
    // the page positions are already complete by then.
    across->setRange(0, std::max(0, int(std::ceil(contentWidth)) - view.width()));
    across->setPageStep(view.width());
    down->setRange(0, std::max(0, int(std::ceil(listHeight)) - view.height()));
    down->setPageStep(view.height());
    down->setSingleStep(20);
    across->setSingleStep(20);
}

void PdfView::Private::setZoom(double value, std::optional<QPointF> anchor) {
    const double clamped = std::clamp(value, kMinZoom, kMaxZoom);
    // At the upper limit, 4 × 1.25 is clamped back to 4 and ends here, with no relayout and no
    // scrolling.
    if (clamped == zoom)
        return;
    // The point of the document under the anchor (the middle of the view by default) stays
    // under it.
    const QSize view = area->viewport()->size();
    const QPointF at = anchor.value_or(QPointF(view.width() / 2.0, view.height() / 2.0));
    // Taken from the old layout, so it has to be read before the zoom changes and relayout runs.
    const QPointF content(area->horizontalScrollBar()->value() + at.x(),
                          area->verticalScrollBar()->value() + at.y());
    int held = -1;
    double downFraction = 0.0;
    for (int i = 0; i < int(pages.size()); ++i) {
        // The gap below a page counts as part of that page, with a fraction just over 1. A point
        // past the last gap finds no page, and the scroll position is then left to the new ranges.
        if (content.y() < pages[i].top + pages[i].height + kGap) {
            held = i;
            downFraction =
                pages[i].height > 0 ? (content.y() - pages[i].top) / pages[i].height : 0.0;
            break;
        }
    }
    // The place is kept as a share of the page's width. In a view 848 wide at zoom 1, the page is
    // 820 wide from x 14, so the middle, 424, is at 0.5. At zoom 2 the page is 1640 wide, still
    // from 14, and the scroll value becomes 14 + 820 - 424 = 410.
    const double acrossFraction = pageWidth > 0 ? (content.x() - pageLeft()) / pageWidth : 0.5;

    zoom = clamped;
    controls->setZoom(zoom);
    // The ranges must be renewed before the values are set, because a scroll bar clamps a value to
    // its present range.
    relayout();
    if (held >= 0) {
        const Page& page = pages[held];
        area->horizontalScrollBar()->setValue(
            int(std::lround(pageLeft() + acrossFraction * pageWidth - at.x())));
        area->verticalScrollBar()->setValue(
            int(std::lround(page.top + downFraction * page.height - at.y())));
    }
    // Needed even when neither scroll bar moved, since the zoom alone changes which pages are
    // near.
    updateWindow();
    area->viewport()->update();
}

// Works from the layout and the scroll position alone and changes nothing. A viewport 600 high
// scrolled to 1000 sees 1000 to 1600; pages that reach into 400 to 2200 without being in view are
// the near ones.
std::vector<bool> PdfView::Private::wantedPages() const {
    std::vector<bool> wanted(pages.size(), false);
    const double viewHeight = area->viewport()->height();
    const double top = area->verticalScrollBar()->value();
    const double bottom = top + viewHeight;
    std::vector<std::pair<double, int>> near;
    qint64 pixels = 0;
    for (int i = 0; i < int(pages.size()); ++i) {
        const Page& page = pages[i];
        const double pageBottom = page.top + page.height;
        if (pageBottom >= top && page.top <= bottom) {
            wanted[i] = true;
            // A page in view is kept whatever the budget, but its pixels count and leave less room
            // for its neighbours.
            pixels += qint64(page.pixels.width()) * page.pixels.height();
        } else if (pageBottom >= top - viewHeight && page.top <= bottom + viewHeight) {
            // The distance to the closer viewport edge comes first in the pair, so sorting puts
            // the nearest pages ahead; equal distances go by index.
            near.emplace_back(page.top > bottom ? page.top - bottom : top - pageBottom, i);
        }
    }
    std::sort(near.begin(), near.end());
    for (const auto& [gap, i] : near) {
        pixels += qint64(pages[i].pixels.width()) * pages[i].pixels.height();
        // Stops at the first page that goes over, without trying smaller ones farther away. Pages
        // of 1000 by 1500 pixels count 1.5 million each: 16 make 24 million and fit in 25,165,824,
        // the 17th does not.
        if (pixels > kHeldPixelBudget)
            break;
        wanted[i] = true;
    }
    return wanted;
}

// Reads page positions and scroll values, so relayout has to come first whenever the zoom, the
// viewport or the list of pages has changed.
void PdfView::Private::updateWindow() {
    if (pages.empty() || error)
        return;
    const std::vector<bool> wanted = wantedPages();
    for (int i = 0; i < int(pages.size()); ++i) {
        if (!wanted[i] && !pages[i].image.isNull())
            pages[i].drop();
    }
    ensureRefill(wanted);
    placeProxies();
}

// Keeps at most one re-rendering current. Pages that become wanted while a useful one runs are
// picked up when it finishes, through the updateWindow call in done.
void PdfView::Private::ensureRefill(const std::vector<bool>& wanted) {
    if (refill) {
        // A re-rendering still useful for what is near the viewport goes on; one that only
        // has pages that went away again is dropped.
        const bool useful = std::any_of(refillPending.begin(), refillPending.end(),
                                        [&](int i) { return wanted[i]; });
        // If pages 7, 8 and 9 were asked for and only 9 is still due, the job goes on while 9 is
        // wanted and is cancelled once it is not.
        if (useful)
            return;
        refill->cancel();
        refill->deleteLater();
        refill = nullptr;
        refillPending.clear();
    }
    // Pages in view first, then the rest, each group top to bottom.
    const double top = area->verticalScrollBar()->value();
    const double bottom = top + area->viewport()->height();
    std::vector<int> visible;
    std::vector<int> rest;
    for (int i = 0; i < int(pages.size()); ++i) {
        if (!wanted[i] || !pages[i].image.isNull())
            continue;
        const bool inView = pages[i].top + pages[i].height >= top && pages[i].top <= bottom;
        (inView ? visible : rest).push_back(i);
    }
    visible.insert(visible.end(), rest.begin(), rest.end());
    // Must return before the request below, where an empty list would ask for the whole document.
    if (visible.empty())
        return;
    refillPending = visible;
    refill = printing().rasterise(bytes, kDpi, QList<int>(visible.begin(), visible.end()), q);
    QObject::connect(refill, &platform::RasterJob::pageReady, q,
                     [this](int index, const QImage& image) { onRefilled(index, image); });
    const auto done = [this] {
        refill->deleteLater();
        // Cleared before updateWindow, which would otherwise take the finished job for a running
        // one. That call may start the next refill at once.
        refill = nullptr;
        refillPending.clear();
        updateWindow();
    };
    QObject::connect(refill, &platform::RasterJob::finished, q, done);
    QObject::connect(refill, &platform::RasterJob::failed, q,
                     [this](const QString& message) { fail(message); });
}

void PdfView::Private::onRefilled(int index, const QImage& image) {
    // Comes first, so that a page already delivered no longer counts as a reason to keep the job
    // running.
    std::erase(refillPending, index);
    // After a failure there are no pages, so a late delivery ends here.
    if (index < 0 || index >= int(pages.size()))
        return;
    if (image.isNull()) {
        fail(QStringLiteral("la pagina %1 non si può mostrare").arg(index + 1));
        return;
    }
    // Worked out afresh, as the user may have scrolled on since the request; an image no longer
    // wanted is let go. The page's size was known before, so a repaint is enough and no relayout
    // is needed.
    const std::vector<bool> wanted = wantedPages();
    if (wanted[index] && pages[index].image.isNull()) {
        pages[index].image = image;
        area->viewport()->update();
    }
}

// Pages still in view hand their widget from the old map to kept, so a screen reader keeps the
// same object while scrolling. What is left in the old map has gone out of view and is deleted.
void PdfView::Private::placeProxies() {
    const QSize view = area->viewport()->size();
    const QPointF scroll(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    std::map<int, QWidget*> kept;
    for (int i = 0; i < int(pages.size()); ++i) {
        const QRectF onScreen =
            QRectF(pageLeft(), pages[i].top, pageWidth, pages[i].height).translated(-scroll);
        if (!onScreen.intersects(QRectF(QPointF(0, 0), QSizeF(view))))
            continue;
        QWidget* proxy = nullptr;
        if (auto found = pageProxies.find(i); found != pageProxies.end()) {
            proxy = found->second;
            pageProxies.erase(found);
        } else {
            proxy = new QWidget(area->viewport());
            setAccessibleRole(proxy, QAccessible::Graphic);
            proxy->setAccessibleName(QStringLiteral("Pagina %1").arg(i + 1));
            // The proxies lie over the viewport and would otherwise take the mouse events meant
            // for it.
            proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
            proxy->setAttribute(Qt::WA_NoSystemBackground);
            // Qt keeps a child hidden when it is created under a parent already on screen, so it
            // has to be shown explicitly.
            proxy->show();
        }
        proxy->setGeometry(onScreen.toAlignedRect());
        kept.emplace(i, proxy);
    }
    for (auto& [index, proxy] : pageProxies) delete proxy;
    pageProxies = std::move(kept);
}

void PdfView::Private::paint(QPainter& painter, const QRect& exposed) {
    const QRectF viewRect(area->viewport()->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(viewRect, kAreaRadius, kAreaRadius);
    painter.setClipPath(corners);

    const QPointF scroll(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    const BoxShadow shadow = pageShadow();
    const double reach = shadowReach(shadow);
    // Widened by the shadow's reach, because a page just outside the exposed part can still cast
    // its shadow into it.
    const QRectF dirty = QRectF(exposed).adjusted(-reach, -reach, reach, reach);
    // Sheets are measured in logical pixels and images in real ones: a sheet 360 wide at ratio 2
    // covers 720 device pixels, and imageFor has to choose by that number.
    const double ratio = area->viewport()->devicePixelRatioF();
    for (Page& page : pages) {
        const QRectF sheet =
            QRectF(pageLeft(), page.top, pageWidth, page.height).translated(-scroll);
        if (sheet.bottom() < dirty.top())
            continue;
        // Pages run from top to bottom, so the later ones lie lower still.
        if (sheet.top() > dirty.bottom())
            break;
        if (sheet.isEmpty())
            continue;
        paintBoxShadow(painter, sheet, 0.0, shadow);
        painter.fillRect(sheet, QColor::fromRgba(pdf_colours::kPaper));
        // A page brought back near the view stays blank paper until its image returns.
        if (!page.image.isNull())
            painter.drawImage(sheet, page.imageFor(sheet.width() * ratio));
    }
}

bool PdfView::Private::pointer(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            touch(static_cast<QTouchEvent*>(event));
            // Accepting the start of a touch matters as much as handling it: Qt sends no updates
            // for a touch whose TouchBegin was refused.
            return true;
        case QEvent::Gesture:
            event->accept();
            return true;
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (!(wheel->modifiers() & Qt::ControlModifier))
                return false;
            // Qt's delta is positive when the wheel turns upwards, away from the user.
            const int up =
                wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
            // Steps multiply, so a turn back undoes a turn forward, from 1 to 1.12 and back to 1,
            // unless a limit cut one of them short.
            setZoom(up > 0 ? zoom * kWheelStep : zoom / kWheelStep, wheel->position());
            wheel->accept();
            return true;
        }
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() != Qt::ZoomNativeGesture)
                return false;
            // A trackpad pinch: each step is the change since the last, as a fraction.
            setZoom(zoom * (1.0 + gesture->value()), gesture->position());
            gesture->accept();
            return true;
        }
        default:
            return false;
    }
}

// One finger scrolls and two zoom; with three or more down, nothing moves. Positions are in
// viewport coordinates, which is what setZoom expects of its anchor.
void PdfView::Private::touch(QTouchEvent* event) {
    event->accept();
    const auto stored = [this](int id) {
        return std::find_if(pointers.begin(), pointers.end(),
                            [id](const Pointer& p) { return p.id == id; });
    };
    for (const QEventPoint& point : event->points()) {
        const int id = point.id();
        switch (point.state()) {
            case QEventPoint::State::Pressed:
                // A finger already known is not added again, since the number of entries decides
                // between scrolling and pinching.
                if (stored(id) == pointers.end())
                    pointers.push_back({id, point.position()});
                if (zoom > kMinZoom && !panMode)
                    panMode = true;
                if (pointers.size() == 2) {
                    // A pinch is measured against its start, not its last step, so rounding does
                    // not add up. Fingers 100 apart at zoom 1.5 that spread to 200 give 3.0; at
                    // 400 the result, 6.0, is clamped to 4.
                    pinchStartDistance =
                        distance(pointers.front().position, pointers.back().position);
                    pinchStartZoom = zoom;
                }
                break;
            case QEventPoint::State::Updated: {
                auto found = stored(id);
                if (found == pointers.end())
                    break;
                const QPointF moved = point.position() - found->position;
                // Stored during a pinch too, so when one finger lifts, the other goes on scrolling
                // from where it is, without a jump.
                found->position = point.position();
                if (pointers.size() == 1) {
                    // Zoomed in, the content follows the finger both ways; at 1× the finger
                    // scrolls the column, as any list.
                    if (zoom > kMinZoom)
                        scrollBy(-moved, true);
                    else
                        scrollBy(QPointF(0.0, -moved.y()), false);
                } else if (pointers.size() == 2 && pinchStartDistance > 0.0) {
                    // The start distance is above 0 here, so fingers that landed on the same spot
                    // cause no division by zero.
                    const QPointF first = pointers.front().position;
                    const QPointF last = pointers.back().position;
                    setZoom(pinchStartZoom * distance(first, last) / pinchStartDistance,
                            (first + last) / 2.0);
                }
                break;
            }
            case QEventPoint::State::Released:
                if (auto found = stored(id); found != pointers.end())
                    pointers.erase(found);
                break;
            default:
                break;
        }
    }
    // A cancelled touch brings no releases; fingers left in the list would turn the next single
    // touch into a pinch.
    if (event->type() == QEvent::TouchCancel)
        pointers.clear();
    if (pointers.empty())
        panMode = false;
}

// delta is in scroll terms, opposite to the finger's motion: a finger that moves 30 up passes +30
// and the column goes 30 further down the document.
void PdfView::Private::scrollBy(QPointF delta, bool horizontal) {
    QScrollBar* across = area->horizontalScrollBar();
    QScrollBar* down = area->verticalScrollBar();
    if (horizontal && across->maximum() > 0)
        across->setValue(
            std::clamp(across->value() + int(std::lround(delta.x())), 0, across->maximum()));
    down->setValue(std::clamp(down->value() + int(std::lround(delta.y())), 0, down->maximum()));
}

PdfView::PdfView(QByteArray bytes, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(this, std::move(bytes))) {
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->area = new PageArea(
        {.paint = [this](QPainter& painter, const QRect& exposed) { d->paint(painter, exposed); },
         .scrolled = [this] { d->updateWindow(); },
         .resized =
             [this] {
                 // Positions first: the window is chosen from them and from the new viewport
                 // height.
                 d->relayout();
                 d->updateWindow();
             },
         .pointer =
             [this](QEvent* event) {
                 return d->pointer(event);
             }},
        this);
    d->spinner = new VSpinner(kSpinnerSize, this);
    d->controls = new ZoomControls({.zoom = d->zoom,
                                    .onIn = [this] { d->setZoom(d->zoom * kButtonStep); },
                                    .onOut = [this] { d->setZoom(d->zoom / kButtonStep); },
                                    .onReset =
                                        [this] {
                                            d->setZoom(1.0);
                                        }},
                                   this);
    // Area, spinner and controls must all exist by now, since rebuild uses them without a check.
    d->rebuild();
    // Comes last because rendering can fail at once, and fail() then goes through rebuild again.
    d->render();
}

PdfView::~PdfView() {
    // Cancelled before the children go, so nothing already on its way reaches a half-gone view.
    for (QPointer<platform::RasterJob>* running : {&d->job, &d->refill}) {
        if (*running)
            (*running)->cancel();
    }
    // The area calls back into the state; it goes while the state is still there.
    delete d->area;
    // The proxies were children of the viewport and went with it; the pointers left in the map are
    // not used again.
    d->area = nullptr;
}

QString PdfView::errorMessage(const QString& failure) {
    return QStringLiteral("Anteprima non disponibile: ") + failure;
}

// Speaks of the first rendering only; a refill does not make it true again.
bool PdfView::isLoading() const {
    return d->loading;
}

std::optional<QString> PdfView::errorText() const {
    return d->error;
}

double PdfView::zoom() const {
    return d->zoom;
}

// Counts pages whose image was dropped as well, and falls to 0 after a failure, which clears the
// list.
int PdfView::pageCount() const {
    return int(d->pages.size());
}

// The scroll position is not subtracted, so the result changes with zoom and width but not with
// scrolling. An index out of range gives an empty rectangle.
QRectF PdfView::pageRect(int index) const {
    if (index < 0 || index >= int(d->pages.size()))
        return {};
    const Private::Page& page = d->pages[index];
    return QRectF(d->pageLeft(), page.top, d->pageWidth, page.height);
}

double PdfView::contentWidth() const {
    return d->contentWidth;
}

bool PdfView::holdsImage(int index) const {
    return index >= 0 && index < int(d->pages.size()) && !d->pages[index].image.isNull();
}

int PdfView::heldImageCount() const {
    return int(std::count_if(d->pages.begin(), d->pages.end(),
                             [](const Private::Page& page) { return !page.image.isNull(); }));
}

bool PdfView::isPanning() const {
    return d->panMode;
}

// Asks about visibility relative to this view, so the area is returned even before the view's own
// window is shown.
QAbstractScrollArea* PdfView::pageArea() const {
    return d->area->isVisibleTo(this) ? d->area : nullptr;
}

ZoomControls* PdfView::controls() const {
    return d->controls;
}

void PdfView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizing the area here is what leads to its resized hook, and so to the new page layout.
    d->placeChildren();
}

}  // namespace vellutara
