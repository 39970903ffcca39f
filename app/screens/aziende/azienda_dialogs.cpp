/*
 * Builds the dialogs that create a company and edit one. Each form keeps its input in members, a
 * refresh method turns them into the state of the primary button, and that button starts a
 * coroutine that sends body(). On success the coroutine tells the user, has the list and session
 * read again and closes the route; on failure it tells the user and makes the button usable again.
 * The user may close a form while its request runs, so after a co_await its members are reached
 * through a QPointer.
 */
#include "screens/aziende/azienda_dialogs.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/aziende_api.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "state/auth_provider.h"
#include "widgets/address_fields.h"
#include "widgets/logo_picker.h"

namespace vellutara {

namespace {

using namespace kit::tree;

// Takes the limit as a function instead of a number because the form is built before it is placed
// in the dialog, when the final window is not known yet.
QWidget* _scrolling(QWidget* fields) {
    return new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
}

// The route is looked up at the moment of closing; a form that sits in no dialog route is left as
// it is.
void _close(QWidget* inside) {
    if (VDialogRoute* route = VDialogRoute::of(inside))
        route->pop(true);
}

// After a saved change: the list and then the session read again. The change is made by then,
// so a session that cannot be read is no reason to offer the same save a second time.
QCoro::Task<> _reread(kit::ProviderContainer* container) {
    // The list is invalidated before the session is awaited, so it is read again even when the
    // refresh fails. Only the container is used here, which lets the work finish after the form is
    // gone.
    container->invalidate(myCompaniesProvider);
    try {
        QCoro::Task<> refresh = container->notifier(authProvider).refresh();
        co_await std::move(refresh);
    } catch (const AppError&) {
        // The frame keeps the session it had until the next read of it.
    }
}

}  // namespace

// ---- New company -----------------------------------------------------------------------------

QString NuovaAzienda::copyNote() {
    return QStringLiteral(
        "Attiva sulla nuova azienda gli stessi moduli personalizzati già attivi su quella "
        "scelta (setup identico) — i dati/righe restano separati.");
}

QString NuovaAzienda::createdMessage(qint64 copiedModules) {
    // Zero and negative counts give the plain sentence, and so does an unreadable count, which
    // _crea() turns into 0. A count of 1 takes the singular form.
    if (copiedModules < 1)
        return QStringLiteral("Azienda creata.");
    return countPhrase(copiedModules, QStringLiteral("Azienda creata, %1 modulo copiato."),
                       QStringLiteral("Azienda creata, %1 moduli copiati."));
}

NuovaAzienda::NuovaAzienda(kit::ProviderContainer& container, std::vector<MyCompany> owned,
                           QWidget* parent)
    : QWidget(parent), container_(&container) {
    auto* name = new VTextField({.autofocus = true, .onChanged = [this](const QString& typed) {
                                     name_ = typed;
                                     refreshCreate();
                                 }});
    logoPicker_ = new LogoPicker(QString(), [this](const QString& url) {
        // The url is stored and then handed back to the picker, so the logo shown and the one
        // body() sends are the same.
        logo_ = url;
        logoPicker_->setLogoUrl(url);
    });

    QWidget* copy = nullptr;
    // Without an owned company there is nothing to copy from: copy_ and copy stay null, the field
    // is left out and copyFrom_ stays empty.
    if (!owned.empty()) {
        QList<VSelectItem> items;
        for (const MyCompany& company : owned)
            items.append({QVariant(company.i("id")), company.s("name")});
        copy_ = new VSelect(
            {.items = std::move(items), .placeholder = QStringLiteral("Nessuno — parti da zero")});
        copy_->setOnChanged([this](const QVariant& chosen) {
            // The items carry the company's id as their value and the name only as their label, so
            // the chosen value converts directly to the id to send.
            copyFrom_ = chosen.toLongLong();
            copy_->setValue(chosen);
        });
        copy = Column{spacing(6),
                      new LField(QStringLiteral("Copia setup moduli da (opzionale)"), copy_),
                      new ToneText(copyNote(), {.pixelSize = 12,
                                                .colour =
                                                    [](const VTokens& tokens) {
                                                        return tokens.mutedForeground;
                                                    }})}
                   .build();
    }

    QWidget* fields = Column{spacing(kFieldGap), new LField(QStringLiteral("Nome azienda"), name),
                             new LField(QStringLiteral("Logo (opzionale)"), logoPicker_), copy}
                          .build();
    Column{Flex(1, _scrolling(fields))}.applyTo(this);

    auto* cancel = new VButton({.onPressed =
                                    [this] {
                                        // Cancelling pops without a result, while _close() passes
                                        // true after a save.
                                        if (VDialogRoute* route = VDialogRoute::of(this))
                                            route->pop();
                                    },
                                .label = QStringLiteral("Annulla"),
                                .variant = VVariant::outline});
    create_ = new VButton({.label = QStringLiteral("Crea azienda"), .variant = VVariant::primary});
    // The buttons belong to the form's logic but are handed to the frame through actions(), so
    // they stay outside the scrolled fields.
    actions_ = new DialogActions({cancel, create_}, true, this);
    // Needs create_ to exist. The name is still empty here, so the button starts without a press
    // handler.
    refreshCreate();
}

// All three keys are present in each request. With "Alfa" typed, no logo and nothing to copy, it
// gives name "Alfa", logoUrl null and copyModulesFromCompanyId null. Blanks around the name are
// kept, since trimming is only used for the check in refreshCreate().
Json NuovaAzienda::body() const {
    Json body = Json::object();
    body["name"] = name_.toStdString();
    body["logoUrl"] = logo_.isEmpty() ? Json() : Json(logo_.toStdString());
    body["copyModulesFromCompanyId"] = copyFrom_ ? Json(*copyFrom_) : Json();
    return body;
}

// Must run after each change of name_ or saving_. The empty function does more than disable the
// button: _crea() tests the same handler and returns when it is empty.
void NuovaAzienda::refreshCreate() {
    const bool named = !name_.trimmed().isEmpty();
    create_->setLoading(saving_);
    create_->setOnPressed(saving_ || !named ? std::function<void()>() : [this] { _crea(); });
}

QCoro::Task<> NuovaAzienda::_crea() {
    // This method is public and can be called without the button, so it repeats the button's
    // conditions: no second request while one runs, and none without a name.
    if (saving_ || !create_->options().onPressed)
        co_return;
    saving_ = true;
    // Lives in the coroutine's frame, so it covers both the request and the reading that follows
    // it.
    const kit::SaveInFlight inFlight(this);
    refreshCreate();

    // What is needed after the wait is copied into locals now, while the form surely exists. For
    // the same reason body() is evaluated before the coroutine suspends.
    const QPointer<NuovaAzienda> self(this);
    kit::ProviderContainer* container = container_;
    const auto api = container->read(aziendeApiProvider);
    Rec answer;
    try {
        QCoro::Task<Rec> request = api->creaAzienda(body());
        answer = co_await std::move(request);
    } catch (const AppError&) {
        // Told before the form is checked, so the user learns of the failure even after closing
        // the dialog.
        tellSaveEnded(inFlight, QStringLiteral("Impossibile creare l'azienda."), true);
        if (!self)
            co_return;
        self->saving_ = false;
        self->refreshCreate();
        co_return;
    }
    // The company is there whatever the count reads: a count of another kind is left unsaid
    // rather than leaving the dialog saving for ever.
    tellSaveEnded(inFlight,
                  createdMessage(jsonWhole(answer.raw("copiedModulesCount")).value_or(0)));
    // saving_ stays true during this second wait, so the button cannot create the same company
    // again before the dialog closes.
    QCoro::Task<> reread = _reread(container);
    co_await std::move(reread);
    if (self) {
        self->saving_ = false;
        _close(self);
    }
}

// ---- Edit ------------------------------------------------------------------------------------

const QList<std::pair<const char*, const char*>>& ModificaAzienda::keys() {
    // The constructor fills values_ from this table, so a form key left out of it would be missing
    // from the request until its field is edited.
    static const QList<std::pair<const char*, const char*>> keys{
        {"name", "name"},
        {"piva", "piva"},
        {"sedeVia", "sede_via"},
        {"sedeCitta", "sede_citta"},
        {"sedeProvincia", "sede_provincia"},
        {"sedeCap", "sede_cap"},
        {"sedePaese", "sede_paese"},
        {"telefono", "telefono"},
        {"email", "email"},
        {"logoUrl", "logo_url"},
    };
    return keys;
}

ModificaAzienda::ModificaAzienda(kit::ProviderContainer& container, MyCompany company,
                                 QWidget* parent)
    : QWidget(parent), container_(&container), company_(std::move(company)) {
    for (const auto& [formKey, recordKey] : keys())
        values_[formKey] = company_.s(recordKey).toStdString();
    // Whether the address is foreign is not read from a flag but derived from the country: a
    // record with "Francia" opens as foreign, one with an empty country as Italian.
    estero_ = !formText(values_, "sedePaese").isEmpty();

    // Created with empty options and filled at once by refreshAddress(), so the options are put
    // together in one place.
    address_ = new AddressFields({});
    refreshAddress();
    logoPicker_ = new LogoPicker(formText(values_, "logoUrl"), [this](const QString& url) {
        values_["logoUrl"] = url.toStdString();
        logoPicker_->setLogoUrl(url);
    });

    QWidget* fields = Column{spacing(kFieldGap),
                             textField("name", QStringLiteral("Nome")),
                             new FieldRow({textField("piva", QStringLiteral("P.IVA")),
                                           textField("telefono", QStringLiteral("Telefono"))}),
                             new LField(QStringLiteral("Sede legale"), address_),
                             textField("email", QStringLiteral("Email azienda"), true),
                             new LField(QStringLiteral("Logo"), logoPicker_)}
                          .build();
    Column{Flex(1, _scrolling(fields))}.applyTo(this);

    auto* cancel = new VButton({.onPressed =
                                    [this] {
                                        if (VDialogRoute* route = VDialogRoute::of(this))
                                            route->pop();
                                    },
                                .label = QStringLiteral("Annulla"),
                                .variant = VVariant::outline});
    save_ = new VButton({.label = QStringLiteral("Salva"), .variant = VVariant::primary});
    actions_ = new DialogActions({cancel, save_}, true, this);
    refreshSave();
}

// The callback keeps the key as a bare pointer, so the key must outlive the field; the string
// literals passed by the constructor do.
QWidget* ModificaAzienda::textField(const char* key, const QString& label, bool email) {
    VTextFieldOptions options{.initialValue = formText(values_, key),
                              .onChanged = [this, key](const QString& typed) {
                                  values_[key] = typed.toStdString();
                                  refreshSave();
                              }};
    // This is a hint to the input method about which keys to offer; the text itself is not checked
    // here.
    if (email)
        options.keyboardType = Qt::ImhEmailCharactersOnly;
    return new LField(label, new VTextField(std::move(options)));
}

// Changes a copy, so values_ keeps the typed country. With "Francia" in values_, a foreign address
// sends "Francia" and an Italian one sends null; a foreign address with no country also sends
// null. Other fields left empty go out as empty strings.
Json ModificaAzienda::body() const {
    Json body = values_;
    if (!estero_ || formText(values_, "sedePaese").isEmpty())
        body["sedePaese"] = nullptr;
    return body;
}

// Builds the options anew from values_ and estero_, and both callbacks lead back here. estero_ has
// to be set before the call, or the fields would be built for the previous kind of address.
void ModificaAzienda::refreshAddress() {
    address_->setOptions(addressOptionsOver(
        values_, {"sedeVia", "sedeCitta", "sedeProvincia", "sedeCap", "sedePaese"}, estero_,
        [this] { refreshAddress(); },
        [this](bool estero) {
            estero_ = estero;
            refreshAddress();
        }));
}

// The name is the only field a save requires. Nothing compares the form with the record, so an
// unchanged company can be saved too.
void ModificaAzienda::refreshSave() {
    const bool named = !formText(values_, "name").trimmed().isEmpty();
    save_->setLoading(saving_);
    save_->setOnPressed(saving_ || !named ? std::function<void()>() : [this] { _salva(); });
}

QCoro::Task<> ModificaAzienda::_salva() {
    if (saving_ || !save_->options().onPressed)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refreshSave();

    const QPointer<ModificaAzienda> self(this);
    kit::ProviderContainer* container = container_;
    const auto api = container->read(aziendeApiProvider);
    try {
        // The id and the body are both read before the suspension, so edits made while the request
        // runs are not part of it.
        QCoro::Task<Rec> request = api->aggiornaAzienda(company_.id(), body());
        co_await std::move(request);
    } catch (const AppError&) {
        tellSaveEnded(inFlight, QStringLiteral("Impossibile aggiornare l'azienda."), true);
        if (!self)
            co_return;
        // saving_ is cleared first because refreshSave() reads it. The typed values are untouched,
        // so the same save can be tried again.
        self->saving_ = false;
        self->refreshSave();
        co_return;
    }
    tellSaveEnded(inFlight, QStringLiteral("Dati azienda aggiornati."));
    QCoro::Task<> reread = _reread(container);
    co_await std::move(reread);
    if (self) {
        self->saving_ = false;
        _close(self);
    }
}

VDialogRoute* showNuovaAzienda(QWidget* context, std::vector<MyCompany> owned) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(context, [&container, owned = std::move(owned)](VDialogRoute&) {
        // The closure is not mutable, so the list is copied into the form and the builder keeps
        // its own. The container is held by reference and must outlive the dialog.
        auto* form = new NuovaAzienda(container, owned);
        return new VDialogFrame(
            {.title = QStringLiteral("Nuova azienda"),
             .subtitle = QStringLiteral("Diventerai owner della nuova azienda."),
             .body = form,
             .maxWidth = NuovaAzienda::kWidth,
             .actions = form->actions()});
    });
}

VDialogRoute* showModificaAzienda(QWidget* context, MyCompany company) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(context, [&container, company = std::move(company)](VDialogRoute&) {
        // The form comes first because the frame takes its buttons from it. The subtitle uses the
        // closure's company, so it keeps the name as it was on opening while the user types
        // another.
        auto* form = new ModificaAzienda(container, company);
        return new VDialogFrame({.title = QStringLiteral("Modifica azienda"),
                                 .subtitle = company.s("name"),
                                 .body = form,
                                 .maxWidth = ModificaAzienda::kWidth,
                                 .actions = form->actions()});
    });
}

}  // namespace vellutara
