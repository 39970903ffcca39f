/*
 * Builds the form that creates or edits one price-list item and sends it to the API. The
 * constructor fills string members from the item or from defaults, each field writes its typing
 * back into its member, and the save reads those members rather than the widgets. The description
 * text and the saving flag together decide whether the button can be pressed. After a successful
 * request the caller's callback runs and the dialog closes with true, while an API error is shown
 * in the form, which stays open.
 */
#include "screens/tariffario/tariffario_voce_form.h"

#include "controls/capped_scroll.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_text_field.h"
#include "core/formatting.h"
#include "core/tariffario_api.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

using namespace kit::tree;

Json _testo(const QString& text) {
    return Json(text.toStdString());
}

// A missing id becomes an explicit JSON null, so a new item for the general list still sends both
// keys.
Json _id(const std::optional<qint64>& id) {
    return id ? Json(*id) : Json(nullptr);
}

}  // namespace

// Blank text gives {true, none}, meaning no price, while text that parseDecimal rejects gives
// {false, none}. Both lack a value, so the caller must test leggibile before it uses valore.
PrezzoDigitato TariffarioVoceForm::leggiPrezzo(const QString& typed) {
    if (typed.trimmed().isEmpty())
        return {true, std::nullopt};
    const std::optional<double> value = parseDecimal(typed);
    if (!value)
        return {false, std::nullopt};
    return {true, value};
}

QString TariffarioVoceForm::title(bool edit) {
    return edit ? QStringLiteral("Modifica voce tariffario")
                : QStringLiteral("Nuova voce tariffario");
}

// The site is tested before the client, so a scope with both ids set gets the site's text.
QString TariffarioVoceForm::subtitle(const TariffarioScope& scope) {
    if (scope.cantiereId)
        return QStringLiteral("Vale solo per questa commessa (override).");
    if (scope.clienteId)
        return QStringLiteral("Vale per tutte le commesse di questo cliente.");
    return QStringLiteral("Voce del tariffario generale, valida salvo override più specifici.");
}

// Only a pointer to the container is kept, so the container must outlive the form.
TariffarioVoceForm::TariffarioVoceForm(kit::ProviderContainer& container, TariffarioScope scope,
                                       std::optional<Rec> voce, std::function<void()> afterSave,
                                       QWidget* parent)
    : QWidget(parent),
      container_(&container),
      scope_(scope),
      voce_(std::move(voce)),
      afterSave_(std::move(afterSave)) {
    cat_ = voce_ ? voce_->s("categoria") : QStringLiteral("Generale");
    voceText_ = voce_ ? voce_->s("voce") : QString();
    unita_ = voce_ ? voce_->s("unita") : QString();
    prezzo_ = voce_ ? prezzoCampo(voce_->dblN("prezzo")) : QString();
    note_ = voce_ ? voce_->s("note") : QString();

    error_ = new FormError;
    save_ = new VButton(
        {.label = isEdit() ? QStringLiteral("Salva modifiche") : QStringLiteral("Crea voce"),
         .variant = VVariant::primary});
    QWidget* fields = Column{
        spacing(kFieldGap),
        field(cat_, QStringLiteral("Categoria"),
              QStringLiteral("Es. Montaggio in sede, Trasferta Italia")),
        field(voceText_, QStringLiteral("Voce"), QStringLiteral("Es. Tariffa oraria")),
        new FieldRow(
            {field(unita_, QStringLiteral("Unità"), QStringLiteral("€/ora, €/giorno, €/km...")),
             field(prezzo_, QStringLiteral("Prezzo"),
                   QStringLiteral("Lascia vuoto se non è un prezzo (es. 'a carico "
                                  "cliente')"),
                   false, true)}),
        field(note_, QStringLiteral("Note"), {}, true),
        error_,
        Row{Spacer(),
            save_}}.build();
    auto* scroll = new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
    Column{Flex(1, scroll)}.applyTo(this);
    // Needs save_ to exist already. A new item starts with an empty description, so its button
    // starts without a handler.
    refreshSave();
}

