/*
 * Builds the frame around the router's page and moves that one page between a desktop and a phone
 * layout as the window's width changes; a scripted tour that toggles the sidebar and logs frame
 * timings runs beside it. Construction, a new parent, a resize and a show all reach ensureBuilt(),
 * which queues build() once a provider scope is found. From then on arrange() keeps one layout
 * alive at a time. The page has to leave a layout before that layout is deleted, because a widget
 * deletes its children.
 */
#include "app_shell.h"

#include "chat/chat_overlay.h"
#include "core/glass.h"
#include "core/test_env.h"
#include "kit/animation_driver.h"
#include "kit/frame_timings.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/app_sidebar_panel.h"
#include "layout/mobile_shell.h"
#include "layout/sidebar_column.h"
#include "layout/top_bar.h"
#include "state/ui_state.h"

#include <QDir>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

}  // namespace

// ---- SidebarTour -------------------------------------------------------------------------

struct SidebarTour::Private {
    // The frames since the last written line; step() writes them out and starts afresh.
    FrameStats stats;
    std::unique_ptr<FrameTimings> timings;
    kit::Ticker ticker;
    qint64 due = 0;
};

QString SidebarTour::defaultFile() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("perf.txt"));
}

SidebarTour::SidebarTour(QWidget* window, QString filePath, std::function<void()> toggle,
                         QObject* parent)
    : QObject(parent),
      filePath_(std::move(filePath)),
      toggle_(std::move(toggle)),
      d_(std::make_unique<Private>()) {
    d_->timings = std::make_unique<FrameTimings>(
        window, [this](double buildMs, double rasterMs) { recordFrame(buildMs, rasterMs); });
    kit::AnimationDriver& driver = kit::AnimationDriver::instance();
    d_->due = driver.now() + kPeriodMs;
    d_->ticker = driver.addTicker([this](qint64 now) {
        // Due times advance in fixed steps, so small delays do not add up: a tick at 2016 for a
        // due time of 2000 sets the next to 4000.
        if (now < d_->due)
            return;
        // After a stall the tour goes on from now rather than writing the missed stretches.
        d_->due = std::max(d_->due + kPeriodMs, now);
        step();
    });
}

// Defaulted here rather than in the header because unique_ptr needs the complete Private to delete
// it.
SidebarTour::~SidebarTour() = default;

void SidebarTour::recordFrame(double buildMs, double rasterMs) {
    d_->stats.add(buildMs, rasterMs);
}

void SidebarTour::step() {
    appendTimingLine(filePath_, QStringLiteral("sidebar toggle ") + QString::number(toggles_) +
                                    QStringLiteral(": ") + d_->stats.summary() + longestTaskText() +
                                    QStringLiteral("\n"));
    d_->stats = {};
    ++toggles_;
    if (toggle_)
        toggle_();
}

bool _sidebarTour(QWidget* shell) {
    static bool started = false;
    if (started || testEnv("VN_ACTION") != QLatin1String("sidebar"))
        return false;
    started = true;
    // The window outlives any one shell (a sign-out and a new sign-in build another).
    const QPointer<QWidget> window = shell->window();
    // The application object owns the tour, so it outlives the shell that started it; the window
    // is therefore held weakly and the container looked up at each toggle.
    new SidebarTour(
        window, SidebarTour::defaultFile(),
        [window] {
            if (!window)
                return;
            if (kit::ProviderContainer* container = kit::ProviderScope::find(window))
                container->notifier(sidebarOpenProvider).toggle();
        },
        QCoreApplication::instance());
    return true;
}

// ---- AppShell ----------------------------------------------------------------------------

AppShell::AppShell(QString location, QWidget* page, QWidget* parent)
    : QWidget(parent), location_(std::move(location)), page_(page), layout_(new QVBoxLayout(this)) {
    // The desktop and the phone frames take turns in here, as the window's width changes.
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    // The page waits here as a plain child until arrange() places it. setParent() hides a widget,
    // which is why the layouts call show() on it afterwards.
    if (page)
        page->setParent(this);
    ensureBuilt();
}

AppShell::~AppShell() = default;

void AppShell::setPath(const QString& path) {
    if (location_ == path)
        return;
    // Stored even before the parts exist, since they are created from location_; only those
    // present now need telling.
    location_ = path;
    if (mobile_)
        mobile_->setLocation(path);
    if (overlay_)
        overlay_->setLocation(path);
    if (sidebarColumn_)
        sidebarColumn_->setLocation(path);
    _sidebarTour(this);
}

double AppShell::sidebarFraction() const {
    return sidebarColumn_ ? sidebarColumn_->t() : 0.0;
}

int AppShell::pageLeftMargin() const {
    return pageColumnLayout_ ? pageColumnLayout_->contentsMargins().left() : 0;
}

