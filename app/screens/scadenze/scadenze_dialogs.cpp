/*
 * Builds the five modal forms of the deadline and ledger pages and turns their input into
 * requests. A show function opens a frame through openFrame, whose builder creates the form
 * widget; field handlers copy the input into members and call refresh where the button depends on
 * it, and refresh decides whether the button has a handler. Four forms then send their request in
 * a coroutine guarded by saving_, and after the wait they touch the widget only through a
 * QPointer, since the dialog may be gone by then. The date correction sends nothing itself and
 * hands the date to its caller.
 */
#include "screens/scadenze/scadenze_dialogs.h"

#include "controls/capped_scroll.h"
#include "controls/control_access.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_currency_field.h"
#include "controls/v_date_field.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/banca_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/scadenze_api.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/scadenze.h"
#include "screens/scadenze/scadenze_parts.h"

#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kFieldGap = 12;

// Start value of the date in the forms for new entries and payments: today by the computer's local
// clock. The date therefore does not hold back the button unless the field is emptied.
QString oggi() {
    return isoDate(QDate::currentDate());
}

// Keeps the order of the label table, so the menu lists the choices as the table does.
QList<VSelectItem> itemsOf(const Etichette& table) {
    QList<VSelectItem> items;
    for (const auto& [key, label] : table) items.append({key, label});
    return items;
}

// Makes a select over a label table. The user sees the label, while the form gets the key, which
// is what goes into the request.
VSelect* select(const Etichette& table, const QString& value, const QString& label,
                std::function<void(const QString&)> onChosen) {
    auto* field = new VSelect({.value = value, .items = itemsOf(table), .placeholder = label});
    // The handler writes the choice back to the field before telling the form, so what shows and
    // what the form holds stay the same. It captures the raw field pointer, which holds because
    // the handler is stored on that same field.
    field->setOnChanged([field, onChosen = std::move(onChosen)](const QVariant& chosen) {
        field->setValue(chosen);
        onChosen(chosen.toString());
    });
    return field;
}

// Works as select does, for an ISO date: the new value goes back into the field first, then to the
// form.
VDateField* dateField(const QString& value, std::function<void(const QString&)> onChosen) {
    auto* field = new VDateField({.value = value});
    field->setOnChanged([field, onChosen = std::move(onChosen)](const QString& iso) {
        field->setValue(iso);
        onChosen(iso);
    });
    return field;
}

// The button starts without a press handler; the form's first refresh, at the end of its
// constructor, decides whether to give it one.
VButton* primaryButton(const QString& label, char32_t icon) {
    return new VButton({.label = label, .icon = icon, .variant = VVariant::primary});
}

// The fields in a column that scrolls when the window is short, the button at the right.
void layOut(QWidget* dialog, std::vector<Node> fields, VButton* button) {
    // The gap entry goes in front of the caller's fields, as in the other rows and columns here
    // that set one. The list is taken by value so that this and the button row can be added
    // without changing the caller's own.
    fields.insert(fields.begin(), spacing(kFieldGap));
    fields.push_back(Row{Spacer(), button});
    // The cap is a function, not a fixed number, so it can follow the window's height when the
    // window is resized.
    auto* scroll = new CappedScroll(Column(fields).build(), [](const QWidget& self) {
        return self.window() ? self.window()->height() : 480;
    });
    Column{Flex(1, scroll)}.applyTo(dialog);
}

// The form is made inside the route's builder, not here. Everything the builder needs is captured
// by value, because the parameters of openFrame are gone once it returns.
VDialogRoute* openFrame(QWidget* context, std::function<QWidget*()> body, const QString& title,
                        const QString& subtitle, double width) {
    return openVDialog(context, [body = std::move(body), title, subtitle, width](VDialogRoute&) {
        return new VDialogFrame(
            {.title = title, .subtitle = subtitle, .body = body(), .maxWidth = width});
    });
}

// Does nothing when the widget sits in no dialog route, so a form shown on its own can still run
// its save to the end.
void closeDialog(QWidget* dialog) {
    if (VDialogRoute* route = VDialogRoute::of(dialog))
        route->pop(true);
}

}  // namespace

// ---- New document deadline ----

