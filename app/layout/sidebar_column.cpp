#include "layout/sidebar_column.h"

#include "controls/accessible_role.h"
#include "core/springs.h"
#include "kit/provider_scope.h"
#include "layout/app_sidebar_panel.h"
#include "state/ui_state.h"

#include <QMouseEvent>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

// The invisible margin between the sidebar and the page: a tap on it toggles the sidebar.
class ToggleStrip : public QWidget {
public:
    explicit ToggleStrip(SidebarColumn* column) : QWidget(column), column_(column) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleRole(this, QAccessible::Button);
        setAccessibleName(QStringLiteral("Barra laterale"));
    }

    void follow(double t) {
        // Qt's cursors have no one-sided resize arrows: the horizontal resize cursor stands for
        // both directions.
        setCursor(Qt::SizeHorCursor);
        setProperty("opensTowards", t >= 0.5 ? QStringLiteral("left") : QStringLiteral("right"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            column_->toggle();
    }

private:
    SidebarColumn* column_;
};

void _toggleFrom(QWidget* widget) {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(widget))
        container->notifier(sidebarOpenProvider).toggle();
}

}  // namespace

SidebarColumn::SidebarColumn(QString location, QWidget* parent)
    : QWidget(parent),
      panel_(new AppSidebarPanel(
          std::move(location), 1.0, [] {}, this)),
      strip_(new ToggleStrip(this)),
      t_(new SpringValue(1.0, SpringCurve(0.4, 0.88), this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(t_, &SpringValue::valueChanged, this, [this] { applyT(); });
    applyT();
}

SidebarColumn::~SidebarColumn() = default;

void SidebarColumn::setLocation(const QString& location) {
    panel_->setLocation(location);
}

double SidebarColumn::t() const {
    return std::clamp(t_->value(), 0.0, 1.0);
}

int SidebarColumn::widthFor(double t) {
    return int(std::lround(kOpenExtra * t + kCollapsedWidth));
}

void SidebarColumn::toggle() {
    _toggleFrom(this);
}

void SidebarColumn::bindShortcut(QWidget* shell) {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(Qt::META | Qt::Key_B)}) {
        auto* shortcut = new QShortcut(keys, shell);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        QObject::connect(shortcut, &QShortcut::activated, shell, [shell] { _toggleFrom(shell); });
    }
}

void SidebarColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (watching_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    watching_ = true;
    open_ = container->listen(sidebarOpenProvider, [this](const std::optional<bool>&,
                                                          const bool& open) { follow(open); });
    // The first frame shows the choice as it stands, without motion.
    const double start = open_.read() ? 1.0 : 0.0;
    delete t_;
    t_ = new SpringValue(start, SpringCurve(0.4, 0.88), this);
    connect(t_, &SpringValue::valueChanged, this, [this] { applyT(); });
    applyT();
}

void SidebarColumn::follow(bool open) {
    // A change during the motion starts again from the value shown.
    t_->setTarget(open ? 1.0 : 0.0);
}

void SidebarColumn::applyT() {
    // The spring may pass its target; the width and the drawing take it as it is, the
    // sidebar's own rules clamp what needs clamping.
    const double t = t_->value();
    setFixedWidth(widthFor(t));
    panel_->setT(std::clamp(t, 0.0, 1.0));
    static_cast<ToggleStrip*>(strip_)->follow(t);
    Q_EMIT tChanged(t);
}

void SidebarColumn::resizeEvent(QResizeEvent*) {
    panel_->setGeometry(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin);
    strip_->setGeometry(width() - kMargin, 0, kMargin, height());
    strip_->raise();
}

}  // namespace vellutara
