/*
 * Builds the form that adds or changes one work-register entry, keeps its state, and sends it to
 * the register service. The constructor fills the fields from the entry or the presets, and each
 * choice of day, client or site updates its member and calls refresh(), which derives the hint,
 * the enabled fields and the save button from those members. When adding, a client or site choice
 * also starts a price-list lookup that fills the rate fields. Both requests are coroutines that
 * can outlive the dialog, so after each wait they reach the form through a QPointer. hasUnsaved()
 * compares the present content with a snapshot taken at the end of construction, to decide whether
 * leaving needs a question.
 */
#include "screens/registro_lavori/voce_form.h"

#include "controls/capped_scroll.h"
#include "controls/form_blocks.h"
#include "controls/inline_link.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_date_field.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/registro_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "models/app_error.h"
#include "models/preventivo.h"

#include <QMouseEvent>

namespace vellutara {

namespace {

using namespace kit::tree;

// Handed to ToneText as a function, so the colour is taken from whichever tokens are passed in
// rather than fixed when the text is built.
QColor _formMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* _small(const QString& text) {
    return new ToneText(text, {.pixelSize = text_size::kCaption, .colour = _formMuted});
}

// The "Pagato" line: the box sets the flag to its own new value, a tap anywhere else on the
// line toggles it.
class PagatoLine : public QWidget {
public:
    // The line keeps no value of its own: `toggle` must change the form's flag and the box
    // together.
    PagatoLine(VCheckbox* box, std::function<void()> toggle)
        : box_(box), toggle_(std::move(toggle)) {
        setCursor(Qt::PointingHandCursor);
        Row{spacing(8), Align(Qt::AlignVCenter, box),
            Align(Qt::AlignVCenter,
                  new ToneText(QStringLiteral("Pagato"), {.pixelSize = text_size::kBody})),
            Spacer()}
            .applyTo(this);
    }

protected:
    // Releases inside the box's rectangle are left to the box's own handler. Toggling here as well
    // would flip the flag twice for one click and leave it as it was.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && !box_->geometry().contains(event->pos()))
            toggle_();
    }

private:
    VCheckbox* box_;
    std::function<void()> toggle_;
};

}  // namespace

