/*
 * Shows the tax deadlines as three summary cards over a table, and lets the user pay, undo or
 * delete from a row. ListFollow feeds the list provider into the status view, whose builder calls
 * buildContent for the cards, the table and the row buttons. Payment goes through a dialog; undo
 * and delete ask for confirmation and then share _run, which sends the request, invalidates the
 * provider and shows the outcome. The set running_ holds the ids with a request on its way, so one
 * row does not send two at once.
 */
#include "screens/scadenze/scadenze_fiscali_screen.h"

#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_stat_card.h"
#include "controls/v_table.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/scadenze_api.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/scadenze.h"
#include "screens/scadenze/scadenze_dialogs.h"
#include "screens/scadenze/scadenze_parts.h"

#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kFiscaliSectionGap = 12;

// Computes the totals from the same rows the table shows, so the cards and the table agree. A dash
// stands in when riepilogoFiscale gives no next date.
QWidget* riepilogo(const std::vector<Rec>& scadenze) {
    const RiepilogoFiscale conti = riepilogoFiscale(scadenze);
    auto* daPagare = new VStatCard({.label = QStringLiteral("Ancora da pagare"),
                                    .value = euro(conti.daPagare),
                                    .icon = lucide::kLandmark});
    auto* aperte = new VStatCard({.label = QStringLiteral("Scadenze aperte"),
                                  .value = QString::number(conti.aperte),
                                  .icon = lucide::kListChecks});
    auto* prossima =
        new VStatCard({.label = QStringLiteral("Prossima scadenza"),
                       .value = conti.prossima ? dataIt(conti.prossima) : QStringLiteral("—"),
                       .icon = lucide::kCheckCircle2});
    auto* row = new StatRow({daPagare, aperte, prossima}, 3);
    row->setObjectName(QStringLiteral("scadenze-fiscali-riepilogo"));
    return row;
}

}  // namespace

QString ScadenzeFiscaliScreen::pageDescription() {
    return QStringLiteral(
        "INPS, imposte e altre scadenze con importo: le depenni tu quando paghi e l'uscita "
        "compare da sola nel Conto Bancario.");
}

