/*
 * Loads one month of account movements and draws it as cards over a table, or as stacked cards on
 * a phone. Showing the page, moving the month, a retry or a change to the movements all lead to
 * _load, which raises a serial and starts fetch. That gets the month from the API, has mostrato
 * work out the balance and hands both to the status view, which draws them through buildContent. A
 * change of form only redraws the answer already held. month_, loadedFor_ and serial_ decide
 * together which request is sent and which answer is accepted, so they must change in step.
 */
#include "screens/scadenze/conto_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/month_navigator.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/stepped_rows.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_stat_card.h"
#include "controls/v_table.h"
#include "core/banca_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/background_pool.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/scadenze/scadenze_dialogs.h"
#include "screens/scadenze/scadenze_parts.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kContoSectionGap = 12;
// From this many movements a month's balance is summed on the background pool.
constexpr std::size_t kSaldoAwayCount = 2'000;

// The sign alone picks the colour: whatever isNegative() does not report, a zero amount included,
// is drawn as an inflow.
QRgb amountColour(const Money& amount) {
    return amount.isNegative() ? scadenze_colours::kUscita : scadenze_colours::kEntrata;
}

// The origin pill and, for a movement matched with the statement, the reconciled mark.
QWidget* origine(const Rec& movimento) {
    // The mark depends only on riconciliato_at being non-null; its value is not shown. The
    // trailing Spacer takes the spare width, which keeps pill and mark together at the left.
    auto* pill = new VBadge({.label = origineLabel(movimento.s("origine"))});
    QWidget* mark = nullptr;
    if (!movimento.raw("riconciliato_at").is_null()) {
        mark = new LucideGlyph(lucide::kCheckCircle2, 14, [](const VTokens&) {
            return QColor::fromRgba(scadenze_colours::kEntrata);
        });
        // The glyph has no text, so the tooltip and the accessible name carry its meaning.
        mark->setToolTip(QStringLiteral("Riconciliato"));
        mark->setAccessibleName(QStringLiteral("Riconciliato"));
    }
    return Row{spacing(6), Align(Qt::AlignVCenter, pill),
               mark ? Align(Qt::AlignVCenter, mark) : Node(), Spacer()}
        .build();
}

// Names the balance that saldoMostrato worked out, so both must agree on which month is the
// current one. With today in July, July reads "Saldo attuale" in both forms, while June reads
// "Saldo fine mese" on the desktop and "Fine mese" in the narrower phone box.
QString etichettaSaldo(const MeseMostrato& mese, bool phone) {
    if (meseCorrente(mese.month, QDate::currentDate()))
        return QStringLiteral("Saldo attuale");
    return phone ? QStringLiteral("Fine mese") : QStringLiteral("Saldo fine mese");
}

// A small figure box of the phone form: the label over the value, shrunk to fit.
QWidget* figura(const QString& label, const QString& value, std::optional<QRgb> colour = {}) {
    auto* caption = cellText(label, 12, QFont::Normal, true);
    QWidget* figure =
        colour ? colouredText(value, *colour, 16, QFont::Bold) : cellText(value, 16, QFont::Bold);
    auto* box =
        new ContentCard(Column{spacing(2), caption, figure}.build(), QMargins(12, 10, 12, 10));
    // Caption and value are separate labels; joined here, they give the box one name, such as
    // "Entrate: " followed by the amount.
    box->setAccessibleName(label + QStringLiteral(": ") + value);
    return box;
}

