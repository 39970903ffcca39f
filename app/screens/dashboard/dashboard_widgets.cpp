/*
 * Draws the assistant's chart cards and keeps them in step with the service's list. The container
 * subscribes to the list provider once it has a provider scope, and each change runs rebuild(),
 * which compares the new cards with those on show and replaces the whole grid when they differ.
 * Moving or removing a card does not edit the grid: the request goes to the service and, if it
 * succeeds, the provider is invalidated, so the new order comes back by the same path as the first
 * load. The coroutines hold a QPointer to the container because it can be destroyed while they
 * wait.
 */
#include "screens/dashboard/dashboard_widgets.h"

#include "controls/accessible_role.h"
#include "controls/tone_text.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/wrap_layout.h"
#include "core/dashboard_api.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/snapshot_animation.h"
#include "models/app_error.h"
#include "screens/dashboard/dashboard_chart.h"
#include "screens/dashboard/dashboard_grid.h"

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kChartCardRadius = 22.0;
constexpr int kChartCardPadding = 16;
constexpr int kMetricWidth = 130;
constexpr int kMetricGap = 20;
constexpr int kMetricLineGap = 14;
constexpr double kButtonSide = 28.0;
constexpr double kButtonIcon = 15.0;

const QString kNoData = QStringLiteral("Nessun dato ancora disponibile.");

// The colours are handed to the texts as functions of the tokens rather than as ready values, so
// this code fixes no colour itself.
QColor chartMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor chartForeground(const VTokens& tokens) {
    return tokens.foreground;
}

QColor chartDanger(const VTokens& tokens) {
    return tone::destructive(tokens);
}

ToneText* chartText(const QString& value, ToneTextOptions options) {
    auto* label = new ToneText(value, std::move(options));
    label->setAccessibleName(value);
    return label;
}

// Every metric gets a cell of the same width, so the wrap layout forms even columns: three cells
// need 3 * 130 + 2 * 20 = 430 pixels, and in a narrower row the third goes to a new line.
QWidget* metrics(const std::vector<Rec>& entries) {
    auto* row = new QWidget;
    auto* wrap = new WrapLayout(row, kMetricGap, kMetricLineGap);
    for (const Rec& metric : entries) {
        QWidget* cell =
            Column{spacing(2),
                   chartText(metric.s("label"),
                             {.pixelSize = 12, .maxLines = 2, .colour = chartMuted}),
                   chartText(dashboardFmt(metric.dbl("value")), {.pixelSize = 20,
                                                                 .weight = QFont::Bold,
                                                                 .maxLines = 1,
                                                                 .colour = chartForeground})}
                .build();
        cell->setFixedWidth(kMetricWidth);
        wrap->addWidget(cell);
    }
    return row;
}

std::vector<DashboardChart::Entry> seriesOf(const std::vector<Rec>& series) {
    std::vector<DashboardChart::Entry> entries;
    entries.reserve(series.size());
    for (const Rec& point : series) entries.push_back({point.s("label"), point.dbl("value")});
    return entries;
}

// The four-iterator form of std::equal also compares the lengths, so a list that only grew or
// shrank counts as different. Cards are compared by their whole JSON, so a changed value redraws
// them even when ids and order are the same.
bool sameCards(const std::vector<Rec>& left, const std::vector<Rec>& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const Rec& a, const Rec& b) { return a.json() == b.json(); });
}

}  // namespace

// Null comes back only for a card with neither an error nor data; an empty metrics or series list
// still gives the no-data text, so the card's chart() is not null then.
QWidget* buildDashboardWidgetChart(const Rec& card) {
    const QString error = card.s("error");
    if (!error.isEmpty())
        return chartText(error, {.pixelSize = 14, .colour = chartDanger});
    const std::optional<Rec> data = card.o("data");
    if (!data)
        return nullptr;
    const QString type = card.s("chart_type");
    if (type == u"number") {
        return chartText(
            dashboardFmt(data->dbl("value")),
            {.pixelSize = 30, .weight = QFont::Bold, .maxLines = 1, .colour = chartForeground});
    }
    if (type == u"multi_number") {
        const std::vector<Rec> entries = data->l("metrics");
        if (entries.empty())
            return chartText(kNoData, {.pixelSize = 14, .colour = chartMuted});
        return metrics(entries);
    }
    const std::vector<Rec> series = data->l("series");
    if (series.empty())
        return chartText(kNoData, {.pixelSize = 14, .colour = chartMuted});
    const DashboardChart::Kind kind = type == u"pie"    ? DashboardChart::Kind::pie
                                      : type == u"line" ? DashboardChart::Kind::line
                                                        : DashboardChart::Kind::bar;
    return new DashboardChart(kind, seriesOf(series));
}