NuovoDocumentoDialog::NuovoDocumentoDialog(kit::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(&container), data_(oggi()) {
    // save_ must exist before any field handler can run, because refresh uses it without a check.
    save_ = primaryButton(QStringLiteral("Aggiungi"), lucide::kPlus);
    auto* titolo = new VTextField({.placeholder = QStringLiteral("Es. Assicurazione RCT"),
                                   .onChanged = [this](const QString& text) {
                                       titolo_ = text;
                                       refresh();
                                   }});
    auto* intestatario = new VTextField(
        {.placeholder = QStringLiteral("Facoltativo"), .onChanged = [this](const QString& text) {
             // No refresh here, nor for the category: this field is optional and the category has
             // a default, so neither can change whether the form is ready.
             intestatario_ = text;
         }});
    layOut(
        this,
        {new LField(QStringLiteral("Titolo"), titolo),
         new LField(QStringLiteral("Categoria"),
                    select(categorieDocumenti(), categoria_, QStringLiteral("Categoria"),
                           [this](const QString& key) { categoria_ = key; })),
         new FieldRow({new LField(QStringLiteral("Intestatario"), intestatario),
                       new LField(QStringLiteral("Scadenza"), dateField(data_,
                                                                        [this](const QString& iso) {
                                                                            data_ = iso;
                                                                            refresh();
                                                                        }))})},
        save_);
    // Sets the opening state: the title is still empty, so the button gets no handler although the
    // date is already filled in.
    refresh();
}

void NuovoDocumentoDialog::refresh() {
    // Any character counts: a title of blanks is still one the user typed.
    const bool ready = !saving_ && !titolo_.isEmpty() && !data_.isEmpty();
    save_->setLoading(saving_);
    // An empty function leaves the button nothing to call. Otherwise the handler drops the
    // returned task, which does not stop the save: a QCoro task starts running at once and goes on
    // without its Task object.
    save_->setOnPressed(ready ? std::function<void()>([this] { _salva(); })
                              : std::function<void()>());
}

// Sends the new deadline and closes the form on success. The code after the wait may run without
// the dialog, so whatever it needs then is copied to locals first.
QCoro::Task<> NuovoDocumentoDialog::_salva() {
    // The method is public and can be called without the button, so the flag is checked here as
    // well as in refresh.
    if (saving_)
        co_return;
    // Set before the first wait, so that a second call made meanwhile sees it. It goes back to
    // false only on failure; after a success the dialog is closing and must not send again.
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    Json body = Json::object();
    body["titolo"] = titolo_.toStdString();
    body["categoria"] = categoria_.toStdString();
    // An empty value is left out of the body rather than sent as an empty string.
    if (!intestatario_.isEmpty())
        body["intestatario"] = intestatario_.toStdString();
    // Cuts the text to the ten characters of a plain date: "2025-03-31T00:00" becomes
    // "2025-03-31", and a bare date passes unchanged.
    body["dataScadenza"] = data_.left(10).toStdString();
    const QPointer<NuovoDocumentoDialog> self(this);
    // The member cannot be read once the dialog is destroyed, but the container is still needed
    // after the wait to refresh the register.
    kit::ProviderContainer* container = container_;
    const auto api = container->read(scadenzeApiProvider);
    try {
        QCoro::Task<> request = api->aggiungiDocumento(std::move(body));
        co_await std::move(request);
    } catch (const std::exception&) {
        // The toast and the form's state both need the live widget. saving_ is cleared before
        // refresh, since refresh reads it to give the button its handler back for another try.
        if (self) {
            toast(self, QStringLiteral("Impossibile aggiungere la scadenza."), {.error = true});
            self->saving_ = false;
            self->refresh();
        }
        co_return;
    }
    // Stands outside the check on self, because the deadline was added even if the dialog has gone
    // in the meantime.
    tellSaveEnded(inFlight, QStringLiteral("Scadenza aggiunta."));
    // Makes the register read its data again. The failure path returns before this, so a refused
    // request causes no new read.
    container->invalidate(documentiScadenzeProvider);
    if (self)
        closeDialog(self);
}

// The container comes from the scope around the context and is captured by reference, so it must
// outlive the open dialog.
VDialogRoute* showNuovoDocumento(QWidget* context) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openFrame(
        context, [&container] { return new NuovoDocumentoDialog(container); },
        QStringLiteral("Nuova scadenza documento"), QString(), NuovoDocumentoDialog::kWidth);
}

// ---- Date correction ----

