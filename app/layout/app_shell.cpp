#include "app_shell.h"

#include "chat/chat_overlay.h"
#include "core/glass.h"
#include "core/test_env.h"
#include "frame_timings.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "layout/mobile_shell.h"
#include "layout/shell_slots.h"
#include "state/ui_state.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vellutara {

namespace {

QVBoxLayout* _column(QWidget* host) {
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The margin between the sidebar and the page area: a tap toggles the sidebar, and the
// cursor says which way it will go.
class _ToggleStrip : public QWidget {
public:
    _ToggleStrip(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        // Qt has no one-way resize cursors: the horizontal one stands for both directions.
        setCursor(Qt::SizeHorCursor);
        parent->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            follow();
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        onTap_();
    }

private:
    // The rightmost margin of the sidebar column, over its full height.
    void follow() {
        const QWidget* column = parentWidget();
        setGeometry(column->width() - AppShell::kMargin, 0, AppShell::kMargin, column->height());
        raise();
    }

    std::function<void()> onTap_;
};

bool _isToggleKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return event->key() == Qt::Key_B &&
           (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier);
}

}  // namespace

// ---- SidebarTour -------------------------------------------------------------------------

struct SidebarTour::Private {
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
        if (now < d_->due)
            return;
        // After a stall the tour goes on from now rather than writing the missed stretches.
        d_->due = std::max(d_->due + kPeriodMs, now);
        step();
    });
}

SidebarTour::~SidebarTour() = default;

void SidebarTour::recordFrame(double buildMs, double rasterMs) {
    d_->stats.add(buildMs, rasterMs);
}

void SidebarTour::step() {
    appendTimingLine(filePath_, QStringLiteral("sidebar toggle ") + QString::number(toggles_) +
                                    QStringLiteral(": ") + d_->stats.summary() +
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
    new SidebarTour(window, SidebarTour::defaultFile(),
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
    : QWidget(parent), location_(std::move(location)), page_(page), layout_(_column(this)) {
    setFocusPolicy(Qt::StrongFocus);
    if (page)
        page->setParent(this);
    ensureBuilt();
}

AppShell::~AppShell() = default;

void AppShell::setPath(const QString& path) {
    if (location_ == path)
        return;
    location_ = path;
    if (mobile_)
        mobile_->setLocation(path);
    if (overlay_)
        overlay_->setLocation(path);
    if (sidebar_)
        sidebar_->setLocation(path);
    _sidebarTour(this);
}

double AppShell::sidebarFraction() const {
    return fraction_ ? std::clamp(fraction_->value(), 0.0, 1.0) : 0.0;
}

int AppShell::pageLeftMargin() const {
    return pageColumnLayout_ ? pageColumnLayout_->contentsMargins().left() : 0;
}

void AppShell::toggleSidebar() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        container->notifier(sidebarOpenProvider).toggle();
}

bool AppShell::event(QEvent* event) {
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

void AppShell::keyPressEvent(QKeyEvent* event) {
    if (_isToggleKey(event)) {
        event->accept();
        toggleSidebar();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppShell::ensureBuilt() {
    if (built_ || buildQueued_ || !kit::ProviderScope::find(this))
        return;
    // The router may build the shell while the session is still telling its listeners about a
    // change; the parts watch providers that depend on the session, so they wait for the
    // next turn.
    buildQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
}

void AppShell::build() {
    buildQueued_ = false;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (built_ || !container)
        return;
    built_ = true;
    open_ = container->watch(sidebarOpenProvider, [this] {
        if (fraction_)
            fraction_->setTarget(open_.read() ? 1.0 : 0.0);
    });
    fraction_ = new SpringValue(open_.read() ? 1.0 : 0.0, kSidebarSpring, this);
    connect(fraction_, &SpringValue::valueChanged, this, [this] { applyFraction(sidebarFraction()); });
    arrange();
    setFocus(Qt::OtherFocusReason);
    _sidebarTour(this);
}

void AppShell::arrange() {
    if (!built_)
        return;
    const bool phone = window()->width() < kBreakpoint;
    if (phone && !mobile_) {
        dropDesktop();
        mobile_ = new MobileShell(location_, page_, this);
        layout_->addWidget(mobile_);
        if (page_)
            page_->show();
    } else if (!phone && !desktop_) {
        if (mobile_) {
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
    auto* row = new QHBoxLayout(desktop_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const double t = sidebarFraction();
    sidebarColumn_ = new QWidget(desktop_);
    auto* sidebarLayout = _column(sidebarColumn_);
    sidebarLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    if (!perfFlag('n')) {
        sidebar_ = std::make_unique<SidebarSlot>(makeSidebarPanel(location_, t));
        sidebarLayout->addWidget(sidebar_->widget);
    }
    strip_ = new _ToggleStrip([this] { toggleSidebar(); }, sidebarColumn_);
    row->addWidget(sidebarColumn_);

    pageColumn_ = new QWidget(desktop_);
    pageColumnLayout_ = _column(pageColumn_);
    topBar_ = makeTopBar([this] { toggleSidebar(); });
    topBar_->setParent(pageColumn_);
    pageColumnLayout_->addWidget(topBar_);
    pageColumnLayout_->addSpacing(kMargin);
    pageHost_ = new QWidget(pageColumn_);
    pageHostLayout_ = _column(pageHost_);
    if (page_) {
        pageHostLayout_->addWidget(page_);
        page_->show();
    }
    pageColumnLayout_->addWidget(pageHost_, 1);
    overlay_ = new ChatOverlay(location_, true, pageHost_);
    overlay_->raise();
    if (perfFlag('c')) {
        // The page stays mounted, only out of the drawing.
        topBar_->hide();
        pageHost_->hide();
    }
    row->addWidget(pageColumn_, 1);
    layout_->addWidget(desktop_);
    applyFraction(t);
}

void AppShell::dropDesktop() {
    if (!desktop_)
        return;
    if (page_) {
        pageHostLayout_->removeWidget(page_);
        page_->setParent(this);
    }
    sidebar_.reset();
    delete desktop_;
    desktop_ = nullptr;
    sidebarColumn_ = nullptr;
    strip_ = nullptr;
    pageColumn_ = nullptr;
    pageColumnLayout_ = nullptr;
    topBar_ = nullptr;
    pageHost_ = nullptr;
    pageHostLayout_ = nullptr;
    overlay_ = nullptr;
}

void AppShell::applyFraction(double t) {
    if (!desktop_)
        return;
    const int width = int(std::round(kExpandedExtra * t)) + kCollapsedWidth;
    sidebarColumn_->setFixedWidth(width);
    const int indent = int(std::round((1.0 - t) * kPageIndent));
    pageColumnLayout_->setContentsMargins(indent, kMargin, kMargin, kMargin);
    if (sidebar_)
        sidebar_->setOpenFraction(t);
}

}  // namespace vellutara
