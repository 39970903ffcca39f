/*
 * Handles the drafts side of the invoices screen: it words a draft's origin, state and period,
 * draws the queue, and runs the actions on it and the correction of an issued invoice. Drafts come
 * in through followDrafts, which copies them to bozze_ and rebuilds the switch and the list.
 * Moving, swapping and deleting don't edit bozze_; they call the service and, when it succeeds,
 * invalidate the drafts. A pending swap is kept in swapFrom_, which changes how the rows are
 * drawn. The coroutines hold a QPointer to the page, since it can be destroyed while they wait.
 */
#include "screens/fatture/fatture_bozze.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "core/fatture_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "screens/fatture/fatture_screen.h"
#include "screens/fatture/fatture_widgets.h"
#include "state/fatture_list.h"

#include <QBoxLayout>

#include <algorithm>

namespace vellutara {

using namespace kit::tree;

namespace {

// Column weights used by both the header in buildDrafts and the cells in draftRow, so titles and
// cells share the width in the same proportions.
constexpr int kBozzaFlexNumero = 10;
constexpr int kBozzaFlexCliente = 22;
constexpr int kBozzaFlexPeriodo = 14;
constexpr int kBozzaFlexOrigine = 12;
constexpr int kBozzaFlexTotale = 8;
constexpr int kBozzaFlexStato = 8;
constexpr int kBozzaRowGap = 6;
constexpr int kControlsGap = 4;
constexpr double kBozzaCellSize = 13.5;
constexpr int kCellGap = 8;

const QString kNessunCliente = QStringLiteral("(cliente da scegliere)");

ToneText* _text(const QString& value, QFont::Weight weight = QFont::Normal,
                std::function<QColor(const VTokens&)> colour = {}, int lines = 1) {
    return new ToneText(
        value,
        {.pixelSize = kBozzaCellSize, .weight = weight, .maxLines = lines, .colour = colour});
}

VBadge* _badge(const QString& label, QColor colour, bool solid) {
    auto* badge = new VBadge({.label = label, .color = colour, .solid = solid});
    badge->setAccessibleName(label);
    return badge;
}

VBadge* _origineBadge(const FatturaBozza& bozza, const VTokens& tokens) {
    return _badge(etichettaOrigine(bozza), tokens.mutedForeground, false);
}

VBadge* _statoBadge(const FatturaBozza& bozza) {
    const StatoBozzaLook look = statoBozza(bozza);
    return _badge(look.text, look.colour, look.solid);
}

QWidget* _minWide(QWidget* cell, int width) {
    // Sets a floor under the flexible width, so a narrow window can't squeeze the cell below the
    // room measured by draftRooms. The same widget is returned so the call can be nested in a
    // layout expression.
    cell->setMinimumWidth(width);
    return cell;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

QString etichettaOrigine(const FatturaBozza& bozza) {
    // Tested before the origin, so a credit note is labelled as one even when its origin is
    // "ordine".
    if (bozza.notaDiCredito())
        return QStringLiteral("Nota di credito");
    if (bozza.origine == u"ordine")
        return QStringLiteral("Automatica da ordine");
    return QStringLiteral("Manuale");
}

StatoBozzaLook statoBozza(const FatturaBozza& bozza) {
    // The error comes first: a draft in this state shows "Errore" whatever inviata() says. It is
    // also the one badge drawn solid.
    if (bozza.stato == u"errore")
        return {QStringLiteral("Errore"), QColor::fromRgba(fatture_colours::kRosso), true};
    // A draft already handed to the exchange waits for nothing: calling it "Da inviare"
    // would invite sending it twice.
    if (bozza.inviata())
        return {QStringLiteral("Inviata"), QColor::fromRgba(fatture_colours::kVerde), false};
    return {QStringLiteral("Da inviare"), QColor::fromRgba(fatture_colours::kArdesia), false};
}

QString periodoBozza(const FatturaBozza& bozza) {
    // Without a start the period is a dash, even if an end is set. With a start and no end, the
    // start stands alone.
    if (!bozza.periodoInizio)
        return QStringLiteral("—");
    QString text = dataIt(bozza.periodoInizio);
    if (bozza.periodoFine)
        text += QStringLiteral(" – ") + dataIt(bozza.periodoFine);
    return text;
}

QString etichettaBozze(int count) {
    // With no drafts the count is left out; three give "Bozze (3)".
    if (count <= 0)
        return QStringLiteral("Bozze");
    return QStringLiteral("Bozze (") + QString::number(count) + QLatin1Char(')');
}

// Turns the service's advice into the dialog's text, the label of its confirm button and the mode
// to send back. When conferma and modo stay empty, there is nothing to confirm: the dialog then
// only informs, and modifica stops after it.
ConsiglioCorrezione consiglioCorrezione(const Rec& advice) {
    ConsiglioCorrezione consiglio;
    const std::optional<QString> azione = advice.n("azione");
    // A missing action and an empty one are treated alike, as "nessuna".
    consiglio.azione = azione && !azione->isEmpty() ? *azione : QStringLiteral("nessuna");
    const QString testo = advice.s("testo");
    // For a rejected invoice the fixed explanation comes first and the service's own text is added
    // after it.
    if (consiglio.azione == u"rinvio") {
        consiglio.testo = QStringLiteral(
                              "La fattura è stata scartata dallo SdI: si corregge e si "
                              "rimanda con lo stesso numero e la stessa data. ") +
                          testo;
        consiglio.conferma = QStringLiteral("Prepara il rinvio");
        consiglio.modo = QStringLiteral("rinvia_scartata");
        return consiglio;
    }
    // Only the service's text is passed on; the early return leaves the button label and the mode
    // empty.
    if (consiglio.azione == u"attesa") {
        consiglio.testo = testo;
        return consiglio;
    }
    // Reached by "nessuna" and by every action not handled above. The service's text isn't used
    // here.
    consiglio.testo = QStringLiteral(
        "Una fattura già emessa non si può modificare né cancellare. La modifica "
        "avviene così:\n\n"
        "1. si crea prima una nota di credito (importo negativo, in rosso nella "
        "lista) che storna la fattura;\n"
        "2. poi una nuova fattura basata su questa, con la numerazione che "
        "continua.\n\n"
        "Le due bozze si preparano adesso, le modifichi e le invii tu, prima la "
        "nota di credito.");
    // Any action other than "nessuna", even one this code doesn't know, offers the credit note
    // with a new invoice.
    if (consiglio.azione != u"nessuna") {
        consiglio.conferma = QStringLiteral("Prepara nota di credito + nuova fattura");
        consiglio.modo = QStringLiteral("nota_di_credito_e_nuova");
    }
    return consiglio;
}

QString esitoCorrezione(int drafts) {
    // Every count but one gets the wording for two drafts. An empty result must be dealt with
    // beforehand, as modifica does.
    if (drafts == 1)
        return QStringLiteral("Bozza preparata: correggi e invia.");
    return QStringLiteral(
        "Preparate la nota di credito e la nuova fattura: controllale e "
        "inviale in ordine.");
}

// ---------------------------------------------------------------------------------------------
// The drafts view

void FattureScreen::followDrafts() {
    // Without an active subscription bozze_ keeps its content, but the switch and the list are
    // still drawn again from it.
    if (draftsSub_.active()) {
        const kit::AsyncValue<std::vector<FatturaBozza>> value = draftsSub_.read();
        // A failed re-read keeps the queue on show; a first reading that failed is an empty
        // queue.
        if (value.value())
            bozze_ = *value.value();
    }
    refreshViewSwitch();
    buildDrafts();
}

void FattureScreen::refreshViewSwitch() {
    if (!views_)
        return;
    // The label carries the size of bozze_, so this has to run after the queue is assigned. The
    // selection is then set again from showDrafts_.
    views_->setOptions(
        {{false, QStringLiteral("Fatture")}, {true, etichettaBozze(int(bozze_.size()))}});
    views_->setValue(showDrafts_);
}

void FattureScreen::buildDrafts() {
    if (!draftsBody_)
        return;
    // Empties the column before it is filled again. takeAt hands the layout item over to the
    // caller, who must delete it; the widget it refers to is a separate object.
    QLayout* column = draftsBody_->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // A rebuild can start from a button inside these rows, as the swap button does through
            // scambio. Deleting at once would destroy the button during its own click.
            widget->deleteLater();
        }
        delete item;
    }
    // The old list is on its way out, so the pointer is cleared before the early return below,
    // which leaves the page without a list.
    draftList_ = nullptr;
    if (bozze_.empty()) {
        auto* empty = new ToneText(
            QStringLiteral("Nessuna bozza. Le bozze arrivano in automatico dagli ordini di "
                           "fatturazione, oppure creane una con “Nuova fattura”. I numeri "
                           "provvisori seguono l'ordine cronologico; puoi scambiarli o spostare "
                           "una bozza prima delle altre."),
            {.pixelSize = text_size::kBody,
             .colour = tone::muted,
             .alignment = Qt::AlignHCenter | Qt::AlignVCenter});
        empty->setObjectName(QStringLiteral("bozze-vuote"));
        auto* card = new ContentCard(Column{padding(24), Align(Qt::AlignCenter, empty)}.build(),
                                     QMargins(12, 12, 12, 12));
        column->addWidget(card);
        return;
    }
    // The phone flag and the column widths are worked out once for each rebuild, and the row
    // builder captures them by value, so header and rows use the same figures.
    const bool phone = phone_->isPhone();
    const DraftRooms rooms = draftRooms();
    auto* header =
        new TableHeaderRow({{QStringLiteral("N. provvisorio"), kBozzaFlexNumero},
                            {QStringLiteral("Cliente"), kBozzaFlexCliente},
                            {QStringLiteral("Periodo"), kBozzaFlexPeriodo, rooms.periodo},
                            {QStringLiteral("Origine"), kBozzaFlexOrigine, rooms.origine},
                            {QStringLiteral("Totale"), kBozzaFlexTotale, rooms.totale},
                            {QStringLiteral("Stato"), kBozzaFlexStato, rooms.stato}},
                           kDraftActionsWidth);
    auto* list = new kit::LazyList;
    list->setObjectName(QStringLiteral("bozze-list"));
    list->setSpacing(kBozzaRowGap);
    // The queue is short: a row is made again whenever the queue or the swap pick changes.
    list->setRows({.build =
                       [this, phone, rooms](int row) {
                           // The draft is looked up by index when the row is built, not when the
                           // list is set up. The row count must therefore match bozze_, which is
                           // why followDrafts rebuilds right after replacing the queue.
                           return draftRow(bozze_[std::size_t(row)], phone, rooms);
                       }},
                  int(bozze_.size()));
    draftList_ = list;
    column->addWidget(new ContentCard(Column{spacing(10), header, Flex(1, list)}.build(),
                                      QMargins(12, 12, 12, 12)));
}

QWidget* FattureScreen::draftControls(const FatturaBozza& bozza) {
    // The handlers below capture the id and not the reference, because a click can come after
    // bozze_ has been replaced and the reference has gone stale.
    const qint64 id = bozza.id;
    const int count = int(bozze_.size());
    const QPointer<FattureScreen> self(this);
    // Wraps an action so that it runs only if the page still exists at the time of the click, and
    // gets the page as its argument.
    const auto guarded = [self](auto action) {
        return [self, action] {
            if (self)
                action(self.data());
        };
    };
    std::function<void()> first;
    std::function<void()> last;
    // The button has no action where the move would change nothing. Of three drafts, the one at
    // position 3 can go first but not last; a single draft at position 1 can do neither. A draft
    // without a position is offered both.
    if (!bozza.posizione || *bozza.posizione != 1)
        first = guarded([id](FattureScreen* page) {
            // The page pointer is used only to find the service, before the first wait, so the
            // request doesn't depend on the page while it runs.
            page->ordina([page, id]() -> QCoro::Task<> {
                const auto api = kit::ProviderScope::of(page).read(fattureApiProvider);
                QCoro::Task<> request = api->sposta(id, QStringLiteral("inizio"));
                co_await std::move(request);
            });
        });
    if (!bozza.posizione || *bozza.posizione != count)
        last = guarded([id](FattureScreen* page) {
            page->ordina([page, id]() -> QCoro::Task<> {
                const auto api = kit::ProviderScope::of(page).read(fattureApiProvider);
                QCoro::Task<> request = api->sposta(id, QStringLiteral("fine"));
                co_await std::move(request);
            });
        });
    QString swapTip = QStringLiteral("Scambia il numero con un'altra bozza");
    // The tip follows the state of the swap: on the draft already picked the button cancels, on
    // any other it completes the exchange.
    if (swapFrom_)
        swapTip = *swapFrom_ == id ? QStringLiteral("Annulla scambio")
                                   : QStringLiteral("Scambia con la bozza scelta");
    std::function<void()> swap;
    // A swap needs a partner, so a lone draft gets a button without an action.
    if (count >= 2)
        swap = guarded([id](FattureScreen* page) { page->scambio(id); });
    VIconButtonOptions swapOptions{.icon = lucide::kArrowLeftRight,
                                   .onPressed = swap,
                                   .tooltip = swapTip,
                                   .size = 30.0,
                                   .iconSize = 16.0};
    // With no pick swapFrom_ is empty and equals no id, so only the picked draft gets the
    // highlight.
    if (swapFrom_ == id)
        swapOptions.color = [](const VTokens& tokens) {
            return tokens.primary;
        };
    auto* apri = new VOutlineButton({.onPressed = guarded([id](FattureScreen* page) {
                                         page->apriEditor(
                                             {.bozzaId = id, .tipoDoc = QStringLiteral("TD01")});
                                     }),
                                     .child = QStringLiteral("Apri"),
                                     .icon = lucide::kFileEdit});
    auto* controls =
        Row{Spacer(),
            new IconBtn(lucide::kArrowUpToLine,
                        QStringLiteral("Metti per prima (sarà la prossima da inviare)"), first),
            new IconBtn(lucide::kArrowDownToLine, QStringLiteral("Metti per ultima"), last),
            new VIconButton(swapOptions),
            Gap(kControlsGap),
            Align(Qt::AlignVCenter, apri),
            new IconBtn(lucide::kTrash2, QStringLiteral("Elimina bozza"),
                        guarded([bozza](FattureScreen* page) { page->eliminaBozza(bozza); }),
                        QColor::fromRgba(fatture_colours::kRosso))}
            .build();
    // The same width is given to the header as its last column; with it the flexible columns of
    // header and rows share out equal space.
    controls->setFixedWidth(kDraftActionsWidth);
    return controls;
}

// Each with a gap before the next column: a period of two dates, every origin, a total up to
// hundreds of thousands and every state whole at the default window size.
FattureScreen::DraftRooms FattureScreen::draftRooms() {
    // Measures real badges and not bare text, so their padding is counted. A widest badge of 90
    // pixels gives a column of 98.
    const auto widest = [](const QStringList& labels) {
        int width = 0;
        for (const QString& label : labels)
            width = std::max(width, VBadge({.label = label}).sizeHint().width());
        return width + kCellGap;
    };
    // The samples pass through the same label functions as the rows, so a changed wording is
    // measured too. A new origin or state needs its own sample here, or its badge may not fit.
    FatturaBozza manuale;
    FatturaBozza ordine;
    ordine.origine = QStringLiteral("ordine");
    FatturaBozza nota;
    nota.tipoDocumento = QStringLiteral("TD04");
    FatturaBozza errore;
    errore.stato = QStringLiteral("errore");
    FatturaBozza inviata;
    inviata.stato = QStringLiteral("inviata");
    // These texts are only laid out for their size, with the rows' font size and without wrapping;
    // the widgets go away at the end of the function.
    const ToneText periodo(QStringLiteral("00/00/0000 – 00/00/0000"),
                           {.pixelSize = kBozzaCellSize, .wrap = QTextOption::NoWrap});
    const ToneText totale(eur(888888.88),
                          {.pixelSize = kBozzaCellSize, .wrap = QTextOption::NoWrap});
    return {
        .periodo = periodo.sizeHint().width() + kCellGap,
        .origine =
            widest({etichettaOrigine(manuale), etichettaOrigine(ordine), etichettaOrigine(nota)}),
        .totale = totale.sizeHint().width() + kCellGap,
        .stato =
            widest({statoBozza(manuale).text, statoBozza(errore).text, statoBozza(inviata).text})};
}

QWidget* FattureScreen::draftRow(const FatturaBozza& bozza, bool phone, const DraftRooms& rooms) {
    // The theme is needed only while the row is built; the click handler below doesn't capture
    // this reference.
    const VTokens& tokens = VThemeScope::of(this);
    const QString numero = bozza.numeroProvvisorio.value_or(QStringLiteral("—"));
    const QString cliente = bozza.clienteNome.value_or(kNessunCliente);
    const qint64 id = bozza.id;
    // Keeps a guarded page pointer and an id, so the row can be clicked after the queue has been
    // replaced without reading a draft that is gone.
    const auto open = [self = QPointer<FattureScreen>(this), id] {
        if (self)
            self->apriEditor({.bozzaId = id, .tipoDoc = QStringLiteral("TD01")});
    };
    const auto middle = [](QWidget* widget) {
        return Align(Qt::AlignVCenter, widget);
    };
    QWidget* content = nullptr;
    if (phone) {
        // On a phone number and client share a line with the total, the period appears only when
        // it has a start, and the controls take a line of their own.
        content =
            Column{spacing(6),
                   Row{spacing(8),
                       Flex(1, _text(numero + QStringLiteral(" · ") + cliente, QFont::Bold)),
                       _text(eur(bozza.totale.toDouble()), QFont::Bold)},
                   bozza.periodoInizio ? _text(QStringLiteral("Periodo ") + periodoBozza(bozza),
                                               QFont::Normal, tone::muted)
                                       : nullptr,
                   Row{spacing(6), _origineBadge(bozza, tokens), _statoBadge(bozza), Spacer()},
                   Row{Spacer(), draftControls(bozza)}}
                .build();
    } else {
        // The cells repeat the header's weights and minimum widths in the same order; a column
        // added here must be added there too. The spacer beside each badge takes the spare width,
        // so the badge isn't stretched.
        content =
            Row{Flex(kBozzaFlexNumero, middle(_text(numero, QFont::Bold))),
                Flex(kBozzaFlexCliente, middle(_text(cliente, QFont::Medium))),
                Flex(kBozzaFlexPeriodo,
                     middle(_minWide(_text(periodoBozza(bozza), QFont::Normal, tone::muted),
                                     rooms.periodo))),
                Flex(kBozzaFlexOrigine,
                     middle(_minWide(Row{_origineBadge(bozza, tokens), Spacer()}.build(),
                                     rooms.origine))),
                Flex(kBozzaFlexTotale,
                     middle(_minWide(_text(eur(bozza.totale.toDouble())), rooms.totale))),
                Flex(kBozzaFlexStato,
                     middle(_minWide(Row{_statoBadge(bozza), Spacer()}.build(), rooms.stato))),
                middle(draftControls(bozza))}
                .build();
    }
    // The phone block is a column: HoverRow leaves it as it is.
    auto* row = new HoverRow(content, {}, open);
    row->setAccessibleName(QStringLiteral("Bozza ") + numero);
    return row;
}

// ---------------------------------------------------------------------------------------------
// Queue actions

QCoro::Task<> FattureScreen::ordina(std::function<QCoro::Task<>()> operation) {
    // Common path of the moves and the swap: run the request, report a failure, and have the
    // drafts read again on success.
    const QPointer<FattureScreen> self(this);
    try {
        // The operation is a lambda coroutine whose captures live in the function object. Since
        // that object is a by-value parameter of this coroutine, it lasts until the request ends;
        // passed by reference, it could be gone at the first wait.
        QCoro::Task<> request = operation();
        co_await std::move(request);
    } catch (...) {
        // After a failure the drafts aren't invalidated and the queue stays as shown. If the page
        // is gone, the error is dropped without a message.
        if (self)
            toast(self, StatusError(std::current_exception()).text(), {.error = true});
        co_return;
    }
    if (self)
        self->invalidateDrafts();
}

// An exchange takes two clicks. A click on draft 7 stores it and redraws the rows; a click on
// draft 9 then sends the pair 7 and 9, while a second click on 7 calls the exchange off.
void FattureScreen::scambio(qint64 id) {
    if (!swapFrom_) {
        swapFrom_ = id;
        buildDrafts();
        return;
    }
    // The pick is copied out and cleared before the redraw, so the highlight disappears at once
    // and the next click starts a new exchange, whether or not this request succeeds.
    const qint64 picked = *swapFrom_;
    swapFrom_.reset();
    buildDrafts();
    if (picked == id)
        return;
    // The bare page pointer is enough here: ordina calls the function at once, and the page is
    // used only to find the service, before anything is awaited.
    ordina([this, picked, id]() -> QCoro::Task<> {
        const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
        QCoro::Task<std::vector<FatturaBozza>> request = api->scambia(picked, id);
        co_await std::move(request);
    });
}

QCoro::Task<> FattureScreen::eliminaBozza(FatturaBozza bozza) {
    // The draft is taken by value because the row it came from, and bozze_ itself, can be replaced
    // while the dialog is open.
    const QPointer<FattureScreen> self(this);
    // Named first: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<bool> asking = confirmDialog(
        this,
        QStringLiteral("La bozza viene cancellata (non è stata inviata a nessuno) e i numeri "
                       "provvisori delle altre si aggiornano."),
        QStringLiteral("Eliminare la bozza?"));
    const bool confirmed = co_await std::move(asking);
    // The page may have been closed along with the question, so it is checked before the service
    // is looked up through it.
    if (!confirmed || !self)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    try {
        QCoro::Task<> request = api->eliminaBozza(bozza.id);
        co_await std::move(request);
    } catch (...) {
        if (self)
            toast(self, StatusError(std::current_exception()).text(), {.error = true});
        co_return;
    }
    // The deletion has gone through even if the page is gone by now; only the message and the new
    // reading are skipped.
    if (!self)
        co_return;
    toast(self, QStringLiteral("Bozza eliminata: i numeri provvisori si sono aggiornati."));
    self->invalidateDrafts();
}