// The month to show with its balance, which walks every movement of the current month: a
// hundred thousand of them are walked away from the window's thread.
QCoro::Task<MeseMostrato> mostrato(QDate month, MeseConto conto) {
    // Read once, so that whichever branch runs, on this thread or on the pool, uses the same day.
    // The month's data comes in by value because a coroutine can outlive the object its caller
    // passed.
    const QDate today = QDate::currentDate();
    if (conto.movimenti.size() < kSaldoAwayCount) {
        // The balance must be taken before the move on the next line, which empties conto. With
        // 1,999 movements this branch runs and waits for nothing; with 2,000 the sum goes to the
        // pool.
        const Money saldo = saldoMostrato(conto, month, today);
        co_return MeseMostrato{month, std::move(conto), saldo};
    }
    // QtConcurrent keeps its own copy of the function it runs. Held through a shared pointer, the
    // month is not copied with it, and it stays alive until the sum is done.
    auto held = std::make_shared<MeseConto>(std::move(conto));
    // Moves the month out of held, so it may run only once. It touches no widget and nothing of
    // the screen, which is what allows it to run on another thread.
    const auto sum = [held, month, today] {
        const Money saldo = saldoMostrato(*held, month, today);
        return MeseMostrato{month, std::move(*held), saldo};
    };
    QFuture<MeseMostrato> summing = QtConcurrent::run(&kit::backgroundPool(), sum);
    co_return co_await std::move(summing);
}

QWidget* nessunMovimento() {
    return cellText(QStringLiteral("Nessun movimento in questo mese."), 14, QFont::Normal, true);
}

}  // namespace

QString ContoScreen::pageDescription() {
    return QStringLiteral(
        "Movimenti reali del conto — le fatture segnate incassate/pagate e gli scontrini "
        "registrati vi compaiono da soli.");
}

ContoScreen::ContoScreen(QWidget* parent) : QWidget(parent) {
    const QDate today = QDate::currentDate();
    // month_ holds the first day of a month, never another day: _load and fetch compare whole
    // dates, so 1 July and 17 July would count as two different months.
    month_ = QDate(today.year(), today.month(), 1);
    navigator_ = new MonthNavigator({.month = month_, .onChanged = [this](QDate first) {
                                         setMonth(first);
                                     }});
    // The retry has to go through _reload: after a failed load loadedFor_ still names the month,
    // and _load alone would return at once.
    body_ = new StatusView<MeseMostrato>(
        {.builder = [this](const MeseMostrato& mese) { return buildContent(mese); },
         .onRetry =
             [this] {
                 _reload();
             }});
    phone_ = new PhoneObserver(this);
    // Handing the view its own parameters back makes it build the content again, now in the other
    // form, without a new request.
    connect(phone_, &PhoneObserver::phoneChanged, this,
            [this] { body_->setParams(body_->params()); });
    auto* nuovo = new VButton({.onPressed =
                                   [this] {
                                       // The dialog calls back later, when the screen may already
                                       // be destroyed; the pointer is then null and the reload is
                                       // skipped.
                                       const QPointer<ContoScreen> self(this);
                                       showNuovoMovimento(this, [self] {
                                           if (self)
                                               self->_reload();
                                       });
                                   },
                               .label = QStringLiteral("Nuovo movimento"),
                               .icon = lucide::kPlus,
                               .variant = VVariant::primary});
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(),
         .description = pageDescription(),
         .actions = {nuovo},
         .child = Column{spacing(kContoSectionGap), navigator_, Flex(1, body_)}.build()},
        this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

ContoScreen::~ContoScreen() = default;

void ContoScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first load waits for the page to be shown, because the constructor can run before the
    // widget stands under a ProviderScope. Showing the page again sends nothing while loadedFor_
    // names the same month.
    _load();
}

void ContoScreen::setMonth(QDate first) {
    // Any day is accepted and brought back to the first: 17 March becomes 1 March. It is stored
    // before _load, which reads month_ to choose what to ask for.
    month_ = QDate(first.year(), first.month(), 1);
    navigator_->setMonth(month_);
    _load();
}