CorreggiDocumentoDialog::CorreggiDocumentoDialog(const Rec& documento,
                                                 std::function<void(QString)> onSave,
                                                 QWidget* parent)
    : QWidget(parent), onSave_(std::move(onSave)) {
    // A date the service sent short or unreadable opens empty: the user sets a real one.
    const std::optional<QDate> date = dataIso(documento.s("data_scadenza"));
    // With an empty date the form opens with Salva inactive, as refresh gives it no handler until
    // a date is picked.
    data_ = date ? isoDate(*date) : QString();
    save_ = primaryButton(QStringLiteral("Salva"), 0);
    layOut(
        this,
        {new LField(QStringLiteral("Nuova data di scadenza"), dateField(data_,
                                                                        [this](const QString& iso) {
                                                                            data_ = iso;
                                                                            refresh();
                                                                        }))},
        save_);
    refresh();
}

// There is no saving state here, because the press only hands the date over. The handler reads
// data_ when pressed, not when it is installed, so the last date picked is the one used.
void CorreggiDocumentoDialog::refresh() {
    save_->setOnPressed(data_.isEmpty() ? std::function<void()>() : [this] {
        const QString data = data_.left(10);
        // Copied, like the date, because closing may destroy the dialog and with it onSave_ and
        // this very handler. After closeDialog only the two locals are used.
        const auto onSave = onSave_;
        closeDialog(this);
        onSave(data);
    });
}

// The record is captured by value, since the caller's reference need not last as long as the
// builder. The subtitle joins the title and the label of the date's source, so the user sees where
// the date being corrected came from.
VDialogRoute* showCorreggiDocumento(QWidget* context, const Rec& documento,
                                    std::function<void(QString)> onSave) {
    return openFrame(
        context,
        [documento, onSave = std::move(onSave)] {
            return new CorreggiDocumentoDialog(documento, onSave);
        },
        QStringLiteral("Correggi la scadenza"),
        documento.s("titolo") + QStringLiteral(" — ") + fonteLabel(documento.s("fonte_scadenza")),
        CorreggiDocumentoDialog::kWidth);
}

// ---- New tax deadline ----

NuovaScadenzaFiscaleDialog::NuovaScadenzaFiscaleDialog(kit::ProviderContainer& container,
                                                       QWidget* parent)
    : QWidget(parent), container_(&container), data_(oggi()) {
    save_ = primaryButton(QStringLiteral("Aggiungi"), lucide::kPlus);
    auto* descrizione = new VTextField(
        {.placeholder = QStringLiteral("Es. Rata fissa INPS Artigiani — 3° trimestre"),
         .onChanged = [this](const QString& text) {
             descrizione_ = text;
             refresh();
         }});
    // The result is stored even when it holds no amount, so emptying the field does not leave the
    // earlier sum behind.
    auto* importo = new VCurrencyField({.onChanged = [this](std::optional<double> euro) {
        importo_ = moneyOf(euro);
        refresh();
    }});
    layOut(
        this,
        {new LField(QStringLiteral("Tipo"),
                    select(tipiScadenzeFiscali(), tipo_, QStringLiteral("Tipo"),
                           [this](const QString& key) { tipo_ = key; })),
         new LField(QStringLiteral("Descrizione"), descrizione),
         new FieldRow({new LField(QStringLiteral("Scadenza"), dateField(data_,
                                                                        [this](const QString& iso) {
                                                                            data_ = iso;
                                                                            refresh();
                                                                        })),
                       new LField(QStringLiteral("Importo"), importo)})},
        save_);
    refresh();
}

void NuovaScadenzaFiscaleDialog::refresh() {
    // The optional is tested before isZero, which would otherwise read an amount that is not
    // there. Zero is refused but a negative is not: -120 passes, while 0 and an empty field keep
    // the button inactive.
    const bool ready =
        !saving_ && !descrizione_.isEmpty() && importo_ && !importo_->isZero() && !data_.isEmpty();
    save_->setLoading(saving_);
    save_->setOnPressed(ready ? std::function<void()>([this] { _salva(); })
                              : std::function<void()>());
}