void AppShell::toggleSidebar() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        container->notifier(sidebarOpenProvider).toggle();
}

bool AppShell::event(QEvent* event) {
    // A shell created without a parent finds no provider scope in its constructor; being placed
    // under one is the next chance to build.
    if (event->type() == QEvent::ParentChange)
        ensureBuilt();
    return QWidget::event(event);
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ensureBuilt();
    arrange();
}

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ensureBuilt();
    arrange();
}

void AppShell::ensureBuilt() {
    if (built_ || buildQueued_ || !kit::ProviderScope::find(this))
        return;
    // The router may build the shell while the session is still telling its listeners about a
    // change; the parts watch providers that depend on the session, so they wait for the
    // next turn.
    buildQueued_ = true;
    // With the shell as context object, the queued call is dropped if the shell is deleted first.
    QMetaObject::invokeMethod(
        this, [this] { build(); }, Qt::QueuedConnection);
}

void AppShell::build() {
    // Cleared before the checks: if the shell has left its scope meanwhile, a later event can
    // queue another build.
    buildQueued_ = false;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (built_ || !container)
        return;
    // Must be set before arrange(), which does nothing on an unbuilt shell.
    built_ = true;
    SidebarColumn::bindShortcut(this);
    arrange();
    setFocus(Qt::OtherFocusReason);
    _sidebarTour(this);
}

void AppShell::arrange() {
    if (!built_)
        return;
    // The window's width decides, not the shell's own: 767 gives the phone layout, 768 the
    // desktop. When the fitting layout already stands, neither branch runs, so calling this on
    // each resize is cheap.
    const bool phone = window()->width() < kBreakpoint;
    if (phone && !mobile_) {
        dropDesktop();
        mobile_ = new MobileShell(location_, page_, this);
        layout_->addWidget(mobile_);
        if (page_)
            page_->show();
    } else if (!phone && !desktop_) {
        if (mobile_) {
            // The page is taken back before the delete, or it could be destroyed along with the
            // phone layout.
            if (QWidget* page = mobile_->takeChild())
                page->setParent(this);
            delete mobile_;
            mobile_ = nullptr;
        }
        buildDesktop();
    }
}

void AppShell::buildDesktop() {
    desktop_ = new QWidget(this);
    sidebarColumn_ = new SidebarColumn(location_, desktop_);
    if (perfFlag('n'))
        sidebarColumn_->panel()->hide();  // the column keeps its width, drawn empty
    connect(sidebarColumn_, &SidebarColumn::tChanged, this, [this] { applyFraction(); });

    pageColumn_ = new QWidget(desktop_);
    topBar_ = new TopBar([this] { toggleSidebar(); }, pageColumn_);
    pageHost_ = new QWidget(pageColumn_);
    // The page leaves its host when the window turns narrow.
    pageHostLayout_ = static_cast<QVBoxLayout*>(Column{Flex(1, page_.data())}.applyTo(pageHost_));
    if (page_)
        page_->show();
    // Its margins follow the sidebar's opening.
    pageColumnLayout_ = static_cast<QVBoxLayout*>(
        Column{topBar_, Gap(kMargin), Flex(1, pageHost_)}.applyTo(pageColumn_));
    // A sibling of the page that is not added to the host's layout here; raise() puts it above the
    // page in the stacking order.
    overlay_ = new ChatOverlay(location_, true, pageHost_);
    overlay_->raise();
    if (perfFlag('c')) {
        // The page stays mounted, only out of the drawing.
        topBar_->hide();
        pageHost_->hide();
    }
    Row{sidebarColumn_, Flex(1, pageColumn_)}.applyTo(desktop_);
    layout_->addWidget(desktop_);
    // Sets the starting margins, as tChanged only reports later movement.
    applyFraction();
}

void AppShell::dropDesktop() {
    if (!desktop_)
        return;
    if (page_) {
        pageHostLayout_->removeWidget(page_);
        page_->setParent(this);
    }
    // Takes all the desktop parts with it as descendants. Their raw pointers are cleared below
    // because setPath() and the accessors use null to mean that there is no desktop layout.
    delete desktop_;
    desktop_ = nullptr;
    sidebarColumn_ = nullptr;
    pageColumn_ = nullptr;
    pageColumnLayout_ = nullptr;
    topBar_ = nullptr;
    pageHost_ = nullptr;
    pageHostLayout_ = nullptr;
    overlay_ = nullptr;
}

void AppShell::applyFraction() {
    if (!desktop_)
        return;
    // The left margin shrinks as the sidebar opens: fraction 0 gives 6 pixels, 0.25 gives 4.5
    // rounded to 5, and 1 gives none.
    const int indent = int(std::round((1.0 - sidebarFraction()) * kPageIndent));
    pageColumnLayout_->setContentsMargins(indent, kMargin, kMargin, kMargin);
}

}  // namespace vellutara