ScadenzeFiscaliScreen::ScadenzeFiscaliScreen(QWidget* parent) : QWidget(parent) {
    // A retry invalidates the provider instead of fetching the list itself, so it takes the same
    // way as the refresh after a change. The handlers can capture this because the view ends up
    // inside the page, through the scaffold.
    body_ = new StatusView<Listed<Rec>>(
        {.builder = [this](const Listed<Rec>& scadenze) { return buildContent(scadenze.rows); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(scadenzeFiscaliProvider); },
         .isEmpty = [](const Listed<Rec>& scadenze) { return scadenze.rows.empty(); },
         .emptyTitle = QStringLiteral("Nessuna scadenza ancora"),
         .emptySubtitle = QStringLiteral(
             "Aggiungi la prima scadenza (es. rata INPS) oppure chiedila alla chat.")});
    // Ties the view to the provider. Nothing else here hands it data, so the invalidate calls in
    // this page and in the dialogs take effect through this link.
    new ListFollow<Rec>(body_, scadenzeFiscaliProvider);
    // No callback is passed, because this dialog invalidates the list provider itself after a
    // save, unlike the payment dialog.
    auto* nuova = new VButton({.onPressed = [this] { showNuovaScadenzaFiscale(this); },
                               .label = QStringLiteral("Nuova scadenza"),
                               .icon = lucide::kPlus,
                               .variant = VVariant::primary});
    scaffold_ = new ModuleScaffold({.title = pageTitle(),
                                    .description = pageDescription(),
                                    .actions = {nuova},
                                    .child = body_},
                                   this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

ScadenzeFiscaliScreen::~ScadenzeFiscaliScreen() = default;

// Runs for a list that has arrived and makes new widgets, so table_ is replaced and refers to the
// table of the latest build.
QWidget* ScadenzeFiscaliScreen::buildContent(const std::vector<Rec>& scadenze) {
    // Read once, so that the badges of one table are judged against the same day even if midnight
    // passes meanwhile. The day stays fixed until the content is built again.
    const QDate today = QDate::currentDate();
    table_ = new VTable(
        {.columns = {{QStringLiteral("Scadenza"), 2},
                     {QStringLiteral("Tipo"), 3},
                     {QStringLiteral("Descrizione"), 6},
                     {QStringLiteral("Importo"), 2, true},
                     {QStringLiteral("Stato"), 3}},
         .rowCount = int(scadenze.size()),
         .cells = [scadenze, today](int row) -> QList<QWidget*> {
             // The row is taken from the function's own copy of the list, since the table may ask
             // for cells after the caller's list is gone. The index is not checked: it relies on
             // the table keeping to rowCount, which comes from the same list.
             const Rec& scadenza = scadenze[std::size_t(row)];
             // Passed to the four text cells of the row; the badge works from the record and the
             // day instead.
             const bool pagata = scadenza.s("stato") == u"pagata";
             const QString data = scadenza.s("data_scadenza");
             return {
                 cellText(dataIt(data), 14, QFont::Medium, pagata),
                 cellText(tipoLabel(scadenza.s("tipo")), 14, QFont::Normal, pagata),
                 cellText(scadenza.s("descrizione"), 14, QFont::Normal, pagata, 2),
                 Row{Spacer(), cellText(euro(importoScadenza(scadenza)), 14, QFont::Normal, pagata)}
                     .build(),
                 badgeScadenza(badgeFiscale(scadenza, today))};
         },
         .actions = [this, scadenze](int row) { return actions(scadenze[std::size_t(row)]); },
         .actionsWidth = kActionsWidth,
         .actionsLabel = QStringLiteral("Azioni")});
    table_->setObjectName(QStringLiteral("scadenze-fiscali-table"));
    return Column{spacing(kFiscaliSectionGap), riepilogo(scadenze),
                  Flex(1, new ContentCard(table_, kSectionPadding))}
        .build();
}

QWidget* ScadenzeFiscaliScreen::actions(const Rec& scadenza) {
    // The buttons hold a guarded pointer and their own copy of the record, so a press does nothing
    // once the page is gone and otherwise acts on the row as it was drawn.
    const QPointer<ScadenzeFiscaliScreen> self(this);
    QWidget* primo = nullptr;
    // Only the exact state "da_pagare" gets the payment button; any other value gets the one that
    // undoes a payment.
    if (scadenza.s("stato") == u"da_pagare") {
        primo = new VButton({.keepLabel = true,
                             .onPressed =
                                 [self, scadenza] {
                                     if (self)
                                         self->_paga(scadenza);
                                 },
                             .label = QStringLiteral("Pagata"),
                             .icon = lucide::kCheck,
                             .variant = VVariant::outline,
                             .size = VSize::sm});
    } else {
        primo = new VButton({.keepLabel = true,
                             .onPressed =
                                 [self, scadenza] {
                                     if (self)
                                         self->_annulla(scadenza);
                                 },
                             .label = QStringLiteral("Annulla"),
                             .icon = lucide::kUndo2,
                             .variant = VVariant::ghost,
                             .size = VSize::sm});
    }
    auto* elimina = new VIconButton({.icon = lucide::kTrash2,
                                     .onPressed =
                                         [self, scadenza] {
                                             if (self)
                                                 self->_elimina(scadenza);
                                         },
                                     .tooltip = QStringLiteral("Elimina"),
                                     .destructive = true});
    return Row{spacing(4), Spacer(), Align(Qt::AlignVCenter, primo),
               Align(Qt::AlignVCenter, elimina)}
        .build();
}

// The callback holds the container and not the page, because the payment may finish after the page
// has closed. No entry in running_ is made here: the dialog has its own saving flag.
void ScadenzeFiscaliScreen::_paga(const Rec& scadenza) {
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    showPagaScadenza(this, scadenza,
                     [container] { container->invalidate(scadenzeFiscaliProvider); });
}

// The record is taken by value because the coroutine waits for the user's answer, and a reference
// might not last that long.
QCoro::Task<> ScadenzeFiscaliScreen::_annulla(Rec scadenza) {
    // Spares the user a question while a request for this row is on its way. It does not reserve
    // the row, as the id enters the set only in _run.
    if (running_.count(scadenza.id()))
        co_return;
    const QPointer<ScadenzeFiscaliScreen> self(this);
    // Undoing takes the outflow out of the ledger: a slip of the finger must not do it.
    QCoro::Task<bool> asked =
        showVConfirm(this, QStringLiteral("Annulla pagamento"),
                     QStringLiteral("L'uscita di ") + euro(importoScadenza(scadenza)) +
                         QStringLiteral(" registrata nel Conto Bancario verrà rimossa."),
                     QStringLiteral("Annullare il pagamento di \"") + scadenza.s("descrizione") +
                         QStringLiteral("\"?"),
                     {.destructive = true});
    const bool confirmed = co_await std::move(asked);
    // The page may have been closed while the question was open, so self is tested before this is
    // used again.
    if (!confirmed || !self)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(scadenzeApiProvider);
    const qint64 id = scadenza.id();
    // The operation is wrapped in a function and not started here, so _run can first refuse a row
    // that is already busy. It captures the api and the id by value and does not depend on the
    // page.
    QCoro::Task<> run = _run(
        id, [api, id] { return api->annullaPagamento(id); },
        QStringLiteral("Pagamento annullato: uscita rimossa dal conto."),
        QStringLiteral("Impossibile annullare il pagamento."));
    co_await std::move(run);
}

// Follows the same steps as _annulla: check the row, ask, check the page, then leave the sending
// to _run.
QCoro::Task<> ScadenzeFiscaliScreen::_elimina(Rec scadenza) {
    if (running_.count(scadenza.id()))
        co_return;
    const QPointer<ScadenzeFiscaliScreen> self(this);
    QCoro::Task<bool> asked = showVConfirm(
        this, QStringLiteral("Elimina"),
        QStringLiteral("Eliminare \"") + scadenza.s("descrizione") + QStringLiteral("\"?"),
        QStringLiteral("Eliminare la scadenza?"), {.destructive = true});
    const bool confirmed = co_await std::move(asked);
    // A refusal ends here without a toast, and so does a page closed in the meantime.
    if (!confirmed || !self)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(scadenzeApiProvider);
    const qint64 id = scadenza.id();
    QCoro::Task<> run = _run(
        id, [api, id] { return api->eliminaScadenzaFiscale(id); },
        QStringLiteral("Scadenza eliminata."),
        QStringLiteral("Impossibile eliminare la scadenza."));
    co_await std::move(run);
}

// Common end of undo and delete. The operation and both messages are taken by value, so they stay
// in the coroutine for the whole wait. With id 42 already in the set, insert reports false and the
// second call returns without a request or a toast.
QCoro::Task<> ScadenzeFiscaliScreen::_run(qint64 id, std::function<QCoro::Task<>()> operation,
                                          QString success, QString failure) {
    // Two confirmations can be open over the same row; only the first one sends.
    if (!running_.insert(id).second)
        co_return;
    const QPointer<ScadenzeFiscaliScreen> self(this);
    // Looked up before the wait, because finding the scope needs a live page.
    kit::ProviderContainer* container = &kit::ProviderScope::of(this);
    // Records the outcome so that success and failure share the cleanup below.
    bool ok = true;
    try {
        QCoro::Task<> request = operation();
        co_await std::move(request);
    } catch (const std::exception&) {
        ok = false;
    }
    // The window's scope outlives the page: the list is read again even if the page closed.
    if (ok)
        container->invalidate(scadenzeFiscaliProvider);
    // What follows belongs to the page: both the set and the toast need it alive.
    if (!self)
        co_return;
    // The id is released after a failure too, otherwise the row could not be tried again while
    // this page stays open.
    running_.erase(id);
    toast(this, ok ? success : failure, {.error = !ok});
}

}  // namespace vellutara