QCoro::Task<> NuovaScadenzaFiscaleDialog::_salva() {
    // The amount is checked again because it is dereferenced below, and a direct call does not go
    // through the button's test.
    if (saving_ || !importo_)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    Json body = Json::object();
    body["tipo"] = tipo_.toStdString();
    body["descrizione"] = descrizione_.toStdString();
    // As typed, sign included: a refund due is a negative deadline.
    body["importo"] = importo_->toJson();
    body["dataScadenza"] = data_.left(10).toStdString();
    const QPointer<NuovaScadenzaFiscaleDialog> self(this);
    // Kept in a local for the same reason as in the document form: the refresh after the wait must
    // work without the dialog.
    kit::ProviderContainer* container = container_;
    const auto api = container->read(scadenzeApiProvider);
    try {
        QCoro::Task<> request = api->aggiungiScadenzaFiscale(std::move(body));
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self) {
            toast(self, QStringLiteral("Impossibile aggiungere la scadenza."), {.error = true});
            self->saving_ = false;
            self->refresh();
        }
        co_return;
    }
    tellSaveEnded(inFlight, QStringLiteral("Scadenza aggiunta."));
    // Done before the check on self, so the list of tax deadlines is read again even if the user
    // has closed the form.
    container->invalidate(scadenzeFiscaliProvider);
    if (self)
        closeDialog(self);
}

VDialogRoute* showNuovaScadenzaFiscale(QWidget* context) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openFrame(
        context, [&container] { return new NuovaScadenzaFiscaleDialog(container); },
        QStringLiteral("Nuova scadenza fiscale"), QString(), NuovaScadenzaFiscaleDialog::kWidth);
}

// ---- Payment ----

QString pagaSottotitolo(const Rec& scadenza) {
    // Shows the amount and the ledger entry it will cause before the user confirms. The date is
    // not named, as it can still change in the field below.
    return scadenza.s("descrizione") + QStringLiteral(" — ") + euro(importoScadenza(scadenza)) +
           QStringLiteral(". Verrà registrata un'uscita nel Conto Bancario alla data indicata.");
}

// The payment date starts at today, not at the due date: a deadline of 16 May paid on 20 May is
// sent as 20 May unless the user changes it.
PagaScadenzaDialog::PagaScadenzaDialog(kit::ProviderContainer& container, Rec scadenza,
                                       std::function<void()> onPaid, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      scadenza_(std::move(scadenza)),
      onPaid_(std::move(onPaid)),
      data_(oggi()) {
    save_ = primaryButton(QStringLiteral("Conferma pagamento"), lucide::kCheck);
    layOut(this,
           {new LField(QStringLiteral("Data del pagamento"), dateField(data_,
                                                                       [this](const QString& iso) {
                                                                           data_ = iso;
                                                                           refresh();
                                                                       }))},
           save_);
    refresh();
}

void PagaScadenzaDialog::refresh() {
    save_->setLoading(saving_);
    // A date is all the form asks for, because the request carries just the record's id and that
    // date.
    save_->setOnPressed(saving_ || data_.isEmpty() ? std::function<void()>()
                                                   : [this] { _conferma(); });
}

QCoro::Task<> PagaScadenzaDialog::_conferma() {
    // A second press while the first is on its way would register the outflow twice.
    if (saving_)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    const QPointer<PagaScadenzaDialog> self(this);
    // Copied so that it can still be called when the dialog has been destroyed during the wait.
    const auto onPaid = onPaid_;
    const auto api = container_->read(scadenzeApiProvider);
    try {
        QCoro::Task<> request = api->pagaScadenzaFiscale(scadenza_.id(), data_.left(10));
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self) {
            toast(self, QStringLiteral("Impossibile segnare la scadenza come pagata."),
                  {.error = true});
            self->saving_ = false;
            self->refresh();
        }
        co_return;
    }
    tellSaveEnded(inFlight,
                  QStringLiteral("Scadenza pagata: uscita registrata nel Conto Bancario."));
    // The caller is told even if the dialog is gone, because the payment is registered and its
    // list is out of date. This form invalidates no provider itself, so refreshing is up to the
    // callback; an empty one is skipped.
    if (onPaid)
        onPaid();
    if (self)
        closeDialog(self);
}

// The record and the callback are held by the builder itself, while the container is only referred
// to and must outlive the dialog.
VDialogRoute* showPagaScadenza(QWidget* context, const Rec& scadenza,
                               std::function<void()> onPaid) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openFrame(
        context,
        [&container, scadenza, onPaid = std::move(onPaid)] {
            return new PagaScadenzaDialog(container, scadenza, onPaid);
        },
        QStringLiteral("Segna come pagata"), pagaSottotitolo(scadenza), PagaScadenzaDialog::kWidth);
}

// ---- Manual movement ----