void ContoScreen::_load() {
    // An empty loadedFor_ equals no month, so the first call and a call from _reload get through.
    // Without a provider scope nothing is recorded, which leaves the next showEvent free to try
    // again.
    if (loadedFor_ == month_ || !kit::ProviderScope::find(this))
        return;
    // A month moved to: its label must not stand over the figures of the month left, so the
    // body waits empty for the new answer. A reload of the same month keeps what it shows.
    const bool otherMonth = !body_->params().data || body_->params().data->month != month_;
    // Recorded when the request leaves, not when the answer comes, so that showing the page again
    // meanwhile does not send a second one. A failure leaves it set.
    loadedFor_ = month_;
    // Going quickly from June to July and on to August gives, say, serials 1, 2 and 3; fetch then
    // accepts only the answer that carries 3.
    const int serial = ++serial_;
    std::optional<MeseMostrato> kept;
    if (!otherMonth)
        kept = body_->params().data;
    // The loading state is set before fetch is called, because a QCoro task starts running at
    // once: should it finish without suspending, the opposite order would leave the view loading
    // over a finished answer.
    body_->setLoadState(true, std::nullopt, std::move(kept));
    fetch(serial, month_);
}

void ContoScreen::_reload() {
    loadedFor_.reset();
    _load();
}

QCoro::Task<> ContoScreen::fetch(int serial, QDate month) {
    // Taken before the first co_await. After one, the screen may have been destroyed, and this
    // pointer is how the coroutine finds out.
    const QPointer<ContoScreen> self(this);
    const auto api = kit::ProviderScope::of(this).read(bancaApiProvider);
    std::optional<MeseMostrato> answer;
    // The catch below only records the failure, of the request or of the sum, so that success and
    // error pass through the same check for a lost screen or an old serial.
    std::optional<StatusError> error;
    try {
        QCoro::Task<MeseConto> request = api->mese(inizioMese(month), fineMese(month));
        // Named first: GCC 12 destroys a class temporary of a co_await expression twice.
        MeseConto conto = co_await std::move(request);
        QCoro::Task<MeseMostrato> summing = mostrato(month, std::move(conto));
        answer = co_await std::move(summing);
    } catch (const std::exception& failure) {
        error.emplace(failure);
    }
    // Only the month last asked for is shown; an earlier answer arriving late is dropped.
    if (!self || serial != self->serial_)
        co_return;
    if (error) {
        // After a failed reload of the same month its old figures are kept along with the error.
        // Figures of another month are dropped, since they would stand under the wrong label.
        std::optional<MeseMostrato> kept = self->body_->params().data;
        if (kept && kept->month != month)
            kept.reset();
        self->body_->setLoadState(false, std::move(error), std::move(kept));
        co_return;
    }
    self->body_->setLoadState(false, std::nullopt, std::move(answer));
}

QWidget* ContoScreen::buildContent(const MeseMostrato& mese) {
    // Only desktop sets table_, and only for a month with movements. Clearing it first keeps
    // table() from returning the table of an earlier build; on a phone it stays null.
    table_ = nullptr;
    return phone_->isPhone() ? phone(mese) : desktop(mese);
}

