/*
 * Builds the page on which one quote is created, edited or cloned, and keeps it in step with its
 * state. The constructor lays out only a frame with a spinner; the first show that finds a
 * provider container creates the PreventivoEditorState, whose changed signal runs refresh(). That
 * method picks the view (waiting, error or form), has rebuild() replace the content when the view
 * differs, and otherwise copies the form into the widgets. Edits travel the other way, from a
 * widget's callback into the form, so the form outlives the widgets showing it. Leaving is a
 * coroutine that asks about unsaved edits and may save first.
 */
#include "screens/preventivi/preventivo_editor_page.h"

#include "controls/common_blocks.h"
#include "controls/page_scroll.h"
#include "controls/pair_row.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_spinner.h"
#include "controls/v_switch.h"
#include "controls/v_text_field.h"
#include "controls/v_tooltip.h"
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
#include "screens/preventivi/preventivo_azioni.h"
#include "screens/preventivi/preventivo_dialogs.h"
#include "screens/preventivi/preventivo_piano.h"
#include "screens/preventivi/preventivo_righe.h"
#include "screens/preventivi/stato_badge.h"
#include "widgets/address_fields.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellutara {

using namespace kit::tree;

namespace {

// Has the shape of a tone callback, so it can be handed by name to VBadge and editorBanner(). The
// tokens go unused, which keeps this colour the same whatever theme is in force.
QColor ambra(const VTokens&) {
    return QColor::fromRgba(fixed::kAmbra);
}

// The colour is passed as a function of the tokens rather than as a fixed value, so it follows the
// tokens it is called with.
ToneText* editorNote(const QString& text, double size) {
    return new ToneText(text, {.pixelSize = size, .colour = [](const VTokens& t) {
                                   return t.mutedForeground;
                               }});
}

// Starts empty because the amounts are known only to refresh(), which reads them from
// form.totali(). One line without wrapping keeps an amount in one piece. Vertical centring is
// added to align here, so a caller gives just the horizontal part.
ToneText* cifra(double size, QFont::Weight weight, Qt::Alignment align = Qt::AlignRight) {
    return new ToneText(QString(), {.pixelSize = size,
                                    .weight = weight,
                                    .maxLines = 1,
                                    .wrap = QTextOption::NoWrap,
                                    .alignment = align | Qt::AlignVCenter});
}

// A row of the totals box: label at the left, value at the right; an amount too long to
// stand beside its label takes the line under it, so neither is cut.
QWidget* rigaTotali(QWidget* label, QWidget* value) {
    // With stackedAlign the value stays at the right edge even when it drops under its label, so
    // the amounts still line up when some rows are stacked and others are not.
    return new PairRow({.first = label, .second = value, .stackedAlign = Qt::AlignRight});
}

}  // namespace

// No quote is loaded here: the providers are looked up starting from the page, which may have no
// place in a window yet, so the state waits for showEvent(). Until then state_ is empty, and
// whatever can run that early has to test it. The clock is handed on to the state and is not
// deleted here.
PreventivoEditorPage::PreventivoEditorPage(RichiestaEditor request, EditorCallbacks callbacks,
                                           PreventivoEditorAzioni azioni, EditorClock* clock,
                                           QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      callbacks_(std::move(callbacks)),
      azioni_(std::move(azioni)),
      clock_(clock) {
    // The request's key makes the name tell one editor from another: quote 12 without restore and
    // without a draft key gives a name ending in "-12-false".
    setObjectName(QStringLiteral("preventivo-editor-") + request_.chiave());
    phone_ = new PhoneObserver(this);
    auto* body = new QWidget;
    // body_ receives the layout whose items rebuild() swaps. The scaffold around it is made once
    // and stays until the destructor.
    Column{Flex(1, Keep(body_, Column{}))}.applyTo(body);
    scaffold_ = new ModuleScaffold({.title = QStringLiteral("Preventivi"), .child = body});
    Column{Flex(1, scaffold_)}.applyTo(this);
    // Every other way out of the page (the sidebar, a notification, the assistant, the
    // window's close) puts the close button's question.
    new kit::LeaveGuard(this, {.unsaved = [this] { return modificheNonSalvate(); },
                               .ask =
                                   [this] {
                                       return puoUscire();
                                   }});
    // Nothing typed is lost by the rebuild: the callbacks have already written the edits into the
    // form held by state_, and the new fields start from that form. The waiting and error views do
    // not depend on the phone form, so they are left alone.
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        // Every card has another form on a phone: the page is built again.
        if (vista_ == Vista::modulo)
            rebuild();
    });
    // With state_ still empty this puts up the spinner and sets vista_ to attesa, the value
    // refresh() later compares with.
    rebuild();
}

// The order of the steps matters. scope_ is set together with state_ in showEvent(), so finding it
// empty while state_ exists means that the scope went first; the state is told so before its own
// destructor runs.
PreventivoEditorPage::~PreventivoEditorPage() {
    // A window closing around the page has taken the providers with it already.
    if (state_ && !scope_)
        state_->providersGone();
    // The widgets bound to the form go before the state that holds it.
    clientiSub_ = {};
    // C++ destroys the members before the QWidget base deletes its children. Without this explicit
    // delete state_ would go first, and the rows, the plan and the field callbacks would for a
    // while refer to a destroyed state.
    delete scaffold_;
    scaffold_ = nullptr;
}

// The state is created once. A page hidden and shown again keeps it, unsaved edits included. When
// no container is found nothing is created, and the next show tries again.
void PreventivoEditorPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (state_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    scope_ = kit::ProviderScope::above(this);
    state_ = std::make_unique<PreventivoEditorState>(
        *container, PreventivoEditorState::Options{.mode = request_.mode,
                                                   .id = request_.id,
                                                   .restore = request_.restore,
                                                   .chiaveBozza = request_.chiaveBozza,
                                                   .clock = clock_});
    // Both signals are connected before start(), so that whatever the state reports while it
    // starts already reaches the page.
    connect(state_.get(), &PreventivoEditorState::changed, this, &PreventivoEditorPage::refresh);
    connect(state_.get(), &PreventivoEditorState::avviso, this,
            [this](const QString& text, bool errore) { toast(this, text, {.error = errore}); });
    clientiSub_ = container->watch(clientiProvider, [this] { followClienti(); });
    state_->start();
    // Whether start() leaves the quote loading, failed or ready, this brings the view in line at
    // once, without relying on a changed signal.
    refresh();
}

