/*
 * Builds one form that creates a site for a chosen client or edits an existing site. The fields
 * write into values_, which is sent whole, while the client's id is kept apart and sent only on
 * creation. _salva() shows a failure inside the form and leaves it open; after a success it
 * invalidates the list of sites and closes the dialog with true.
 */
#include "screens/cantieri/cantiere_form_dialog.h"

#include "controls/capped_scroll.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

using namespace kit::tree;

}  // namespace

// The first word of each pair is the value stored and sent, the second the label shown. The select
// and statoLabel() both read this table, so a new state is added only here.
const QList<std::pair<QString, QString>>& CantiereFormDialog::stati() {
    static const QList<std::pair<QString, QString>> stati{
        {QStringLiteral("attivo"), QStringLiteral("Attivo")},
        {QStringLiteral("concluso"), QStringLiteral("Concluso")},
        {QStringLiteral("sospeso"), QStringLiteral("Sospeso")},
    };
    return stati;
}

// A word missing from the table is returned unchanged, so a record with an unlisted state still
// shows something: "attivo" gives "Attivo", "altro" gives "altro".
QString CantiereFormDialog::statoLabel(const QString& word) {
    for (const auto& [known, label] : stati()) {
        if (known == word)
            return label;
    }
    return word;
}

QString CantiereFormDialog::description() {
    return QStringLiteral(
        "Una commessa è collegata a un cliente — usata dal registro lavori, dal tariffario e "
        "(dove specificato) da preventivi e fatture.");
}