DashboardWidgetCard::DashboardWidgetCard(const Rec& card, Actions actions, QWidget* parent)
    : QWidget(parent), id_(card.id()) {
    const QString title = card.s("title");
    const auto button = [](char32_t icon, const QString& tip, std::function<void()> onPressed,
                           bool destructive = false) {
        return new VIconButton({.icon = icon,
                                .onPressed = std::move(onPressed),
                                .tooltip = tip,
                                .size = kButtonSide,
                                .iconSize = kButtonIcon,
                                .destructive = destructive});
    };
    up_ = button(lucide::kArrowUp, QStringLiteral("Sposta su"), std::move(actions.onUp));
    down_ = button(lucide::kArrowDown, QStringLiteral("Sposta giù"), std::move(actions.onDown));
    remove_ = button(lucide::kTrash2, QStringLiteral("Rimuovi widget"), std::move(actions.onRemove),
                     true);
    for (VIconButton* each : {up_, down_, remove_}) {
        each->setAccessibleName(each->options().tooltip);
        setAccessibleRole(each, QAccessible::Button);
    }
    const QString description = card.s("description");
    chart_ = buildDashboardWidgetChart(card);

    // Each gap is added only together with the part below it, so a card without description or
    // chart leaves no blank band. The closing spacer takes the spare height when the card is made
    // taller than its content.
    QWidget* body =
        Column{
            Row{spacing(4),
                Flex(1, Align(Qt::AlignVCenter, chartText(title, {.pixelSize = 14,
                                                                  .weight = QFont::Medium,
                                                                  .maxLines = 2,
                                                                  .colour = chartForeground}))),
                Align(Qt::AlignTop, up_), Align(Qt::AlignTop, down_), Align(Qt::AlignTop, remove_)},
            description.isEmpty() ? Node() : Gap(2),
            description.isEmpty()
                ? nullptr
                : chartText(description, {.pixelSize = 12, .maxLines = 3, .colour = chartMuted}),
            chart_ ? Gap(8) : Node(),
            chart_,
            Spacer()}
            .build();
    auto* surface = new GlassSurface(
        body, GlassStyle{.radius = kChartCardRadius,
                         .padding = QMargins(kChartCardPadding, kChartCardPadding - 2,
                                             kChartCardPadding - 4, kChartCardPadding)});
    Column{Flex(1, surface)}.applyTo(this);
    setAccessibleName(title);
    setAccessibleRole(this, QAccessible::Grouping);
}

DashboardWidgets::DashboardWidgets(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard-widgets"));
    setAccessibleName(QStringLiteral("Widget della dashboard"));
    // Always in the page, to learn when its list comes; with no cards it has no height.
    Column{}.applyTo(this);
}

DashboardWidgets::~DashboardWidgets() = default;

DashboardGrid* DashboardWidgets::grid() const {
    return grid_;
}

QList<DashboardWidgetCard*> DashboardWidgets::cards() const {
    QList<DashboardWidgetCard*> found;
    if (!grid_)
        return found;
    for (QWidget* cell : grid_->cells()) {
        if (auto* card = qobject_cast<DashboardWidgetCard*>(cell))
            found << card;
    }
    return found;
}

void DashboardWidgets::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    subscribe();
}

// Outside a provider scope nothing happens, and the next show event tries again.
void DashboardWidgets::subscribe() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        follow(*container);
}

// May be called by the page as well as by every show event: once the subscription is active,
// further calls return without making a second one, and a container passed later is ignored.
void DashboardWidgets::follow(kit::ProviderContainer& container) {
    if (list_.active())
        return;
    list_ = container.watch(dashboardWidgetsProvider, [this] {
        rebuild();
        // Cards that come while the page is still entering show in its entrance at once.
        kit::SnapshotLayer::recaptureCovering(this);
    });
    // Draws what the provider already holds, without waiting for its next change.
    rebuild();
}

