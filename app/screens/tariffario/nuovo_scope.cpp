/*
 * Builds a form that is thrown away and made anew after each choice, with the choices kept in
 * members so that they carry over. chooseCliente, chooseCantiere and chooseSource store a value
 * and call rebuild, which fills the selects from the lists given at construction and from sites_.
 * The sites come from a provider that depends on the chosen client, so watchSites replaces its
 * subscription when the client changes. The Continua handler resolves the source key to its items,
 * closes the dialog and then calls the page's handler.
 */
#include "screens/tariffario/nuovo_scope.h"

#include "controls/form_blocks.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QBoxLayout>
#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

// The key of the entry without items. It matches no CloneSource key, so Continua hands over an
// empty list.
const QString kVuoto = QStringLiteral("vuoto");
const QString kGenerale = QStringLiteral("generale");

}  // namespace

QString NuovoScope::subtitle() {
    return QStringLiteral(
        "Scegli il cliente (e opzionalmente la commessa) e da quale tariffario partire — le "
        "voci vengono copiate, poi modificabili.");
}

QString NuovoScope::sourceLabel(const CloneSource& source) {
    // A source labelled Generale with 12 items reads "Copia da: Generale (12 voci)"; with one item
    // it ends in "(1 voce)".
    return QStringLiteral("Copia da: ") + source.label + QStringLiteral(" (") +
           countPhrase(qint64(source.voci.size()), QStringLiteral("%1 voce"),
                       QStringLiteral("%1 voci")) +
           QLatin1Char(')');
}

NuovoScope::NuovoScope(std::vector<Cliente> clienti, std::vector<CloneSource> sources,
                       NuovoScopeHandler onContinue, QWidget* parent)
    : QWidget(parent),
      clienti_(std::move(clienti)),
      sources_(std::move(sources)),
      onContinue_(std::move(onContinue)) {
    clone_ = kVuoto;
    // Starts on the general list when it is offered, else on the empty one.
    for (const CloneSource& source : sources_) {
        if (source.key == kGenerale)
            clone_ = kGenerale;
    }
    Column{Flex(1, Keep(column_, Column{}))}.applyTo(this);
    rebuild();
}

void NuovoScope::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The provider scope is found through the parents, which the constructor may not have yet; a
    // client chosen before showing gets its sites here.
    watchSites();
}

void NuovoScope::watchSites() {
    // The old client's subscription and sites go first, so the new client's select does not start
    // with the other's sites.
    sitesWatch_ = {};
    sites_.clear();
    if (!clienteId_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    const auto read = [this] {
        // While there is no value yet the list is empty, and the select offers just the
        // whole-client entry.
        sites_ = sitesWatch_.read().value().value_or(std::vector<Cantiere>());
        rebuild();
    };
    sitesWatch_ = container->watch(cantieriProvider(*clienteId_), read);
    // Called by hand once the subscription is assigned, because read goes through sitesWatch_.
    read();
}

void NuovoScope::chooseCliente(qint64 id) {
    clienteId_ = id;
    // A site belongs to one client, so the choice does not survive a change of client.
    cantiereId_.reset();
    watchSites();
    // watchSites returns without drawing when it finds no scope, so the site field's appearance
    // depends on this call.
    rebuild();
}

void NuovoScope::chooseCantiere(qint64 id) {
    // Id 0 is the entry for all sites; it is stored as no site, not as a zero id.
    if (id == 0)
        cantiereId_.reset();
    else
        cantiereId_ = id;
    rebuild();
}

void NuovoScope::chooseSource(const QString& key) {
    clone_ = key;
    rebuild();
}

void NuovoScope::rebuild() {
    // Built anew on every choice; the old controls go once their own handlers have returned.
    if (body_) {
        column_->removeWidget(body_);
        // Deletion waits for the event loop, and until then the old form would stay visible beside
        // the new one.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget;

    QList<VSelectItem> clienti;
    for (const Cliente& cliente : clienti_)
        clienti.append({QVariant(cliente.id()), cliente.nome()});
    cliente_ = new VSelect({.value = clienteId_ ? QVariant(*clienteId_) : QVariant(),
                            .items = std::move(clienti),
                            .placeholder = QStringLiteral("Seleziona cliente")});
    cliente_->setOnChanged([this](const QVariant& chosen) { chooseCliente(chosen.toLongLong()); });

    cantiere_ = nullptr;
    QWidget* cantiereField = nullptr;
    if (clienteId_) {
        QList<VSelectItem> sites{
            {QVariant(qint64(0)), QStringLiteral("Tutte le commesse (livello cliente)")}};
        for (const Cantiere& site : sites_) sites.append({QVariant(site.id()), site.s("nome")});
        cantiere_ = new VSelect({.value = QVariant(cantiereId_.value_or(0)),
                                 .items = std::move(sites),
                                 .placeholder = QStringLiteral("Commessa")});
        cantiere_->setOnChanged(
            [this](const QVariant& chosen) { chooseCantiere(chosen.toLongLong()); });
        cantiereField = new LField(QStringLiteral("Commessa (opzionale — lascia vuoto per un "
                                                  "tariffario valido su tutte le commesse di "
                                                  "questo cliente)"),
                                   cantiere_);
    }

    QList<VSelectItem> partenze{{kVuoto, QStringLiteral("Vuoto (nessuna voce)")}};
    for (const CloneSource& source : sources_) partenze.append({source.key, sourceLabel(source)});
    source_ = new VSelect(
        {.value = clone_, .items = std::move(partenze), .placeholder = QStringLiteral("Parti da")});
    source_->setOnChanged([this](const QVariant& chosen) { chooseSource(chosen.toString()); });

    const QPointer<NuovoScope> self(this);
    continue_ = new VButton({.onPressed = clienteId_ ? std::function<void()>([self] {
                                 if (!self)
                                     return;
                                 // Scope, items and handler are copied out of the form before the
                                 // dialog is popped, since closing may destroy it; the handler
                                 // then runs from local copies.
                                 const TariffarioScope scope{self->clienteId_, self->cantiereId_};
                                 std::vector<Rec> voci;
                                 for (const CloneSource& source : self->sources_) {
                                     if (source.key == self->clone_)
                                         voci = source.voci;
                                 }
                                 const NuovoScopeHandler handler = self->onContinue_;
                                 if (VDialogRoute* route = VDialogRoute::of(self))
                                     route->pop(true);
                                 if (handler)
                                     handler(scope, std::move(voci));
                             })
                                                     : std::function<void()>(),
                             .label = QStringLiteral("Continua"),
                             .variant = VVariant::primary});

    Column{spacing(kFieldGap), new LField(QStringLiteral("Cliente"), cliente_), cantiereField,
           new LField(QStringLiteral("Parti da"), source_), Row{Spacer(), continue_}}
        .applyTo(body_);
    column_->addWidget(body_);
}

VDialogRoute* showNuovoScope(QWidget* context, std::vector<Cliente> clienti,
                             std::vector<CloneSource> sources, NuovoScopeHandler onContinue) {
    // The lambda is not mutable, so its captures cannot be moved from and the form gets copies of
    // the lists.
    return openVDialog(context, [clienti = std::move(clienti), sources = std::move(sources),
                                 onContinue = std::move(onContinue)](VDialogRoute&) {
        return new VDialogFrame({.title = NuovoScope::title(),
                                 .subtitle = NuovoScope::subtitle(),
                                 .body = new NuovoScope(clienti, sources, onContinue),
                                 .maxWidth = NuovoScope::kWidth});
    });
}

}  // namespace vellutara
