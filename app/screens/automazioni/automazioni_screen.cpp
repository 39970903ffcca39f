/*
 * Shows the automations as a lazy list of cards whose state outlives both the widgets and each new
 * read. The status view's builder hands the rows it receives to setAutomazioni, which matches them
 * by id with the states already held. The list's callbacks then draw cards from those rows and
 * states, so both must be up to date before the list is reset.
 */
#include "screens/automazioni/automazioni_screen.h"

#include "controls/status_view.h"
#include "core/automazioni_api.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/automazioni/automation_card.h"

#include <QPointer>
#include <QSet>

namespace vellutara {

namespace {

using namespace kit::tree;

}  // namespace

AutomazioniList::AutomazioniList(QWidget* parent) : QWidget(parent), list_(new kit::LazyList) {
    list_->setObjectName(QStringLiteral("automazioni-list"));
    list_->setSpacing(kCardGap);
    // Both callbacks go from row to id to state, so a row number is only a position and a reused
    // widget follows whichever automation now stands there.
    list_->setRows(
        {.build = [this](int row) -> QWidget* {
             return new AutomationCard(states_.value(rows_[row].id()));
         },
         .rebind =
             [this](QWidget* widget, int row) {
                 static_cast<AutomationCard*>(widget)->bind(states_.value(rows_[row].id()));
             }},
        0);
    Column{Flex(1, list_)}.applyTo(this);
}

// If states 1, 2 and 3 are held and the read brings 2, 3 and 4, then 2 and 3 keep their state with
// a fresh record, 4 gets a new one and 1 is dropped. Should an id come twice, both rows share one
// state, holding the later record.
void AutomazioniList::setAutomazioni(const std::vector<Rec>& automazioni) {
    rows_ = automazioni;
    QSet<qint64> listed;
    for (const Rec& automazione : rows_) {
        const qint64 id = automazione.id();
        listed.insert(id);
        if (AutomationCardState* known = states_.value(id))
            known->setRecord(automazione);
        else
            states_.insert(id, new AutomationCardState(automazione, this));
    }
    QList<AutomationCardState*> gone;
    for (auto it = states_.begin(); it != states_.end();) {
        if (listed.contains(it.key())) {
            ++it;
        } else {
            // Only set aside here, since cards may still be bound to it; erase returns the next
            // entry, hence no increment in this branch.
            gone << it.value();
            it = states_.erase(it);
        }
    }
    // The cards are bound to the states still listed before the others go.
    list_->reset(int(rows_.size()));
    qDeleteAll(gone);
}

// Scans for the first row with the id, as rows_ and the list share their indexes; null when the id
// is not listed.
AutomationCard* AutomazioniList::card(qint64 id) const {
    for (int row = 0; row < int(rows_.size()); ++row) {
        if (rows_[row].id() == id)
            return static_cast<AutomationCard*>(list_->rowWidget(row));
    }
    return nullptr;
}

QString AutomazioniScreen::pageDescription() {
    return QStringLiteral(
        "Create dalla chat AI, gestite qui: attiva, disattiva, pianifica o cancella.");
}

AutomazioniScreen::AutomazioniScreen(QWidget* parent) : QWidget(parent) {
    // The shared pointer lets copies of the builder see the same list, and the QPointer clears
    // itself if that list is destroyed, so the next call makes a new one with no remembered
    // states.
    auto kept = std::make_shared<QPointer<AutomazioniList>>();
    body_ = new StatusView<Listed<Rec>>(
        {.builder = [kept](const Listed<Rec>& automazioni) -> QWidget* {
             // The same list takes every new read, so the cards keep their state and the
             // page its scroll position.
             if (!*kept)
                 *kept = new AutomazioniList;
             (*kept)->setAutomazioni(automazioni.rows);
             return kept->data();
         },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(automationsProvider); },
         .isEmpty = [](const Listed<Rec>& automazioni) { return automazioni.rows.empty(); },
         .emptyTitle = QStringLiteral("Nessuna automazione ancora"),
         .emptySubtitle = QStringLiteral(
             "Chiedi alla chat AI, es. \"crea un'automazione che mi avvisa quando una fattura "
             "sta per scadere\".")});
    new ListFollow<Rec>(body_, automationsProvider);
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(), .description = pageDescription(), .child = body_}, this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

AutomazioniScreen::~AutomazioniScreen() = default;

// Null while the body's content is anything other than the list, so callers must check.
AutomazioniList* AutomazioniScreen::cards() const {
    return qobject_cast<AutomazioniList*>(body_->content());
}

}  // namespace vellutara