QWidget* ContoScreen::desktop(const MeseMostrato& mese) {
    const MeseConto& conto = mese.conto;
    const Money& saldo = mese.saldo;
    auto* cards =
        new StatRow({new VStatCard({.label = QStringLiteral("Saldo inizio mese"),
                                    .value = euro(conto.saldoApertura),
                                    .icon = lucide::kLandmark}),
                     new VStatCard({.label = QStringLiteral("Entrate"),
                                    .value = euro(conto.totaleEntrate),
                                    .icon = lucide::kTrendingUp,
                                    .iconColor = QColor::fromRgba(scadenze_colours::kEntrata),
                                    .valueColor = QColor::fromRgba(scadenze_colours::kEntrata)}),
                     new VStatCard({.label = QStringLiteral("Uscite"),
                                    .value = euro(conto.totaleUscite),
                                    .icon = lucide::kTrendingDown,
                                    .iconColor = QColor::fromRgba(scadenze_colours::kUscita),
                                    .valueColor = QColor::fromRgba(scadenze_colours::kUscita)}),
                     new VStatCard({.label = etichettaSaldo(mese, false),
                                    .value = euro(saldo),
                                    .icon = lucide::kLandmark})},
                    4);
    cards->setObjectName(QStringLiteral("conto-riepilogo"));
    QWidget* inner = nullptr;
    if (conto.movimenti.empty()) {
        inner = Column{Spacer(), Align(Qt::AlignHCenter, nessunMovimento()), Spacer()}.build();
    } else {
        // Shared by the cells and the actions, not copied into each.
        const auto movimenti = std::make_shared<const std::vector<Movimento>>(conto.movimenti);
        // A table row is the position of its movement in the shared vector. For a movement that is
        // not manual deleteButton returns null, and the row has no button to offer.
        const auto deleteOf = [this, movimenti](int row) {
            return deleteButton((*movimenti)[std::size_t(row)].rec());
        };
        table_ = new VTable(
            {.columns = {{QStringLiteral("Data"), 2},
                         {QStringLiteral("Descrizione"), 6},
                         {QStringLiteral("Origine"), 3},
                         {QStringLiteral("Importo"), 2, true},
                         {QStringLiteral("Saldo"), 2, true}},
             .rowCount = int(movimenti->size()),
             .cells = [movimenti](int row) -> QList<QWidget*> {
                 const Rec movimento = (*movimenti)[std::size_t(row)].rec();
                 // Text and colour come from this one value, so the sign shown and the tone cannot
                 // disagree.
                 const Money importo = importoMovimento(movimento);
                 return {cellText(dataIt(movimento.s("data")), 14, QFont::Normal, true),
                         cellText(movimento.s("descrizione"), 14, QFont::Medium, false, 2),
                         origine(movimento),
                         Row{Spacer(),
                             colouredText(euro(importo), amountColour(importo), 14, QFont::Medium)}
                             .build(),
                         Row{Spacer(),
                             cellText(euro(saldoProgressivo(movimento)), 14, QFont::Normal, true)}
                             .build()};
             },
             .actions = deleteOf,
             .actionsWidth = kActionsWidth,
             .actionsLabel = QStringLiteral("Azioni")});
        table_->setObjectName(QStringLiteral("conto-table"));
        inner = table_;
    }
    return Column{spacing(kContoSectionGap), cards,
                  Flex(1, new ContentCard(inner, kSectionPadding))}
        .build();
}

QWidget* ContoScreen::phone(const MeseMostrato& mese) {
    const MeseConto& conto = mese.conto;
    const Money& saldo = mese.saldo;
    std::vector<Node> items{
        spacing(8),
        Row{spacing(8), Flex(1, figura(QStringLiteral("Inizio mese"), euro(conto.saldoApertura))),
            Flex(1, figura(etichettaSaldo(mese, true), euro(saldo)))},
        Row{spacing(8),
            Flex(1, figura(QStringLiteral("Entrate"), euro(conto.totaleEntrate),
                           scadenze_colours::kEntrata)),
            Flex(1, figura(QStringLiteral("Uscite"), euro(conto.totaleUscite),
                           scadenze_colours::kUscita))},
        Gap(4)};
    // A card is a widget: a month of a hundred thousand movements comes a step at a time.
    const QPointer<ContoScreen> self(this);
    const auto movimenti = std::make_shared<const std::vector<Movimento>>(conto.movimenti);
    // The cards are made after this call has returned, so the function holds the movements by
    // shared pointer and the screen by QPointer. With the screen gone a card would be built
    // without its delete button.
    auto card = [self, movimenti](int index) -> QWidget* {
        const Rec movimento = (*movimenti)[std::size_t(index)].rec();
        const Money importo = importoMovimento(movimento);
        QWidget* riga =
            Row{spacing(10),
                Flex(1, Column{spacing(4),
                               cellText(movimento.s("descrizione"), 14, QFont::DemiBold, false, 2),
                               Row{spacing(6),
                                   Align(Qt::AlignVCenter, cellText(dataIt(movimento.s("data")), 12,
                                                                    QFont::Normal, true)),
                                   Flex(1, origine(movimento))}}),
                Align(Qt::AlignTop,
                      Column{
                          spacing(2),
                          Align(Qt::AlignRight, colouredText(euro(importo), amountColour(importo),
                                                             14, QFont::Bold)),
                          Align(Qt::AlignRight, cellText(euro(saldoProgressivo(movimento)),
                                                         11, QFont::Normal, true))}),
                Align(Qt::AlignVCenter, self ? self->deleteButton(movimento) : nullptr)}
                .build();
        auto* made = new ContentCard(riga, QMargins(12, 10, 12, 10));
        made->setAccessibleName(movimento.s("descrizione"));
        return made;
    };
    if (!conto.movimenti.empty())
        items.push_back(steppedRows(
            int(conto.movimenti.size()), std::move(card),
            {.one = QStringLiteral("movimento"), .many = QStringLiteral("movimenti")}, 8));
    if (conto.movimenti.empty())
        items.push_back(new ContentCard(nessunMovimento(), QMargins(16, 16, 16, 16)));
    // Takes the height left over, so that a short month stays at the top of the page.
    items.push_back(Spacer());
    return pageScroll(Column(items).build());
}