// In edit mode the number comes from the stored quote, and from the form only while preventivo()
// is empty. The create case breaks out of the switch to the last return. Without a state the title
// is empty.
QString PreventivoEditorPage::titolo() const {
    if (!state_)
        return QString();
    switch (state_->mode()) {
        case QuoteMode::edit:
            return QStringLiteral("Preventivo ") +
                   (state_->preventivo() ? state_->preventivo()->numero() : state_->form().numero);
        case QuoteMode::clone:
            return QStringLiteral("Clona preventivo");
        case QuoteMode::create:
            break;
    }
    return QStringLiteral("Nuovo preventivo");
}

// Discards what body_ holds and makes the view that fits the state. The pointers are emptied
// straight after because eventFilter(), placeHeader() and placeColumns() test them: a queued
// placeColumns() may arrive after this and must find either nothing or the new host, not the
// discarded one.
void PreventivoEditorPage::rebuild() {
    kit::discardItems(body_);
    righe_ = nullptr;
    piano_ = nullptr;
    header_ = nullptr;
    columnsHost_ = nullptr;
    left_ = nullptr;
    right_ = nullptr;
    address_ = nullptr;
    addressRevision_ = -1;
    noticesKey_.clear();
    // Emptying the key forces the status card to be made again, since a key built by
    // refreshStato() ends in a digit and so cannot be empty.
    statoKey_.clear();
    // An empty string would not do here: it is the real key of a quote without extra fields, and
    // refreshExtra() would take it as already shown. A non-empty key ends in 0x1E, so this value
    // matches none of them.
    extraKey_ = QStringLiteral("\x01");
    if (!state_ || !state_->loaded()) {
        vista_ = Vista::attesa;
        // A missing state and a load still running both end here with the spinner. Only a failed
        // load passes this test, so state_ is non-null from the next block on.
        if (!state_ || !state_->loadError()) {
            auto* spinner = new VSpinner(24);
            spinner->setAccessibleName(QStringLiteral("Caricamento"));
            body_->addWidget(Column{Spacer(), Row{Spacer(), spinner, Spacer()}, Spacer()}.build(),
                             1);
            return;
        }
    }
    if (state_->loadError()) {
        vista_ = Vista::errore;
        auto* text = new ToneText(
            QStringLiteral("Impossibile caricare il preventivo: ") + *state_->loadError(),
            {.pixelSize = 14, .colour = tone::destructive, .alignment = Qt::AlignCenter});
        text->setAccessibleName(text->text());
        // A way on from the failure: read again, or back to the list.
        auto* riprova = new VButton({.onPressed = [this] { state_->riprova(); },
                                     .label = QStringLiteral("Riprova"),
                                     .variant = VVariant::primary});
        auto* chiudi = new VButton({.onPressed =
                                        [this] {
                                            if (callbacks_.onClose)
                                                callbacks_.onClose();
                                        },
                                    .label = QStringLiteral("Chiudi"),
                                    .variant = VVariant::outline});
        body_->addWidget(Column{padding(24), spacing(16), Spacer(), text,
                                Row{spacing(8), Spacer(), chiudi, riprova, Spacer()}, Spacer()}
                             .build(),
                         1);
        return;
    }
    // vista_ has to be set before buildForm(), which ends in refresh(). With the old value still
    // in place refresh() would see a difference and call rebuild() again, without end.
    vista_ = Vista::modulo;
    buildForm();
}

// The builders fill the member pointers that refresh() then uses, most of them unchecked, so they
// all run before the refresh() at the end. left_ and right_ are built without a place on the page:
// placeColumns() sets them in one or two columns and moves them when the width calls for it.
void PreventivoEditorPage::buildForm() {
    // Read once and handed to the blocks as they are made, which is why a change of this flag has
    // to go through rebuild() and not through refresh().
    const bool phone = phone_->isPhone();
    QWidget* header = buildHeader();
    auto* notices = new QWidget;
    Column{Keep(notices_, Column{spacing(8)})}.applyTo(notices);

    righe_ = new PreventivoRighe(*state_, phone);
    piano_ = new PreventivoPiano(*state_, phone);
    left_ = Column{spacing(12), buildDati(), righe_, piano_}.build();
    auto* statoCard = new QWidget;
    Column{Keep(statoHost_, Column{})}.applyTo(statoCard);
    auto* extra = new QWidget;
    Column{Keep(extraHost_, Column{})}.applyTo(extra);
    right_ = Column{spacing(12), buildSconto(), statoCard, extra}.build();
    right_->setObjectName(QStringLiteral("preventivo-colonna-destra"));

    columnsHost_ = new QWidget;
    Column{Flex(1, Keep(columnsLayout_, Column{}))}.applyTo(columnsHost_);
    columnsHost_->installEventFilter(this);
    // Only a starting value for the comparison in placeColumns(). Its first call builds the
    // columns in any case, because columnsLayout_ is still empty.
    twoColumns_ = false;

    body_->addWidget(
        Column{spacing(12), header, new VDivider, notices, Flex(1, columnsHost_)}.build(), 1);
    // The host may not have been laid out yet, so the width used here can be off. The resize that
    // follows comes through eventFilter() and settles the choice.
    placeColumns();
    refresh();
}