// The order matters: the values go into the controllers before any field exists, so no field
// callback can run while `error_` and `save_` are still null. The widgets follow, then the first
// refresh(), and last the snapshot for hasUnsaved().
VoceForm::VoceForm(kit::ProviderContainer& container, VoceFormArgs args, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      args_(std::move(args)),
      stato_(statiFatturazione().first()),
      oreLavoro_(new VTextController({}, this)),
      tariffaLavoro_(new VTextController({}, this)),
      oreViaggio_(new VTextController({}, this)),
      tariffaViaggio_(new VTextController({}, this)),
      km_(new VTextController({}, this)),
      rimborsoKm_(new VTextController({}, this)),
      tipoLuogo_(new VTextController({}, this)),
      note_(new VTextController({}, this)),
      nuovaCommessa_(new VTextController({}, this)) {
    if (_isEdit()) {
        const Rec& voce = *args_.voce;
        // An entry being changed supplies its own client, so `clienteId_` is set for the whole
        // life of the form in this mode; nameSubtitle() dereferences it on that ground.
        clienteId_ = voce.i("cliente_id");
        cantiereId_ = voce.iN("cantiere_id");
        giorno_ = voce.s("data");
        oreLavoro_->setText(numeroInCampo(voce.dblN("ore_lavoro")));
        tariffaLavoro_->setText(numeroInCampo(voce.dblN("tariffa_lavoro")));
        oreViaggio_->setText(numeroInCampo(voce.dblN("ore_viaggio")));
        tariffaViaggio_->setText(numeroInCampo(voce.dblN("tariffa_viaggio")));
        km_->setText(numeroInCampo(voce.dblN("km")));
        rimborsoKm_->setText(numeroInCampo(voce.dblN("rimborso_km_unitario")));
        tipoLuogo_->setText(voce.s("tipo_luogo"));
        // An entry without a billing state starts on the first known one, the same default a new
        // entry gets.
        stato_ = voce.n("stato_fatturazione").value_or(statiFatturazione().first());
        pagato_ = voce.b("pagato");
        note_->setText(voce.s("note"));
        // The callback covers later changes of the list; the direct call below names the client at
        // once, even if the sites are not known yet.
        tuttiSiti_ = container.watch(cantieriProvider(std::nullopt), [this] { nameSubtitle(); });
        nameSubtitle();
    } else {
        // A new entry without a preset day starts on today, so the day does not hold back the save
        // button at the start.
        giorno_ = args_.giorno.value_or(isoDay(QDate::currentDate()));
        clienteId_ = args_.clienteId;
        cantiereId_ = args_.cantiereId;
        subtitle_ = QStringLiteral(
            "Una giornata di lavoro per un cliente/commessa — compensi e "
            "totale si calcolano da soli.");
    }

    auto* data = new VDateField({.value = giorno_, .onChanged = [this](const QString& picked) {
                                     giorno_ = picked;
                                     refresh();
                                 }});
    data->setAccessibleName(QStringLiteral("Data"));

    QList<VSelectItem> statoItems;
    for (const QString& stato : statiFatturazione()) statoItems.append({stato, stato});
    auto* stato = new VSelect({.value = stato_, .items = std::move(statoItems)});
    // The handler stores the choice and writes it back to the select, so that `stato_`, which is
    // what gets sent, and the shown value stay equal.
    stato->setOnChanged([this, stato](const QVariant& chosen) {
        stato_ = chosen.toString();
        stato->setValue(chosen);
    });

    pagatoBox_ = new VCheckbox({.value = pagato_});
    pagatoBox_->setAccessibleName(QStringLiteral("Pagato"));
    pagatoBox_->setOnChanged([this](bool value) {
        pagato_ = value;
        pagatoBox_->setValue(value);
    });
    // Tapping the line flips the stored flag and then shows it in the box. The box's own handler
    // above instead takes the new value it is given.
    auto* pagato = new PagatoLine(pagatoBox_, [this] {
        pagato_ = !pagato_;
        pagatoBox_->setValue(pagato_);
    });

    error_ = new FormError;
    save_ = new VButton(
        {.label = _isEdit() ? QStringLiteral("Salva modifiche") : QStringLiteral("Aggiungi"),
         .icon = _isEdit() ? lucide::kPencil : lucide::kPlus,
         .variant = VVariant::primary});

    const bool adding = !_isEdit();
    // `sito` and `tariffario` stay null when changing, because the client and site are fixed then
    // and the rates are typed by hand. The members `cliente_`, `cantiere_`, `nuovaField_` and
    // `hint_` are null in that mode too, so code shared by both modes must test them.
    QWidget* top = nullptr;
    QWidget* sito = nullptr;
    QWidget* tariffario = nullptr;
    if (adding) {
        QList<VSelectItem> clientItems;
        for (const Cliente& c : args_.clienti)
            clientItems.append({QVariant(c.i("id")), c.s("nome_ragione_sociale")});
        cliente_ = new VSelect({.value = clienteId_ ? QVariant(*clienteId_) : QVariant(),
                                .items = std::move(clientItems),
                                .placeholder = QStringLiteral("Seleziona cliente")});
        cliente_->setOnChanged(
            [this](const QVariant& chosen) { chooseCliente(chosen.toLongLong()); });
        top = new FieldRow({new LField(QStringLiteral("Cliente"), cliente_),
                            new LField(QStringLiteral("Data"), data)});

        // Created without items or value: watchCantieri() supplies both, including a preset site,
        // once the client is known.
        cantiere_ =
            new VSelect({.placeholder = QStringLiteral("Seleziona una commessa esistente")});
        cantiere_->setOnChanged(
            [this](const QVariant& chosen) { chooseCantiere(chosen.toLongLong()); });
        nuovaField_ = new VTextField(
            {.controller = nuovaCommessa_,
             .placeholder = QStringLiteral("...oppure nome/località di una commessa nuova"),
             .onChanged = [this](const QString& typed) {
                 // An existing site and a new name exclude each other, so typing a name drops the
                 // chosen site. Blank text is ignored; otherwise emptying the name, as
                 // chooseCantiere() does, could undo the site just picked.
                 if (!typed.trimmed().isEmpty() && cantiereId_) {
                     cantiereId_.reset();
                     cantiere_->setValue(QVariant());
                 }
                 refresh();
             }});
        hint_ = _small({});
        sito = Column{spacing(8), new LField(QStringLiteral("Commessa"), cantiere_), nuovaField_,
                      hint_}
                   .build();

        auto* link = new InlineLink(QStringLiteral("Tariffario"), [this] {
            // The router is looked up before the dialog closes, since the lookup starts from this
            // widget. After the pop only the local pointer is used, because the form may be on its
            // way out.
            kit::Router* router = kit::Router::of(this);
            if (VDialogRoute* route = VDialogRoute::of(this))
                route->pop();
            if (router)
                router->go(QStringLiteral("/tariffario"));
        });
        link->setAccessibleName(QStringLiteral("Tariffario"));
        tariffario =
            Column{
                spacing(2),
                Row{spacing(0),
                    Align(Qt::AlignVCenter,
                          _small(QStringLiteral("Le tariffe si gestiscono solo nel "
                                                "modulo "))),
                    Align(Qt::AlignVCenter, link),
                    Align(Qt::AlignVCenter, _small(QStringLiteral("."))), Spacer()},
                _small(QStringLiteral("Per usare valori diversi da quelli applicati qui, crea (o "
                                      "modifica) il tariffario di questo cliente/commessa lì."))}
                .build();
    } else {
        top = new LField(QStringLiteral("Data"), data);
    }

    QWidget* fields =
        Column{spacing(kFieldGap),
               top,
               sito,
               new FieldRow(
                   {numberField(QStringLiteral("Ore lavoro"), oreLavoro_),
                    numberField(QStringLiteral("Tariffa lavoro €/h"), tariffaLavoro_, !adding)}),
               new FieldRow(
                   {numberField(QStringLiteral("Ore viaggio"), oreViaggio_),
                    numberField(QStringLiteral("Tariffa viaggio €/h"), tariffaViaggio_, !adding)}),
               new FieldRow({numberField(QStringLiteral("Km"), km_),
                             numberField(QStringLiteral("Rimborso €/km"), rimborsoKm_, !adding)}),
               tariffario,
               new FieldRow({textField(QStringLiteral("Tipo luogo"), tipoLuogo_,
                                       QStringLiteral("In sede, Altro..."), false),
                             new LField(QStringLiteral("Stato fatturazione"), stato)}),
               pagato,
               textField(QStringLiteral("Note"), note_, {}, true),
               error_}
            .build();
    // Under the scrolling fields, in the dialog's own action row: always in view.
    actions_ = Row{Spacer(), save_}.build(this);
    auto* scroll = new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
    Column{Flex(1, scroll)}.applyTo(this);

    // The site list and the lookup both start here for a preset client. Without one,
    // watchCantieri() empties the list and _loadTariffe() returns at once.
    if (adding) {
        watchCantieri();
        refresh();
        _loadTariffe();
    } else {
        refresh();
    }
    // Taken after the presets or the entry's values are in place, so that these do not count as
    // changes. Taken earlier, an untouched form would ask to be saved.
    opened_ = typed();
    guardUnsavedForm(
        this, [this] { return hasUnsaved(); },
        {.title = QStringLiteral("Salvare la lavorazione?"),
         .message = QStringLiteral("Quello che hai inserito non è ancora salvato: se "
                                   "esci senza salvare andrà perso.")},
        [this] { return saveBeforeLeaving(); });
}

// Rates that arrive after the snapshot must not make a new entry look edited, so their places stay
// empty when adding and hold the text when changing.
QString VoceForm::typed() const {
    // The rates of a new entry come from the price list, not from the person.
    const bool rates = _isEdit();
    const QStringList values{giorno_,
                             clienteId_ ? QString::number(*clienteId_) : QString(),
                             cantiereId_ ? QString::number(*cantiereId_) : QString(),
                             nuovaCommessa_->text(),
                             oreLavoro_->text(),
                             rates ? tariffaLavoro_->text() : QString(),
                             oreViaggio_->text(),
                             rates ? tariffaViaggio_->text() : QString(),
                             km_->text(),
                             rates ? rimborsoKm_->text() : QString(),
                             tipoLuogo_->text(),
                             stato_,
                             pagato_ ? QStringLiteral("1") : QStringLiteral("0"),
                             note_->text()};
    // The separator keeps neighbouring values apart: without it, 1 work hour with 23 travel hours
    // and 12 with 3 would both read "123" and compare as equal.
    return values.join(QChar(0x1F));
}

// A save under way or finished does not count as unsaved, so closing the dialog then raises no
// question. After a failed save `saving_` is false again and the comparison counts once more.
bool VoceForm::hasUnsaved() const {
    return !saved_ && !saving_ && typed() != opened_;
}

// _save() reports nothing itself, so the outcome is read from `saved_`. The answer is false when
// the form could not be saved yet, an amount was unreadable, the request failed, or the form was
// destroyed during the wait.
QCoro::Task<bool> VoceForm::saveBeforeLeaving() {
    const QPointer<VoceForm> self(this);
    QCoro::Task<> saving = _save();
    co_await std::move(saving);
    co_return self && self->saved_;
}

VoceForm::~VoceForm() = default;

QString VoceForm::title() const {
    return _isEdit() ? QStringLiteral("Modifica lavorazione")
                     : QStringLiteral("Aggiungi lavorazione");
}

QString VoceForm::subtitle() const {
    return subtitle_;
}

// The order of the tests sets the priority: applied rates first, then the missing client, then the
// missing price list. _loadTariffe() sets `tariffeApplicate_` and a new client or site clears it,
// so refresh() has to follow either change.
QString VoceForm::hint() const {
    if (_isEdit())
        return {};
    if (tariffeApplicate_)
        return QStringLiteral(
            "Tariffe applicate dal tariffario di questo cliente/commessa "
            "(commessa → cliente → generale).");
    if (!clienteId_)
        return QStringLiteral("Scegli un cliente per applicare automaticamente le sue tariffe.");
    return QStringLiteral(
        "Nessuna tariffa trovata nel tariffario — crea prima un tariffario "
        "per questo cliente/commessa.");
}

// `saving_` comes first so that a second press cannot send the entry twice. Changing needs just a
// day; adding also needs a client and either a site or a name that is more than spaces, so "   "
// does not count.
bool VoceForm::canSave() const {
    if (saving_ || giorno_.isEmpty())
        return false;
    if (_isEdit())
        return true;
    return clienteId_ && (cantiereId_ || !nuovaCommessa_->text().trimmed().isEmpty());
}

// Labels are compared exactly, unit included: "Tariffa lavoro" finds nothing where "Tariffa lavoro
// €/h" does. An unknown label gives null.
VTextField* VoceForm::field(const QString& label) const {
    for (const auto& [known, widget] : fields_) {
        if (known == label)
            return widget;
    }
    return nullptr;
}

// Editing any of these fields clears the error line, since a message about an unreadable amount no
// longer describes what is typed. The label also becomes the key for field().
QWidget* VoceForm::numberField(const QString& label, VTextController* controller, bool enabled) {
    auto* widget = new VTextField({.controller = controller,
                                   .onChanged = [this](const QString&) { error_->setMessage({}); },
                                   .keyboardType = Qt::ImhFormattedNumbersOnly,
                                   .enabled = enabled});
    widget->setAccessibleLabel(label);
    fields_.emplace_back(label, widget);
    return new LField(label, widget);
}

QWidget* VoceForm::textField(const QString& label, VTextController* controller,
                             const QString& placeholder, bool multiLine) {
    VTextFieldOptions options{.controller = controller, .placeholder = placeholder};
    if (multiLine) {
        options.maxLines = 3;
        options.minLines = 2;
    }
    auto* widget = new VTextField(std::move(options));
    widget->setAccessibleLabel(label);
    fields_.emplace_back(label, widget);
    return new LField(label, widget);
}

// The old site is dropped before the new list is loaded, because it belongs to the previous client
// and watchCantieri() would select it again. The lookup comes last, when both ids are settled.
void VoceForm::chooseCliente(qint64 id) {
    clienteId_ = id;
    cliente_->setValue(id);
    cantiereId_.reset();
    cantiere_->setValue(QVariant());
    tariffeApplicate_ = false;
    watchCantieri();
    refresh();
    _loadTariffe();
}

// The typed name has to be emptied here: _save() prefers a name over an id, so one left behind
// would win over the site just chosen.
void VoceForm::chooseCantiere(qint64 id) {
    cantiereId_ = id;
    cantiere_->setValue(id);
    nuovaCommessa_->setText({});
    tariffeApplicate_ = false;
    refresh();
    _loadTariffe();
}

void VoceForm::watchCantieri() {
    if (!cantiere_)
        return;
    // Without a client, dropping the subscription and the items leaves no sites from an earlier
    // choice on offer.
    if (!clienteId_) {
        siti_ = {};
        cantiere_->setItems({});
        return;
    }
    const auto fill = [this] {
        QList<VSelectItem> items;
        const kit::AsyncValue<std::vector<Cantiere>> current = siti_.read();
        if (const auto& value = current.value()) {
            for (const Cantiere& c : *value) items.append({QVariant(c.i("id")), c.s("nome")});
        }
        cantiere_->setItems(std::move(items));
        // The selection is set again after each change of the items, so a preset or chosen site
        // shows once its list arrives.
        cantiere_->setValue(cantiereId_ ? QVariant(*cantiereId_) : QVariant());
    };
    siti_ = container_->watch(cantieriProvider(clienteId_), fill);
    // `fill` reads through `siti_`, so this first call must come after the assignment above; later
    // changes reach it through the watch.
    fill();
}

// Called when changing an entry, as it relies on `clienteId_` being set. Until the list of sites
// arrives the text ends after the dash, and a later call completes it.
void VoceForm::nameSubtitle() {
    QString cliente;
    for (const Cliente& c : args_.clienti) {
        if (c.i("id") == *clienteId_)
            cliente = c.s("nome_ragione_sociale");
    }
    QString sito;
    const kit::AsyncValue<std::vector<Cantiere>> tutti = tuttiSiti_.read();
    if (cantiereId_ && tutti.value()) {
        for (const Cantiere& c : *tutti.value()) {
            if (c.i("id") == *cantiereId_)
                sito = c.s("nome");
        }
    }
    const QString named = cliente + QStringLiteral(" — ") + sito;
    // The watch may report a list that leaves the name as it was; the signal goes out just for a
    // different text.
    if (named == subtitle_)
        return;
    subtitle_ = named;
    Q_EMIT subtitleChanged(subtitle_);
}

// Must follow every change of the members that hint() and canSave() read, as nothing else brings
// the widgets up to date. `save_` must already exist, while the fields used for adding may be
// null.
void VoceForm::refresh() {
    if (hint_)
        hint_->setText(hint());
    if (cantiere_) {
        cantiere_->setSelectEnabled(clienteId_.has_value());
        nuovaField_->setEnabled(clienteId_.has_value());
    }
    save_->setLoading(saving_);
    // While canSave() is false the button holds an empty handler, and _save() checks the same
    // condition again for its other callers.
    save_->setOnPressed(canSave() ? [this] { _save(); } : std::function<void()>());
}

VoceBody VoceForm::_body() const {
    // The 0 stands for a client not chosen yet. _save() does not get that far without one:
    // canSave() requires it when adding, and the entry provides it when changing.
    return voceBody({.clienteId = clienteId_.value_or(0),
                     .data = giorno_,
                     .oreLavoro = oreLavoro_->text(),
                     .tariffaLavoro = tariffaLavoro_->text(),
                     .oreViaggio = oreViaggio_->text(),
                     .tariffaViaggio = tariffaViaggio_->text(),
                     .km = km_->text(),
                     .rimborsoKmUnitario = rimborsoKm_->text(),
                     .tipoLuogo = tipoLuogo_->text(),
                     .pagato = pagato_,
                     .statoFatturazione = stato_,
                     .note = note_->text()});
}

QCoro::Task<> VoceForm::_loadTariffe() {
    if (_isEdit() || !clienteId_)
        co_return;
    // Each lookup takes the next number, so a late answer can be recognised. If a client starts
    // lookup 1 and a site starts lookup 2 before the first reply, reply 1 finds `lookups_` at 2
    // and is dropped, in whichever order the two arrive.
    const int lookup = ++lookups_;
    const QPointer<VoceForm> self(this);
    const auto api = container_->read(registroApiProvider);
    std::vector<Rec> voci;
    try {
        QCoro::Task<std::vector<Rec>> request = api->tariffe(*clienteId_, cantiereId_);
        voci = co_await std::move(request);
    } catch (const AppError&) {
        // Without a price list the rates stay as they are; the hint says none was found.
        co_return;
    }
    // `self` is tested before anything else of the form is touched, because the dialog may have
    // been closed during the wait.
    if (!self || self->lookups_ != lookup)
        co_return;
    const SuggestedRates rates = resolveSuggestedRates(voci);
    if (rates.none())
        co_return;
    // Each rate is applied on its own: an answer with work and kilometre rates but no travel rate
    // rewrites two fields and leaves the third as it is.
    if (rates.lavoro)
        self->tariffaLavoro_->setText(numeroInCampo(rates.lavoro));
    if (rates.viaggio)
        self->tariffaViaggio_->setText(numeroInCampo(rates.viaggio));
    if (rates.km)
        self->rimborsoKm_->setText(numeroInCampo(rates.km));
    self->tariffeApplicate_ = true;
    self->refresh();
}

// Checks and builds the body first, then marks the save as running, sends it, and reports the end
// either in the form or, if that is gone, through tellSaveEnded(). Up to the wait the members are
// used directly; after it, just locals and `self`.
QCoro::Task<> VoceForm::_save() {
    if (!canSave())
        co_return;
    const VoceBody built = _body();
    // This check comes before `saving_` is set, so the early return leaves the button usable for
    // another try.
    if (!built.illeggibili.isEmpty()) {
        // A typo in an amount must not be dropped or saved as 0 behind the user's back.
        error_->setMessage(messaggioIlleggibili(built.illeggibili));
        co_return;
    }
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    error_->setMessage(std::nullopt);
    refresh();

    const QPointer<VoceForm> self(this);
    const bool edit = _isEdit();
    // Copied out of `args_` because it must still run after a successful save when the form has
    // been destroyed meanwhile.
    const std::function<void()> afterSave = args_.afterSave;
    Json body = built.body;
    std::optional<qint64> id;
    if (edit) {
        // Changing names the entry by its id and adds no site to the body. Adding sends either
        // "cantiereNome" or "cantiereId", never both, with the typed name taking precedence.
        id = args_.voce->id();
    } else if (const QString nuova = nuovaCommessa_->text().trimmed(); !nuova.isEmpty()) {
        body["cantiereNome"] = nuova.toStdString();
    } else {
        body["cantiereId"] = cantiereId_ ? Json(*cantiereId_) : Json();
    }
    const auto api = container_->read(registroApiProvider);
    try {
        QCoro::Task<> request =
            edit ? api->aggiornaVoce(*id, std::move(body)) : api->creaVoce(std::move(body));
        co_await std::move(request);
    } catch (const AppError& error) {
        const QString failure =
            apiMessage(error, edit ? QStringLiteral("Impossibile aggiornare la lavorazione.")
                                   : QStringLiteral("Impossibile salvare la lavorazione."));
        // With the form gone there is no error line to write to, so the failure is told outside
        // it. Otherwise the form stays open with its content, and clearing `saving_` lets the
        // person try again.
        if (!self) {
            tellSaveEnded(inFlight, failure, true);
            co_return;
        }
        self->error_->setMessage(failure);
        self->saving_ = false;
        self->refresh();
        co_return;
    }
    // Set before the dialog is popped, so that hasUnsaved() is false by then. `saving_` stays true
    // after a success, which keeps canSave() false while the dialog closes.
    if (self)
        self->saved_ = true;
    tellSaveEnded(inFlight, edit ? QStringLiteral("Lavorazione aggiornata.")
                                 : QStringLiteral("Lavorazione aggiunta."));
    if (afterSave)
        afterSave();
    // Tested anew because `afterSave` is the caller's code and may have led to the form's
    // destruction.
    if (self) {
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

// The container is captured by reference and the form keeps a pointer to it, so it must outlive
// the dialog. The arguments are held by value, as the builder may run after the caller's own are
// gone.
VDialogRoute* showVoceForm(QWidget* context, VoceFormArgs args) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    return openVDialog(context, [&container, args = std::move(args)](VDialogRoute&) {
        auto* form = new VoceForm(container, args);
        form->setObjectName(QStringLiteral("voce-form"));
        auto* frame = new VDialogFrame({.title = form->title(),
                                        .subtitle = form->subtitle(),
                                        .body = form,
                                        .maxWidth = VoceForm::kWidth,
                                        .actions = form->actions()});
        // The frame takes the subtitle once when built; this connection passes on the site's name
        // when the list arrives later.
        QObject::connect(form, &VoceForm::subtitleChanged, frame, &VDialogFrame::setSubtitle);
        return frame;
    });
}

}  // namespace vellutara