void DashboardWidgets::rebuild() {
    const kit::AsyncValue<std::vector<Rec>> value = list_.read();
    // Loading with nothing yet, failed, or empty: the whole element stays out of the page.
    const bool failed = value.hasError();
    const std::vector<Rec> cards = failed || !value.value() ? std::vector<Rec>() : *value.value();
    // Equal cards keep the present grid, and with it the widgets the user may be using. The test
    // needs a grid: with none, an empty list still goes on and ends at the early return below.
    if (grid_ && sameCards(cards, shown_))
        return;
    // shown_ and the grid change together, because the buttons made below carry indexes into
    // shown_.
    shown_ = cards;
    delete grid_;
    if (cards.empty()) {
        updateGeometry();
        return;
    }
    QList<QWidget*> cells;
    const int count = int(cards.size());
    for (int index = 0; index < count; ++index) {
        const Rec& card = cards[size_t(index)];
        DashboardWidgetCard::Actions actions;
        // With three cards the first gets only down, the second both and the third only up; a
        // single card gets neither.
        if (index > 0)
            actions.onUp = [this, index] {
                move(index, -1);
            };
        if (index + 1 < count)
            actions.onDown = [this, index] {
                move(index, +1);
            };
        // The card is captured by value, since the reference points into a vector that ends with
        // this call.
        actions.onRemove = [this, card] {
            remove(card);
        };
        cells << new DashboardWidgetCard(card, std::move(actions));
    }
    grid_ = new DashboardGrid(cells, kThreeFrom, kTwoFrom);
    layout()->addWidget(grid_);
    updateGeometry();
}

// Swaps one card with its neighbour in the order kept by the service: ids 7, 9, 4 with index 1 and
// step +1 are sent as 7, 4, 9. Nothing is sent when either index falls outside shown_. The buttons
// drop the returned task, which does not stop a QCoro coroutine: it runs on to its end.
QCoro::Task<> DashboardWidgets::move(int index, int step) {
    // The order sent is the list as shown, with the two cards swapped; the cards themselves
    // move only when the list is read again after the answer.
    std::vector<qint64> ids;
    for (const Rec& card : shown_) ids.push_back(card.id());
    const int other = index + step;
    if (index < 0 || other < 0 || index >= int(ids.size()) || other >= int(ids.size()))
        co_return;
    std::swap(ids[size_t(index)], ids[size_t(other)]);
    const QPointer<DashboardWidgets> self(this);
    const auto api = kit::ProviderScope::of(this).read(dashboardApiProvider);
    try {
        QCoro::Task<> request = api->riordinaWidgets(std::move(ids));
        co_await std::move(request);
    } catch (const AppError&) {
        // The cards stay as they were.
        co_return;
    }
    // Marks the list as out of date so that it is read again; the watch set in follow() then calls
    // rebuild().
    if (self)
        kit::ProviderScope::of(self).invalidate(dashboardWidgetsProvider);
}

// The card is taken by value, so it lives in the coroutine's frame through the question and the
// request, even if a rebuild deletes its widget meanwhile. A refused question or a failed request
// leaves the list as it is.
QCoro::Task<> DashboardWidgets::remove(Rec card) {
    const QPointer<DashboardWidgets> self(this);
    QCoro::Task<bool> question = showVConfirm(
        this, QStringLiteral("Rimuovi"),
        QStringLiteral("Il widget viene tolto dalla tua dashboard. Puoi sempre chiederne uno "
                       "nuovo alla chat in qualunque momento."),
        QStringLiteral("Rimuovere \"") + card.s("title") + QStringLiteral("\"?"));
    const bool confirmed = co_await std::move(question);
    if (!confirmed || !self)
        co_return;
    const auto api = kit::ProviderScope::of(self).read(dashboardApiProvider);
    try {
        QCoro::Task<> request = api->rimuoviWidget(card.id());
        co_await std::move(request);
    } catch (const AppError&) {
        co_return;
    }
    if (self)
        kit::ProviderScope::of(self).invalidate(dashboardWidgetsProvider);
}

}  // namespace vellutara
