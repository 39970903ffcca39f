/*
 * Shows the invoice editor page over a state object that holds the draft, and turns what the user
 * does into calls on that state. The state is made at the first show. From then on its change
 * signal leads to a refresh, which writes the state's values into the widgets and rebuilds the
 * page when the view must switch between waiting, opening error and form. Edits travel the other
 * way, from a control's callback to the state and back through the signal. The longer actions are
 * coroutines that wait on a dialog or on the state, then check that the editor still exists before
 * going on.
 */
#include "screens/fatture/fattura_editor.h"

#include "controls/common_blocks.h"
#include "controls/page_scroll.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_date_field.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_select.h"
#include "controls/v_spinner.h"
#include "controls/v_text_field.h"
#include "controls/wrap_layout.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/fatture/fattura_chips.h"
#include "screens/fatture/fattura_dialogs.h"
#include "screens/fatture/fattura_editor_cards.h"
#include "screens/fatture/fattura_invio_dialog.h"
#include "screens/fatture/fattura_righe.h"
#include "screens/fatture/fatture_widgets.h"
#include "screens/preventivi/preventivo_editor_parts.h"
#include "widgets/drive_folder_picker.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {

using namespace kit::tree;

namespace {

// The red of the delete label and of the instalments' error, in its shade that reads.
QColor rosso(const VTokens& tokens) {
    return tone::ink(tokens, QColor::fromRgba(fatture_colours::kRosso));
}

// The colour is a function of the tokens instead of a fixed value, so the shade comes from
// whichever theme tokens the text is given.
ToneText* editorMuted(const QString& text, double size) {
    return new ToneText(text, {.pixelSize = size, .colour = [](const VTokens& t) {
                                   return t.mutedForeground;
                               }});
}

// Two instalments come out as one line, each as date, dot and amount, with a long dash between
// them. No instalments give an empty string, and refresh hides the label in that case. The amount
// becomes a double here for display alone.
QString lineaRate(const std::vector<RataCalcolata>& rate) {
    QStringList parts;
    for (const RataCalcolata& rata : rate)
        parts << dataIt(rata.scadenza) + QStringLiteral(" · ") + eur(rata.importo.toDouble());
    return parts.join(QStringLiteral("   —   "));
}

}  // namespace

// Passes a null clock on to the full constructor, which hands it to the state's options unchanged.
FatturaEditor::FatturaEditor(std::optional<qint64> bozzaId, QString tipoDoc,
                             std::function<void()> onClose, QWidget* parent)
    : FatturaEditor(bozzaId, std::move(tipoDoc), std::move(onClose), nullptr, parent) {}

// Builds the frame of the page but not the state, which needs the provider container found from
// the widget's place in the tree. Until the first show, state_ is null and the page shows the
// waiting view, so code reachable before then has to test it.
FatturaEditor::FatturaEditor(std::optional<qint64> bozzaId, QString tipoDoc,
                             std::function<void()> onClose, EditorClock* clock, QWidget* parent)
    : QWidget(parent),
      bozzaId_(bozzaId),
      tipoDoc_(std::move(tipoDoc)),
      onClose_(std::move(onClose)),
      clock_(clock) {
    // Draft 12 with document type TD04 gets the name "ed-12-TD04"; a document without a draft id
    // gets "ed-nuova-TD04".
    setObjectName(QStringLiteral("ed-") +
                  (bozzaId_ ? QString::number(*bozzaId_) : QStringLiteral("nuova")) +
                  QLatin1Char('-') + tipoDoc_);
    phone_ = new PhoneObserver(this);
    auto* body = new QWidget;
    Keep(body_, Column{}).applyTo(body);
    scaffold_ = new ModuleScaffold({.title = QStringLiteral("Fatture di Vendita"), .child = body});
    Column{Flex(1, scaffold_)}.applyTo(this);
    // Every other way out of the page (the sidebar, a notification, the assistant, the
    // window's close) puts the close button's question.
    new kit::LeaveGuard(this, {.unsaved = [this] { return modificheNonSalvate(); },
                               .ask =
                                   [this] {
                                       // The same question as the close button's, so both ways out
                                       // agree on when to ask and on what counts as unsaved.
                                       return puoUscire();
                                   }});
    // Phone and desktop differ in how the form is put together, so a change builds it again. What
    // the user typed is not lost, because the edits are already in the state and refresh reads
    // them back. The waiting and error views do not depend on the width and stay as they are.
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        if (vista_ == Vista::modulo)
            rebuild();
    });
    // With no state yet this puts up the spinner and sets vista_ to attesa, the value the first
    // refresh compares with.
    rebuild();
}

// C++ destroys the members before the QWidget base deletes its children. Without the explicit
// delete, state_ would be gone while the form's widgets, whose callbacks use it, were still alive.
FatturaEditor::~FatturaEditor() {
    // The widgets bound to the state go before it.
    delete scaffold_;
    scaffold_ = nullptr;
}

// The state is made once: hiding and showing the page again keeps the draft and its edits. If no
// provider container was found the first time, the next show tries again.
void FatturaEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!state_)
        creaStato();
}

