/*
 * Builds the payment-terms picker and three invoice dialogs: a client's billing data, the choice
 * of a month from the work register, and the ticking of preset invoice lines. Each opening
 * function awaits a dialog route and hands back what its body pops: a save flag, a month's text,
 * or line positions that are turned into copied lines. The widgets keep their state in fields and
 * draw it again through refresh() or rebuild() after a change, so handlers alter the state first
 * and redraw second. Requests run as coroutines that can outlive their dialog, so after each
 * answer they test that the widget and its route are still open before touching a member.
 */
#include "screens/fatture/fattura_dialogs.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_compat.h"
#include "controls/v_select.h"
#include "controls/v_spinner.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "screens/fatture/fatture_widgets.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QRegularExpression>

#include <utility>

namespace vellutara {

using namespace kit::tree;

namespace {

constexpr int kFieldGap = 12;
constexpr int kListCap = 300;

// The colour is a function of the theme's tokens, so callers can hand over a tone such as
// tone::muted as it is. The label has no parent here; the layout it is placed in takes it.
ToneText* testo(const QString& text, std::function<QColor(const VTokens&)> colour,
                double pixelSize = text_size::kSmall, QFont::Weight weight = QFont::Normal) {
    auto* label =
        new ToneText(text, {.pixelSize = pixelSize, .weight = weight, .colour = std::move(colour)});
    label->setAccessibleName(text);
    return label;
}

// A text in a colour of meaning, in the shade of it that reads in the theme.
std::function<QColor(const VTokens&)> fisso(QRgb rgba) {
    // The value is captured by copy because the returned function outlives this call.
    // QColor::fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would
    // ignore.
    return [rgba](const VTokens& tokens) {
        return tone::ink(tokens, QColor::fromRgba(rgba));
    };
}

QLabel* plainLabel(const QString& text, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    // QLabel guesses the format by default, so a client name or description that looks like markup
    // would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(interFont(text_size::kBody, weight));
    return label;
}

// A caption in the muted colour over its control; the caption also names the control for the
// assistant and for screen readers.
QWidget* campo(const QString& caption, QWidget* control) {
    auto* box = Column{testo(caption, tone::muted), Gap(6), control}.build();
    UiFieldLabel::set(box, caption);
    // A control of another class, such as TerminiPicker, gives null here, and the caption then
    // reaches screen readers through the box's name set below.
    if (auto* field = qobject_cast<VTextField*>(control))
        field->setAccessibleLabel(caption);
    box->setAccessibleName(caption);
    return box;
}

QWidget* dialogTitle(const QString& text) {
    auto* title = plainLabel(text, QFont::DemiBold);
    // Titles can carry a client's name of any length, so they wrap instead of widening the dialog.
    title->setWordWrap(true);
    return title;
}

// Upper case as it is typed, so what is stored is what is shown.
QString maiuscolo(const QString&, const QString& after) {
    return after.toUpper();
}

}  // namespace

// TerminiPicker

const std::vector<TerminiPreset>& TerminiPicker::presetPredefiniti() {
    // Built on the first call and shared by reference afterwards. The values must be written as
    // normTermini() returns them, because isManualEntry() compares them with normalised text; one
    // written otherwise would never be recognised as a preset.
    static const std::vector<TerminiPreset> kPreset = {
        {QStringLiteral("Alla ricezione (data fattura)"), QStringLiteral("0")},
        {QStringLiteral("30 giorni"), QStringLiteral("30")},
        {QStringLiteral("60 giorni"), QStringLiteral("60")},
        {QStringLiteral("90 giorni"), QStringLiteral("90")},
        {QStringLiteral("30 e 60 giorni (2 rate)"), QStringLiteral("30/60")},
        {QStringLiteral("30 giorni fine mese"), QStringLiteral("30FM")},
        {QStringLiteral("30 giorni + 10"), QStringLiteral("30+10")},
    };
    return kPreset;
}

// presets_ and termini_ read options_, not the parameter, which has been moved from by then. This
// needs options_ to be declared before them in the class, since members are initialised in
// declaration order. An empty preset list means the default ones.
TerminiPicker::TerminiPicker(TerminiPickerOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      presets_(options_.presets.empty() ? presetPredefiniti() : options_.presets),
      termini_(options_.termini) {
    QList<VSelectItem> items;
    for (const TerminiPreset& preset : presets_) items.append({preset.value, preset.label});
    // The entry for manual terms comes after the presets; its value is a marker that choose()
    // intercepts, so it is never stored as terms.
    items.append({kManuale, QStringLiteral("Manuale…")});
    select_ = new VSelect({.items = std::move(items),
                           .onChanged = [this](const QVariant& value) { choose(value.toString()); },
                           .placeholder = QStringLiteral("Scadenze di pagamento"),
                           .enabled = options_.enabled});
    slot_ = new QWidget;
    Column{spacing(8), Align(Qt::AlignLeft, Sized({.maxWidth = kSelectWidth}, select_)), slot_}
        .applyTo(this);
    // Gives the slot an empty layout. refresh() adds the manual field through slot_->layout(), so
    // this has to come before the refresh() that ends the constructor.
    Column{}.applyTo(slot_);
    // With no minimum of its own the select can shrink in a narrow dialog, while the expanding
    // policy lets it grow up to kSelectWidth.
    select_->setMinimumWidth(0);
    select_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

// Entry is manual for either of two reasons: the user asked for it, or the terms match no preset.
// With the default presets, terms normalised to "30/60" are found and give false, while "45"
// matches none and gives true, so unusual stored terms open with their text in the field.
bool TerminiPicker::isManualEntry() const {
    if (manuale_)
        return true;
    const QString norm = normTermini(termini_);
    for (const TerminiPreset& preset : presets_) {
        if (preset.value == norm)
            return false;
    }
    return true;
}

// The early return also absorbs the echo when an owner writes back the text it has just received
// from onChanged. manuale_ is left as it is: once the user has asked for manual entry, terms set
// from outside do not close the field, only a preset picked in choose() does.
void TerminiPicker::setTermini(const QString& termini) {
    if (termini == termini_)
        return;
    termini_ = termini;
    // A field on show keeps what it holds: it is where the user is typing.
    if (campo_ && isManualEntry())
        return;
    // Reached with no field on show, where the delete does nothing, or with one that the new terms
    // make unnecessary. refresh() tests campo_ next, so the pointer must read as null after the
    // delete.
    delete campo_;
    refresh();
}

void TerminiPicker::setPickerEnabled(bool enabled) {
    // Kept in the options as well, because a manual field created later by refresh() takes its
    // enabled state from there.
    options_.enabled = enabled;
    select_->setSelectEnabled(enabled);
    if (campo_)
        campo_->setEnabled(enabled);
}

void TerminiPicker::choose(const QString& value) {
    // Asking for manual entry changes no terms, so onChanged is not called. The field opens on the
    // current ones: after choosing "30", it starts with "30" and reports once the user types.
    if (value == kManuale) {
        manuale_ = true;
        refresh();
        return;
    }
    // Must be cleared before refresh(), or isManualEntry() would still answer true and the field
    // would stay under a chosen preset. The owner is told last, when the picker already shows the
    // new state.
    manuale_ = false;
    termini_ = value;
    refresh();
    if (options_.onChanged)
        options_.onChanged(value);
}

void TerminiPicker::refresh() {
    const bool manual = isManualEntry();
    // The select needs the normalised text, since its items carry preset values and termini_ may
    // hold the terms in another spelling.
    select_->setValue(manual ? kManuale : normTermini(termini_));
    if (!manual) {
        delete campo_;
        updateGeometry();
        return;
    }
    // A field already on show is kept, not rebuilt, so its text, cursor and focus survive a
    // refresh.
    if (campo_)
        return;
    campo_ =
        new VTextFormField({.initialValue = termini_,
                            .enabled = options_.enabled,
                            .onChanged =
                                [this](const QString& text) {
                                    termini_ = text;
                                    // Typing here is asking for manual entry: a prefix that happens
                                    // to match a preset ("30" on the way to "30/60") must not take
                                    // the field away.
                                    manuale_ = true;
                                    // The owner receives the text exactly as typed, half-written
                                    // terms included; normalising is left to it, as
                                    // ClienteDialog::salva() does before sending.
                                    if (options_.onChanged)
                                        options_.onChanged(text);
                                },
                            .decoration = {.hintText = QStringLiteral(
                                               "es. 30/60 · 30+10 · 60FM+10 (FM = fine mese)")}});
    campo_->setAccessibleLabel(QStringLiteral("Scadenze manuali"));
    slot_->layout()->addWidget(campo_);
    updateGeometry();
}

// ClienteDialog

ClienteDialog::ClienteDialog(kit::ProviderContainer& container, VDialogRoute& route,
                             qint64 clienteId, const DatiFatturazioneCliente& dati, QWidget* parent)
    : QWidget(parent), container_(container), route_(&route), clienteId_(clienteId) {
    // A copy made the way the service would send it back, so the editor's record is never
    // touched by what is typed here.
    Json copia = dati.cliente.toJson();
    // The id comes from the argument, so the copy names this client whatever id the given record
    // carried.
    copia["id"] = clienteId;
    copia_ = ClienteFatturazione::fromJson(copia);

    // One builder serves all the text fields: the pointer to member says which string of copia_
    // gives the initial text and receives each edit. The record is therefore current at any
    // moment, and salva() reads no widget. With `upper` the text also passes through maiuscolo, as
    // for the two-letter province.
    const auto field = [this](const QString& caption, QString ClienteFatturazione::*member,
                              std::optional<int> maxLength = std::nullopt,
                              bool upper = false) -> QWidget* {
        QList<VTextInputFormatter> formatters;
        if (upper)
            formatters.append(maiuscolo);
        auto* input = new VTextFormField(
            {.initialValue = copia_.*member,
             .onChanged = [this, member](const QString& text) { copia_.*member = text; },
             .decoration = {.hintText = caption},
             .inputFormatters = formatters,
             .maxLength = maxLength});
        return campo(caption, input);
    };

    // Edits go to copia_ like those of the text fields. If the service gave no presets, the picker
    // falls back on its own list.
    termini_ = new TerminiPicker(
        {.termini = copia_.terminiPagamento,
         .onChanged = [this](const QString& termini) { copia_.terminiPagamento = termini; },
         .presets = dati.terminiPreset});

    auto* form =
        Column{spacing(kFieldGap),
               field(QStringLiteral("Denominazione"), &ClienteFatturazione::denominazione),
               new FieldRow(
                   {field(QStringLiteral("P.IVA / Codice fiscale"), &ClienteFatturazione::piva),
                    field(QStringLiteral("Codice destinatario SdI"),
                          &ClienteFatturazione::codiceDestinatario, 7, true)},
                   QList<int>{280, 280}),
               field(QStringLiteral("Indirizzo (via e civico)"), &ClienteFatturazione::indirizzo),
               new FieldRow(
                   {field(QStringLiteral("CAP"), &ClienteFatturazione::cap),
                    field(QStringLiteral("Comune"), &ClienteFatturazione::comune),
                    field(QStringLiteral("Provincia"), &ClienteFatturazione::provincia, 2, true)},
                   QList<int>{130, 280, 130}),
               field(QStringLiteral("PEC (se senza codice SdI)"), &ClienteFatturazione::pec),
               campo(QStringLiteral("Scadenze di pagamento abituali"), termini_)}
            .build();
    form->setMaximumWidth(kMaxWidth);

    // Taller than the window allows, the fields scroll.
    auto* scroll = new CappedScroll(form, [](const QWidget& self) {
        // The cap follows the window: 700 px high gives 440 px for the fields, while 380 px would
        // give 120 and is raised to the minimum of 160.
        const QWidget* window = self.window();
        return window ? std::max(160, window->height() - 260) : 480;
    });
    Column{Flex(1, scroll)}.applyTo(this);

    annulla_ = new VTextButton({.onPressed =
                                    [this] {
                                        if (route_)
                                            route_->pop(false);
                                    },
                                .child = "Annulla"});
    // Created without a handler; the refresh() that follows installs it, and takes it away again
    // during a save.
    salva_ = new VFilledButton({.child = "Salva dati cliente"});
    refresh();
}

// Read once, when the dialog is opened, so editing the name does not change the title on show.
QString ClienteDialog::title() const {
    return QStringLiteral("Dati di fatturazione — ") + copia_.denominazione;
}

void ClienteDialog::refresh() {
    salva_->setLoading(saving_);
    if (saving_) {
        // Without a handler a second press cannot start another save while the first is on its
        // way.
        salva_->setOnPressed({});
    } else {
        salva_->setOnPressed([this] {
            // A QCoro task starts at once and goes on after its Task object is destroyed, so
            // dropping it here does not cancel the save.
            QCoro::Task<> saving = salva();
            Q_UNUSED(saving);
        });
    }
}

QCoro::Task<> ClienteDialog::salva() {
    // Taken before the first suspension: the dialog may be destroyed during the request, and from
    // then on this pointer is the way to find out without reading a member.
    const QPointer<ClienteDialog> self(this);
    saving_ = true;
    // Lives in the coroutine's frame, so it spans the whole request and ends on every way out,
    // whether success, failure or a closed dialog.
    const kit::SaveInFlight inFlight(this);
    refresh();
    // The picker passes on manual text as typed, so the terms are normalised here, just before
    // they are sent.
    copia_.terminiPagamento = normTermini(copia_.terminiPagamento);
    try {
        const auto api = container_.read(fattureApiProvider);
        QCoro::Task<> saving = api->salvaDatiCliente(clienteId_, copia_);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        // The order matters: route_ is a member and may be read only once self is known to be
        // alive. If the dialog has closed, the error is dropped without a message.
        if (!self || !route_ || !route_->isOpen())
            co_return;
        toast(this, apiMessage(error), {.error = true});
        // After a failure the dialog stays open with all that was typed, and the button works
        // again for another try.
        saving_ = false;
        refresh();
        co_return;
    }
    if (!self || !route_ || !route_->isOpen())
        co_return;
    toast(this, QStringLiteral("Dati di fatturazione del cliente salvati."));
    // Tells the opener that the data was saved. saving_ stays true, so the button remains inert
    // while the dialog leaves.
    route_->pop(true);
}

// Gives true after a successful save and false from Annulla. The container is captured by
// reference, so it must outlive the dialog; the client's data is moved into the builder and lives
// with it.
QCoro::Task<std::optional<bool>> apriClienteDialog(QWidget* context, qint64 clienteId,
                                                   DatiFatturazioneCliente dati) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    const VDialogBuilder builder = [&container, clienteId,
                                    dati = std::move(dati)](VDialogRoute& route) -> QWidget* {
        auto* body = new ClienteDialog(container, route, clienteId, dati);
        return new VAlertDialog({.title = dialogTitle(body->title()),
                                 .content = body,
                                 .actions = body->actions(),
                                 .maxWidth = VAlertDialog::kMaxWidth});
    };
    QCoro::Task<std::optional<bool>> dialog = showDialog<bool>(context, builder);
    co_return co_await std::move(dialog);
}

// RegistroMesiDialog

RegistroMesiDialog::RegistroMesiDialog(kit::ProviderContainer& container, VDialogRoute& route,
                                       qint64 clienteId, std::optional<qint64> cantiereId,
                                       bool haVoci, QWidget* parent)
    : QWidget(parent),
      container_(container),
      route_(&route),
      clienteId_(clienteId),
      cantiereId_(cantiereId),
      haVoci_(haVoci) {
    // A slot that rebuild() empties and fills again, while the introduction and the warning around
    // it stay in place. It needs its layout before the first rebuild().
    body_ = new QWidget;
    Column{}.applyTo(body_);
    // The warning appears when the invoice already has lines, since an import would replace them.
    ToneText* sostituite = haVoci_ ? testo(QStringLiteral("Le righe attuali verranno sostituite."),
                                           fisso(fatture_colours::kAmbraScuro))
                                   : nullptr;
    Column{spacing(12), testo(intro(cantiereId.has_value()), tone::muted), body_, sostituite}
        .applyTo(this);
    setMaximumSize(kMaxWidth, kMaxHeight);

    annulla_ = new VTextButton({.onPressed =
                                    [this] {
                                        if (route_)
                                            route_->pop();
                                    },
                                .child = "Annulla"});
    importa_ = new VFilledButton({.child = "Importa"});
    // Neither months nor an error are set yet, so this first pass shows the spinner. The read
    // starts last because a coroutine runs at once up to its first suspension, and what follows
    // the answer uses body_ and importa_.
    rebuild();
    QCoro::Task<> loading = carica();
    Q_UNUSED(loading);
}

QString RegistroMesiDialog::intro(bool conCantiere) {
    return QStringLiteral("Scegli il mese da trascodificare in righe di fattura") +
           (conCantiere ? QStringLiteral(" (commessa selezionata)")
                        : QStringLiteral(" (tutte le commesse del cliente)")) +
           QStringLiteral(". I mesi già fatturati non si possono scegliere.");
}

QCoro::Task<> RegistroMesiDialog::carica() {
    const QPointer<RegistroMesiDialog> self(this);
    // The answer is held in locals until the dialog is known to be open. An empty optional means
    // the read failed, while an empty list is a good answer with no months in it.
    std::optional<std::vector<MeseRegistro>> mesi;
    QString errore;
    try {
        const auto api = container_.read(fattureApiProvider);
        QCoro::Task<std::vector<MeseRegistro>> reading = api->mesiRegistro(clienteId_, cantiereId_);
        mesi = co_await std::move(reading);
    } catch (const std::exception& error) {
        errore = apiMessage(error);
    }
    // A dialog closed meanwhile drops the answer.
    if (!self || !route_ || !route_->isOpen())
        co_return;
    // One of the two is set, and that decides the view. rebuild() tests errore_ just for presence
    // and shows a fixed sentence in its place.
    if (mesi)
        mesi_ = std::move(mesi);
    else
        errore_ = errore;
    rebuild();
}

// The queued call is bound to this dialog, so Qt drops it if the dialog is destroyed first. Since
// a failed read leaves mesi_ empty, clearing the error is enough to bring the spinner back before
// the new read.
void RegistroMesiDialog::riprova() {
    // Later: the press that asks for it is in the content the spinner replaces.
    QMetaObject::invokeMethod(
        this,
        [this] {
            errore_.reset();
            rebuild();
            QCoro::Task<> loading = carica();
            Q_UNUSED(loading);
        },
        Qt::QueuedConnection);
}

QWidget* RegistroMesiDialog::riga(const MeseRegistro& mese) {
    const bool scelto = scelto_ && *scelto_ == mese.mese;
    auto* icon = new LucideGlyph(scelto ? lucide::kCircleDot : lucide::kCircle, 16,
                                 scelto ? tone::foreground : tone::muted);
    // A month the service wrote some other way is shown as written rather than named.
    const QString titolo =
        meseAnno(mese.mese).value_or(mese.mese.isEmpty() ? QStringLiteral("—") : mese.mese);
    // One day reads "1 giornata" and five read "5 giornate". The arg() call applies to the second
    // literal alone, before the two parts are joined.
    const QString dettaglio =
        countPhrase(mese.giornate, QStringLiteral("%1 giornata"), QStringLiteral("%1 giornate")) +
        QStringLiteral(" · %1 h lavoro · %2 h viaggio · %3 km")
            .arg(num2(mese.oreLavoro), num2(mese.oreViaggio), num2(mese.km));
    VBadge* badge = nullptr;
    // An invoiced month takes precedence over a drafted one. The difference is more than the
    // badge: an invoiced row is disabled below, while a month already in a draft can still be
    // chosen.
    if (mese.fatturato) {
        QString label = QStringLiteral("Già fatturato");
        if (mese.fatturaNumero)
            label += QStringLiteral(" · ") + *mese.fatturaNumero;
        badge = new VBadge({.label = label});
    } else if (mese.inBozzaId) {
        badge = new VBadge({.label = QStringLiteral("Già in bozza #%1").arg(*mese.inBozzaId),
                            .color = QColor::fromRgba(fatture_colours::kAmbra)});
    }
    // The row's handler runs long after this call, so it captures its own copy of the month and
    // not the reference into the list.
    const QString valore = mese.mese;
    auto* row = new VListRow({.leading = icon,
                              .title = plainLabel(titolo, QFont::DemiBold),
                              .subtitle = plainLabel(dettaglio),
                              .trailing = badge,
                              .onTap =
                                  [this, valore] {
                                      scelto_ = valore;
                                      rebuild();
                                  },
                              .selected = scelto,
                              .enabled = !mese.fatturato});
    if (mese.fatturato) {
        // Dims the disabled row, badge included. The row takes ownership of the effect.
        auto* fade = new QGraphicsOpacityEffect(row);
        fade->setOpacity(kFatturatoOpacity);
        row->setGraphicsEffect(fade);
    }
    return row;
}

void RegistroMesiDialog::rebuild() {
    // The old content goes first, so the slot holds one view at a time. The tests below run in
    // order: error, still loading, no months, list.
    kit::discardItems(body_->layout());
    QWidget* content = nullptr;
    if (errore_) {
        auto* ancora = new VButton({.keepLabel = true,
                                    .onPressed = [this] { riprova(); },
                                    .label = QStringLiteral("Riprova"),
                                    .icon = lucide::kRefreshCw,
                                    .variant = VVariant::outline,
                                    .size = VSize::sm});
        content =
            Column{
                spacing(12),
                testo(QStringLiteral("Non riesco a leggere il Registro Lavori. Riprova tra poco."),
                      fisso(fatture_colours::kRosso)),
                Align(Qt::AlignLeft, ancora)}
                .build();
    } else if (!mesi_) {
        content = Row{Spacer(), new VSpinner(20), Spacer()}.build();
        content->setAccessibleName(QStringLiteral("Caricamento"));
    } else if (mesi_->empty()) {
        content =
            testo(QStringLiteral(
                      "Nel Registro Lavori non ci sono giornate per questo cliente e commessa."),
                  tone::foreground);
    } else {
        std::vector<Node> rows;
        // The rows are made afresh after every choice, which is how the filled circle moves from
        // the old month to the new one.
        for (const MeseRegistro& mese : *mesi_) rows.push_back(riga(mese));
        auto* list = Column(rows).build();
        list->setAccessibleName(QStringLiteral("Mesi del Registro Lavori"));
        auto* scroll = new CappedScroll(list, [](const QWidget&) { return kListCap; });
        content = new ContentCard(scroll, QMargins(2, 2, 2, 2));
    }
    body_->layout()->addWidget(content);

    // Importa works once a month is chosen. It imports nothing itself: it closes the dialog with
    // the month's text as the service wrote it, and the caller does the rest.
    if (scelto_) {
        importa_->setOnPressed([this] {
            if (route_ && scelto_)
                route_->pop(*scelto_);
        });
    } else {
        importa_->setOnPressed({});
    }
}

// Gives the chosen month's text. Annulla pops no value, so the caller must be ready for an empty
// result.
QCoro::Task<std::optional<QString>> apriRegistroMesiDialog(QWidget* context, qint64 clienteId,
                                                           std::optional<qint64> cantiereId,
                                                           bool haVoci) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    const VDialogBuilder builder = [&container, clienteId, cantiereId,
                                    haVoci](VDialogRoute& route) -> QWidget* {
        auto* body = new RegistroMesiDialog(container, route, clienteId, cantiereId, haVoci);
        return new VAlertDialog(
            {.title = dialogTitle(QStringLiteral("Importa dal Registro Lavori")),
             .content = body,
             .actions = body->actions(),
             .maxWidth = VAlertDialog::kMaxWidth});
    };
    QCoro::Task<std::optional<QString>> dialog = showDialog<QString>(context, builder);
    co_return co_await std::move(dialog);
}

// AggiungiRigaDialog

const std::vector<FatturaRiga>& presetRighe() {
    // Built once, on the first call. The order matters, because AggiungiRigaDialog identifies its
    // choices by position in this list. Hours and kilometres start with a quantity of zero and a
    // unit; the expense refund has neither.
    static const std::vector<FatturaRiga> kRighe = [] {
        const auto voce = [](const char* descrizione, std::optional<QString> unita,
                             std::optional<double> quantita) {
            FatturaRiga riga;
            riga.tipo = QStringLiteral("voce");
            riga.descrizione = QString::fromUtf8(descrizione);
            riga.unita = std::move(unita);
            riga.quantita = quantita;
            riga.prezzo = Money();
            return riga;
        };
        return std::vector<FatturaRiga>{
            voce("Ore di lavoro", QStringLiteral("ore"), 0.0),
            voce("Ore di viaggio", QStringLiteral("ore"), 0.0),
            voce("Rimborso kilometrico", QStringLiteral("km"), 0.0),
            voce("Rimborso spese", std::nullopt, std::nullopt),
        };
    }();
    return kRighe;
}

// One flag for each preset, all unticked. The round brackets matter: with braces the size and the
// false would be read as two elements.
AggiungiRigaDialog::AggiungiRigaDialog(VDialogRoute& route, PrezzoRiga prezzo, QWidget* parent)
    : QWidget(parent), route_(&route), scelte_(presetRighe().size(), false) {
    std::vector<Node> rows;
    for (int position = 0; position < int(presetRighe().size()); ++position) {
        const FatturaRiga& preset = presetRighe()[size_t(position)];
        auto* check = new VCheckbox({.onChanged = [this, position](bool chosen) {
            toggle(position, chosen);
        }});
        QWidget* price = nullptr;
        // Without a price function, or when it has no price for this line, the row shows no
        // amount. The price is for display here: the lines handed back are copies of the presets
        // and do not carry it.
        if (const std::optional<Money> amount = prezzo ? prezzo(preset) : std::nullopt) {
            price = testo(eur(amount->toDouble()), tone::muted, text_size::kCaption);
            price->setObjectName(QStringLiteral("prezzo"));
        }
        auto* row = new VListRow({.leading = check,
                                  .title = plainLabel(preset.descrizione),
                                  .trailing = price,
                                  .onTap = [this, position] {
                                      // A tap on the row inverts the stored flag, while the
                                      // checkbox passes its new state; both go through toggle(),
                                      // so scelte_ alone decides what is chosen.
                                      toggle(position, !scelte_[size_t(position)]);
                                  }});
        UiFieldLabel::set(row, preset.descrizione);
        righe_.append(row);
        rows.push_back(row);
    }
    Column{spacing(10),
           testo(QStringLiteral("Spunta le righe da inserire: i prezzi arrivano dal tariffario del "
                                "cliente/commessa."),
                 tone::muted),
           Column(rows)}
        .applyTo(this);
    setMaximumWidth(kMaxWidth);

    annulla_ = new VTextButton({.onPressed =
                                    [this] {
                                        if (route_)
                                            route_->pop();
                                    },
                                .child = "Annulla"});
    aggiungi_ = new VFilledButton({.child = "Aggiungi"});
    refresh();
}

// Positions come out in preset order, not in the order of ticking: choosing 2 and then 0 gives 0,
// 2.
QList<int> AggiungiRigaDialog::scelte() const {
    QList<int> positions;
    for (size_t position = 0; position < scelte_.size(); ++position) {
        if (scelte_[position])
            positions.append(int(position));
    }
    return positions;
}

void AggiungiRigaDialog::toggle(int position, bool chosen) {
    // The index is not checked, so position must be that of an existing preset, as the row
    // handlers guarantee.
    scelte_[size_t(position)] = chosen;
    refresh();
}

void AggiungiRigaDialog::refresh() {
    for (int position = 0; position < righe_.size(); ++position) {
        // The boxes are set from the flags because a tap on the row changes a flag without going
        // through its checkbox.
        if (auto* check = righe_[position]->findChild<VCheckbox*>())
            check->setValue(scelte_[size_t(position)]);
    }
    const QList<int> chosen = scelte();
    // With nothing ticked the button loses its handler, so the dialog cannot return an empty
    // choice. With two lines ticked it reads "Aggiungi (2)".
    if (chosen.isEmpty()) {
        aggiungi_->setLabel(QStringLiteral("Aggiungi"));
        aggiungi_->setOnPressed({});
        return;
    }
    aggiungi_->setLabel(QStringLiteral("Aggiungi (%1)").arg(chosen.size()));
    aggiungi_->setOnPressed([this] {
        // The type wrapped here must be the one apriAggiungiRigaDialog() asks of showDialog,
        // QList<int>. The choices are read at the press, not when the handler was installed.
        if (route_)
            route_->pop(QVariant::fromValue(scelte()));
    });
}

QCoro::Task<std::optional<std::vector<FatturaRiga>>> apriAggiungiRigaDialog(QWidget* context,
                                                                            PrezzoRiga prezzo) {
    const VDialogBuilder builder = [prezzo = std::move(prezzo)](VDialogRoute& route) -> QWidget* {
        auto* body = new AggiungiRigaDialog(route, prezzo);
        return new VAlertDialog({.title = dialogTitle(QStringLiteral("Aggiungi righe")),
                                 .content = body,
                                 .actions = body->actions()});
    };
    QCoro::Task<std::optional<QList<int>>> dialog = showDialog<QList<int>>(context, builder);
    const std::optional<QList<int>> positions = co_await std::move(dialog);
    // A dialog closed without a choice gives no value at all, which the caller can tell apart from
    // a list of lines.
    if (!positions)
        co_return std::nullopt;
    // Copies, so the editor can price and change them without touching the presets.
    std::vector<FatturaRiga> righe;
    // A position outside the presets is skipped, and the lines keep the preset order. Each copy
    // starts with the preset's default price and quantity, for the caller to fill in.
    for (int position : *positions) {
        if (position >= 0 && position < int(presetRighe().size()))
            righe.push_back(presetRighe()[size_t(position)].copy());
    }
    co_return righe;
}

}  // namespace vellutara