// The change handler keeps a reference to `into` and writes through it long after this call
// returns, so pass a member of the form, never a local.
QWidget* TariffarioVoceForm::field(QString& into, const QString& label, const QString& placeholder,
                                   bool multiLine, bool decimal) {
    // Compares addresses, not texts: on a new item several fields are equally empty, yet only the
    // description's own field matches.
    const bool drivesSave = &into == &voceText_;
    VTextFieldOptions options{.initialValue = into,
                              .placeholder = placeholder,
                              .onChanged = [this, &into, drivesSave](const QString& typed) {
                                  into = typed;
                                  if (drivesSave)
                                      refreshSave();
                              }};
    if (multiLine) {
        options.minLines = 2;
        options.maxLines = 3;
    }
    // This is just a hint to the input method and rejects no text, so leggiPrezzo still has to
    // check the price.
    if (decimal)
        options.keyboardType = Qt::ImhFormattedNumbersOnly;
    return new LField(label, new VTextField(std::move(options)));
}

// Call this after each change to saving_ or voceText_, since the button does not watch them.
void TariffarioVoceForm::refreshSave() {
    // A description of one blank is still a description: only an empty one waits.
    const bool ready = !voceText_.isEmpty() && !saving_;
    save_->setLoading(saving_);
    save_->setOnPressed(ready ? std::function<void()>([this] { _salva(); })
                              : std::function<void()>());
}

QCoro::Task<> TariffarioVoceForm::_salva() {
    if (saving_ || voceText_.isEmpty())
        co_return;
    error_->setMessage(std::nullopt);
    const PrezzoDigitato prezzo = leggiPrezzo(prezzo_);
    // Saving an unreadable price as none would erase the price the item had.
    if (!prezzo.leggibile) {
        error_->setMessage(prezzoIllegibile());
        co_return;
    }
    // Set before the first co_await, so a second call made while the request runs returns at the
    // top.
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refreshSave();

    Json body{{"categoria", _testo(cat_)},
              {"voce", _testo(voceText_)},
              {"unita", _testo(unita_)},
              {"prezzo", prezzo.valore ? Json(*prezzo.valore) : Json(nullptr)},
              {"note", _testo(note_)}};
    const bool edit = isEdit();
    // The scope is sent only on creation; an edit leaves both ids out of the body.
    if (!edit) {
        body["clienteId"] = _id(scope_.clienteId);
        body["cantiereId"] = _id(scope_.cantiereId);
    }

    // The form may be destroyed while the request runs. The QPointer then turns null, and what is
    // needed afterwards is held in locals, not read from members.
    const QPointer<TariffarioVoceForm> self(this);
    const auto api = container_->read(tariffarioApiProvider);
    const std::function<void()> afterSave = afterSave_;
    try {
        // Only the chosen branch is evaluated, so the body is moved once.
        QCoro::Task<> request =
            edit ? api->aggiornaVoce(voce_->id(), std::move(body)) : api->creaVoce(std::move(body));
        co_await std::move(request);
    } catch (const AppError& error) {
        if (!self)
            co_return;
        self->error_->setMessage(
            apiMessage(error, edit ? QStringLiteral("Impossibile aggiornare la voce.")
                                   : QStringLiteral("Impossibile creare la voce.")));
        self->saving_ = false;
        self->refreshSave();
        co_return;
    }
    tellSaveEnded(inFlight, edit ? QStringLiteral("Voce aggiornata.")
                                 : QStringLiteral("Voce di tariffario creata."));
    // Runs even if the form is gone, so the callback must not depend on it. The form is tested
    // again afterwards, as the callback itself may have led to its destruction.
    if (afterSave)
        afterSave();
    if (self) {
        self->saving_ = false;
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

VDialogRoute* showTariffarioVoceForm(QWidget* context, TariffarioScope scope,
                                     std::optional<Rec> voce, std::function<void()> afterSave) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    // The container is captured by reference and must outlive the dialog; the item and callback
    // are owned by the builder, which copies them into the form.
    return openVDialog(context, [&container, scope, voce = std::move(voce),
                                 afterSave = std::move(afterSave)](VDialogRoute&) {
        auto* form = new TariffarioVoceForm(container, scope, voce, afterSave);
        return new VDialogFrame({.title = TariffarioVoceForm::title(form->isEdit()),
                                 .subtitle = TariffarioVoceForm::subtitle(scope),
                                 .body = form,
                                 .maxWidth = TariffarioVoceForm::kWidth});
    });
}

}  // namespace vellutara
