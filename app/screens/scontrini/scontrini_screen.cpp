/*
 * Shows one month of receipts as nested cards and keeps it in step with the providers it watches.
 * The first show subscribes; showLoad then stores the month's answer in mese_ and hands it to the
 * StatusView, whose builder comes back through buildContent to make the cards. Later answers for
 * clients or sites go straight to fillContent, to redraw the cards with their names. Changes made
 * in dialogs and rows return through changeCallback, which invalidates the month so that it is
 * read again. Cards and rows are made in steps, so each step function holds the month it draws
 * from.
 */
#include "screens/scontrini/scontrini_screen.h"

#include "controls/form_blocks.h"
#include "controls/month_navigator.h"
#include "controls/page_scroll.h"
#include "controls/pair_row.h"
#include "controls/status_view.h"
#include "controls/stepped_rows.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/registro_api.h"
#include "core/scontrini_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "state/auth_provider.h"

#include <QScrollArea>

#include <memory>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kClientNameSize = 17;
constexpr int kRowGap = 8;
constexpr int kSectionGap = 16;

QColor _listMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* _line(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                std::function<QColor(const VTokens&)> colour = {}) {
    return new ToneText(value, {.pixelSize = size,
                                .weight = weight,
                                .maxLines = 1,
                                .colour = std::move(colour),
                                .wrap = QTextOption::NoWrap});
}

// Any day stands for its month: 17 March and 30 March both become 1 March, so setMonth can tell an
// unchanged month by comparing two dates.
QDate _firstOf(QDate day) {
    return QDate(day.year(), day.month(), 1);
}

}  // namespace

QString ScontriniScreen::pageDescription() {
    return QStringLiteral(
        "Spese e scontrini per cliente/commessa — la foto viene salvata anche "
        "nella cartella OneDrive dedicata.");
}