QWidget* PreventivoEditorPage::buildHeader() {
    // The explicit this-> is needed: inside this initializer a bare chiudi would name the button
    // being declared, not the method. The returned task is dropped, and the coroutine runs on
    // without it.
    auto* chiudi = new VIconButton({.icon = lucide::kX,
                                    .onPressed = [this] { this->chiudi(); },
                                    .tooltip = QStringLiteral("Chiudi")});
    chiudi->setAccessibleName(QStringLiteral("Chiudi"));
    title_ = new ToneText(QString(), {.pixelSize = 16,
                                      .weight = QFont::DemiBold,
                                      .maxLines = 1,
                                      .wrap = QTextOption::NoWrap,
                                      .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    title_->setAccessibleName(QStringLiteral("Titolo del preventivo"));
    statoBadgeHost_ = new QWidget;
    new QVBoxLayout(statoBadgeHost_);
    statoBadgeHost_->layout()->setContentsMargins(0, 0, 0, 0);
    // The former badge belonged to the former header. With the pointer empty, refresh() makes a
    // new badge instead of asking a discarded one for its status.
    statoBadge_ = nullptr;
    unsaved_ = new VBadge({.label = QStringLiteral("Non salvato"), .tone = ambra});
    unsaved_->setAccessibleName(QStringLiteral("Non salvato"));

    // The group wraps as the header does: on a phone the badges go under the title rather
    // than all of them being cut.
    auto* left = new QWidget;
    auto* leftLine = new WrapLayout(left, 10, 6);
    for (QWidget* item : {static_cast<QWidget*>(chiudi), static_cast<QWidget*>(title_),
                          statoBadgeHost_, static_cast<QWidget*>(unsaved_)})
        leftLine->addWidget(item);

    QList<QWidget*> right;
    // The menu exists only when the form is built in edit mode, since its entries act on a quote
    // that is already stored; otherwise the pointer stays empty.
    altro_ = nullptr;
    if (state_->isEdit()) {
        altro_ = new VPopover(
            [](VPopoverState& menu) {
                auto* button = new VIconButton({.icon = lucide::kEllipsis,
                                                .onPressed = [&menu] { menu.toggle(); },
                                                .tooltip = QStringLiteral("Altro")});
                button->setAccessibleName(QStringLiteral("Altro"));
                return button;
            },
            [this](std::function<void()> close) {
                auto* items = new QWidget;
                auto* column = new QVBoxLayout(items);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(0);
                column->addWidget(new VMenuItem({.label = QStringLiteral("Clona"),
                                                 .icon = lucide::kCopy,
                                                 .onTap = [this, close] {
                                                     close();
                                                     clona();
                                                 }}));
                // Wraps an action so that the menu is told to close before the action runs with
                // the page as its argument. The action is copied into the entry. Entries whose
                // action was not supplied are left out below, while Clona is part of the page and
                // is present in any case.
                auto azione = [this, close](const std::function<void(PreventivoEditorPage&)>& run) {
                    return [this, close, run] {
                        close();
                        if (run)
                            run(*this);
                    };
                };
                if (azioni_.numeroAnno)
                    column->addWidget(
                        new VMenuItem({.label = QStringLiteral("Modifica numero/anno"),
                                       .icon = lucide::kPencil,
                                       .onTap = azione(azioni_.numeroAnno)}));
                if (azioni_.elimina)
                    column->addWidget(new VMenuItem({.label = QStringLiteral("Elimina"),
                                                     .icon = lucide::kTrash2,
                                                     .onTap = azione(azioni_.elimina),
                                                     .destructive = true}));
                return items;
            },
            VPopoverOptions{.side = PopSide::bottom, .align = PopAlign::end, .width = 220.0});
        right.push_back(altro_);
    }
    // As with the close button, this-> reaches the method past the local name. The saved id is of
    // no use to a click and is dropped; puoUscire() is where it counts.
    auto salva = [this] {
        this->salva();
    };
    auto* salvaButton = new VButton(
        {.onPressed = salva,
         .label = state_->isEdit() ? QStringLiteral("Salva") : QStringLiteral("Crea preventivo"),
         .icon = lucide::kSave,
         .variant = VVariant::outline});
    // Pairs the button with its handler, so that refresh() can switch it on and off through set()
    // without knowing what the handler does.
    salva_ = Abilitato<VButton>(salvaButton, salva);
    right.push_back(salvaButton);
    auto anteprima = [this] {
        if (azioni_.anteprima)
            azioni_.anteprima(*this);
    };
    auto* anteprimaButton = new VButton({.onPressed = anteprima,
                                         .label = QStringLiteral("Anteprima e invio"),
                                         .icon = lucide::kMail,
                                         .variant = VVariant::primary});
    anteprima_ = Abilitato<VButton>(anteprimaButton, anteprima);
    right.push_back(anteprimaButton);
    // Collected in a vector because the number of buttons varies: three when the menu is there,
    // two when it is not.
    std::vector<kit::Node> rightRow{spacing(8)};
    for (QWidget* widget : right) rightRow.push_back(Align(Qt::AlignVCenter, widget));
    headerRight_ = Row(rightRow).build();
    headerLeft_ = left;

    header_ = new QWidget;
    // Keep() stores the box layout in headerLayout_, because placeHeader() turns that same layout
    // between row and column.
    Column{Keep(headerLayout_, Row{spacing(8), Flex(1, left), headerRight_})}.applyTo(header_);
    header_->installEventFilter(this);
    return header_;
}

// The header is a row that wraps: where its two groups do not fit side by side, the actions
// go below the title rather than squeezing it.
void PreventivoEditorPage::placeHeader() {
    if (!header_)
        return;
    // Uses the size hints, not the present widths, which already depend on how the groups are
    // placed. With a left group of 400, a spacing of 8 and a right group of 300 the row needs 708:
    // a header 708 wide keeps it, one of 707 puts the actions below.
    const int needed = headerLeft_->sizeHint().width() + headerLayout_->spacing() +
                       headerRight_->sizeHint().width();
    const auto direction =
        needed <= header_->width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (headerLayout_->direction() != direction)
        headerLayout_->setDirection(direction);
}

// The fields start from the form and write each change back through touch(). Values changed
// elsewhere, and what may be edited, come in through refresh(), so read-only is not considered
// here.
QWidget* PreventivoEditorPage::buildDati() {
    const bool phone = phone_->isPhone();
    const PreventivoForm& form = state_->form();
    const bool edit = state_->isEdit();
    numero_ = editorText(form.numero, this);
    anno_ = editorText(form.anno, this);
    titoloText_ = editorText(form.titolo, this);
    numeroField_ = new VTextField(
        {.controller = numero_,
         .placeholder =
             state_->mode() == QuoteMode::clone ? QStringLiteral("Nuovo numero") : QString(),
         .onChanged = [this](const QString& text) {
             state_->touch([text](PreventivoForm& f) { f.numero = text; });
         }});
    annoField_ =
        new VTextField({.controller = anno_,
                        .onChanged =
                            [this](const QString& text) {
                                state_->touch([text](PreventivoForm& f) { f.anno = text; });
                            },
                        .keyboardType = Qt::ImhDigitsOnly});
    titoloField_ =
        new VTextField({.controller = titoloText_, .onChanged = [this](const QString& text) {
                            state_->touch([text](PreventivoForm& f) { f.titolo = text; });
                        }});
    QList<QWidget*> blocks{editorField(QStringLiteral("Numero"), numeroField_, 170, phone),
                           editorField(QStringLiteral("Anno"), annoField_, 100, phone)};
    progressivo_ = nullptr;
    progressivoTip_ = nullptr;
    // The button for the next number is made only for a new or cloned quote. In edit mode
    // progressivo_ stays empty, and refresh() skips that part.
    if (!edit) {
        auto usa = [this] {
            state_->usaProgressivo();
        };
        auto* button = new VButton({.onPressed = usa,
                                    .label = QStringLiteral("Usa progressivo"),
                                    .variant = VVariant::outline,
                                    .size = VSize::sm});
        usaProgressivo_ = Abilitato<VButton>(button, usa);
        progressivoTip_ = new VTooltip(QString(), button);
        // As tall as the labelled blocks beside it, so that it sits on their bottom line.
        progressivo_ = Column{Spacer(), Align(Qt::AlignLeft, button)}.build();
        // On a phone the blocks are stacked, so there is no neighbour to line up with and the
        // button keeps its own height.
        if (!phone)
            progressivo_->setFixedHeight(blocks.front()->sizeHint().height());
        blocks.push_back(progressivo_);
    }
    blocks.push_back(editorField(QStringLiteral("Titolo / oggetto"), titoloField_, 420, phone));
    QWidget* fields = nullptr;
    if (phone) {
        // On a phone each block takes the whole width, one below the other.
        std::vector<kit::Node> column{spacing(12)};
        for (QWidget* block : blocks) column.push_back(block);
        fields = Column(column).build();
    } else {
        fields = new QWidget;
        auto* wrap = new WrapLayout(fields, 14, 12);
        for (QWidget* block : blocks) wrap->addWidget(block);
    }

    // The form holds a name and an optional id. Typing drops the id, because the text may no
    // longer name the customer picked before; picking sets both in one touch(), so a new name is
    // not paired with an old id. Example: pick the customer with id 7, then change one letter: the
    // typed name stays and the id is gone.
    cliente_ = new ClienteCombo({.clienteNome = form.clienteNome,
                                 .clienteId = form.clienteId,
                                 .onText =
                                     [this](const QString& nome) {
                                         state_->touch([nome](PreventivoForm& f) {
                                             f.clienteNome = nome;
                                             f.clienteId.reset();
                                         });
                                     },
                                 .onPick =
                                     [this](const Cliente& cliente) {
                                         const QString nome = cliente.s("nome_ragione_sociale");
                                         const qint64 id = cliente.id();
                                         state_->touch([nome, id](PreventivoForm& f) {
                                             f.clienteNome = nome;
                                             f.clienteId = id;
                                         });
                                     }});
    auto nuovo = [this] {
        // The dialog may answer after the page has been closed, so the callback holds a guarded
        // pointer and stops when the page or its state is gone.
        showNuovoCliente(this, [self = QPointer<PreventivoEditorPage>(this)](const Cliente& c) {
            if (!self || !self->state_)
                return;
            // The list read earlier cannot contain the customer just made, so it is marked for a
            // new read. The form does not wait for that: it takes the name and id from the
            // dialog's answer.
            if (kit::ProviderContainer* container = kit::ProviderScope::find(self))
                container->invalidate(clientiProvider);
            const QString nome = c.s("nome_ragione_sociale");
            const qint64 id = c.id();
            self->state_->touch([nome, id](PreventivoForm& f) {
                f.clienteNome = nome;
                f.clienteId = id;
            });
        });
    };
    auto* nuovoButton = new VIconButton({.icon = lucide::kUserPlus,
                                         .onPressed = nuovo,
                                         .tooltip = QStringLiteral("Nuovo cliente"),
                                         .size = 36});
    nuovoButton->setAccessibleName(QStringLiteral("Nuovo cliente"));
    nuovoCliente_ = Abilitato<VIconButton>(nuovoButton, nuovo);
    auto* clienteRow =
        Row{spacing(8), Flex(1, cliente_), Align(Qt::AlignBottom, nuovoButton)}.build();

    // The box is left empty here. refreshAddress() makes the fields at the end of buildForm() and
    // replaces them when the form's address revision moves on.
    auto* addressBox = new QWidget;
    Column{Keep(addressHost_, Column{})}.applyTo(addressBox);
    address_ = nullptr;
    addressRevision_ = -1;

    auto* body = Column{spacing(14), fields, editorField(QStringLiteral("Cliente"), clienteRow),
                        editorField(QStringLiteral("Ubicazione del lavoro"), addressBox)}
                     .build();
    auto* card = new SectionCard({.title = QStringLiteral("Dati del preventivo"), .child = body});
    card->setAccessibleName(QStringLiteral("Dati del preventivo"));
    return card;
}

QWidget* PreventivoEditorPage::buildSconto() {
    const PreventivoForm& form = state_->form();
    scontoPerc_ = editorText(form.scontoPercentuale, this);
    scontoEuro_ = editorText(form.scontoValore, this);
    // At most one discount is filled after any edit: typing in one empties the other.
    scontoPercField_ = editorNumero(scontoPerc_, [this](const QString& text) {
        // Both texts change in one touch(), so the form is not seen with two discounts halfway.
        // Example: with "15" in the euro field, typing "10" as a percentage leaves "10" and an
        // empty euro text, and the next refresh() empties the euro field on screen.
        state_->touch([text](PreventivoForm& f) {
            f.scontoPercentuale = text;
            f.scontoValore.clear();
        });
    });
    scontoEuroField_ = editorNumero(scontoEuro_, [this](const QString& text) {
        state_->touch([text](PreventivoForm& f) {
            f.scontoValore = text;
            f.scontoPercentuale.clear();
        });
    });
    // The switch gets no handler here. refresh() attaches or removes it according to read-only.
    mostraSconto_ = new VSwitch({.value = form.mostraSconto});
    mostraSconto_->setAccessibleName(QStringLiteral("Mostra lo sconto nel PDF"));
    auto* mostraLabel = new ToneText(QStringLiteral("Mostra lo sconto nel PDF"),
                                     {.pixelSize = 13.5, .weight = QFont::Medium});
    new VTooltip(QStringLiteral("Attivo: il PDF mostra subtotale, sconto e totale. Disattivo: lo "
                                "sconto è distribuito nei prezzi unitari e il cliente non lo "
                                "vede (il totale resta identico)."),
                 mostraLabel);
    auto* mostraBox = new EditorBox(
        Row{spacing(8), Flex(1, Align(Qt::AlignVCenter, mostraLabel)), mostraSconto_}.build(),
        QMargins(12, 4, 6, 4));
    UiFieldLabel::set(mostraBox, QStringLiteral("Mostra lo sconto nel PDF"));

    // The three amounts and the discount's label are kept as members because refresh() writes them
    // anew from the form's totals; the other labels in the box do not change.
    subtotale_ = cifra(14, QFont::Normal);
    subtotale_->setAccessibleName(QStringLiteral("Subtotale"));
    subtotale_->setObjectName(QStringLiteral("Subtotale"));
    scontoLabel_ = new ToneText(QStringLiteral("Sconto"),
                                {.pixelSize = 14, .maxLines = 1, .wrap = QTextOption::NoWrap});
    sconto_ = cifra(14, QFont::Normal);
    sconto_->setAccessibleName(QStringLiteral("Sconto"));
    sconto_->setObjectName(QStringLiteral("Sconto"));
    totale_ = cifra(20, QFont::ExtraBold);
    totale_->setAccessibleName(QStringLiteral("Totale"));
    totale_->setObjectName(QStringLiteral("Totale"));
    auto* totali = new EditorBox(
        Column{
            spacing(8),
            rigaTotali(new ToneText(QStringLiteral("Subtotale"),
                                    {.pixelSize = 14, .maxLines = 1, .wrap = QTextOption::NoWrap}),
                       subtotale_),
            rigaTotali(scontoLabel_, sconto_), new VDivider,
            rigaTotali(new ToneText(QStringLiteral("Totale"), {.pixelSize = 15,
                                                               .weight = QFont::Bold,
                                                               .maxLines = 1,
                                                               .wrap = QTextOption::NoWrap}),
                       totale_)}
            .build(),
        QMargins(14, 12, 14, 12));

    auto* body =
        Column{spacing(12),
               Row{spacing(10), Flex(1, editorField(QStringLiteral("Sconto %"), scontoPercField_)),
                   Flex(1, editorField(QStringLiteral("Sconto €"), scontoEuroField_))},
               mostraBox, totali}
            .build();
    auto* card = new SectionCard({.title = QStringLiteral("Sconto e totale"), .child = body});
    card->setAccessibleName(QStringLiteral("Sconto e totale"));
    return card;
}

// Both hosts report their resizes here. The event is then passed on through the base class, so the
// hosts still handle it themselves.
bool PreventivoEditorPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::Resize)
        placeHeader();
    if (watched == columnsHost_ && event->type() == QEvent::Resize) {
        // A page switch resizes the host while its stack holds updates off: columns made then
        // would keep updates off for good, so they wait for the switch to end.
        if (columnsHost_->updatesEnabled())
            placeColumns();
        else
            QMetaObject::invokeMethod(
                this, [this] { placeColumns(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Two columns scrolling on their own from 1100 pixels of body up; one scrolling column below.
void PreventivoEditorPage::placeColumns() {
    if (!columnsHost_)
        return;
    // A width of exactly kDueColonne already counts as two columns. The width measured is that of
    // the host below the header, not that of the window.
    const bool two = columnsHost_->width() >= kDueColonne;
    // The count matters on the first call: twoColumns_ starts as false, so a narrow page would
    // look as if it were already in place while the layout is still empty.
    if (two == twoColumns_ && columnsLayout_->count() > 0)
        return;
    twoColumns_ = two;
    // The blocks are taken out of their old holders first. As children of those holders they would
    // be destroyed with them, and with them the widgets that refresh() writes to.
    left_->setParent(nullptr);
    right_->setParent(nullptr);
    // The holders of the blocks go with their layout; the blocks stay.
    for (QScrollArea* scroll : {scrollA_.data(), scrollB_.data()}) {
        // takeWidget() passes ownership of the holder to the caller, so deleting the scroll area
        // no longer frees it and it has to be released here.
        QWidget* held = scroll ? scroll->takeWidget() : nullptr;
        if (held && held != left_ && held != right_)
            held->deleteLater();
    }
    // takeAt() removes an item from the layout without freeing it, and deleting the item does not
    // delete its widget, so each is released separately. The widgets go through deleteLater()
    // because this can run while a resize is being handled.
    while (QLayoutItem* item = columnsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Room below the last card, so that it scrolls clear of the assistant's button floating
    // over the page's corner.
    constexpr int kRoomBelow = 64;
    if (two) {
        scrollA_ = pageScroll(Column{padding(0, 0, 0, kRoomBelow), left_}.build());
        scrollB_ = pageScroll(Column{padding(0, 0, 0, kRoomBelow), right_}.build());
        // The block is pinned to the width of the area around it. setFixedWidth() sets both the
        // minimum and the maximum, which the one-column branch has to undo.
        right_->setFixedWidth(kColonnaDestra);
        columnsLayout_->addWidget(Row{spacing(12), Flex(1, scrollA_.data()),
                                      Sized({.width = kColonnaDestra}, scrollB_.data())}
                                      .build(),
                                  1);
    } else {
        // Lifts the fixed width left by the two-column form. Otherwise the right block would stay
        // kColonnaDestra wide inside a column that fills the page.
        right_->setMinimumWidth(0);
        right_->setMaximumWidth(QWIDGETSIZE_MAX);
        // One column needs a single scroll area. Emptying the pointer keeps the next placement
        // from taking a widget out of the area just discarded.
        scrollB_ = nullptr;
        auto* column = Column{padding(0, 0, 0, kRoomBelow), spacing(12), left_, right_}.build();
        scrollA_ = pageScroll(column);
        columnsLayout_->addWidget(scrollA_.data(), 1);
    }
}

// Runs on each changed signal and at the end of buildForm(), so it must be harmless to repeat. The
// blocks made of fresh widgets (notices, status, extra fields) compare a key first and stay as
// they are when it is equal.
void PreventivoEditorPage::refresh() {
    if (!state_)
        return;
    // An error wins whether or not a quote is loaded; without one, the form needs a loaded quote
    // and anything else waits. rebuild() chooses by the same rule, and the two must go on
    // agreeing: if they did not, each would keep calling the other.
    const Vista wanted = !state_->loaded() ? (state_->loadError() ? Vista::errore : Vista::attesa)
                         : state_->loadError() ? Vista::errore
                                               : Vista::modulo;
    if (wanted != vista_) {
        // When rebuild() makes the form it finishes with a refresh() of its own, so nothing is
        // left to copy here.
        rebuild();
        return;
    }
    if (vista_ != Vista::modulo)
        return;
    const PreventivoForm& form = state_->form();
    const bool readOnly = state_->readOnly();
    const bool edit = state_->isEdit();

    // Header.
    const QString title = titolo();
    if (title_->text() != title)
        title_->setText(title);
    // The badge is replaced, not updated, when the status differs from the one it was made for.
    // Deleting a widget also takes it out of its layout, so the new one finds the place empty.
    if (edit && (!statoBadge_ || statoBadge_->status() != state_->stato())) {
        delete statoBadge_;
        statoBadge_ = new StatoBadge(state_->stato());
        statoBadgeHost_->layout()->addWidget(statoBadge_);
    }
    statoBadgeHost_->setVisible(edit);
    unsaved_->setVisible(state_->dirty() && !readOnly);
    // The title, the badge and the unsaved mark change the width of the left group without
    // resizing the header, so the event filter would not notice. This has to come after all three.
    placeHeader();
    if (salva_.button()) {
        salva_.button()->setLabel(edit ? QStringLiteral("Salva")
                                       : QStringLiteral("Crea preventivo"));
        salva_.button()->setLoading(state_->saving());
    }
    // Saving needs an editable quote and no save under way; salva() tests the latter again for
    // callers other than the button. The preview asks for more: its action must have been supplied
    // and the state must not be busy.
    salva_.set(!readOnly && !state_->saving());
    anteprima_.set(bool(azioni_.anteprima) && !readOnly && !state_->saving() && !state_->busy());

    // The quote's data.
    syncText(numero_, form.numero);
    syncText(anno_, form.anno);
    syncText(titoloText_, form.titolo);
    // Number and year can be typed only before the quote exists. In edit mode they are changed
    // through the menu's numeroAnno action, when there is one.
    numeroField_->setEnabled(!edit && !readOnly);
    annoField_->setEnabled(!edit && !readOnly);
    titoloField_->setEnabled(!readOnly);
    if (progressivo_) {
        progressivo_->setVisible(!edit);
        // While no next number is known the tooltip is empty and the button is off. The year in
        // the text is the one the state gives for that number, not the one typed in the year
        // field.
        const auto& prossimo = state_->prossimo();
        progressivoTip_->setMessage(prossimo ? QStringLiteral("Prossimo progressivo per il ") +
                                                   QString::number(state_->annoProssimo()) +
                                                   QStringLiteral(": ") + prossimo->numero
                                             : QString());
        usaProgressivo_.set(prossimo.has_value() && !readOnly);
    }
    cliente_->setCliente(form.clienteNome, form.clienteId);
    cliente_->setComboEnabled(!readOnly);
    nuovoCliente_.set(!readOnly);
    refreshAddress();

    // Discount and total.
    syncText(scontoPerc_, form.scontoPercentuale);
    syncText(scontoEuro_, form.scontoValore);
    scontoPercField_->setEnabled(!readOnly);
    scontoEuroField_->setEnabled(!readOnly);
    mostraSconto_->setValue(form.mostraSconto);
    // In read-only the switch is left without a handler, so that flipping it cannot reach the
    // form.
    if (readOnly)
        mostraSconto_->setOnChanged({});
    else
        mostraSconto_->setOnChanged(
            [this](bool on) { state_->touch([on](PreventivoForm& f) { f.mostraSconto = on; }); });
    const TotaliPreventivo totali = form.totali();
    subtotale_->setText(eur(totali.subtotale.roundedToCents().toDouble()));
    scontoLabel_->setText(form.mostraSconto ? QStringLiteral("Sconto")
                                            : QStringLiteral("Sconto (nei prezzi)"));
    sconto_->setText(QStringLiteral("-") + eur(totali.sconto.roundedToCents().toDouble()));
    totale_->setText(eur(totali.totale.roundedToCents().toDouble()));

    refreshNotices();
    refreshStato();
    refreshExtra();
    righe_->sync();
    piano_->sync();
}

// Text typed in the address block goes into the form and is not copied back. The block is replaced
// only when revisioneIndirizzo differs from the one it was made for, and the setters below leave
// that number alone, so typing does not replace the fields under the cursor.
void PreventivoEditorPage::refreshAddress() {
    const PreventivoForm& form = state_->form();
    const bool readOnly = state_->readOnly();
    auto options = [this, &form, readOnly] {
        // Turns a setter for one field into the callback AddressFields expects. The parameter is
        // auto because each lambda passed in has a type of its own.
        auto edit = [this](auto setter) {
            return [this, setter](const QString& value) {
                state_->touch([&](PreventivoForm& f) { setter(f, value); });
            };
        };
        return AddressFieldsOptions{
            .via = form.via,
            .citta = form.citta,
            .provincia = form.provincia,
            .cap = form.cap,
            .paese = form.paese,
            .estero = form.estero,
            .onVia = edit([](PreventivoForm& f, const QString& v) { f.via = v; }),
            .onCitta = edit([](PreventivoForm& f, const QString& v) { f.citta = v; }),
            .onProvincia = edit([](PreventivoForm& f, const QString& v) { f.provincia = v; }),
            .onCap = edit([](PreventivoForm& f, const QString& v) { f.cap = v; }),
            .onPaese = edit([](PreventivoForm& f, const QString& v) { f.paese = v; }),
            // Italian or foreign only changes what is shown: not an edit.
            .onEstero =
                [this](bool estero) {
                    // Written straight into the form, past touch(), so that it does not count as
                    // an edit. No refresh is asked for either, hence the block is given its new
                    // options right here.
                    state_->form().estero = estero;
                    if (address_) {
                        AddressFieldsOptions next = address_->options();
                        next.estero = estero;
                        address_->setOptions(next);
                    }
                },
            .readOnly = readOnly};
    };
    if (!address_ || addressRevision_ != form.revisioneIndirizzo) {
        // A loaded form rebuilds the block from scratch with its values.
        if (address_)
            address_->deleteLater();
        address_ = new AddressFields(options());
        addressHost_->addWidget(address_);
        addressRevision_ = form.revisioneIndirizzo;
    } else if (address_->options().readOnly != readOnly) {
        // options() is worked out from the form as it stands now, so what was typed since the
        // block was made is kept when only read-only changes.
        address_->setOptions(options());
    }
}

// Gathers up to three banners in a fixed order: read-only, draft to take up, quote updated
// elsewhere. The key is put together from what they say, so an equal key means that the banners on
// screen already tell the same story.
void PreventivoEditorPage::refreshNotices() {
    QList<QWidget*> shown;
    QString key;
    if (state_->readOnly()) {
        key += state_->messaggioSolaLettura();
        shown.push_back(editorBanner(state_->messaggioSolaLettura(), {}, ambra));
    }
    if (state_->draftForm()) {
        const auto& ts = state_->draftTs();
        const QString text =
            state_->draftLocale()
                ? QStringLiteral("Hai un preventivo non ancora creato") +
                      (ts ? QStringLiteral(" (") + dateTimeIt(*ts) + QStringLiteral(")")
                          : QString()) +
                      QStringLiteral(": vuoi riprenderlo?")
                : QStringLiteral("Ci sono modifiche non salvate") +
                      (ts ? QStringLiteral(" del ") + dateTimeIt(*ts) : QString()) +
                      QStringLiteral(": vuoi ripristinarle?");
        // The text differs by kind of draft and by time, so a draft with another date and time
        // gives another key and the banner is made again.
        key += QLatin1Char('|') + text;
        shown.push_back(
            editorBanner(text, {new VButton({.onPressed = [this] { state_->scartaBozza(); },
                                             .label = QStringLiteral("Scarta"),
                                             .variant = VVariant::ghost,
                                             .size = VSize::sm}),
                                new VButton({.onPressed = [this] { state_->ripristinaBozza(); },
                                             .label = QStringLiteral("Ripristina"),
                                             .variant = VVariant::primary,
                                             .size = VSize::sm})}));
    }
    if (state_->remoteForm()) {
        key += QStringLiteral("|remote");
        shown.push_back(editorBanner(
            QStringLiteral("Questo preventivo è stato aggiornato (es. dalla chat) mentre lo "
                           "modificavi: le tue modifiche non sono state toccate."),
            {new VButton({.onPressed = [this] { state_->ignoraModifiche(); },
                          .label = QStringLiteral("Ignora"),
                          .variant = VVariant::ghost,
                          .size = VSize::sm}),
             new VButton({.onPressed = [this] { state_->caricaModifiche(); },
                          .label = QStringLiteral("Carica le modifiche"),
                          .variant = VVariant::primary,
                          .size = VSize::sm})}));
    }
    if (key == noticesKey_) {
        // These banners were made for the comparison and have no parent yet. Without this line a
        // refresh that changes nothing would leak them.
        qDeleteAll(shown);
        return;
    }
    noticesKey_ = key;
    kit::discardItems(notices_);
    for (QWidget* notice : shown) notices_->addWidget(notice);
    notices_->parentWidget()->setVisible(!shown.isEmpty());
}

void PreventivoEditorPage::refreshStato() {
    const bool edit = state_->isEdit();
    const QString stato = state_->stato();
    // True when the actions may be used: neither read-only nor busy. It is part of the key, so a
    // sent quote goes from "inviato1" to "inviato0" while the state is busy, and the card is made
    // again with its buttons off. The \x01 keeps a new quote apart from a status of the same name.
    const bool busyOff = !state_->readOnly() && !state_->busy();
    const QString key = (edit ? stato : QStringLiteral("\x01nuovo")) +
                        (busyOff ? QStringLiteral("1") : QStringLiteral("0"));
    if (key == statoKey_)
        return;
    statoKey_ = key;
    kit::discardItems(statoHost_);
    QWidget* body = nullptr;
    if (!edit) {
        body = editorNote(QStringLiteral("Salva il preventivo per poterne gestire lo stato: bozza, "
                                         "inviato, accettato (crea la commessa) o rifiutato."),
                          13);
    } else {
        // A status other than the three named here reads as refused. Like an accepted quote, it
        // gets no buttons below.
        QString riga;
        if (stato == u"bozza")
            riga = QStringLiteral("Non ancora inviato al cliente.");
        else if (stato == u"inviato")
            riga = QStringLiteral("In attesa della risposta del cliente.");
        else if (stato == u"accettato")
            riga = QStringLiteral("Commessa creata.");
        else
            riga = QStringLiteral("Chiuso come rifiutato.");
        auto* line = editorNote(riga, 13);
        line->setAccessibleName(riga);
        std::vector<kit::Node> column{
            spacing(10), Row{spacing(10), Align(Qt::AlignVCenter, new StatoBadge(stato)),
                             Flex(1, Align(Qt::AlignVCenter, line))}};
        // The button is shown in any case but gets its handler only when the action was supplied
        // and may be used. Capturing busyOff by value is enough: when it changes, the key changes
        // and the whole card is made again.
        auto mossa = [this, busyOff](const QString& label, const QString& to, VVariant variant,
                                     char32_t icon) {
            auto* button = new VButton({.label = label, .icon = icon, .variant = variant});
            if (azioni_.statoTo && busyOff)
                button->setOnPressed([this, to] { azioni_.statoTo(*this, to); });
            return button;
        };
        if (stato == u"inviato") {
            // Accepting has an action of its own, accetta, instead of going through mossa with a
            // target status, since it also creates the commessa.
            auto* accetta = new VButton({.label = QStringLiteral("Accetta (crea commessa)"),
                                         .icon = lucide::kCheck,
                                         .variant = VVariant::primary});
            if (azioni_.accetta && busyOff)
                accetta->setOnPressed([this] { azioni_.accetta(*this); });
            column.push_back(accetta);
            column.push_back(mossa(QStringLiteral("Segna rifiutato"), QStringLiteral("rifiutato"),
                                   VVariant::outline, 0));
        } else if (stato == u"bozza") {
            column.push_back(mossa(QStringLiteral("Segna come inviato"), QStringLiteral("inviato"),
                                   VVariant::outline, 0));
            column.push_back(
                editorNote(QStringLiteral("Inviandolo per email dall’anteprima passa a "
                                          "“inviato” da solo."),
                           12));
        }
        body = Column(column).build();
    }
    auto* card = new SectionCard({.title = QStringLiteral("Stato"), .child = body});
    card->setAccessibleName(QStringLiteral("Stato"));
    statoHost_->addWidget(card);
}

// Shows the extra fields of the stored quote, not of the form, so they are for reading only. Until
// preventivo() has a value there are none.
void PreventivoEditorPage::refreshExtra() {
    std::vector<Preventivo::CampoExtra> campi;
    if (state_->preventivo())
        campi = state_->preventivo()->campiExtra();
    QString key;
    // The separators keep neighbouring texts apart in the key: label "ab" with value "c" and label
    // "a" with value "bc" would otherwise look the same, and the change would go unseen.
    for (const auto& campo : campi) key += campo.label + QChar(0x1F) + campo.valore + QChar(0x1E);
    if (key == extraKey_)
        return;
    extraKey_ = key;
    // The old card goes before the test for an empty list, so it also disappears when the last
    // field has been removed.
    kit::discardItems(extraHost_);
    if (campi.empty())
        return;
    std::vector<kit::Node> rows{spacing(8)};
    for (const auto& campo : campi) {
        auto* label = editorNote(campo.label, 13.5);
        auto* value = new ToneText(campo.valore, {.pixelSize = 13.5,
                                                  .weight = QFont::Medium,
                                                  .alignment = Qt::AlignRight | Qt::AlignTop});
        // Said as it is shown, with the field it belongs to beside it.
        value->setAccessibleDescription(campo.label);
        rows.push_back(Row{spacing(12), Flex(1, label), Flex(1, value)});
    }
    auto* card = new SectionCard(
        {.title = QStringLiteral("Campi aggiuntivi"), .child = Column(rows).build()});
    card->setAccessibleName(QStringLiteral("Campi aggiuntivi"));
    extraHost_->addWidget(card);
}

void PreventivoEditorPage::followClienti() {
    if (!cliente_)
        return;
    const kit::AsyncValue<std::vector<Cliente>> value = clientiSub_.read();
    // While the provider has no value the combo is given an empty list, so it does not go on
    // offering an earlier one.
    cliente_->setClienti(value.hasValue() ? *value.value() : std::vector<Cliente>{});
}

// In read-only there is nothing to ask about, whatever dirty() says. The unsaved badge in
// refresh() follows the same condition, so badge and question agree.
bool PreventivoEditorPage::modificheNonSalvate() const {
    return state_ && state_->dirty() && !state_->readOnly();
}

// True means that the page may be left. No answer or "stay" gives false. "save" gives true only
// when the save returns an id, so a failed save, or one already running, keeps the page open. The
// remaining answer gives true at once and leaves the edits unsaved.
QCoro::Task<bool> PreventivoEditorPage::puoUscire() {
    QPointer<PreventivoEditorPage> self(this);
    if (!modificheNonSalvate())
        co_return true;
    QCoro::Task<std::optional<QString>> asking = chiediModificheNonSalvate(this);
    const std::optional<QString> answer = co_await std::move(asking);
    // The page may have been destroyed during the wait, so self is tested before anything that
    // touches a member.
    if (!self || !answer || *answer == u"stay")
        co_return false;
    if (*answer == u"save") {
        QCoro::Task<std::optional<qint64>> saving = salva();
        const std::optional<qint64> saved = co_await std::move(saving);
        co_return self&& saved.has_value();
    }
    co_return true;
}

// Gives the quote's id, or nothing when there is no state, when another save is running, or when
// the state's own save returns none. Callers that go on to leave the page must test the result.
QCoro::Task<std::optional<qint64>> PreventivoEditorPage::salva(bool silent) {
    if (!state_ || state_->saving())
        co_return std::nullopt;
    // A local of the coroutine, so it lives through the wait below and ends together with the
    // save, whichever way that turns out.
    const kit::SaveInFlight inFlight(this);
    QCoro::Task<std::optional<qint64>> saving = state_->salva(silent);
    co_return co_await std::move(saving);
}

// The close button's way out. self is tested before callbacks_ because the page may have gone
// during the question, and onClose comes last because the host may delete the page in it.
QCoro::Task<> PreventivoEditorPage::chiudi() {
    QPointer<PreventivoEditorPage> self(this);
    QCoro::Task<bool> asking = puoUscire();
    const bool leave = co_await std::move(asking);
    if (self && leave && callbacks_.onClose)
        callbacks_.onClose();
}

// Opens the copy from the stored quote's id, which is why unsaved edits stop it: they would not be
// part of what is copied. A quote without an id has nothing to copy. onOpen comes last, as the
// host may replace this page in it.
void PreventivoEditorPage::clona() {
    if (!state_ || !state_->quoteId())
        return;
    if (state_->dirty()) {
        toast(this, QStringLiteral("Salva le modifiche prima di clonare il preventivo."),
              {.error = true});
        return;
    }
    if (callbacks_.onOpen)
        callbacks_.onOpen(QuoteMode::clone, state_->quoteId());
}

// The page comes back without its state, which is made when it is first shown where a provider
// container can be found. The caller therefore has to place it in such a window and take ownership
// of it.
QWidget* preventivoEditor(const RichiestaEditor& request, EditorCallbacks callbacks) {
    return new PreventivoEditorPage(request, std::move(callbacks), preventivoAzioni());
}

}  // namespace vellutara