QWidget* ContoScreen::deleteButton(const Rec& movimento) {
    // Only the movements the user made can go; the others belong to their records.
    if (movimento.s("origine") != u"manuale")
        return nullptr;
    // The click comes long after the row was built, so the button keeps its own Rec instead of the
    // reference passed in, and checks that the screen still exists.
    const QPointer<ContoScreen> self(this);
    return new VIconButton({.icon = lucide::kTrash2,
                            .onPressed =
                                [self, movimento] {
                                    if (self)
                                        self->_elimina(movimento);
                                },
                            .tooltip = QStringLiteral("Elimina movimento"),
                            .destructive = true});
}

QCoro::Task<> ContoScreen::_elimina(Rec movimento) {
    // The Rec comes by value because the confirmation suspends this coroutine, and the button that
    // passed it may be gone on return. An id found in deleting_ has a request under way, so no
    // second dialog is opened for it.
    const qint64 id = movimento.id();
    if (deleting_.count(id))
        co_return;
    const QPointer<ContoScreen> self(this);
    QCoro::Task<bool> asked =
        showVConfirm(this, QStringLiteral("Elimina"),
                     QLatin1Char('"') + movimento.s("descrizione") + QStringLiteral("\" — ") +
                         euro(importoMovimento(movimento)) +
                         QStringLiteral(". Questa azione non si può annullare."),
                     QStringLiteral("Eliminare questo movimento?"), {.destructive = true});
    // If two dialogs over id 7 are confirmed, the first insert returns true and sends; while that
    // request runs the second gets false and ends. Inserting after the answer means a cancelled
    // dialog leaves nothing to undo.
    const bool confirmed = co_await std::move(asked);
    // Two confirmations can be open over the same row; only the first one sends.
    if (!confirmed || !self || !self->deleting_.insert(id).second)
        co_return;
    const auto api = kit::ProviderScope::of(self).read(bancaApiProvider);
    // Carries the outcome past the catch, so that the check of the screen and the erase are
    // written once for both cases.
    bool ok = true;
    try {
        QCoro::Task<> request = api->eliminaMovimento(id);
        co_await std::move(request);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self)
        co_return;
    // Released after a failure too; otherwise the same movement could not be tried again from this
    // screen.
    self->deleting_.erase(id);
    if (!ok) {
        toast(self, QStringLiteral("Impossibile eliminare il movimento."), {.error = true});
        co_return;
    }
    toast(self, QStringLiteral("Movimento eliminato."));
    // Totals and running balances depend on the deleted movement, so the month is asked for again
    // instead of taking one row out. If the user has moved on meanwhile, the month now shown is
    // the one reloaded.
    self->_reload();
}

}  // namespace vellutara