ScontriniScreen::ScontriniScreen(ScontriniDialoghi dialoghi, QWidget* parent)
    : QWidget(parent),
      dialoghi_(std::move(dialoghi)),
      month_(_firstOf(QDate::currentDate())),
      mese_(std::make_shared<const MeseScontrini>()) {
    // The builder ignores the value it is given: showLoad has put the same month in mese_ before
    // it calls setLoadState, and the content is made from there.
    body_ = new StatusView<std::shared_ptr<const MeseScontrini>>(
        {.builder = [this](const std::shared_ptr<const MeseScontrini>&) { return buildContent(); },
         .onRetry = [this] { _refresh(); },
         .isEmpty =
             [](const std::shared_ptr<const MeseScontrini>& mese) {
                 return mese->scontrini.empty();
             },
         .emptyTitle = emptyTitle(),
         .emptySubtitle = QStringLiteral("Cambia mese con le frecce sopra, o registra un nuovo "
                                         "scontrino col pulsante in alto.")});
    navigator_ = new MonthNavigator({.month = month_, .onChanged = [this](QDate first) {
                                         setMonth(first);
                                     }});

    std::function<void()> nuovo;
    if (dialoghi_.nuovoScontrino)
        nuovo = [this] {
            openNuovo();
        };
    nuovo_ = new VButton({.onPressed = std::move(nuovo),
                          .label = QStringLiteral("Nuovo scontrino"),
                          .icon = lucide::kPlus,
                          .variant = VVariant::primary});

    QWidget* page =
        Column{spacing(kSectionGap), Align(Qt::AlignLeft, navigator_), Flex(1, body_)}.build();
    scaffold_ = new ModuleScaffold({.title = pageTitle(),
                                    .description = pageDescription(),
                                    .actions = {nuovo_},
                                    .child = page},
                                   this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

ScontriniScreen::~ScontriniScreen() = default;

// Subscribing waits for a show because the container is looked up from the widget's place in the
// tree, which may not be settled in the constructor. An active month subscription marks the work
// as done, so hiding and showing the page adds nothing; when no container is found, the next show
// tries again.
void ScontriniScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (meseRead_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // Watched before the month, so names already read are at hand when the first cards are made. A
    // callback that comes before there is a list ends at the first check of fillContent.
    clienti_ = container->watch(clientiProvider, [this] { fillContent(false); });
    cantieri_ = container->watch(cantieriProvider(std::nullopt), [this] { fillContent(false); });
    // The session is looked at only when a sheet is asked for, in hasActiveCompany, so a change in
    // it redraws nothing and the callback is empty.
    auth_ = container->watch(authProvider, [] {});
    watchMonth();
}

QString ScontriniScreen::_key() const {
    return _keyOf(month_);
}

// Before the first show there may be no container: setMonth has then changed only month_ and the
// navigator, and showEvent comes back here to read the month chosen.
void ScontriniScreen::watchMonth() {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    meseRead_ = container->watch(scontriniMeseProvider(_key()), [this] { showLoad(); });
    // Shows the state the provider has at this moment, be it a month already read or one still
    // loading; the callback above serves the changes that follow.
    showLoad();
}

void ScontriniScreen::showLoad() {
    // The month comes read, checked and grouped: what is left here is to show it.
    const kit::AsyncValue<std::shared_ptr<const MeseScontrini>> value = meseRead_.read();
    // Error, data and loading are taken one by one and none rules out another, so a month on show
    // can be passed on together with the error of a later read.
    std::optional<StatusError> error;
    if (value.hasError())
        error.emplace(value.error());
    std::optional<std::shared_ptr<const MeseScontrini>> data;
    // Two things can be missing, the value and the pointer inside it. Either counts as no data,
    // which keeps a null pointer out of mese_, where scontrini() and gruppi() dereference it
    // unchecked.
    if (value.value() && *value.value())
        data = *value.value();
    mese_ = data ? *data : std::make_shared<const MeseScontrini>();
    if (!data) {
        // The view lets go of the list now; the next data builds a new one.
        scroll_ = nullptr;
        list_ = nullptr;
    }
    // Comes last because the view may run its builder from here, and the builder relies on mese_
    // and scroll_ as they were set above.
    body_->setLoadState(value.isLoading(), std::move(error), std::move(data));
}

void ScontriniScreen::setMonth(QDate month) {
    const QDate first = _firstOf(month);
    if (first == month_)
        return;
    // Set before the navigator is told: should that lead back into setMonth, the comparison above
    // finds the month unchanged and ends the round.
    month_ = first;
    navigator_->setMonth(month_);
    watchMonth();
}

// Empty before the first show and until the list has been read. Callers do not wait for it: a card
// made meanwhile shows client 12 as "#12" and is redrawn when the names come.
std::vector<Cliente> ScontriniScreen::clienti() const {
    if (!clienti_.active())
        return {};
    return clienti_.read().value().value_or(std::vector<Cliente>());
}

std::vector<Cantiere> ScontriniScreen::cantieri() const {
    if (!cantieri_.active())
        return {};
    return cantieri_.read().value().value_or(std::vector<Cantiere>());
}

QHash<qint64, QString> ScontriniScreen::clientiById() const {
    QHash<qint64, QString> byId;
    for (const Cliente& cliente : clienti()) byId.insert(cliente.i("id"), cliente.nome());
    return byId;
}

QHash<qint64, QString> ScontriniScreen::cantieriById() const {
    QHash<qint64, QString> byId;
    for (const Cantiere& cantiere : cantieri()) byId.insert(cantiere.i("id"), cantiere.s("nome"));
    return byId;
}

bool ScontriniScreen::hasActiveCompany() const {
    return auth_.active() && auth_.read().activeCompany() != nullptr;
}

const std::vector<Scontrino>& ScontriniScreen::scontrini() const {
    return mese_->scontrini;
}

const std::vector<GruppoCliente>& ScontriniScreen::gruppi() const {
    return mese_->gruppi;
}

QList<QWidget*> ScontriniScreen::cards() const {
    QList<QWidget*> found;
    if (!list_)
        return found;
    // findChildren goes through the whole depth of the list, so the name prefix given in
    // clientSection is what tells a client card from another VSection.
    for (VSection* section : list_->findChildren<VSection*>()) {
        if (section->objectName().startsWith(QLatin1String("cliente-")))
            found << section;
    }
    return found;
}

QList<ScontrinoRow*> ScontriniScreen::rows() const {
    return list_ ? list_->findChildren<ScontrinoRow*>() : QList<ScontrinoRow*>();
}

// Searches the rows made so far, so null can also mean that the receipt is in the month but the
// step that makes its row has not run yet.
ScontrinoRow* ScontriniScreen::row(qint64 id) const {
    for (ScontrinoRow* row : rows()) {
        if (row->scontrino().id() == id)
            return row;
    }
    return nullptr;
}

// scroll_ is filled by fillContent through pageScroll. The view must hold its data before it calls
// the builder, or fillContent returns early and there is no new scroll area to give back.
QWidget* ScontriniScreen::buildContent() {
    fillContent(true);
    return scroll_;
}

// The client cards, made again from the month and the names known now, in the scroll area
// already on show (at its scroll position). Names that come in later redraw only a list on
// show.
void ScontriniScreen::fillContent(bool building) {
    // A first build has no scroll area yet, so `building` lets it pass. A name update without one
    // has no list to redraw and can be dropped, since the next build looks the names up itself.
    if (!body_->params().data || (!building && !scroll_))
        return;
    // Looked up once for this fill and copied into the step functions, so all cards of one list
    // use the same names; names that arrive later lead to a whole new list.
    const QHash<qint64, QString> clienti = clientiById();
    const QHash<qint64, QString> cantieri = cantieriById();
    // A hostile month can name a client per receipt: the cards come a step at a time too.
    QWidget* cards = steppedRows(
        int(mese_->gruppi.size()),
        [this, mese = mese_, clienti, cantieri](int index) {
            // The index belongs to the captured month, not to mese_, which may already be another
            // month when this step runs.
            return clientSection(mese, mese->gruppi[size_t(index)], clienti, cantieri);
        },
        {.one = QStringLiteral("cliente"), .many = QStringLiteral("clienti")}, kSectionGap);
    QWidget* list = Column{padding(0, 0, 0, 24), cards}.build();
    list_ = list;
    pageScroll(scroll_, list);
    // A scroll area on show leaves a widget it takes hidden.
    list->show();
}

QWidget* ScontriniScreen::clientSection(const std::shared_ptr<const MeseScontrini>& mese,
                                        const GruppoCliente& gruppo,
                                        const QHash<qint64, QString>& clienti,
                                        const QHash<qint64, QString>& cantieri) {
    // Copied out so that the button's callback holds a number, not a reference into a month that
    // may be replaced before the press.
    const qint64 clienteId = gruppo.clienteId;
    std::function<void()> moduloCliente;
    if (dialoghi_.modulo)
        moduloCliente = [this, clienteId] {
            modulo(clienteId, std::nullopt);
        };
    auto* generaCliente = new VButton({.onPressed = std::move(moduloCliente),
                                       .label = QStringLiteral("Genera modulo scontrini cliente"),
                                       .icon = lucide::kFileText,
                                       .variant = VVariant::outline,
                                       .size = VSize::sm});
    auto* nome = new ToneText(nomeScontrini(clienti, clienteId),
                              {.pixelSize = kClientNameSize, .weight = QFont::Bold});
    nome->setObjectName(QStringLiteral("nome"));
    auto* conteggio =
        _line(conteggioScontrini(gruppo.conteggio), text_size::kBody, QFont::Normal, _listMuted);
    auto* totale = _line(eur(gruppo.totale.toDouble()), text_size::kBody, QFont::Bold);
    totale->setObjectName(QStringLiteral("totale"));
    QWidget* header =
        Row{spacing(12),
            Flex(1, Column{spacing(4), nome, Row{spacing(0), conteggio, totale, Spacer()}}),
            Align(Qt::AlignTop, generaCliente)}
            .build();

    // Or a site per receipt.
    QWidget* sites = steppedRows(
        int(gruppo.cantieri.size()),
        [this, mese, group = &gruppo, cantieri](int index) {
            // `group` points into the month, and the `mese` captured beside it keeps that address
            // valid for as long as the step function lives, even after mese_ has moved on.
            // Capturing the pointer without the month would leave it dangling.
            return siteBlock(mese, group->clienteId, group->cantieri[size_t(index)], cantieri);
        },
        {.one = QStringLiteral("cantiere"), .many = QStringLiteral("cantieri")}, kSectionGap);
    auto* section = new VSection({.header = header, .child = sites, .padding = kSectionPadding});
    section->setObjectName(QStringLiteral("cliente-") + QString::number(clienteId));
    section->setAccessibleName(nomeScontrini(clienti, clienteId));
    return section;
}

QWidget* ScontriniScreen::siteBlock(const std::shared_ptr<const MeseScontrini>& mese,
                                    qint64 clienteId, const GruppoCantiere& cantiere,
                                    const QHash<qint64, QString>& cantieri) {
    const qint64 cantiereId = cantiere.cantiereId;
    std::function<void()> moduloCantiere;
    if (dialoghi_.modulo)
        moduloCantiere = [this, clienteId, cantiereId] {
            modulo(clienteId, cantiereId);
        };
    auto* genera = new VButton({.onPressed = std::move(moduloCantiere),
                                .label = QStringLiteral("Genera modulo"),
                                .icon = lucide::kFileText,
                                .variant = VVariant::ghost,
                                .size = VSize::sm});
    // Three receipts give "— 3 scontrini · " and then their sum; the count phrase already ends in
    // its separator, so the sum is appended directly.
    auto* detail = _line(QStringLiteral("— ") + conteggioScontrini(int(cantiere.scontrini.size())) +
                             eur(cantiere.totale.toDouble()),
                         text_size::kBody);
    detail->setObjectName(QStringLiteral("riepilogo"));
    // On a narrow window the count and sum go under the site's name rather than both
    // being cut on one line.
    auto* titolo = new PairRow(
        {.first = _line(nomeScontrini(cantieri, cantiereId), text_size::kBody, QFont::Bold),
         .second = detail,
         .spacing = 6,
         .secondAtEnd = false});
    auto* line =
        Row{spacing(6), Flex(1, Align(Qt::AlignVCenter, titolo)), Align(Qt::AlignVCenter, genera)}
            .build();
    // A row is a widget: a month of a hundred thousand receipts comes a step at a time.
    const std::vector<Scontrino>* scontrini = &cantiere.scontrini;
    QWidget* rows = steppedRows(
        int(scontrini->size()),
        // The month is held while its rows can still be made from it.
        [mese, scontrini, onChanged = changeCallback(),
         collega = dialoghi_.collegaFile](int index) {
            return new ScontrinoRow((*scontrini)[size_t(index)].rec(), onChanged, collega);
        },
        {.one = QStringLiteral("scontrino"), .many = QStringLiteral("scontrini")}, kRowGap);
    QWidget* block = Column{spacing(kRowGap), line, new VDivider, rows}.build();
    block->setObjectName(QStringLiteral("cantiere-") + QString::number(cantiereId));
    return block;
}

// The callback can be run by a dialog or a request that outlasts the page, so it holds guarded
// pointers rather than `this`. If a receipt of March is changed after the page has gone, the entry
// of March is still invalidated through the scope; if the scope has gone too, the call does
// nothing.
std::function<void()> ScontriniScreen::changeCallback() {
    const QPointer<ScontriniScreen> self(this);
    // Looked up now, while the page is in the tree: once it has been destroyed there is no widget
    // left to start the search from.
    const QPointer<kit::ProviderScope> scope(kit::ProviderScope::above(this));
    const QString key = _key();
    return [self, scope, key] {
        if (self)
            self->_refresh();
        else if (scope)
            scope->container().invalidate(scontriniMeseProvider(key));
    };
}

// Nothing is redrawn here. Invalidating the month makes the subscription of watchMonth report the
// new read, and showLoad puts it on show.
void ScontriniScreen::_refresh() {
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        container->invalidate(scontriniMeseProvider(_key()));
}

void ScontriniScreen::openNuovo() {
    if (dialoghi_.nuovoScontrino)
        dialoghi_.nuovoScontrino(this, clienti(), changeCallback());
}

// Opens the sheet only when its parts are all known: a client or site not in the lists read so
// far, or no active company, ends the call without a panel. No cantiereId means all the sites of
// the client.
void ScontriniScreen::modulo(qint64 clienteId, std::optional<qint64> cantiereId) {
    if (!dialoghi_.modulo)
        return;
    std::optional<Cliente> cliente;
    for (const Cliente& known : clienti()) {
        if (known.i("id") == clienteId) {
            cliente = known;
            break;
        }
    }
    if (!cliente || !hasActiveCompany())
        return;
    ModuloScontriniDati dati{.cliente = *cliente, .month = month_};
    if (cantiereId) {
        for (const Cantiere& known : cantieri()) {
            if (known.i("id") == *cantiereId) {
                dati.cantiere = known;
                break;
            }
        }
        if (!dati.cantiere)
            return;
    }
    // Filtered from the flat list, not gathered from the groups, so the receipts keep the month's
    // order when sites are mixed. For a client with receipts at sites 7, 9 and 7, no site gives
    // all three in that order, and site 7 gives the first and the third.
    for (const Scontrino& scontrino : mese_->scontrini) {
        if (scontrino.clienteId() == clienteId &&
            (!cantiereId || scontrino.cantiereId() == *cantiereId))
            dati.scontrini.push_back(scontrino.rec());
    }
    // The data moves into the maker, which outlives this call; each run hands `make` its own copy,
    // so the panel could be built more than once.
    ModulePanel::open(this, [make = dialoghi_.modulo, dati = std::move(dati)](
                                QWidget*, const std::function<void()>&) { return make(dati); });
}

}  // namespace vellutara