// The signals are connected before start, so nothing it emits straight away is missed. The refresh
// after it covers a state that has changed by the time start returns.
void FatturaEditor::creaStato() {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    state_ = std::make_unique<FatturaEditorState>(
        *container,
        FatturaEditorState::Options{.bozzaId = bozzaId_, .tipoDoc = tipoDoc_, .clock = clock_});
    connect(state_.get(), &FatturaEditorState::changed, this, &FatturaEditor::refresh);
    connect(state_.get(), &FatturaEditorState::rigaCambiata, this, &FatturaEditor::refreshRiga);
    connect(state_.get(), &FatturaEditorState::avviso, this,
            [this](const QString& text, bool errore) { toast(this, text, {.error = errore}); });
    state_->start();
    refresh();
}

// The state reads once and keeps what it read (the draft, the lists, its signals): trying
// again on it would mix a failed opening with a good one. A state made anew opens the draft
// exactly as the first time did.
void FatturaEditor::riprova() {
    // Throwing the state away also throws away its edits, so this is limited to the error view,
    // where no form has been shown for it.
    if (vista_ != Vista::errore)
        return;
    // Destroying the old state drops its signal connections too, so creaStato can connect the new
    // one without doubling them.
    state_.reset();
    creaStato();
}

QString FatturaEditor::titolo() const {
    return state_ ? state_->titolo() : QString();
}

// Throws away the content of the page and builds the view the state calls for. The pointers
// cleared here are those that other methods test before use; the remaining form pointers are used
// by refresh once vista_ is modulo and buildForm has set them again.
void FatturaEditor::rebuild() {
    kit::discardItems(body_);
    columnsHost_ = nullptr;
    left_ = right_ = nullptr;
    righe_ = nullptr;
    chips_ = nullptr;
    numero_ = nullptr;
    // New selects start without entries. With the old key left in place, refresh would find the
    // lists unchanged and leave the selects empty.
    listsKey_.clear();
    if (!state_ || state_->loading()) {
        vista_ = Vista::attesa;
        auto* spinner = new VSpinner(20);
        spinner->setAccessibleName(QStringLiteral("Caricamento"));
        // The spacers on all four sides keep the spinner in the middle whatever the size of the
        // page.
        body_->addWidget(Column{Spacer(), Row{Spacer(), spinner, Spacer()}, Spacer()}.build(), 1);
        return;
    }
    if (state_->erroreApertura()) {
        // Nothing of the draft could be read: showing a blank form would invite a save that
        // creates a second document.
        vista_ = Vista::errore;
        auto* text = new ToneText(
            QStringLiteral("Impossibile aprire la bozza: ") + *state_->erroreApertura(),
            {.pixelSize = 14, .colour = tone::destructive, .alignment = Qt::AlignCenter});
        text->setAccessibleName(text->text());
        auto* close = new VButton({.onPressed = [this] { chiudi(); },
                                   .label = QStringLiteral("Chiudi"),
                                   .icon = lucide::kX,
                                   .variant = VVariant::outline});
        close->setAccessibleName(QStringLiteral("Chiudi"));
        // The button sits in the view that the retry replaces: riprova makes a new state, and as
        // soon as that one reports loading, refresh rebuilds the page.
        auto* retry = new VButton({.onPressed = [this] { riprova(); },
                                   .label = QStringLiteral("Riprova"),
                                   .icon = lucide::kRefreshCw,
                                   .variant = VVariant::primary});
        retry->setAccessibleName(QStringLiteral("Riprova"));
        body_->addWidget(Column{padding(24), spacing(14), Spacer(), text,
                                Row{spacing(8), Spacer(), close, retry, Spacer()}, Spacer()}
                             .build(),
                         1);
        return;
    }
    // This must come before buildForm, which ends with a refresh. If vista_ still held the old
    // view there, refresh would see a mismatch and call rebuild again, without end.
    vista_ = Vista::modulo;
    buildForm();
}

// Needs a loaded state, since the builders read it directly. The widgets are created first, then
// placed in columns, and the closing refresh fills in the values, so the builders need not set
// everything themselves.
void FatturaEditor::buildForm() {
    const bool phone = phone_->isPhone();
    QWidget* header = buildHeader();
    // The card names a line by its key and not by its position, so a callback still reaches the
    // right line after others were added or removed. A change comes as a function that the state
    // is asked to apply, which leaves the state the owner of the lines.
    righe_ = new FatturaRigheCard({.modifica =
                                       [this](int key, std::function<void(FatturaRiga&)> change) {
                                           state_->modificaRiga(key, change);
                                       },
                                   .rimuovi = [this](int key) { state_->rimuoviRiga(key); },
                                   .aggiungi = [this] { aggiungiRighe(); },
                                   .tariffario = [this] { state_->applicaTariffario(); },
                                   .importa =
                                       [this] {
                                           importaRegistro();
                                       }},
                                  phone);
    // left_ and right_ are built once per form. placeColumns moves these same widgets between its
    // two arrangements, so a resize does not rebuild any field.
    left_ = Column{spacing(12), buildDati(), righe_}.build();
    riepilogo_ = new FatturaRiepilogoCard;
    clienteCard_ = new FatturaClienteCard([this] { modificaCliente(); });
    right_ = Column{spacing(12), riepilogo_, clienteCard_}.build();
    right_->setObjectName(QStringLiteral("fattura-colonna-destra"));

    columnsHost_ = new QWidget;
    Keep(columnsLayout_, Column{}).applyTo(columnsHost_);
    // The filter watches the host and not the whole editor, because the choice between one and two
    // columns depends on the width left for the columns.
    columnsHost_->installEventFilter(this);
    // This value alone would make placeColumns think a narrow page is already arranged; its test
    // for an empty layout is what lets the first call through.
    twoColumns_ = false;
    body_->addWidget(Column{spacing(12), header, new VDivider, Flex(1, columnsHost_)}.build(), 1);
    // The host may not have its final width yet. The resize event that brings it goes through the
    // event filter and arranges the columns again if the answer differs.
    placeColumns();
    refresh();
}

