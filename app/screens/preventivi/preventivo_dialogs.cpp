/*
 * Builds the quote editor's client field and the bodies of its dialogs, and runs the two saves
 * those dialogs start. The field does not change its own name or id: typing and picking go out
 * through callbacks, and the owner's setCliente brings the result back into the box and the list.
 * In both forms refresh() derives the save button from saving_ and the mandatory text, while a
 * coroutine sends the request, tells the outcome, runs the owner's callback and pops the dialog. A
 * form can be destroyed during that wait, so the coroutines reach it afterwards through a
 * QPointer.
 */
#include "screens/preventivi/preventivo_dialogs.h"

#include "controls/common_blocks.h"
#include "controls/control_access.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_field_box.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/lucide_icons.h"
#include "core/preventivi_elenco_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kDialogWidth = 480.0;
constexpr int kBodyGap = 14;

QColor _dialogMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// Spaces alone count as blank. Both forms use this to hold back their save button and again as the
// first check of the save itself.
bool _blank(const QString& text) {
    return text.trimmed().isEmpty();
}

// A labelled text field bound to `controller`.
QWidget* _campo(const QString& label, VTextController* controller,
                std::function<void(const QString&)> onChanged = {}, bool autofocus = false,
                std::optional<Qt::InputMethodHints> keyboard = std::nullopt) {
    return new LField(label, new VTextField({.controller = controller,
                                             .placeholder = label,
                                             .autofocus = autofocus,
                                             .onChanged = std::move(onChanged),
                                             .keyboardType = keyboard}));
}