CantiereFormDialog::CantiereFormDialog(kit::ProviderContainer& container,
                                       std::optional<Cantiere> cantiere,
                                       std::vector<Cliente> clienti, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      cantiere_(std::move(cantiere)),
      clienti_(std::move(clienti)) {
    // The record and the form use the same keys, so no mapping is needed. A new site starts with
    // each of them as an empty string, so the request has all the keys even for untouched fields.
    for (const char* key : {"nome", "via", "citta", "provincia", "cap", "note"})
        values_[key] = (cantiere_ ? cantiere_->s(key) : QString()).toStdString();
    values_["stato"] = (cantiere_ ? cantiere_->stato() : QStringLiteral("attivo")).toStdString();
    if (cantiere_)
        clienteId_ = cantiere_->i("cliente_id");

    QWidget* cliente = nullptr;
    // The client is chosen only on creation, as the update call takes no client. When editing,
    // cliente stays null and the column has no such field.
    if (!_isEdit()) {
        QList<VSelectItem> items;
        for (const Cliente& c : clienti_) items.append({QVariant(c.i("id")), c.nome()});
        auto* select = new VSelect(
            {.items = std::move(items), .placeholder = QStringLiteral("Seleziona un cliente")});
        // The client is one of the two things a new site needs, so choosing it has to recompute
        // the button as well.
        select->setOnChanged([this, select](const QVariant& chosen) {
            clienteId_ = chosen.toLongLong();
            select->setValue(chosen);
            refreshSave();
        });
        cliente = new LField(QStringLiteral("Cliente"), select);
    }

    QList<VSelectItem> statoItems;
    for (const auto& [word, label] : stati()) statoItems.append({word, label});
    auto* stato =
        new VSelect({.value = formText(values_, "stato"), .items = std::move(statoItems)});
    // The state has a value from the start and does not decide whether the form can be saved, so
    // the button is not refreshed here.
    stato->setOnChanged([this, stato](const QVariant& chosen) {
        values_["stato"] = chosen.toString().toStdString();
        stato->setValue(chosen);
    });

    // The error and the button are placed among the scrolled fields, which is why the frame gets
    // no actions. save_ must exist before refreshSave() at the end of the constructor.
    error_ = new FormError;
    save_ = new VButton(
        {.label = _isEdit() ? QStringLiteral("Salva modifiche") : QStringLiteral("Crea commessa"),
         .variant = VVariant::primary});

    QWidget* fields = Column{
        spacing(kFieldGap),
        cliente,
        textField("nome", QStringLiteral("Nome commessa"),
                  QStringLiteral("Es. il nome della commessa, o la località se non ne ha "
                                 "una specifica")),
        new FieldRow({textField("citta", QStringLiteral("Città")),
                      textField("provincia", QStringLiteral("Provincia"))}),
        new FieldRow(
            {textField("via", QStringLiteral("Via")), textField("cap", QStringLiteral("CAP"))}),
        new LField(QStringLiteral("Stato"), stato),
        textField("note", QStringLiteral("Note"), {}, true),
        error_,
        Row{Spacer(),
            save_}}.build();
    auto* scroll = new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
    Column{Flex(1, scroll)}.applyTo(this);
    refreshSave();
}

QString CantiereFormDialog::title() const {
    return _isEdit() ? QStringLiteral("Modifica commessa") : QStringLiteral("Nuova commessa");
}

// The key is captured as a pointer and read on each edit, so it must live as long as the form;
// pass string literals.
QWidget* CantiereFormDialog::textField(const char* key, const QString& label,
                                       const QString& placeholder, bool multiLine) {
    VTextFieldOptions options{.initialValue = formText(values_, key),
                              .placeholder = placeholder,
                              .onChanged = [this, key](const QString& typed) {
                                  values_[key] = typed.toStdString();
                                  refreshSave();
                              }};
    if (multiLine) {
        options.minLines = 2;
        options.maxLines = 3;
    }
    return new LField(label, new VTextField(std::move(options)));
}

// Creating needs a name and a client, editing only the name. A new form with "Villa Verde" typed
// and no client chosen keeps the button off until one is picked.
void CantiereFormDialog::refreshSave() {
    // A name of blanks alone would make a site nobody can tell from another.
    const bool ready =
        !formText(values_, "nome").trimmed().isEmpty() && (_isEdit() || clienteId_.has_value());
    save_->setLoading(saving_);
    save_->setOnPressed(saving_ || !ready ? std::function<void()>() : [this] { _salva(); });
}

QCoro::Task<> CantiereFormDialog::_salva() {
    // Besides stopping a second save, this protects the use of *clienteId_ below: without a client
    // a new site has no press handler, so the coroutine ends here before reading the empty
    // optional.
    if (saving_ || !save_->options().onPressed)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    // Removes the message of an earlier attempt, so it does not stay on screen while the new one
    // runs.
    error_->setMessage(std::nullopt);
    refreshSave();

    const QPointer<CantiereFormDialog> self(this);
    // Copied because the messages after the wait depend on it, and the form may be gone by then.
    const bool edit = _isEdit();
    kit::ProviderContainer* container = container_;
    const auto api = container->read(anagraficheApiProvider);
    try {
        // Both calls give the same kind of task, so one wait and one handler serve creation and
        // update. The arguments are read before the suspension.
        QCoro::Task<Cantiere> request = edit ? api->aggiornaCantiere(cantiere_->id(), values_)
                                             : api->creaCantiere(*clienteId_, values_);
        co_await std::move(request);
    } catch (const AppError& error) {
        // The failure is shown in the form's own error line, so with the form closed there is
        // nowhere to put it and the coroutine just ends.
        if (!self)
            co_return;
        self->error_->setMessage(
            apiMessage(error, edit ? QStringLiteral("Impossibile aggiornare la commessa.")
                                   : QStringLiteral("Impossibile creare la commessa.")));
        self->saving_ = false;
        self->refreshSave();
        co_return;
    }
    // The toast needs a living widget to start from, so it is shown while the form is still open,
    // before the route is popped.
    if (self)
        toast(self,
              edit ? QStringLiteral("Commessa aggiornata.") : QStringLiteral("Commessa creata."));
    // Outside the checks on the form: the site is saved by now, so the list must be read again
    // even if the dialog was closed meanwhile.
    container->invalidate(cantieriProvider(std::nullopt));
    // Checked anew because the toast and the invalidation have run since the last check.
    if (self) {
        self->saving_ = false;
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

VDialogRoute* showCantiereForm(QWidget* context, std::optional<Cantiere> cantiere,
                               std::vector<Cliente> clienti) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(context, [&container, cantiere = std::move(cantiere),
                                 clienti = std::move(clienti)](VDialogRoute&) {
        // An empty `cantiere` opens the form for a new site. The form is built first because the
        // frame's title depends on its mode, and it gets copies so that the builder keeps its own
        // data.
        auto* form = new CantiereFormDialog(container, cantiere, clienti);
        return new VDialogFrame({.title = form->title(),
                                 .subtitle = CantiereFormDialog::description(),
                                 .body = form,
                                 .maxWidth = CantiereFormDialog::kWidth});
    });
}

}  // namespace vellutara
