/*
 * Lets the user settle one receipt proposal in either of two modes: filing the photo as a new
 * receipt, or attaching it to one already entered. The constructor reads the payload into the
 * starting values and builds the areas of both modes once. After that a change of mode, field or
 * choice ends in refresh(), which decides which area shows and which buttons have a handler. The
 * existing receipts are loaded when link mode is first entered, and showCandidates() redraws that
 * list from the load state. Archiving and linking hand their request to run(), dismissing goes
 * through runDismiss().
 */
#include "screens/proposte/scontrino_proposal_panel.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_currency_field.h"
#include "controls/v_date_field.h"
#include "controls/v_text_field.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/proposte_api.h"
#include "core/scontrini_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "models/money.h"
#include "widgets/drive_file_preview.h"

#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

// A key sent as null counts as missing, so {"aiData": null} gives false and the date falls back to
// today. An empty text still counts as a value.
bool hasReceiptValue(const Rec& payload, const char* key) {
    return payload.has(key) && !payload.raw(key).is_null();
}

// An id of the payload as the service sent it: a number, or a text holding one.
std::optional<qint64> idOf(const Json& value) {
    // A JSON number is taken first; the text form is tried only when this gives nothing.
    if (const std::optional<qint64> whole = jsonWhole(value))
        return whole;
    if (value.is_string()) {
        bool ok = false;
        // " 42 " gives 42, while "42a", an empty text or a number too large for 64 bits leaves ok
        // false and ends as no id.
        const qint64 parsed =
            QString::fromStdString(value.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    // Having no id is a result the caller must handle: loadCandidates() turns it into a failed
    // load instead of sending a wider query.
    return std::nullopt;
}

ToneText* scontrinoNote(const QString& text, bool destructive = false) {
    auto* label = new ToneText(
        text, {.pixelSize = 14, .colour = destructive ? tone::destructive : tone::muted});
    label->setAccessibleName(text);
    return label;
}

// Builds the text of one radio option: day and description, then the amount in brackets. The id is
// not part of it, so two receipts with the same three values read alike.
QString candidateLabel(const Rec& receipt) {
    const std::optional<QString> day = receipt.n("data");
    const QString named =
        joinPresent({day && !day->isEmpty() ? dataIt(day) : QString(), receipt.s("descrizione")});
    // A receipt filed without an amount is not one of nothing spent.
    const QString amount = eurOrNotStated(receipt.dblN("importo"));
    // With neither day nor description there would be only an amount in brackets, so fixed words
    // take their place.
    const QString shown =
        named.isEmpty() ? QStringLiteral("Scontrino senza data né descrizione") : named;
    return shown + QStringLiteral(" (") + amount + QLatin1Char(')');
}

}  // namespace

// The starting values are read from payload_, which the base constructor has to fill before these
// members are initialised. A missing or null day becomes today; the amount stays optional, so a
// proposal can open without one and then cannot be confirmed until it is typed.
ScontrinoProposalPanel::ScontrinoProposalPanel(const AppNotification& notification,
                                               std::function<void()> onChanged, QWidget* parent)
    : ProposalPanel(notification, std::move(onChanged), parent),
      importo_(payload_.dblN("aiImporto")),
      data_(hasReceiptValue(payload_, "aiData") ? payload_.s("aiData") : isoToday()),
      descr_(new VTextController(payload_.s("aiDescrizione"), this)) {
    // Neither button gets a handler here. refresh(), at the end of the constructor, sets them
    // according to mode and completeness, so both must exist by then.
    dismiss_ = new VButton(
        {.label = QStringLiteral("Scarta"), .icon = lucide::kX, .variant = VVariant::outline});
    confirm_ = new VButton({.label = QStringLiteral("Conferma e archivia"),
                            .icon = lucide::kCheck,
                            .variant = VVariant::primary});
    actions_ = new DialogActions({dismiss_, confirm_}, true);

    std::vector<kit::Node> body;
    const QString message = proposalMessage(payload_.json());
    if (!message.isEmpty()) {
        auto* box = new ProposalOutline(
            14, [](const VTokens& tokens) { return withOpacity(tokens.muted, 0.3); });
        box->setObjectName(QStringLiteral("spiegazione"));
        auto* text = new ToneText(message, {.pixelSize = 14});
        text->setAccessibleName(message);
        Column{padding(12), text}.applyTo(box);
        body.push_back(box);
        body.push_back(Gap(14));
    }
    // A preview needs both the account and the path. If either is missing or null, preview_ stays
    // null and the rest of the panel is built without it.
    if (hasReceiptValue(payload_, "accountId") && hasReceiptValue(payload_, "path")) {
        const QString fileName = hasReceiptValue(payload_, "fileName")
                                     ? payload_.s("fileName")
                                     : QStringLiteral("scontrino");
        preview_ = new OnedriveFilePreview(jsonWhole(payload_.raw("accountId")).value_or(0),
                                           payload_.s("path"), fileName);
        body.push_back(preview_);
        body.push_back(Gap(14));
    }
    // The candidates are looked up by client and site together, so without both there is no way
    // into link mode from the panel. switch_ then stays null, which refresh() has to test.
    if (hasReceiptValue(payload_, "clienteId") && hasReceiptValue(payload_, "cantiereId")) {
        // The label is left out because it depends on the mode; refresh() writes it.
        switch_ = new VButton({.keepLabel = true,
                               .onPressed = [this] { toggleMode(); },
                               .icon = lucide::kLink,
                               .variant = VVariant::link,
                               .size = VSize::sm});
        body.push_back(Row{Spacer(), switch_});
    }
    body.push_back(Gap(10));

    auto* question =
        new ToneText(QStringLiteral("A quale scontrino già inserito appartiene questo file?"),
                     {.pixelSize = 14, .weight = QFont::Medium});
    question->setAccessibleName(question->text());
    // The empty column's layout is kept in candidatesLayout_, so showCandidates() can refill this
    // part later without touching the question above it.
    QWidget* candidates = Keep(candidatesLayout_, Column{}).build();
    linkArea_ = Column{question, Gap(6), candidates}.build();
    linkArea_->setObjectName(QStringLiteral("collega"));
    body.push_back(linkArea_);

    // An empty optional from the field is stored as it is, and isComplete() then keeps the confirm
    // button without a handler.
    importoField_ =
        new VCurrencyField({.value = importo_, .onChanged = [this](std::optional<double> euro) {
                                importo_ = euro;
                                refresh();
                            }});
    // The picked day goes to data_, which archive() sends, and back into the field. The lambda
    // captures this and reads dataField_ when it runs, so it may be written in the same statement
    // that assigns that member.
    dataField_ = new VDateField({.value = data_, .onChanged = [this](const QString& picked) {
                                     data_ = picked;
                                     dataField_->setValue(picked);
                                     refresh();
                                 }});
    // The text lives in descr_, not in a member of its own, so the callback ignores its argument
    // and only has the buttons checked again.
    descrizioneField_ = new VTextField(
        {.controller = descr_,
         .placeholder = QStringLiteral("Es. materiali, carburante, pranzo in commessa..."),
         .onChanged = [this](const QString&) { refresh(); },
         .maxLines = 2,
         .minLines = 2});
    // Both areas are in the body from the start and refresh() shows one of them. What was typed
    // here therefore survives a visit to link mode.
    createArea_ = Column{spacing(12),
                         new FieldRow({new LField(QStringLiteral("Importo"), importoField_),
                                       new LField(QStringLiteral("Data"), dataField_)}),
                         new LField(QStringLiteral("Descrizione"), descrizioneField_)}
                      .build();
    createArea_->setObjectName(QStringLiteral("archivia"));
    body.push_back(createArea_);

    // The panel is built before the dialog that will hold it, so the window's height is read
    // through a function when it is asked for, not here.
    auto* scroll = new CappedScroll(Column(body).build(), [](const QWidget& self) {
        return self.window() ? self.window()->height() : 480;
    });
    Column{Flex(1, scroll)}.applyTo(this);
    // No load has started yet, so this puts the "Carico..." line in the link area, which is still
    // hidden. refresh() comes last because it touches the buttons and both areas.
    showCandidates();
    refresh();
}

// Client and site are joined with " / " first, so the outer join sees them as a single part.
QString ScontrinoProposalPanel::title() const {
    return joinPresent(
        {QStringLiteral("Nuovo scontrino"),
         joinPresent({payloadText(payload_, "clienteNome"), payloadText(payload_, "cantiereNome")},
                     QStringLiteral(" / "))});
}

QString ScontrinoProposalPanel::subtitle() const {
    return QStringLiteral("Trovato \"") + payloadText(payload_, "fileName") +
           QStringLiteral(
               "\" nella cartella Scontrini di questo cliente/commessa. Conferma "
               "importo, data e descrizione per archiviarlo — la foto resta dove si "
               "trova, già su OneDrive.");
}

// The text as typed, outer spaces included; trimming is done only for the test in isComplete().
QString ScontrinoProposalPanel::descrizione() const {
    return descr_->text();
}

// An amount of 0 passes, since only its absence counts. A description of three spaces trims to
// nothing and fails.
bool ScontrinoProposalPanel::isComplete() const {
    return importo_.has_value() && !data_.isEmpty() && !descr_->text().trimmed().isEmpty();
}

// Only the mode flips: the typed fields and a receipt already chosen are kept, so going back and
// forth loses nothing.
void ScontrinoProposalPanel::toggleMode() {
    collega_ = !collega_;
    // A failed load is tried again on the next entry; a list once loaded is kept.
    if (collega_ && !scontrini_ && !loading_)
        loadCandidates();
    // A QCoro task runs at once up to its first wait, so a load started above has already set
    // loading_ and shown its line by now.
    refresh();
}

// Fills scontrini_ or sets loadFailed_, then redraws. scontrini_ is left unset on failure, which
// is what lets toggleMode() try again.
QCoro::Task<> ScontrinoProposalPanel::loadCandidates() {
    loading_ = true;
    loadFailed_ = false;
    showCandidates();
    // The dialog can be closed while the request is under way, and this would then dangle. After
    // the wait the panel is reached through self alone.
    const QPointer<ScontrinoProposalPanel> self(this);
    const auto api = kit::ProviderScope::of(this).read(scontriniApiProvider);
    ScontriniQuery query{.clienteId = idOf(payload_.raw("clienteId")),
                         .cantiereId = idOf(payload_.raw("cantiereId"))};
    // Keeps two outcomes apart: unset means the load failed, an empty vector means the service has
    // no receipts to offer.
    std::optional<std::vector<Rec>> loaded;
    try {
        // Ids that are no numbers would ask for every receipt of the firm.
        if (!query.clienteId || !query.cantiereId)
            throw AppError(QStringLiteral("Cliente o commessa non validi."));
        QCoro::Task<std::vector<Rec>> request = api->elenco(std::move(query));
        loaded = co_await std::move(request);
    } catch (const std::exception&) {
        // The error's own text is dropped; showCandidates() shows one fixed line for a failure.
        loaded.reset();
    }
    // The null test must come first, as isShownNow() is called on the panel itself.
    if (!self || !self->isShownNow())
        co_return;
    self->loading_ = false;
    if (!loaded) {
        self->loadFailed_ = true;
    } else {
        // Only receipts without a photo can take this one.
        std::vector<Rec> kept;
        for (const Rec& receipt : *loaded) {
            if (receipt.raw("connectorId").is_null())
                kept.push_back(receipt);
        }
        // Set even if the filter kept nothing: an empty list reads as "none found" and stops
        // toggleMode() from asking again.
        self->scontrini_ = std::move(kept);
    }
    self->showCandidates();
    self->refresh();
}

// Draws one of four states: radios for a filled list, "none found" for an empty one, an error line
// when the list is unset and the load failed, and the waiting line otherwise. Afterwards exactly
// one of radios_ and note_ is set.
void ScontrinoProposalPanel::showCandidates() {
    while (QLayoutItem* item = candidatesLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() leaves the widget alive until the event loop runs, so it is hidden
            // first; otherwise old and new content could show together.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it does not delete its
        // widget.
        delete item;
    }
    // Both are cleared because refresh() uses radios_ whenever it is set, and would otherwise
    // reach a widget waiting for deletion.
    radios_ = nullptr;
    note_ = nullptr;
    if (scontrini_ && !scontrini_->empty()) {
        QList<ProposalRadios::Option> options;
        for (const Rec& receipt : *scontrini_)
            options.append({QString::number(jsonWhole(receipt.raw("id")).value_or(0)),
                            candidateLabel(receipt)});
        // The radios start with no choice; refresh() sets it from scontrinoId_. Each option's
        // value is the id as text, so 42 travels as "42" and is read back as 42.
        radios_ =
            new ProposalRadios(std::nullopt, std::move(options), [this](const QString& value) {
                scontrinoId_ = value.toLongLong();
                refresh();
            });
        radios_->setAccessibleName(QStringLiteral("Scontrino esistente"));
        candidatesLayout_->addWidget(radios_);
        return;
    }
    if (scontrini_) {
        note_ = scontrinoNote(QStringLiteral("Nessuno scontrino senza foto trovato per ") +
                              payloadText(payload_, "clienteNome") + QStringLiteral(" / ") +
                              payloadText(payload_, "cantiereNome") + QStringLiteral("."));
    } else if (loadFailed_) {
        note_ = scontrinoNote(QStringLiteral("Impossibile caricare gli scontrini."), true);
    } else {
        note_ = scontrinoNote(QStringLiteral("Carico..."));
    }
    note_->setObjectName(QStringLiteral("candidati"));
    candidatesLayout_->addWidget(note_);
}

// Brings the widgets in line with the members and changes none of those values itself, so it can
// be called after any change. With an id, no action running, an amount and a day but a blank
// description, "Scarta" has a handler and "Conferma e archivia" has none.
void ScontrinoProposalPanel::refresh() {
    if (switch_)
        switch_->setLabel(collega_ ? QStringLiteral("Annulla, crea invece un nuovo scontrino")
                                   : QStringLiteral("È già presente uno scontrino inserito a mano? "
                                                    "Collegalo qui"));
    linkArea_->setVisible(collega_);
    createArea_->setVisible(!collega_);
    // A list built anew has no choice of its own, so the remembered one is put back here.
    if (radios_)
        radios_->setValue(scontrinoId_ ? std::optional<QString>(QString::number(*scontrinoId_))
                                       : std::nullopt);
    // Common to all three actions: one at a time, and none without the proposal's id.
    const bool can = !busy_ && id_.has_value();
    dismiss_->setOnPressed(can ? std::function<void()>([this] { dismiss(); }) : nullptr);
    if (collega_) {
        confirm_->setLabel(QStringLiteral("Collega"));
        confirm_->setIcon(lucide::kLink);
        // Linking needs a chosen receipt but not the form's fields; archiving, below, needs the
        // fields but no choice.
        confirm_->setOnPressed(can && scontrinoId_ ? std::function<void()>([this] { link(); })
                                                   : nullptr);
    } else {
        confirm_->setLabel(QStringLiteral("Conferma e archivia"));
        confirm_->setIcon(lucide::kCheck);
        confirm_->setOnPressed(can && isComplete() ? std::function<void()>([this] { archive(); })
                                                   : nullptr);
    }
}

QCoro::Task<> ScontrinoProposalPanel::archive() {
    // Repeats the button's condition because the method is public, and id_ and importo_ are
    // dereferenced below.
    if (!id_ || !isComplete())
        co_return;
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    const qint64 id = *id_;
    // A typed amount may carry more decimals than a euro has; the service gets cents.
    const double importo = Money::fromDouble(*importo_).roundedToCents().toDouble();
    // Copies are taken before the request starts, so later typing cannot change what is sent, and
    // the request does not reach into the panel.
    const QString data = data_;
    const QString descrizione = descr_->text();
    ProposalAction action{
        .request = [api, id, importo, data, descrizione]() -> QCoro::Task<ProposalOutcome> {
            QCoro::Task<> request = api->archiviaScontrino(id, importo, data, descrizione);
            co_await std::move(request);
            co_return ProposalOutcome{.text = QStringLiteral("Scontrino archiviato.")};
        },
        .errorText =
            [](const QString&) {
                return QStringLiteral("Impossibile archiviare lo scontrino — verifica i campi.");
            },
        // The receipts screen keeps the months it has seen: the new receipt must
        // show there when it is next looked at.
        .invalidate =
            [](kit::ProviderContainer& c) {
                c.invalidate(scontriniMeseProvider);
            }};
    // A named task: GCC 12 destroys class temporaries of a co_await expression twice.
    QCoro::Task<> running = run(std::move(action));
    co_await std::move(running);
}

// Sends just the two ids; the amount, day and description in the hidden form play no part.
QCoro::Task<> ScontrinoProposalPanel::link() {
    if (!id_ || !scontrinoId_)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    const qint64 id = *id_;
    const qint64 scontrinoId = *scontrinoId_;
    ProposalAction action{
        .request = [api, id, scontrinoId]() -> QCoro::Task<ProposalOutcome> {
            QCoro::Task<> request = api->collegaScontrino(id, scontrinoId);
            co_await std::move(request);
            co_return ProposalOutcome{
                .text = QStringLiteral("File collegato allo scontrino esistente.")};
        },
        .errorText =
            [](const QString&) { return QStringLiteral("Impossibile collegare il file."); },
        .invalidate =
            [](kit::ProviderContainer& c) {
                // The linked receipt belongs to a month the receipts screen may already hold, so
                // those are read again as after archiving.
                c.invalidate(scontriniMeseProvider);
            }};
    // A named task: GCC 12 destroys class temporaries of a co_await expression twice.
    QCoro::Task<> running = run(std::move(action));
    co_await std::move(running);
}

// runDismiss() passes the id in, so id_ is not read here, and no provider is named for
// invalidation.
QCoro::Task<> ScontrinoProposalPanel::dismiss() {
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    QCoro::Task<> running = runDismiss(
        [api](qint64 id) { return api->scartaScontrino(id); },
        [](const QString&) { return QStringLiteral("Impossibile scartare la proposta."); });
    co_await std::move(running);
}

}  // namespace vellutara