// ---------------------------------------------------------------------------------------------
// Correction

QCoro::Task<> FattureScreen::modifica(Fattura fattura) {
    const QPointer<FattureScreen> self(this);
    // The service is fetched before the first wait and kept for both requests, the advice now and
    // the creation after the dialog.
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    Rec advice;
    try {
        QCoro::Task<Rec> request = api->correzione(fattura.id);
        advice = co_await std::move(request);
    } catch (...) {
        if (self)
            toast(self, StatusError(std::current_exception()).text(), {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    const ConsiglioCorrezione consiglio = consiglioCorrezione(advice);
    const QString title =
        QStringLiteral("Modificare la fattura ") + fattura.numero + QLatin1Char('?');
    // The dialog outlives this call, so the advice and the title are captured by value. The result
    // is true only from the confirm button; "Annulla" gives false.
    QCoro::Task<std::optional<bool>> asking =
        showDialog<bool>(this, [consiglio, title](VDialogRoute& route) {
            auto* heading = new ToneText(title, {.pixelSize = 17, .weight = QFont::DemiBold});
            auto* body = new ToneText(consiglio.testo, {.pixelSize = text_size::kBody});
            body->setObjectName(QStringLiteral("correzione-testo"));
            body->setMaximumWidth(kCorrectionWidth);
            QList<QWidget*> actions{new VTextButton(
                {.onPressed = [&route] { route.pop(false); }, .child = QStringLiteral("Annulla")})};
            // Without a label there is nothing to confirm, and the dialog is left with "Annulla"
            // alone.
            if (!consiglio.conferma.isEmpty())
                actions.append(new VFilledButton(
                    {.onPressed = [&route] { route.pop(true); }, .child = consiglio.conferma}));
            auto* dialog = new VAlertDialog({.title = heading,
                                             .content = body,
                                             .actions = actions,
                                             .maxWidth = kCorrectionWidth + 48.0});
            dialog->setAccessibleName(title);
            return dialog;
        });
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Goes on only after an explicit yes: a dialog closed without an answer gives no value and
    // counts as a refusal. The mode is checked too, as the service must be told which correction
    // to prepare.
    if (!self || !confirmed || !*confirmed || consiglio.modo.isEmpty())
        co_return;
    std::vector<FatturaBozza> prepared;
    try {
        QCoro::Task<std::vector<FatturaBozza>> request =
            api->creaCorrezione(fattura.id, consiglio.modo);
        prepared = co_await std::move(request);
    } catch (...) {
        if (self)
            toast(self, StatusError(std::current_exception()).text(), {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    if (prepared.empty()) {
        // There is no draft to open: an editor on nothing would start a new document as if
        // it were the correction.
        toast(self,
              QStringLiteral("Il servizio non ha preparato nessuna bozza: la fattura resta com'è."),
              {.error = true});
        co_return;
    }
    // The message depends on how many drafts came back: one is a single draft to correct and send,
    // more are the credit note and the new invoice.
    toast(self, esitoCorrezione(int(prepared.size())));
    self->setShowDrafts(true);
    // Opens the first draft of the answer, so the order in which the service returns them decides
    // which one the user sees first.
    self->apriEditor({.bozzaId = prepared.front().id, .tipoDoc = QStringLiteral("TD01")});
}

}  // namespace vellutara