NuovoMovimentoDialog::NuovoMovimentoDialog(kit::ProviderContainer& container,
                                           std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), container_(&container), onSaved_(std::move(onSaved)), data_(oggi()) {
    // Makes the press handler for one of the two directions. The inner function copies this and
    // entrata, so it goes on working after the constructor and its local choose have ended.
    const auto choose = [this](bool entrata) {
        return [this, entrata] {
            // Compared before the assignment, since afterwards the two would be equal. With
            // entrata_ false, a press on Entrata gives true and both buttons are notified, because
            // one choice checks the first and unchecks the other. Pressing Entrata again gives
            // false and notifies neither.
            const bool changed = entrata_ != entrata;
            entrata_ = entrata;
            if (changed) {
                notifyAccessState(entrataButton_);
                notifyAccessState(uscitaButton_);
            }
            refresh();
        };
    };
    entrataButton_ = new VButton({.onPressed = choose(true),
                                  .label = QStringLiteral("Entrata"),
                                  .icon = lucide::kTrendingUp,
                                  .expand = true});
    uscitaButton_ = new VButton({.onPressed = choose(false),
                                 .label = QStringLiteral("Uscita"),
                                 .icon = lucide::kTrendingDown,
                                 .expand = true});
    // One choice of two: screen readers hear radio buttons, the one in force checked.
    setChoiceAccess(entrataButton_, QAccessible::RadioButton, [this] { return entrata_; });
    // Both buttons read the same flag, here negated, so exactly one of them is checked.
    setChoiceAccess(uscitaButton_, QAccessible::RadioButton, [this] { return !entrata_; });
    save_ = primaryButton(QStringLiteral("Registra movimento"), lucide::kPlus);
    auto* descrizione =
        new VTextField({.placeholder = QStringLiteral("Es. Bollo conto, commissioni bancarie..."),
                        .onChanged = [this](const QString& text) {
                            descrizione_ = text;
                            refresh();
                        }});
    auto* importo = new VCurrencyField({.onChanged = [this](std::optional<double> euro) {
        importo_ = moneyOf(euro);
        refresh();
    }});
    layOut(this,
           {Row{spacing(8), Flex(1, entrataButton_), Flex(1, uscitaButton_)},
            new LField(QStringLiteral("Data"), dateField(data_,
                                                         [this](const QString& iso) {
                                                             data_ = iso;
                                                             refresh();
                                                         })),
            new LField(QStringLiteral("Descrizione"), descrizione),
            new LField(QStringLiteral("Importo"), importo)},
           save_);
    refresh();
}

// Also shows the direction, by filling the chosen button and outlining the other. It uses all
// three buttons without a check, so the constructor calls it only after creating them.
void NuovoMovimentoDialog::refresh() {
    entrataButton_->setVariant(entrata_ ? VVariant::primary : VVariant::outline);
    uscitaButton_->setVariant(entrata_ ? VVariant::outline : VVariant::primary);
    // The direction needs no test, because a bool has one of the two in force from the start,
    // Uscita by default.
    const bool ready =
        !saving_ && !descrizione_.isEmpty() && importo_ && !importo_->isZero() && !data_.isEmpty();
    save_->setLoading(saving_);
    save_->setOnPressed(ready ? std::function<void()>([this] { _salva(); })
                              : std::function<void()>());
}

QCoro::Task<> NuovoMovimentoDialog::_salva() {
    if (saving_ || !importo_)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    const QPointer<NuovoMovimentoDialog> self(this);
    // Taken out of the form before the wait, as the ledger must be told of the movement even if
    // the form is gone.
    const auto onSaved = onSaved_;
    const auto api = container_->read(bancaApiProvider);
    try {
        // The direction is not sent on its own: importoFirmato combines it with the amount, and
        // the service gets that single value.
        QCoro::Task<> request = api->aggiungiMovimento(data_.left(10), descrizione_,
                                                       importoFirmato(entrata_, *importo_));
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self) {
            toast(self, QStringLiteral("Impossibile registrare il movimento."), {.error = true});
            self->saving_ = false;
            self->refresh();
        }
        co_return;
    }
    tellSaveEnded(inFlight, QStringLiteral("Movimento registrato."));
    // As with a payment, this form invalidates no provider, so refreshing the ledger is left to
    // the caller.
    if (onSaved)
        onSaved();
    if (self)
        closeDialog(self);
}

VDialogRoute* showNuovoMovimento(QWidget* context, std::function<void()> onSaved) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openFrame(
        context,
        [&container, onSaved = std::move(onSaved)] {
            return new NuovoMovimentoDialog(container, onSaved);
        },
        QStringLiteral("Nuovo movimento manuale"), QString(), NuovoMovimentoDialog::kWidth);
}

}  // namespace vellutara
