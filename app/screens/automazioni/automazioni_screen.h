#pragma once

// The automations page: the jobs the service runs for the company, created from the chat and
// managed here, one card each, in the service's order.

#include "controls/list_follow.h"
#include "models/rec.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <vector>

namespace vellutara {

class AutomationCard;
class AutomationCardState;
class ModuleScaffold;
namespace kit {
class LazyList;
}

// The cards in a lazy list, with the state of every automation listed, kept by its id: a
// new read of the list keeps each automation's history and editor as they were, and forgets
// those of automations no longer listed.
class AutomazioniList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardGap = 12;

    explicit AutomazioniList(QWidget* parent = nullptr);

    void setAutomazioni(const std::vector<Rec>& automazioni);
    const std::vector<Rec>& automazioni() const { return rows_; }
    kit::LazyList* list() const { return list_; }
    // The state of the listed automation `id`, or null.
    AutomationCardState* state(qint64 id) const { return states_.value(id); }
    // Its card while it is built, or null.
    AutomationCard* card(qint64 id) const;

private:
    kit::LazyList* list_;
    std::vector<Rec> rows_;
    QHash<qint64, AutomationCardState*> states_;
};

//   shell.routes.push_back(_shellRoute(QStringLiteral("/automazioni"),
//                                      [](const RouteState&) { return new AutomazioniScreen; }));
class AutomazioniScreen : public QWidget {
    Q_OBJECT
public:
    static QString pageTitle() { return QStringLiteral("Automazioni"); }
    static QString pageDescription();

    explicit AutomazioniScreen(QWidget* parent = nullptr);
    ~AutomazioniScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Listed<Rec>>* body() const { return body_; }
    // The cards' list while the page shows automations, else null.
    AutomazioniList* cards() const;

private:
    ModuleScaffold* scaffold_;
    StatusView<Listed<Rec>>* body_;
};

}  // namespace vellutara