// Creates the title row and the action buttons, and returns them arranged for the current width
// class. Texts and states that vary, such as the title, the number and which buttons are enabled,
// are left to refresh.
QWidget* FatturaEditor::buildHeader() {
    // The local variable hides the method of the same name, which is why the callback has to say
    // this->chiudi().
    auto* chiudi = new VIconButton({.icon = lucide::kX,
                                    .onPressed = [this] { this->chiudi(); },
                                    .tooltip = QStringLiteral("Chiudi")});
    chiudi->setAccessibleName(QStringLiteral("Chiudi"));
    title_ = new ToneText(QString(), {.pixelSize = 16,
                                      .weight = QFont::DemiBold,
                                      .maxLines = 1,
                                      .wrap = QTextOption::NoWrap,
                                      .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    title_->setAccessibleName(QStringLiteral("Titolo della fattura"));
    // A badge's label is fixed: the number's badge is made again in its holder when it changes.
    numeroHost_ = new QWidget;
    new QVBoxLayout(numeroHost_);
    numeroHost_->layout()->setContentsMargins(0, 0, 0, 0);
    // refresh takes a null badge as a sign to make one, so the number appears at the first refresh
    // after each build.
    numero_ = nullptr;
    tipo_ = new VBadge({.label = state_->tipoDoc()});
    tipo_->setAccessibleName(state_->tipoDoc());
    unsaved_ = new VBadge({.label = QStringLiteral("Non salvata"),
                           .color = QColor::fromRgba(fatture_colours::kTonoAttenzione)});
    unsaved_->setAccessibleName(QStringLiteral("Non salvata"));
    chips_ = new FatturaChipsRow;

    auto* first = new QWidget;
    auto* firstWrap = new WrapLayout(first, 8, 8);
    for (QWidget* widget : QList<QWidget*>{chiudi, title_, numeroHost_, tipo_, unsaved_, chips_})
        firstWrap->addWidget(widget);

    elimina_ = new VButton({.onPressed = [this] { elimina(); },
                            .label = QStringLiteral("Elimina"),
                            .icon = lucide::kTrash2,
                            .variant = VVariant::ghost,
                            .contentColor = rosso});
    // The save runs inside inVolo, so it counts as a save under way until it ends. The send button
    // does not do this, because invia sets its own marks around the question it asks.
    salva_ = new VButton({.onPressed = [this] { inVolo(state_->salvaConAvviso()); },
                          .label = QStringLiteral("Salva"),
                          .icon = lucide::kSave,
                          .variant = VVariant::outline});
    anteprima_ = new VButton({.onPressed = [this] { anteprima(); },
                              .label = QStringLiteral("Anteprima"),
                              .icon = lucide::kEye,
                              .variant = VVariant::outline});
    verifica_ = new VButton({.onPressed = [this] { inVolo(state_->verificaBozza()); },
                             .label = QStringLiteral("Verifica"),
                             .icon = lucide::kShieldCheck,
                             .variant = VVariant::outline});
    invia_ = new VButton({.onPressed = [this] { invia(); },
                          .label = QStringLiteral("Invia"),
                          .icon = lucide::kSend,
                          .variant = VVariant::primary});
    for (VButton* button : {elimina_, salva_, anteprima_, verifica_, invia_})
        button->setAccessibleName(button->options().label);
    // The buttons share one parent so that refresh can hide them together once the invoice has
    // been sent.
    buttons_ = Row{spacing(8), elimina_, salva_, anteprima_, verifica_, invia_}.build();

    // On a phone the actions go under the title at the far end: a chip beside five buttons
    // would be wider than the screen.
    if (phone_->isPhone())
        return Column{spacing(8), first, Align(Qt::AlignRight, buttons_)}.build();
    return Row{spacing(12), Flex(1, first), Align(Qt::AlignTop, buttons_)}.build();
}

// Builds the card with the document's data. Each control starts from the state's value or is
// filled by the next refresh, and reports edits to the state instead of keeping them. The fields
// for the reversed invoice exist just for document type TD04.
QWidget* FatturaEditor::buildDati() {
    const bool phone = phone_->isPhone();
    FatturaEditorState& s = *state_;
    // An invalid value means that no client is chosen and reaches the state as an empty optional,
    // not as client 0.
    cliente_ = new VSelect({.onChanged =
                                [this](const QVariant& value) {
                                    state_->scegliCliente(value.isValid()
                                                              ? std::optional(value.toLongLong())
                                                              : std::nullopt);
                                },
                            .placeholder = QStringLiteral("Scegli il cliente")});
    // Id 0 belongs to the "Nessuna" entry that refresh puts first in the list. An invalid value
    // also converts to 0, so both clear the choice.
    cantiere_ = new VSelect({.onChanged = [this](const QVariant& value) {
        const qint64 id = value.toLongLong();
        state_->scegliCantiere(id > 0 ? std::optional(id) : std::nullopt);
    }});
    cantiere_->setPlaceholder(QStringLiteral("Commessa"));
    modalita_ = new VSelect(
        {.onChanged = [this](const QVariant& value) { state_->setModalita(value.toString()); },
         .placeholder = QStringLiteral("Modalità di pagamento"),
         .menuMaxHeight = 360});
    data_ = new VDateField({.value = s.dataEmissione(), .onChanged = [this](const QString& iso) {
                                state_->setDataEmissione(iso);
                            }});
    dal_ = new VDateField({.value = s.periodoInizio(), .onChanged = [this](const QString& iso) {
                               state_->setPeriodoInizio(iso);
                           }});
    al_ = new VDateField({.value = s.periodoFine(), .onChanged = [this](const QString& iso) {
                              state_->setPeriodoFine(iso);
                          }});
    // With no client data the preset list is empty, and the picker falls back on its built-in
    // presets. The presets are handed over here once; refresh later updates the terms and the
    // enabled flag, not the list.
    termini_ = new TerminiPicker(
        {.termini = s.termini(),
         .onChanged = [this](const QString& text) { state_->setTermini(text); },
         .presets = s.dati() ? s.dati()->terminiPreset : std::vector<TerminiPreset>{},
         .enabled = !s.inviata() && !s.td04()});
    rif_ = new VTextController(s.rifOrdine(), this);
    rifField_ = new VTextField({.controller = rif_,
                                .placeholder = QStringLiteral("es. Ordine a fornitori n. 123"),
                                .onChanged = [this](const QString& text) {
                                    state_->setRifOrdine(text);
                                }});
    // The order matters beyond the look: the phone layout below picks the blocks by position, with
    // 4 and 5 as the two ends of the period. A field inserted in the middle shifts those numbers.
    QList<QWidget*> blocks{
        editorField(QStringLiteral("Cliente"), cliente_, 300, phone),
        editorField(QStringLiteral("Commessa"), cantiere_, 210, phone),
        editorField(QStringLiteral("Data fattura"), data_, 160, phone),
        editorField(QStringLiteral("Modalità di pagamento"), modalita_, 260, phone),
        editorField(QStringLiteral("Periodo dal"), dal_, 160, phone),
        editorField(QStringLiteral("Al"), al_, 160, phone),
        editorField(QStringLiteral("Scadenze di pagamento"), termini_, 330, phone),
        editorField(QStringLiteral("Riferimento ordine (nota interna)"), rifField_, 330, phone)};
    // Date fields are plain tap targets, not offered to the assistant.
    for (QWidget* date : {data_, dal_, al_}) UiFieldLabel::clear(date->parentWidget());
    QWidget* fields = nullptr;
    if (phone) {
        // One field a line at the screen's width; the period's two ends share theirs.
        QWidget* periodo = Row{spacing(10), Flex(1, blocks[4]), Flex(1, blocks[5])}.build();
        fields = Column{spacing(12), blocks[0], blocks[1], blocks[2],
                        blocks[3],   periodo,   blocks[6], blocks[7]}
                     .build();
    } else {
        fields = new QWidget;
        // On a wide page the blocks flow from left to right and wrap by their own widths, so their
        // number per row follows the space available.
        auto* wrap = new WrapLayout(fields, 14, 12);
        for (QWidget* block : blocks) wrap->addWidget(block);
    }

    // Both texts start empty and are shown by refresh: the computed instalments in one, the reason
    // they could not be computed in the other.
    rate_ = editorMuted(QString(), 12);
    rate_->setAccessibleName(QStringLiteral("Scadenze calcolate"));
    rateErrore_ = new ToneText(QString(), {.pixelSize = 12, .colour = rosso});
    std::vector<kit::Node> column{spacing(10), fields, rate_, rateErrore_};
    if (s.td04()) {
        collegataNumero_ = new VTextController(s.collegataNumero(), this);
        collegataNumeroField_ = new VTextField({.controller = collegataNumero_,
                                                .placeholder = QStringLiteral("es. 5/FE"),
                                                .onChanged = [this](const QString& text) {
                                                    state_->setCollegataNumero(text);
                                                }});
        collegataData_ =
            new VDateField({.value = s.collegataData(), .onChanged = [this](const QString& iso) {
                                state_->setCollegataData(iso);
                            }});
        QWidget* numeroBlock =
            editorField(QStringLiteral("N. fattura stornata"), collegataNumeroField_, 200, phone);
        QWidget* dataBlock =
            editorField(QStringLiteral("Data fattura stornata"), collegataData_, 190, phone);
        UiFieldLabel::clear(dataBlock);
        if (phone) {
            column.push_back(Row{spacing(10), Flex(1, numeroBlock), Flex(1, dataBlock)});
        } else {
            auto* nota = new QWidget;
            auto* notaWrap = new WrapLayout(nota, 14, 12);
            notaWrap->addWidget(numeroBlock);
            notaWrap->addWidget(dataBlock);
            column.push_back(nota);
        }
    } else {
        // refresh takes a null collegataNumero_ as the sign that these fields are not there.
        // Pointers left over from an earlier form would lead it to deleted widgets.
        collegataNumero_ = nullptr;
        collegataNumeroField_ = nullptr;
        collegataData_ = nullptr;
    }
    auto* card = new SectionCard(
        {.title = QStringLiteral("Dati della fattura"), .child = Column(column).build()});
    card->setAccessibleName(QStringLiteral("Dati della fattura"));
    return card;
}

// Follows the width of the columns' host. While its updates are switched off, the arranging is put
// off to a later turn of the event loop; a rebuild may happen in between, and placeColumns then
// works on the current host or stops if there is none. The event itself is passed on, not
// swallowed.
bool FatturaEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == columnsHost_ && event->type() == QEvent::Resize) {
        if (columnsHost_->updatesEnabled())
            placeColumns();
        else
            QMetaObject::invokeMethod(
                this, [this] { placeColumns(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Arranges the two halves of the form side by side when the host is at least kDueColonne wide, and
// one under the other below that. The halves are moved, not rebuilt, so focusless state such as
// typed text and list entries stays in the widgets.
void FatturaEditor::placeColumns() {
    if (!columnsHost_)
        return;
    const bool two = columnsHost_->width() >= kDueColonne;
    // Most resizes do not cross the limit and end here. The count is zero right after a build,
    // which forces the first arrangement even when the answer equals the initial twoColumns_.
    if (two == twoColumns_ && columnsLayout_->count() > 0)
        return;
    twoColumns_ = two;
    // The halves must leave their old parents before those are deleted below, since a Qt parent
    // deletes its children with it.
    left_->setParent(nullptr);
    right_->setParent(nullptr);
    // In two columns the scroll areas hold the halves themselves, which must survive. In one
    // column the area holds a wrapper around both, which is empty by now and can go.
    for (QScrollArea* scroll : {scrollA_.data(), scrollB_.data()}) {
        QWidget* held = scroll ? scroll->takeWidget() : nullptr;
        if (held && held != left_ && held != right_)
            held->deleteLater();
    }
    // takeAt hands the item to the caller, so it is deleted here. The widget goes with deleteLater
    // because this can run inside the host's own resize event.
    while (QLayoutItem* item = columnsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (two) {
        // Side by side, each half scrolls on its own, so a long table of lines does not push the
        // summary out of view.
        scrollA_ = pageScroll(left_);
        scrollB_ = pageScroll(right_);
        right_->setFixedWidth(kColonnaDestra);
        columnsLayout_->addWidget(Row{spacing(12), Flex(1, scrollA_.data()),
                                      Sized({.width = kColonnaDestra}, scrollB_.data())}
                                      .build(),
                                  1);
    } else {
        // setFixedWidth in the other branch sets both the minimum and the maximum. Both have to be
        // lifted, or the right half would keep its column width when stacked under the left one.
        right_->setMinimumWidth(0);
        right_->setMaximumWidth(QWIDGETSIZE_MAX);
        scrollB_ = nullptr;
        scrollA_ = pageScroll(Column{spacing(12), left_, right_}.build());
        columnsLayout_->addWidget(scrollA_.data(), 1);
    }
}

// Brings the whole page in line with the state, and can be called at any time. If the state now
// calls for another view it rebuilds, and for the form that rebuild comes back here. Otherwise it
// writes each value into the existing widgets, so the form stays in place while the user works on
// it.
void FatturaEditor::refresh() {
    if (!state_)
        return;
    // Loading is tested before the error, so the spinner wins as long as the state is still
    // reading.
    const Vista wanted = state_->loading()          ? Vista::attesa
                         : state_->erroreApertura() ? Vista::errore
                                                    : Vista::modulo;
    // Nothing more is needed after the rebuild: buildForm has already run its own refresh, and the
    // other two views have no values to fill.
    if (wanted != vista_) {
        rebuild();
        return;
    }
    if (vista_ != Vista::modulo)
        return;
    const FatturaEditorState& s = *state_;
    const bool inviata = s.inviata();
    const bool busy = s.busy();

    if (title_->text() != s.titolo())
        title_->setText(s.titolo());
    const QString numero = QStringLiteral("N. ") + s.numeroMostrato();
    // The badge is replaced just when the text differs, for example from "N. 4" to "N. 5".
    // Deleting a null pointer does nothing, so the first pass needs no special case.
    if (!numero_ || numero_->options().label != numero) {
        delete numero_;
        numero_ = new VBadge({.label = numero});
        numero_->setAccessibleName(numero);
        numeroHost_->layout()->addWidget(numero_);
    }
    unsaved_->setVisible(s.dirty());
    chips_->aggiorna({.bloccanti = s.bloccanti(),
                      .problemi = s.problemi(),
                      .avvisi = s.avvisiControlli(),
                      .note = s.note(),
                      .pronta = s.pronta(),
                      .inviata = inviata,
                      .verifica = s.verifica(),
                      .verificaOk = s.verificaOk()});
    buttons_->setVisible(!inviata);
    // A document without an id has no stored draft to delete, so the button stays hidden until
    // there is one.
    elimina_->setVisible(s.id().has_value());
    // These four are blocked while the state is busy. The send button follows the state's own rule
    // on the next line instead.
    for (VButton* button : {elimina_, salva_, anteprima_, verifica_}) button->setEnabled(!busy);
    invia_->setEnabled(s.inviaAbilitato());

    // The lists of the selects change only when the service's lists do.
    QString key = QString::number(s.clienti().size()) + QLatin1Char('|');
    // Twelve clients, worksites 4 and 9 and the code MP05 give "12|4,9,|MP05,". The commas keep
    // ids apart: without them 1 and 23 would read the same as 12 and 3.
    for (const CantiereMini& c : s.cantieri()) key += QString::number(c.id) + QLatin1Char(',');
    key += QLatin1Char('|');
    for (const auto& [code, label] : s.modalitaMap()) key += code + QLatin1Char(',');
    if (key != listsKey_) {
        listsKey_ = key;
        QList<VSelectItem> clienti;
        for (const ClienteMini& c : s.clienti()) clienti.push_back({c.id, c.nome});
        cliente_->setItems(clienti);
        // The first entry stands for no worksite. Its id 0 is what the select's callback turns
        // back into an empty optional.
        QList<VSelectItem> cantieri{{qint64(0), QStringLiteral("Nessuna")}};
        for (const CantiereMini& c : s.cantieri()) cantieri.push_back({c.id, c.nome});
        cantiere_->setItems(cantieri);
        QList<VSelectItem> modalita;
        for (const auto& [code, label] : s.modalitaMap())
            modalita.push_back({code, code + QStringLiteral(" · ") + label});
        modalita_->setItems(modalita);
    }
    // The values are set after the lists, so that a new list already holds its entries when the
    // choice is applied to it.
    cliente_->setValue(s.clienteId() ? QVariant(*s.clienteId()) : QVariant());
    cantiere_->setValue(QVariant(s.cantiereId().value_or(0)));
    // A code for which the state has no label is shown as no choice. The state's own value is not
    // changed by this.
    modalita_->setValue(s.modalitaLabel().isEmpty() ? QVariant() : QVariant(s.modalita()));
    cliente_->setSelectEnabled(!inviata);
    // Worksites depend on the client, so the select stays off until one is chosen.
    cantiere_->setSelectEnabled(!inviata && s.clienteId().has_value());
    modalita_->setSelectEnabled(!inviata);
    data_->setValue(s.dataEmissione());
    dal_->setValue(s.periodoInizio());
    al_->setValue(s.periodoFine());
    for (VDateField* date : {data_, dal_, al_}) date->setFieldEnabled(!inviata);
    termini_->setTermini(s.termini());
    termini_->setPickerEnabled(!inviata && !s.td04());
    syncText(rif_, s.rifOrdine());
    rifField_->setEnabled(!inviata);
    // These fields exist on a form built for document type TD04 and are null on the others.
    if (collegataNumero_) {
        syncText(collegataNumero_, s.collegataNumero());
        collegataNumeroField_->setEnabled(!inviata);
        collegataData_->setValue(s.collegataData());
        collegataData_->setFieldEnabled(!inviata);
    }
    // A credit note shows neither instalments nor their error, whatever the state holds. On other
    // documents the list is hidden when empty.
    const bool fattura = !s.td04();
    rate_->setText(fattura ? lineaRate(s.rate()) : QString());
    rate_->setVisible(fattura && !s.rate().empty());
    rateErrore_->setText(s.rateErrore().value_or(QString()));
    rateErrore_->setVisible(fattura && s.rateErrore().has_value());

    refreshRighe();
    refreshRiepilogo();
    clienteCard_->aggiorna({.dati = s.dati() ? &*s.dati() : nullptr,
                            .clienteScelto = s.clienteId().has_value(),
                            .inviata = inviata});
}

// Hands the card every line again, which suits added, removed or reordered lines. For an edit
// within one line, refreshRiga is the cheaper path. The price-list flag is set just when a tariff
// is present and its source is "tariffario".
void FatturaEditor::refreshRighe() {
    if (!righe_ || !state_)
        return;
    const FatturaEditorState& s = *state_;
    righe_->aggiorna(
        {.rows = &s.rows(),
         .inviata = s.inviata(),
         .td04 = s.td04(),
         .busy = s.busy(),
         .clienteScelto = s.clienteId().has_value(),
         .tariffario = s.tariffa() && s.tariffa()->fonte == QLatin1String("tariffario"),
         .totale = s.totale()});
}

// One line changed: its row and the totals, never the whole table (an invoice of hundreds of
// lines stays quick to type in).
void FatturaEditor::refreshRiga(int key) {
    if (!righe_ || !state_)
        return;
    const FatturaEditorState& s = *state_;
    const auto& rows = s.rows();
    // The signal carries a key, and the line may be gone by now. If it is not found, or the card
    // reports that it could not update that row, the whole table is refreshed instead; the summary
    // is updated in both cases.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [key](const FatturaEditorRow& r) { return r.key == key; });
    if (row == rows.end() ||
        !righe_->aggiornaRiga(key, row->riga, s.inviata(), s.totale(), s.td04()))
        refreshRighe();
    refreshRiepilogo();
}

// Split from refresh so that an edit to one line can update the totals alone. An empty payment
// label is passed as an absent one.
void FatturaEditor::refreshRiepilogo() {
    if (!riepilogo_ || !state_)
        return;
    const FatturaEditorState& s = *state_;
    const QString label = s.modalitaLabel();
    riepilogo_->aggiorna({.numero = s.numeroMostrato(),
                          .dataEmissione = s.dataEmissione(),
                          .modalita = s.modalita(),
                          .modalitaLabel = label.isEmpty() ? std::nullopt : std::optional(label),
                          .righeVoce = s.numeroVoci(),
                          .td04 = s.td04(),
                          .totale = s.totale()});
}

// An invoice already sent does not hold the user back, even if the state is still marked as
// changed.
bool FatturaEditor::modificheNonSalvate() const {
    return state_ && state_->dirty() && !state_->inviata();
}

// Gives true at once when there is nothing to lose, and otherwise the user's answer. Both the
// leave guard and chiudi wait on it.
QCoro::Task<bool> FatturaEditor::puoUscire() {
    if (!modificheNonSalvate())
        co_return true;
    QCoro::Task<bool> asking =
        showVConfirm(this, QStringLiteral("Chiudi senza salvare"),
                     QStringLiteral("Le modifiche non salvate andranno perse."),
                     QStringLiteral("Chiudere senza salvare?"), {.destructive = true});
    co_return co_await std::move(asking);
}

// The editor can be destroyed while the question is open, so self is tested before any member is
// touched. onClose_ comes last because it may remove the editor.
QCoro::Task<> FatturaEditor::chiudi() {
    const QPointer<FatturaEditor> self(this);
    QCoro::Task<bool> asking = puoUscire();
    const bool leave = co_await std::move(asking);
    if (self && leave && onClose_)
        onClose_();
}

// Closes the page when the state reports the draft as deleted. After a refusal or a failed
// deletion the editor stays open with its content.
QCoro::Task<> FatturaEditor::elimina() {
    const QPointer<FatturaEditor> self(this);
    QCoro::Task<bool> asking =
        confirmDialog(this,
                      QStringLiteral("La bozza verrà cancellata. Non è ancora stata "
                                     "inviata a nessuno."),
                      QStringLiteral("Eliminare la bozza?"));
    // The state is tested again after the wait, because the page may have changed while the
    // question was open.
    const bool ok = co_await std::move(asking);
    if (!self || !ok || !state_)
        co_return;
    QCoro::Task<bool> deleting = state_->elimina();
    const bool deleted = co_await std::move(deleting);
    if (self && deleted && onClose_)
        onClose_();
}

// The dialog asks for prices through the callback, so the preset lines show what the state's
// tariff gives for them. Cancelling yields an empty optional and adds nothing.
QCoro::Task<> FatturaEditor::aggiungiRighe() {
    const QPointer<FatturaEditor> self(this);
    QCoro::Task<std::optional<std::vector<FatturaRiga>>> asking = apriAggiungiRigaDialog(
        this, [this](const FatturaRiga& riga) { return state_->prezzoTariffa(riga); });
    std::optional<std::vector<FatturaRiga>> nuove = co_await std::move(asking);
    if (self && nuove && state_)
        state_->aggiungiRighe(std::move(*nuove));
}

QCoro::Task<> FatturaEditor::importaRegistro() {
    if (!state_ || !state_->clienteId())
        co_return;
    const QPointer<FatturaEditor> self(this);
    bool haVoci = false;
    // One line of kind "voce" is enough to set the flag; the dialog is told whether the invoice
    // already has such lines.
    for (const FatturaEditorRow& row : state_->rows()) haVoci = haVoci || row.riga.isVoce();
    QCoro::Task<std::optional<QString>> asking =
        apriRegistroMesiDialog(this, *state_->clienteId(), state_->cantiereId(), haVoci);
    const std::optional<QString> mese = co_await std::move(asking);
    // The dialog returns a month such as "2025-03", and the import itself is the state's work.
    // Without a choice nothing is imported.
    if (self && mese && state_)
        co_await state_->importaMese(*mese);
}

// The dialog edits a copy of the billing data, so a save there does not reach the state by itself.
// After a confirmed save the client is read again; "Annulla" and closing from outside both count
// as no save.
QCoro::Task<> FatturaEditor::modificaCliente() {
    if (!state_ || !state_->clienteId() || !state_->dati())
        co_return;
    const QPointer<FatturaEditor> self(this);
    QCoro::Task<std::optional<bool>> asking =
        apriClienteDialog(this, *state_->clienteId(), *state_->dati());
    const std::optional<bool> saved = co_await std::move(asking);
    if (self && saved.value_or(false) && state_)
        co_await state_->ricaricaCliente();
}

// Gets the preview from the state, looks up the client for the e-mail address, then opens a panel
// that can show the PDF, mail it or store it on the Drive. No preview ends the action; a failed
// client lookup does not.
QCoro::Task<> FatturaEditor::anteprima() {
    if (!state_)
        co_return;
    const QPointer<FatturaEditor> self(this);
    QCoro::Task<std::optional<AnteprimaBozza>> reading = state_->anteprima();
    const std::optional<AnteprimaBozza> preview = co_await std::move(reading);
    if (!self || !preview)
        co_return;
    // The registry's client, for the recipient and the composer's address choice.
    std::optional<Cliente> cliente;
    try {
        kit::ProviderContainer& container = kit::ProviderScope::of(this);
        QCoro::Task<std::vector<Cliente>> clienti = container.future(clientiProvider);
        const std::vector<Cliente> lista = co_await std::move(clienti);
        if (!self)
            co_return;
        for (const Cliente& c : lista)
            if (state_->clienteId() && c.id() == *state_->clienteId())
                cliente = c;
    } catch (const std::exception&) {
        // Without the registry the composer starts with no recipient.
    }
    // The check inside the try covers a successful read. After an exception the editor may be gone
    // as well, and the code below uses it.
    if (!self)
        co_return;
    // From here on the panel's callbacks work with copies of the title, bytes and names, because
    // they can run long after this coroutine and its local variables have ended.
    const QString titolo = QStringLiteral("Anteprima fattura — ") + preview->cliente;
    const QByteArray pdf = preview->pdf;
    const QString nome = preview->nomeFile;
    // The state's client id steps in when the registry gave no match, so the mail stays tied to
    // the client even without an address.
    const std::optional<qint64> clienteId =
        cliente ? std::optional(cliente->id()) : state_->clienteId();
    const QString email = cliente ? cliente->n("email").value_or(QString()) : QString();
    ModulePanel::open(this, [=, this](QWidget*, const std::function<void()>&) -> QWidget* {
        auto* drive = new VButton({.onPressed = [this, pdf, nome] { salvaSuDrive(pdf, nome); },
                                   .label = QStringLiteral("Salva sul Drive"),
                                   .icon = lucide::kCloudUpload,
                                   .variant = VVariant::outline,
                                   .size = VSize::sm});
        drive->setAccessibleName(QStringLiteral("Salva sul Drive"));
        // The generator returns the bytes already read instead of asking for new ones. What is
        // shown, mailed and saved on the Drive is therefore the same PDF.
        return new PdfMailPanel(
            {.title = titolo,
             .fileName = nome,
             .generate = [pdf]() -> QCoro::Task<QByteArray> { co_return pdf; },
             .composerBuilder =
                 [=](QWidget*, std::function<void()> back,
                     std::function<QCoro::Task<QByteArray>()>) {
                     return new MailComposer(
                         {.to = email,
                          .subject = titolo,
                          .body = QStringLiteral(
                              "In allegato l'anteprima della fattura, generata dall'XML che "
                              "verrebbe inviato. Nulla è stato ancora trasmesso allo SdI."),
                          .clienteId = clienteId,
                          .clienteEmail = email.isEmpty() ? std::nullopt : std::optional(email),
                          .loadAttachments =
                              [pdf, nome]() -> QCoro::Task<std::vector<MailAttachmentRecord>> {
                              co_return std::vector<MailAttachmentRecord>{
                                  {pdf, nome, QStringLiteral("application/pdf")}};
                          },
                          .onSent = back,
                          .onBack = back,
                          .successMessage = QStringLiteral("Anteprima inviata per email."),
                          .ready = true,
                          .attachmentLabels = {nome},
                          .title = QStringLiteral("Invia per email")});
                 },
             .actions = {drive}});
    });
}

// The bytes and the name are taken by value, so they live in the coroutine's frame while the
// folder picker is open and do not depend on the caller.
QCoro::Task<> FatturaEditor::salvaSuDrive(QByteArray pdf, QString nomeFile) {
    const QPointer<FatturaEditor> self(this);
    QCoro::Task<std::optional<DriveTarget>> picking =
        showDriveFolderPicker(this, nomeFile, QStringLiteral("Salva l’anteprima sul Drive"));
    const std::optional<DriveTarget> target = co_await std::move(picking);
    if (!self || !target)
        co_return;
    try {
        // The namespace is spelled out because the method of the same name would otherwise hide
        // the free function that does the upload.
        QCoro::Task<Json> uploading =
            vellutara::salvaSuDrive(this, *target, pdf, QStringLiteral("application/pdf"));
        co_await std::move(uploading);
        if (self)
            toast(this, QStringLiteral("Salvata in ") + target->folderLabel +
                            QStringLiteral(" / ") + target->name);
    } catch (const std::exception&) {
        // The upload may fail after the editor has closed, and the message needs a living widget
        // to appear on.
        if (self)
            toast(this, QStringLiteral("Salvataggio sul Drive non riuscito."), {.error = true});
    }
}

// The mark lives in the coroutine's frame, so it lasts until the awaited save ends, and it is also
// removed if the save throws.
QCoro::Task<> FatturaEditor::inVolo(QCoro::Task<> salvataggio) {
    const kit::SaveInFlight inFlight(this);
    co_await std::move(salvataggio);
}

// Sends in three steps: the state prepares the invoice, the user confirms, the state transmits. A
// stop at any step leaves the page open, except when the invoice turns out to be already sent.
QCoro::Task<> FatturaEditor::invia() {
    if (!state_)
        co_return;
    const QPointer<FatturaEditor> self(this);
    // The save before the question and the sending after it are saves under way; the question
    // between them is not.
    std::optional<kit::SaveInFlight> inFlight(std::in_place, this);
    QCoro::Task<bool> preparing = state_->preparaInvio();
    const bool pronta = co_await std::move(preparing);
    // The mark is lifted before the result is looked at, so the early exits and the question below
    // run without it.
    inFlight.reset();
    if (!self || !state_)
        co_return;
    if (!pronta) {
        // A transmission that got lost on the way turned out to have gone through.
        if (state_->inviata() && onClose_)
            onClose_();
        co_return;
    }
    // Read after the preparation has succeeded, so the question shows the number, client and total
    // as they stand at that point.
    const InfoInvio info = state_->infoInvio();
    QCoro::Task<bool> asking = confermaInvio(this, {.td04 = info.notaDiCredito,
                                                    .numero = info.numero,
                                                    .cliente = info.cliente,
                                                    .totale = info.totale,
                                                    .tardiva = info.tardiva,
                                                    .senzaCodice = info.senzaDestinatario});
    const bool si = co_await std::move(asking);
    if (!self || !si || !state_)
        co_return;
    // Sets the mark a second time for the transmission; it goes when the coroutine ends, whatever
    // the outcome.
    inFlight.emplace(this);
    QCoro::Task<EsitoInvio> sending = state_->invia();
    const EsitoInvio esito = co_await std::move(sending);
    // Just the outcome inviata closes the page. With the others the editor stays open on the same
    // state.
    if (self && esito == EsitoInvio::inviata && onClose_)
        onClose_();
}

}  // namespace vellutara
