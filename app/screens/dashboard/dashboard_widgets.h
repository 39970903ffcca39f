#pragma once

// The chart cards under the dashboard's summary: the cards the assistant made for the user,
// in the service's order, each movable one place up or down and removable after a question.
// While the list loads, when it fails and when it is empty, nothing at all is shown.

#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellutara {

class DashboardGrid;
class VIconButton;

// The chart of one card, decided in this order: its "error" text; nothing without "data";
// the number; the row of metrics; otherwise a pie, a line or (any other type) bars. Null
// when there is nothing to draw.
QWidget* buildDashboardWidgetChart(const Rec& card);

// One card on a glass surface: title, move up, move down and remove, the description, then
// the chart.
class DashboardWidgetCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Absent: the button is drawn disabled (the first card cannot go up, the last down).
        std::function<void()> onUp;
        std::function<void()> onDown;
        std::function<void()> onRemove;
    };

    DashboardWidgetCard(const Rec& card, Actions actions, QWidget* parent = nullptr);

    qint64 widgetId() const { return id_; }
    VIconButton* upButton() const { return up_; }
    VIconButton* downButton() const { return down_; }
    VIconButton* removeButton() const { return remove_; }
    // The chart as decided for the card; null when it draws nothing.
    QWidget* chart() const { return chart_; }

private:
    qint64 id_;
    VIconButton* up_;
    VIconButton* down_;
    VIconButton* remove_;
    QWidget* chart_;
};

class DashboardWidgets : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThreeFrom = 1000;
    static constexpr int kTwoFrom = 600;

    explicit DashboardWidgets(QWidget* parent = nullptr);
    ~DashboardWidgets() override;

    // Watches the list in `container` from now on: content built while its page is still
    // covered by the page's entrance has no show event to start from.
    void follow(kit::ProviderContainer& container);
    // The grid while cards are shown; null (and no height) while loading, failed or empty.
    DashboardGrid* grid() const;
    QList<DashboardWidgetCard*> cards() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void subscribe();
    void rebuild();
    QCoro::Task<> move(int index, int step);
    QCoro::Task<> remove(Rec card);

    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> list_;
    std::vector<Rec> shown_;
    QPointer<DashboardGrid> grid_;
};

}  // namespace vellutara