// The route is looked up at the press, not here: the form's constructor makes this button before
// the form has been placed in a dialog.
VButton* _annulla(QWidget* form) {
    return new VButton({.onPressed =
                            [form] {
                                if (VDialogRoute* route = VDialogRoute::of(form))
                                    route->pop();
                            },
                        .label = QStringLiteral("Annulla"),
                        .variant = VVariant::outline});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The client field

std::vector<Cliente> ClienteCombo::corrispondenti(const std::vector<Cliente>& clienti,
                                                  const QString& text) {
    // Trimming and lowering apply to the search only, so " Ros " finds both "Rossi" and "De Rosa",
    // while a text of spaces alone lists everyone.
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return clienti;
    std::vector<Cliente> found;
    for (const Cliente& cliente : clienti) {
        if (cliente.nome().toLower().contains(query))
            found.push_back(cliente);
    }
    return found;
}

// The popover's builders and the colour callback capture `this` and read options_ when they run,
// so later changes to the name or the enabled state need no rebuilding. The text label comes first
// because the box builder puts it in the box, and refreshBox() comes last because it uses the
// label, the box and the opacity effect.
ClienteCombo::ClienteCombo(ClienteComboOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // One uncut line asking no height of its own: the box keeps a field's height.
    boxText_ = new ToneText(QString(), {.pixelSize = text_size::kBody,
                                        .maxLines = 1,
                                        .colour =
                                            [this](const VTokens& tokens) {
                                                return options_.clienteNome.isEmpty()
                                                           ? tokens.mutedForeground
                                                           : tokens.foreground;
                                            },
                                        .wrap = QTextOption::NoWrap,
                                        .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    popover_ = new VPopover(
        [this](VPopoverState& state) {
            box_ =
                new VFieldBox({.text = boxText_,
                               .icon = new LucideGlyph(lucide::kChevronsUpDown, 14, _dialogMuted),
                               .height = kHeight,
                               .onTap = [this, &state] {
                                   // Tested at each tap, since setComboEnabled can change the
                                   // state long after the box was built.
                                   if (options_.enabled)
                                       state.toggle();
                               }});
            box_->setAccessibleName(QStringLiteral("Cliente"));
            // A drop-down: the chosen or typed name is its value, the hint its description.
            setControlAccess(box_, {.role = QAccessible::ComboBox,
                                    .value = [this] { return options_.clienteNome; },
                                    .description = [] { return hint(); },
                                    .active = [this] { return box_->isActive(); },
                                    .press =
                                        [this] {
                                            box_->activate();
                                        }});
            return box_;
        },
        [this](std::function<void()> close) { return buildContent(std::move(close)); },
        {.side = PopSide::bottom,
         .align = PopAlign::start,
         .gap = kPopGap,
         .matchAnchorWidth = true,
         .maxHeight = kMaxPopHeight});
    Column{Flex(1, popover_)}.applyTo(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Half opacity marks the disabled field. The effect stays installed for good, and refreshBox()
    // only switches it on and off.
    dim_ = new QGraphicsOpacityEffect(this);
    dim_->setOpacity(0.5);
    setGraphicsEffect(dim_);
    refreshBox();
}

ClienteCombo::~ClienteCombo() = default;

// The controller belongs to the combo and not to the popover's content, so the same one serves
// each time the content is built. Until it exists, setCliente needs to update only options_, whose
// name becomes the starting text here.
VTextController* ClienteCombo::controller() {
    if (!controller_)
        controller_ = new VTextController(options_.clienteNome, this);
    return controller_;
}

void ClienteCombo::setClienti(std::vector<Cliente> clienti) {
    options_.clienti = std::move(clienti);
    refreshList();
}

void ClienteCombo::setCliente(const QString& nome, std::optional<qint64> id) {
    options_.clienteNome = nome;
    options_.clienteId = id;
    // When the owner hands back the very text just typed, the controller already holds it and is
    // left alone, so an echo does not rewrite the field under the user's cursor. A picked client's
    // name usually differs and replaces the search text.
    if (controller_ && controller_->text() != nome)
        controller_->setText(nome);
    refreshBox();
    // Needed even when the text did not change, because a new id moves the check mark to another
    // row.
    refreshList();
}

void ClienteCombo::setComboEnabled(bool enabled) {
    options_.enabled = enabled;
    // An open list would otherwise still accept a pick while the field is disabled.
    if (!enabled)
        popover_->state().close();
    refreshBox();
}

void ClienteCombo::refreshBox() {
    boxText_->setText(options_.clienteNome.isEmpty() ? hint() : options_.clienteNome);
    if (box_)
        notifyAccessValue(box_);
    // The effect runs opposite to the field: it is on, and dims, exactly when the combo is
    // disabled.
    dim_->setEnabled(!options_.enabled);
    box_->setEnabled(options_.enabled);
}

// Runs when the popover needs its content. It keeps `close` for the rows made later by
// refreshList(), and remembers the list through a QPointer that clears itself when the content is
// destroyed.
QWidget* ClienteCombo::buildContent(std::function<void()> close) {
    close_ = std::move(close);
    auto* search = new VTextField({.controller = controller(),
                                   .placeholder = searchHint(),
                                   .autofocus = true,
                                   .onChanged = [this](const QString& text) {
                                       // The owner is told first. If it answers at once with
                                       // setCliente, the rows built just below already carry the
                                       // new id's check mark; if it does not, they still follow
                                       // the typed text.
                                       if (options_.onText)
                                           options_.onText(text);
                                       refreshList();
                                   }});
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("clienti-corrispondenti"));
    setControlAccess(list, {.role = QAccessible::List, .name = [] {
                                return QStringLiteral("Clienti");
                            }});
    // A long name is cut in its row; it must not widen the popover past the field.
    list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list_ = list;
    auto* content = Column{spacing(6), search, list}.build();
    refreshList();
    return content;
}

void ClienteCombo::refreshList() {
    // No list exists before the first opening or after its content is destroyed. The setters may
    // still call this at such times, because buildContent() fills the list from the current
    // options.
    if (!list_)
        return;
    QLayout* column = list_->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        // Later: the row tapped may be the one asking for this refresh.
        if (QWidget* widget = item->widget()) {
            // Hidden at once because deleteLater leaves the old row a child of the list until the
            // event loop runs; listed() skips hidden rows for the same reason.
            widget->hide();
            widget->deleteLater();
        }
        // Deleting a layout item does not delete its widget, which is why the two are disposed of
        // separately.
        delete item;
    }
    // The search text is the client name itself, so with "Rossi" already chosen the list starts
    // with the names containing "rossi", not with the whole set. Clearing the text brings all the
    // clients back.
    const std::vector<Cliente> found =
        corrispondenti(options_.clienti, controller_ ? controller_->text() : QString());
    if (found.empty()) {
        auto* none =
            new ToneText(noMatch(), {.pixelSize = text_size::kSmall, .colour = _dialogMuted});
        none->setContentsMargins(8, 6, 8, 6);
        column->addWidget(none);
        return;
    }
    for (const Cliente& cliente : found) {
        // The row captures its own copy of the client, since `found` ends with this call and
        // setClienti can replace the source vector. The popover is closed before onPick runs. The
        // check compares ids, not names, so typing a client's exact name does not by itself check
        // the row.
        auto* item = new VMenuItem({.label = cliente.nome(),
                                    .onTap =
                                        [this, cliente] {
                                            if (close_)
                                                close_();
                                            if (options_.onPick)
                                                options_.onPick(cliente);
                                        },
                                    .selected = options_.clienteId == cliente.id(),
                                    .checkable = true});
        setListItemAccess(item);
        column->addWidget(item);
    }
}

// Only direct VMenuItem children are read, so the "no match" text gives an empty result. The open
// state is tested as well as list_, because the content may still exist while the popover is
// closed.
QStringList ClienteCombo::listed() const {
    QStringList names;
    if (!list_ || !popover_->state().isOpen())
        return names;
    for (const VMenuItem* item : list_->findChildren<VMenuItem*>(Qt::FindDirectChildrenOnly)) {
        if (!item->isHidden())
            names << (item->options().selected ? QStringLiteral("✓ ") : QString()) +
                         item->options().label;
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// New client

Json NuovoClienteForm::corpo(const QString& nome, const QString& cfPiva, const QString& telefono,
                             const QString& email) {
    // The name is put in unconditionally, so callers check that it is not blank. An empty optional
    // field leaves its key out: name "Rossi" and phone "055" with the rest empty give just
    // nomeRagioneSociale and telefono.
    Json body{{"nomeRagioneSociale", nome.toStdString()}};
    if (!cfPiva.isEmpty())
        body["codiceFiscalePiva"] = cfPiva.toStdString();
    if (!telefono.isEmpty())
        body["telefono"] = telefono.toStdString();
    if (!email.isEmpty())
        body["email"] = email.toStdString();
    return body;
}

NuovoClienteForm::NuovoClienteForm(kit::ProviderContainer& container,
                                   std::function<void(const Cliente&)> onCreated, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      onCreated_(std::move(onCreated)),
      nome_(new VTextController(QString(), this)),
      cfPiva_(new VTextController(QString(), this)),
      telefono_(new VTextController(QString(), this)),
      email_(new VTextController(QString(), this)) {
    // The button starts without an action; the refresh() that ends the constructor sets it. The
    // action row is made here but left out of this layout, since the dialog frame takes it through
    // actions().
    create_ = new VButton({.label = createLabel(), .variant = VVariant::primary});
    actions_ = new DialogActions({_annulla(this), create_}, true);
    auto* note = new ToneText(
        QStringLiteral("Altri dati (indirizzo, note...) si possono completare in un secondo "
                       "momento dal modulo Clienti."),
        {.pixelSize = text_size::kCaption, .colour = _dialogMuted});
    Column{spacing(kBodyGap),
           _campo(
               QStringLiteral("Nome / Ragione sociale"), nome_,
               [this](const QString&) { refresh(); }, true),
           new FieldRow({_campo(QStringLiteral("CF / P.IVA"), cfPiva_),
                         _campo(QStringLiteral("Telefono"), telefono_)}),
           _campo(QStringLiteral("Email"), email_, {}, false, Qt::ImhEmailCharactersOnly), note}
        .applyTo(this);
    refresh();
}

// To be called after each change of saving_ or of the name, the two things it reads. Only the name
// field is wired to it, as the other fields do not decide whether the client can be created.
void NuovoClienteForm::refresh() {
    create_->setLoading(saving_);
    create_->setOnPressed(saving_ || _blank(nome_->text()) ? std::function<void()>()
                                                           : [this] { _crea(); });
}

QCoro::Task<> NuovoClienteForm::_crea() {
    // Repeated here although refresh() withholds the action, because _crea() is public and can be
    // called without the button.
    if (saving_ || _blank(nome_->text()))
        co_return;
    saving_ = true;
    // Lives in the coroutine's frame, so it covers the whole wait and ends on whichever path
    // leaves the function.
    const kit::SaveInFlight inFlight(this);
    refresh();
    // Taken before the wait, while `this` is certainly alive. After the co_await, members may be
    // touched only once `self` has been found non-null.
    const QPointer<NuovoClienteForm> self(this);
    const auto api = container_->read(anagraficheApiProvider);
    std::optional<Cliente> created;
    try {
        QCoro::Task<Cliente> request = api->creaCliente(
            corpo(nome_->text(), cfPiva_->text(), telefono_->text(), email_->text()));
        created = co_await std::move(request);
    } catch (const std::exception&) {
        // Comes before the check on `self` and takes the guard instead of the form, so the failure
        // is reported on this path whether or not the form still exists.
        tellSaveEnded(inFlight, QStringLiteral("Impossibile creare il cliente."), true);
        if (!self)
            co_return;
        // Gives the button its action back, so the user can retry with the fields as they were
        // left. The success path does not reset saving_, which keeps a second creation from
        // starting before the dialog closes.
        self->saving_ = false;
        self->refresh();
        co_return;
    }
    if (!self)
        co_return;
    toast(self, QStringLiteral("Cliente creato."));
    if (onCreated_)
        onCreated_(*created);
    // Checked again because onCreated_ is the owner's code and may have destroyed the form or its
    // dialog.
    if (self)
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
}

// The container is found from the caller's widget and captured by reference, so it must outlive
// the dialog. The callback is copied into the form, which leaves the builder's own copy intact.
VDialogRoute* showNuovoCliente(QWidget* context, std::function<void(const Cliente&)> onCreated) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(context, [&container, onCreated = std::move(onCreated)](VDialogRoute&) {
        auto* form = new NuovoClienteForm(container, onCreated);
        return new VDialogFrame({.title = QStringLiteral("Nuovo cliente"),
                                 .body = form,
                                 .maxWidth = kDialogWidth,
                                 .actions = form->actions()});
    });
}

// ---------------------------------------------------------------------------------------------
// Number and year

qint64 NumeroAnnoForm::annoDa(const QString& text, qint64 current) {
    // The number must fill the whole trimmed text: " 2027 " gives 2027, while an empty field or
    // "20x7" gives `current`. The year field can therefore be left empty without blocking the
    // save.
    bool ok = false;
    const qint64 anno = text.trimmed().toLongLong(&ok);
    return ok ? anno : current;
}

// The two controllers read options_, not the moved-from parameter. This works because the class
// declares options_ before numero_ and anno_, and members are initialised in declaration order.
NumeroAnnoForm::NumeroAnnoForm(kit::ProviderContainer& container, NumeroAnnoOptions options,
                               QWidget* parent)
    : QWidget(parent),
      container_(&container),
      options_(std::move(options)),
      numero_(new VTextController(options_.numero, this)),
      anno_(new VTextController(QString::number(options_.anno), this)) {
    save_ = new VButton({.label = QStringLiteral("Salva"), .variant = VVariant::primary});
    actions_ = new DialogActions({_annulla(this), save_}, true);
    auto* text = new ToneText(QStringLiteral("Cambia solo la numerazione del documento. Bloccata "
                                             "se numero e anno sono già usati da un altro "
                                             "preventivo."),
                              {.pixelSize = text_size::kSmall, .colour = _dialogMuted});
    Column{spacing(kBodyGap), text,
           new FieldRow(
               {_campo(
                    QStringLiteral("Numero"), numero_, [this](const QString&) { refresh(); }, true),
                _campo(QStringLiteral("Anno"), anno_, {}, false, Qt::ImhDigitsOnly)})}
        .applyTo(this);
    refresh();
}

void NumeroAnnoForm::refresh() {
    save_->setLoading(saving_);
    save_->setOnPressed(saving_ || _blank(numero_->text()) ? std::function<void()>()
                                                           : [this] { _salva(); });
}

// Follows the same course as _crea(): check, mark as saving, wait, then touch the form only
// through `self`. The number goes out as typed, and the year falls back to the one the form was
// opened with.
QCoro::Task<> NumeroAnnoForm::_salva() {
    if (saving_ || _blank(numero_->text()))
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    const QPointer<NumeroAnnoForm> self(this);
    const auto api = container_->read(preventiviElencoApiProvider);
    std::optional<Preventivo> saved;
    try {
        QCoro::Task<Preventivo> request =
            api->modificaNumero(options_.id, numero_->text(), annoDa(anno_->text(), options_.anno));
        saved = co_await std::move(request);
    } catch (const std::exception& error) {
        // Here the check precedes the message, because the toast needs the form as its context. If
        // the form has gone, this branch shows nothing.
        if (!self)
            co_return;
        // A refusal names the clash in the service's own words; only silence gets ours.
        const auto* refusal = dynamic_cast<const ApiError*>(&error);
        toast(self, refusal ? apiMessage(*refusal, fallback()) : fallback(), {.error = true});
        self->saving_ = false;
        self->refresh();
        co_return;
    }
    if (!self)
        co_return;
    // Number and year come from the service's reply, not from the fields, so the message shows
    // what was stored, for example "Numero aggiornato a 7/2026."
    toast(self, QStringLiteral("Numero aggiornato a ") + saved->numero() + QLatin1Char('/') +
                    QString::number(saved->anno()) + QLatin1Char('.'));
    // The owner can reload the quote here while the dialog is still open. Its code may also
    // destroy the form, hence the new check of `self` before the pop.
    if (options_.onSaved)
        options_.onSaved();
    if (self)
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
}

// The same arrangement as showNuovoCliente: the container is held by reference and must outlive
// the dialog, while the options are copied into the form.
VDialogRoute* showNumeroAnno(QWidget* context, NumeroAnnoOptions options) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(context, [&container, options = std::move(options)](VDialogRoute&) {
        auto* form = new NumeroAnnoForm(container, options);
        return new VDialogFrame({.title = QStringLiteral("Modifica numero e anno"),
                                 .body = form,
                                 .maxWidth = kDialogWidth,
                                 .actions = form->actions()});
    });
}

// ---------------------------------------------------------------------------------------------
// Unsaved changes

VDialogRoute* openModificheNonSalvate(QWidget* context) {
    return openUnsavedQuestion(
        context, {.title = QStringLiteral("Modifiche non salvate"),
                  .message = QStringLiteral("Puoi salvarle ora oppure uscire: restano comunque "
                                            "recuperabili da “Recupera lavoro”."),
                  .stay = QStringLiteral("Continua a modificare"),
                  .leave = QStringLiteral("Esci senza salvare"),
                  .save = QStringLiteral("Salva ed esci")});
}

QCoro::Task<std::optional<QString>> chiediModificheNonSalvate(QWidget* context) {
    VDialogRoute* route = openModificheNonSalvate(context);
    // The awaiter is a named local, so it stays in the coroutine's frame until the dialog gives
    // its result.
    dialog_detail::OutcomeAwaiter awaiter = route->operator co_await();
    const QVariant result = co_await awaiter;
    // A dialog closed without a choice carries no text and becomes nullopt, which callers can tell
    // apart from an explicit "stay".
    if (!result.isValid() || !result.canConvert<QString>())
        co_return std::nullopt;
    co_return result.toString();
}

}  // namespace vellutara
