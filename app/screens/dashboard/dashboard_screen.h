#pragma once

// The home page: the active company's turnover for a chosen year, its quotes and job orders,
// the accountant and the tax piggy bank, the user's own pending work, and below them the chart
// cards the assistant made. Each user picks on the service which sections it shows; a user
// with several companies switches the active one here.

#include "kit/providers.h"
#include "models/rec.h"
#include "models/session.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;

namespace vellutara {

class DashboardCascade;
class DashboardGrid;
class DashboardWidgets;
class ModuleScaffold;
class VCheckbox;
class VPopover;
class VSelect;
template <class T>
class StatusView;

// Whether the preferences show `section`: yes unless its "visible" is false, and yes for every
// section while there are no preferences.
bool dashboardSectionVisible(const std::optional<Rec>& prefs, const char* section);

// A stat card on a glass surface: the title with an optional year select and the icon at the
// end of its row, the value, the subtitle. It takes no pointer input.
class DashboardStatCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        char32_t icon = 0;
        QString title;
        QString value;
        QString subtitle;
        QWidget* yearSelect = nullptr;
    };

    explicit DashboardStatCard(Options options, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    const QString& value() const { return value_; }
    const QString& subtitle() const { return subtitle_; }
    VSelect* yearSelect() const { return yearSelect_; }

private:
    QString title_;
    QString value_;
    QString subtitle_;
    VSelect* yearSelect_;
};

// One counter of the to-do card: the count in a badge (outlined below 1, solid from 1) and its
// label, with an optional icon before the badge.
class DashboardPending : public QWidget {
    Q_OBJECT
public:
    DashboardPending(qint64 count, const QString& label, char32_t icon = 0,
                     QWidget* parent = nullptr);
    qint64 count() const { return count_; }
    bool solid() const { return solid_; }

private:
    qint64 count_;
    bool solid_;
};

// "Personalizza" and its popover: one row per section the service lets the user show or hide,
// each flipping its box at once and handing the new value on.
class DashboardSectionCustomizer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 270;

    explicit DashboardSectionCustomizer(std::function<void(QString, bool)> onChanged,
                                        QWidget* parent = nullptr);

    // Applies from the next time the popover opens: rows keep what the user set until then.
    void setPrefs(Rec prefs) { prefs_ = std::move(prefs); }
    VPopover* popover() const { return popover_; }
    // The rows' boxes by section key, while the popover is open.
    VCheckbox* box(const QString& section) const;

private:
    QWidget* buildRows(std::function<void()> close);

    std::function<void(QString, bool)> onChanged_;
    Rec prefs_;
    VPopover* popover_;
    QList<QPair<QString, QPointer<VCheckbox>>> boxes_;
};

//   shell.routes.push_back(_shellRoute(QStringLiteral("/"),
//                                      [](const RouteState&) { return new DashboardScreen; }));
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatThreeFrom = 900;
    static constexpr int kStatTwoFrom = 600;

    explicit DashboardScreen(QWidget* parent = nullptr);
    ~DashboardScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Rec>* summaryView() const { return summary_; }
    // Null while the preferences are loading or failed.
    DashboardSectionCustomizer* customizer() const;
    // Null with fewer than two companies.
    VSelect* companySelect() const;
    DashboardCascade* cascade() const { return cascade_; }
    // Parts of the content on show; null when absent.
    DashboardGrid* statGrid() const;
    QWidget* accountantCard() const { return accountant_; }
    QWidget* todoCard() const { return todo_; }
    DashboardWidgets* widgets() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void subscribe();
    void refreshActions();
    void onPrefs();
    std::optional<Rec> prefs() const;
    QWidget* buildContent(const Rec& summary);
    QWidget* buildStatGrid(const Rec& summary);
    QWidget* buildAccountant(const Rec& summary);
    QWidget* buildTodo(const Rec& summary);
    QWidget* buildYearSelect(qint64 year);
    QCoro::Task<> setSection(QString section, Json extra);
    QCoro::Task<> switchCompany(QString slug);

    ModuleScaffold* scaffold_;
    StatusView<Rec>* summary_;
    DashboardCascade* cascade_;
    DashboardSectionCustomizer* customizer_;
    VSelect* company_;
    QPointer<QScrollArea> scroll_;
    QPointer<DashboardGrid> statGrid_;
    QPointer<QWidget> accountant_;
    QPointer<QWidget> todo_;
    QPointer<DashboardWidgets> widgets_;
    kit::ProviderSubscription<kit::AsyncValue<Rec>> prefs_;
    kit::ProviderSubscription<AuthState> auth_;
    std::optional<Rec> shownPrefs_;
};

}  // namespace vellutara
