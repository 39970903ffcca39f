/*
 * Runs the editor page's actions on one quote: changing its number and year, moving its status,
 * accepting it, deleting it, and previewing it as a PDF that can be mailed. preventivoAzioni
 * bundles them into the callbacks the page is given. The asynchronous ones share a pattern: keep a
 * QPointer to the page, await the service, stop if the page has gone, then tell the user by toast
 * and reload the quote. The status change and the acceptance also hold the state's busy flag while
 * their request runs, and they refuse to start when it is already set. A mail sent from the
 * preview ends by moving a draft quote to "inviato".
 */
#include "screens/preventivi/preventivo_azioni.h"

#include "controls/toast.h"
#include "controls/v_dialog.h"
#include "core/anagrafiche_api.h"
#include "core/preventivi_api.h"
#include "core/preventivo_pdf.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/preventivi/preventivo_dialogs.h"
#include "state/auth_provider.h"
#include "state/preventivi_lists.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"

#include <QPointer>

namespace vellutara {

namespace {

using Pagina = QPointer<PreventivoEditorPage>;

// Looks the client up through the page's provider scope at each call, so the page must be alive:
// an action that has already awaited something checks its QPointer before coming here.
std::shared_ptr<const PreventiviApi> api(const PreventivoEditorPage& page) {
    return kit::ProviderScope::of(&page).read(preventiviApiProvider);
}

void errore(QWidget* context, const QString& text) {
    toast(context, text, {.error = true});
}

// The status's label, empty for one the quotes do not know.
QString etichettaStato(const std::optional<Preventivo>& record) {
    // The known statuses are checked before statoLabel is asked, so neither a missing record nor
    // an unfamiliar status reaches it.
    if (!record || !statiPreventivo().contains(record->status()))
        return QString();
    return statoLabel(record->status());
}

// The toast of a refused acceptance, from the "error" of the answer's body.
QString rifiutoAccettazione(const std::exception& failure) {
    // The cast gives null for a failure that is not an ApiError, and the body may be absent or not
    // an object. In those cases, or when "error" is not a string, the code stays empty and the
    // general message at the end is used. A body of {"error": "gia_accettato"} gives the "già
    // stato accettato" text.
    const auto* error = dynamic_cast<const ApiError*>(&failure);
    QString code;
    if (error && error->data() && error->data()->is_object()) {
        const auto found = error->data()->find("error");
        if (found != error->data()->end() && found->is_string())
            code = QString::fromStdString(found->get<std::string>());
    }
    if (code == u"piano_pagamenti_mancante")
        return QStringLiteral("Imposta un piano pagamenti prima di accettare il preventivo.");
    if (code == u"gia_accettato")
        return QStringLiteral("Questo preventivo è già stato accettato (commessa già creata).");
    return QStringLiteral("Impossibile accettare il preventivo.");
}

// Takes the page pointer by value, so the coroutine has its own copy to test again after the wait.
// The reload comes first because the number is adopted from the state only once the fresh record
// has been fetched; if the reload throws, nothing is adopted.
QCoro::Task<> ricaricaNumeroAnno(Pagina page) {
    if (!page || !page->state())
        co_return;
    try {
        QCoro::Task<> reload = page->state()->ricarica();
        co_await std::move(reload);
    } catch (const std::exception&) {
        // The dialog already said the number changed; the next poll brings the record.
        co_return;
    }
    if (page && page->state())
        page->state()->adottaNumeroAnno();
}

}  // namespace

// Builds the subject and body offered in the composer; the title is added only when there is one.
// Number 12 with title "Bagno" gives the subject "Preventivo 12 — Bagno" and a body that opens "In
// allegato il preventivo n. 12 (Bagno)."; with no title they are "Preventivo 12" and "In allegato
// il preventivo n. 12.".
MailPreventivo MailPreventivo::di(const Preventivo& quote) {
    const QString numero = quote.numero();
    const QString titolo = quote.titolo();
    MailPreventivo mail;
    mail.oggetto = QStringLiteral("Preventivo ") + numero;
    if (!titolo.isEmpty())
        mail.oggetto += QStringLiteral(" — ") + titolo;
    mail.corpo = QStringLiteral("In allegato il preventivo n. ") + numero;
    if (!titolo.isEmpty())
        mail.corpo += QStringLiteral(" (") + titolo + QLatin1Char(')');
    mail.corpo += QStringLiteral(". Resto a disposizione per qualsiasi chiarimento.");
    return mail;
}

// Opens the dialog with the current year and number, and does nothing for a quote that has no id
// yet. The callback holds a QPointer, not the reference, since the page may be closed before the
// dialog reports the change.
void PreventivoAzioni::_numeroAnno(PreventivoEditorPage& page) {
    PreventivoEditorState* state = page.state();
    if (!state || !state->preventivo() || !state->quoteId())
        return;
    const Preventivo& record = *state->preventivo();
    const Pagina self(&page);
    showNumeroAnno(&page, {.id = *state->quoteId(),
                           .anno = record.anno(),
                           .numero = record.numero(),
                           .onSaved = [self] {
                               ricaricaNumeroAnno(self);
                           }});
}

// The new status is taken by value because it has to outlive the suspension. A move the service
// does not allow comes back as text in the result, not as an exception, so refusal and failed
// request take separate paths to the user.
QCoro::Task<> PreventivoAzioni::_statoTo(PreventivoEditorPage& page, QString stato) {
    const Pagina self(&page);
    PreventivoEditorState* state = page.state();
    if (!state || !state->quoteId() || state->busy())
        co_return;
    const qint64 id = *state->quoteId();
    state->setBusy(true);
    try {
        QCoro::Task<EsitoStato> request = api(page)->cambiaStato(id, stato);
        const EsitoStato esito = co_await std::move(request);
        // The page can be closed while the request runs. The state came from that page, so from
        // here on it is touched only behind this check.
        if (!self)
            co_return;
        if (!esito.errore.isEmpty()) {
            errore(self, QStringLiteral("Transizione non ammessa (stato attuale: ") +
                             esito.statoAttuale + QStringLiteral(")."));
        } else {
            toast(self, QStringLiteral("Stato aggiornato a \"") + etichettaStato(esito.preventivo) +
                            QStringLiteral("\"."));
            QCoro::Task<> reload = state->ricarica();
            co_await std::move(reload);
        }
    } catch (const std::exception&) {
        if (self)
            errore(self, QStringLiteral("Impossibile aggiornare lo stato."));
    }
    // Placed after the catch so that success, refusal and failure all release the flag; an exit
    // that skipped it with the page still open would leave the status and acceptance actions
    // blocked.
    if (self)
        state->setBusy(false);
}

QCoro::Task<> PreventivoAzioni::_accetta(PreventivoEditorPage& page) {
    const Pagina self(&page);
    PreventivoEditorState* state = page.state();
    if (!state || !state->quoteId() || state->busy())
        co_return;
    // The service accepts the quote by id, as it holds it, so unsaved edits are stored first. A
    // save that yields no id ends the action before anything is accepted.
    if (state->dirty()) {
        QCoro::Task<std::optional<qint64>> saving = page.salva(true);
        const std::optional<qint64> saved = co_await std::move(saving);
        if (!self || !saved)
            co_return;
    }
    const qint64 id = *state->quoteId();
    state->setBusy(true);
    try {
        QCoro::Task<Rec> request = api(page)->accetta(id);
        const Rec commessa = co_await std::move(request);
        if (!self)
            co_return;
        toast(self, QStringLiteral("Preventivo accettato: creata la commessa \"") +
                        commessa.s("nome") + QStringLiteral("\"."));
        QCoro::Task<> reload = state->ricarica();
        co_await std::move(reload);
    } catch (const std::exception& failure) {
        if (self)
            errore(self, rifiutoAccettazione(failure));
    }
    if (self)
        state->setBusy(false);
}

// Asks for confirmation before anything is sent, then works in a fixed order: delete on the
// service, clear the editor's state, mark the lists stale, close the page. A failed request
// returns early and leaves the quote open as it was.
QCoro::Task<> PreventivoAzioni::_elimina(PreventivoEditorPage& page) {
    const Pagina self(&page);
    QCoro::Task<bool> asking = showVConfirm(
        &page, QStringLiteral("Elimina"),
        QStringLiteral("Operazione senza possibilità di annullamento (nessun cestino/undo per un "
                       "preventivo già finalizzato)."),
        QStringLiteral("Eliminare questo preventivo?"), {.destructive = true});
    const bool confirmed = co_await std::move(asking);
    // The dialog may stay open for a long time, so the state and the quote's id are read again
    // through the pointer and not kept from before the question.
    if (!self || !confirmed || !self->state() || !self->state()->quoteId())
        co_return;
    PreventivoEditorState* state = self->state();
    try {
        QCoro::Task<> request = api(page)->elimina(*state->quoteId());
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            errore(self, QStringLiteral("Impossibile eliminare il preventivo."));
        co_return;
    }
    if (!self)
        co_return;
    // Nothing is left to keep as a draft, and no lock to give back.
    state->dimenticaPreventivo();
    toast(self, QStringLiteral("Preventivo eliminato."));
    kit::ProviderContainer& container = kit::ProviderScope::of(self);
    // Both the quote list and the work in progress may still hold the deleted quote, so both are
    // invalidated. Closing comes last because nothing may rely on the page after it.
    container.invalidate(preventiviProvider);
    container.invalidate(lavoroInCorsoProvider);
    self->chiudi();
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<> PreventivoAzioni::_anteprima(PreventivoEditorPage& page) {
    const Pagina self(&page);
    PreventivoEditorState* state = page.state();
    if (!state || state->busy())
        co_return;
    // The document shows the quote as the service holds it: save first (a new quote is
    // created here).
    QCoro::Task<std::optional<qint64>> saving = page.salva(true);
    const std::optional<qint64> saved = co_await std::move(saving);
    if (!self || !saved || !state->preventivo())
        co_return;
    kit::ProviderContainer& container = kit::ProviderScope::of(self);
    // The session is read by value: the company must not point into a temporary.
    const AuthState auth = container.read(authProvider);
    const UserCompany* active = auth.activeCompany();
    if (!active) {
        errore(self, QStringLiteral("Nessuna azienda attiva."));
        co_return;
    }
    // Company and record are copied because the panel generates the document later, when this
    // coroutine's locals are gone and the state may hold a newer record.
    const UserCompany company = *active;
    const Preventivo record = *state->preventivo();

    // Stays empty when the read fails, in which case the search below finds no client and the
    // document is generated without one.
    std::vector<Cliente> clienti;
    try {
        QCoro::Task<std::vector<Cliente>> reading = container.future(clientiProvider);
        clienti = co_await std::move(reading);
    } catch (const std::exception&) {
        // Without the registry the quote still goes out, to a typed address.
    }
    if (!self)
        co_return;
    // Stops at the first registry entry that matches. The name comparison lets a quote with no
    // client id still find its client.
    std::optional<Cliente> cliente;
    for (const Cliente& each : clienti) {
        if ((record.clienteId() && each.id() == *record.clienteId()) ||
            each.nome() == record.clienteNome()) {
            cliente = each;
            break;
        }
    }

    const QString fileName = nomeFilePreventivo(record);
    const QString title = QStringLiteral("Preventivo ") + record.numero() + QStringLiteral(" — ") +
                          record.clienteNome();
    const MailPreventivo mail = MailPreventivo::di(record);
    // The registry entry is preferred, with the quote's own id as fallback. If the registry could
    // not be read and the quote has client id 7, the composer gets id 7 and an empty address for
    // the user to fill in.
    std::optional<qint64> clienteId =
        cliente ? std::optional<qint64>(cliente->id()) : record.clienteId();
    std::optional<QString> clienteEmail = cliente ? cliente->email() : std::nullopt;

    // Handed to the panel, which calls it with a way back and a source for the PDF bytes. The
    // values are captured by copy, since this runs after the coroutine has ended; the bytes are
    // asked for only when the attachments are loaded. The page is held as a QPointer because it is
    // needed once more, after sending, to update the status.
    auto composer = [self, fileName, mail, clienteId, clienteEmail](
                        QWidget*, std::function<void()> back,
                        std::function<QCoro::Task<QByteArray>()> bytes) -> MailComposer* {
        return new MailComposer({.to = clienteEmail.value_or(QString()),
                                 .subject = mail.oggetto,
                                 .body = mail.corpo,
                                 .clienteId = clienteId,
                                 .clienteEmail = clienteEmail,
                                 .loadAttachments = [bytes, fileName]()
                                     -> QCoro::Task<std::vector<MailAttachmentRecord>> {
                                     QCoro::Task<QByteArray> reading = bytes();
                                     QByteArray pdf = co_await std::move(reading);
                                     co_return std::vector<MailAttachmentRecord>{
                                         {.bytes = std::move(pdf),
                                          .name = fileName,
                                          .type = QStringLiteral("application/pdf")}};
                                 },
                                 .onSent =
                                     [self, back] {
                                         back();
                                         if (self)
                                             _dopoInvio(*self);
                                     },
                                 .onBack = back,
                                 .successMessage = QStringLiteral("Preventivo inviato per email."),
                                 .ready = true,
                                 .attachmentLabels = {fileName},
                                 .title = QStringLiteral("Invia per email")});
    };
    ModulePanel::open(self->scaffold(), [title, fileName, record, company, cliente, composer](
                                            QWidget*, const std::function<void()>&) {
        return new PdfMailPanel(
            {.title = title,
             .fileName = fileName,
             .generate = [record, company,
                          cliente]() { return generaPreventivoPdf(record, company, cliente); },
             .composerBuilder = composer});
    });
}
#pragma GCC diagnostic pop

// Called once the mail has been sent. Only a quote still in "bozza" is moved, so mailing again one
// that has gone further does not set it back to "inviato".
QCoro::Task<> PreventivoAzioni::_dopoInvio(PreventivoEditorPage& page) {
    const Pagina self(&page);
    PreventivoEditorState* state = page.state();
    if (!state || !state->quoteId() || state->stato() != u"bozza")
        co_return;
    try {
        QCoro::Task<EsitoStato> request =
            api(page)->cambiaStato(*state->quoteId(), QStringLiteral("inviato"));
        const EsitoStato esito = co_await std::move(request);
        if (!self)
            co_return;
        // The reload happens even when the service refused the move, so the editor shows the
        // status the service really has.
        QCoro::Task<> reload = state->ricarica();
        co_await std::move(reload);
        // A move the service refused is no move: saying it was made would be false.
        if (self && esito.errore.isEmpty())
            toast(self, QStringLiteral("Preventivo segnato come inviato."));
    } catch (const std::exception&) {
        // The e-mail went out; the status stays as it was.
    }
}

// The lambdas drop the Task that each coroutine returns: a QCoro coroutine starts when called and
// carries on without its Task, so the page's callbacks return at the first suspension. _numeroAnno
// is an ordinary function and is passed by address.
PreventivoEditorAzioni preventivoAzioni() {
    return {.statoTo = [](PreventivoEditorPage& page,
                          const QString& stato) { PreventivoAzioni::_statoTo(page, stato); },
            .accetta = [](PreventivoEditorPage& page) { PreventivoAzioni::_accetta(page); },
            .numeroAnno = &PreventivoAzioni::_numeroAnno,
            .elimina = [](PreventivoEditorPage& page) { PreventivoAzioni::_elimina(page); },
            .anteprima =
                [](PreventivoEditorPage& page) {
                    PreventivoAzioni::_anteprima(page);
                }};
}

}  // namespace vellutara
