/*
 * Fills the supplier dialog and saves what was typed in it. The constructor copies the record into
 * one JSON map, the fields write their edits back into that map, and body() derives the request
 * from it. After a successful save the supplier provider is invalidated and the dialog's route is
 * popped with true.
 */
#include "screens/fornitori/fornitore_form.h"

#include "controls/capped_scroll.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/lucide_icons.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "widgets/address_fields.h"

namespace vellutara {

namespace {

using namespace kit::tree;

}  // namespace

const QList<std::pair<const char*, const char*>>& FornitoreForm::keys() {
    static const QList<std::pair<const char*, const char*>> keys{
        {"nomeRagioneSociale", "nome_ragione_sociale"},
        {"codiceFiscalePiva", "codice_fiscale_piva"},
        {"via", "via"},
        {"citta", "citta"},
        {"provincia", "provincia"},
        {"cap", "cap"},
        {"paese", "paese"},
        {"telefono", "telefono"},
        {"email", "email"},
        {"note", "note"},
    };
    return keys;
}

FornitoreForm::FornitoreForm(kit::ProviderContainer& container, std::optional<Rec> record,
                             QWidget* parent)
    : QWidget(parent), container_(&container), record_(std::move(record)) {
    // Without a record each key still gets an empty string, so creating and editing start from the
    // same ten keys.
    for (const auto& [bodyKey, recordKey] : keys())
        values_[bodyKey] = (record_ ? record_->s(recordKey) : QString()).toStdString();
    // The stored country picks the address form: "Francia" opens it as foreign, an empty country
    // or a new supplier as Italian. The loop above must have filled values_ first.
    estero_ = !formText(values_, "paese").isEmpty();

    address_ = new AddressFields({});
    refreshAddress();
    error_ = new FormError;
    save_ = new VButton(
        {.label = _isEdit() ? QStringLiteral("Salva modifiche") : QStringLiteral("Crea fornitore"),
         .icon = lucide::kCheck,
         .variant = VVariant::primary});

    QWidget* fields = Column{
        spacing(kFieldGap),
        textField("nomeRagioneSociale", QStringLiteral("Ragione sociale / Nome")),
        new FieldRow({textField("codiceFiscalePiva", QStringLiteral("Codice fiscale / P.IVA")),
                      textField("telefono", QStringLiteral("Telefono"))}),
        address_,
        textField("email", QStringLiteral("Email"), true),
        textField("note", QStringLiteral("Note"), false, true),
        error_,
        Row{Spacer(),
            save_}}.build();
    // The height is passed as a function because the form is not yet inside the dialog while this
    // constructor runs.
    auto* scroll = new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
    Column{Flex(1, scroll)}.applyTo(this);
    refreshSave();
}

QString FornitoreForm::title() const {
    return _isEdit() ? QStringLiteral("Modifica fornitore") : QStringLiteral("Nuovo fornitore");
}

QWidget* FornitoreForm::textField(const char* key, const QString& label, bool email,
                                  bool multiLine) {
    // The callback keeps the bare key pointer, so callers must pass text that outlives the field,
    // such as a literal.
    VTextFieldOptions options{.initialValue = formText(values_, key),
                              .onChanged = [this, key](const QString& typed) {
                                  set(key, typed);
                              }};
    if (email)
        options.keyboardType = Qt::ImhEmailCharactersOnly;
    if (multiLine) {
        options.minLines = 2;
        options.maxLines = 3;
    }
    return new LField(label, new VTextField(std::move(options)));
}

void FornitoreForm::set(const char* key, const QString& value) {
    values_[key] = value.toStdString();
    // qstrcmp compares the characters, since equal literals need not share an address. The other
    // keys do not affect whether saving is allowed.
    if (qstrcmp(key, "nomeRagioneSociale") == 0)
        refreshSave();
}

Json FornitoreForm::body() const {
    Json sent = values_;
    // Changes the copy, so the form keeps its own country. With "Francia" in values_ and estero_
    // false, the key is sent empty, not left out.
    if (!estero_)
        sent["paese"] = "";
    return sent;
}

void FornitoreForm::refreshAddress() {
    address_->setOptions(addressOptionsOver(
        values_, {"via", "citta", "provincia", "cap", "paese"}, estero_,
        [this] { refreshAddress(); },
        [this](bool estero) {
            // Set first, because refreshAddress() builds the new options from estero_.
            estero_ = estero;
            refreshAddress();
        }));
}

// Must run after a change of saving_ or of the name. An empty function means the form cannot be
// saved now, and _salva() tests for it too.
void FornitoreForm::refreshSave() {
    // A name of blanks alone would make a supplier nobody can find again.
    const bool named = !formText(values_, "nomeRagioneSociale").trimmed().isEmpty();
    save_->setLoading(saving_);
    save_->setOnPressed(saving_ || !named ? std::function<void()>() : [this] { _salva(); });
}

QCoro::Task<> FornitoreForm::_salva() {
    if (saving_ || !save_->options().onPressed)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    error_->setMessage(std::nullopt);
    refreshSave();

    // The form can be destroyed during the await, so what is needed afterwards is copied into
    // locals and members are reached through self.
    const QPointer<FornitoreForm> self(this);
    const bool edit = _isEdit();
    kit::ProviderContainer* container = container_;
    const auto api = container->read(anagraficheApiProvider);
    try {
        // body() is evaluated here, before the wait, so text typed while the request runs is not
        // part of it.
        QCoro::Task<Rec> request =
            edit ? api->aggiornaFornitore(record_->id(), body()) : api->creaFornitore(body());
        co_await std::move(request);
    } catch (const AppError&) {
        if (!self)
            co_return;
        self->error_->setMessage(edit ? QStringLiteral("Impossibile aggiornare il fornitore.")
                                      : QStringLiteral("Impossibile salvare il fornitore."));
        // Cleared before refreshSave(), which reads it to give the button its action back for
        // another try.
        self->saving_ = false;
        self->refreshSave();
        co_return;
    }
    tellSaveEnded(inFlight, edit ? QStringLiteral("Fornitore aggiornato.")
                                 : QStringLiteral("Fornitore salvato."));
    // Uses the local container, so the provider is invalidated even when the form is gone.
    container->invalidate(fornitoriProvider);
    if (self) {
        self->saving_ = false;
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

VDialogRoute* showFornitoreForm(QWidget* context, std::optional<Rec> record) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(context, [&container, record = std::move(record)](VDialogRoute&) {
        auto* form = new FornitoreForm(container, record);
        return new VDialogFrame(
            {.title = form->title(), .body = form, .maxWidth = FornitoreForm::kWidth});
    });
}

}  // namespace vellutara
