/*
 * Shows the building sites as a searchable table and starts their creation, editing, deletion and
 * folder opening. The rows come from siti_, which a ListFollow connects to the status view; the
 * client list comes from a separate subscription that starts once the page is shown. Search text,
 * client data and module preferences all end in refresh(), which gives the view new parameters,
 * and the view's builder then calls buildTable() with the unfiltered rows. Row buttons hold their
 * own copy of the site, and the two server calls are coroutines that check that the page still
 * exists before they touch it again.
 */
#include "screens/cantieri/cantieri_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_table.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/location.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/cantieri/cantiere_form_dialog.h"
#include "widgets/module_prefs.h"

#include <algorithm>

namespace vellutara {

namespace {

using namespace kit::tree;

// Handed over as a function rather than as a colour, so the text or glyph that receives it can ask
// again with other tokens.
QColor _muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* _text(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                std::function<QColor(const VTokens&)> colour = {}) {
    return new ToneText(value, {.pixelSize = size, .weight = weight, .colour = std::move(colour)});
}

}  // namespace

QString CantieriScreen::pageDescription() {
    return QStringLiteral(
        "Commesse collegate ai clienti — usate dal registro lavori, dal tariffario e dai "
        "documenti collegati.");
}

// The single source of the column keys: labels, default order and headers are all read from here,
// and cell() compares against the same words. A key added here needs its own branch in cell(), or
// it ends up drawn as the status badge.
const QList<CantieriScreen::Column>& CantieriScreen::columnTable() {
    static const QList<Column> table{
        {QStringLiteral("data_inizio"), QStringLiteral("Inizio lavori"), 2},
        {QStringLiteral("nome"), QStringLiteral("Commessa"), 3},
        {QStringLiteral("cliente"), QStringLiteral("Cliente"), 2},
        {QStringLiteral("localita"), QStringLiteral("Località"), 2},
        {QStringLiteral("stato"), QStringLiteral("Stato"), 2},
    };
    return table;
}

ModuleLabels CantieriScreen::columnLabels() {
    ModuleLabels labels;
    for (const Column& column : columnTable()) labels.insert(column.key, column.header);
    return labels;
}

// Scans the list and takes the first match. While the client list is still empty a site of client
// 42 reads "#42", and _filtra() searches that same text.
QString CantieriScreen::clienteNome(const Cantiere& cantiere, const std::vector<Cliente>& clienti) {
    const qint64 id = cantiere.i("cliente_id");
    for (const Cliente& cliente : clienti) {
        if (cliente.i("id") == id)
            return cliente.nome();
    }
    return QLatin1Char('#') + QString::number(id);
}

// Each of the four texts is tested by itself, so a query that runs from the name into the city
// finds nothing. " ROSSI " becomes "rossi" and matches a client called "Rossi Costruzioni". The
// order of the sites is kept.
std::vector<Cantiere> CantieriScreen::_filtra(const std::vector<Cantiere>& cantieri,
                                              const std::vector<Cliente>& clienti,
                                              const QString& search) {
    const QString query = search.trimmed().toLower();
    // A blank query returns early, before any client name is looked up.
    if (query.isEmpty())
        return cantieri;
    std::vector<Cantiere> found;
    for (const Cantiere& cantiere : cantieri) {
        const QStringList texts{cantiere.s("nome"), cantiere.s("citta"), cantiere.s("via"),
                                clienteNome(cantiere, clienti)};
        if (std::any_of(texts.begin(), texts.end(),
                        [&](const QString& text) { return text.toLower().contains(query); }))
            found.push_back(cantiere);
    }
    return found;
}

// Absent parts are left out before joining, so no stray comma appears: without a street, "Verona"
// and "VR" give "Verona, VR".
QString CantieriScreen::localita(const Cantiere& cantiere) {
    QStringList parts;
    for (const std::optional<QString>& part :
         {cantiere.via(), cantiere.citta(), cantiere.provincia()}) {
        if (part)
            parts << *part;
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(", "));
}

QString CantieriScreen::folderLocation(qint64 accountId, const QString& path) {
    return kit::Location(u"/onedrive", {{QStringLiteral("accountId"), QString::number(accountId)},
                                        {QStringLiteral("path"), path}})
        .toString();
}

CantieriScreen::CantieriScreen(QWidget* parent)
    : QWidget(parent), siti_(cantieriProvider(std::nullopt)) {
    // The builder passes on all rows; the search is applied inside buildTable(), so the view
    // itself holds the unfiltered list.
    body_ = new StatusView<Listed<Cantiere>>(
        {.builder = [this](const Listed<Cantiere>& cantieri) { return buildTable(cantieri.rows); },
         .onRetry =
             [this] {
                 kit::ProviderScope::of(this).invalidate(siti_);
             }});
    new ListFollow<Cantiere>(body_, siti_);

    auto* nuova = new VButton({.onPressed = [this] { _apriForm(std::nullopt); },
                               .label = QStringLiteral("Nuova commessa"),
                               .icon = lucide::kPlus,
                               .variant = VVariant::primary});
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(),
         .description = pageDescription(),
         .actions = {new ModuleCustomizeButton(QStringLiteral("cantieri"), columnLabels()), nuova},
         .onSearch = [this](const QString& text) { setSearch(text); },
         .searchHint = QStringLiteral("Cerca commesse..."),
         .child = body_},
        this);
    // The key is the one given to the customize button above, so both concern the same module.
    prefs_ = new ModulePrefsWatch(this, QStringLiteral("cantieri"), [this] { refresh(); });
    // Written with its namespace because the nested struct CantieriScreen::Column hides the layout
    // type of the same name inside the members.
    kit::tree::Column{Flex(1, scaffold_)}.applyTo(this);
    // Must come last: refresh() uses scaffold_, body_ and prefs_ without checking them.
    refresh();
}

CantieriScreen::~CantieriScreen() = default;

// The client subscription starts here and not in the constructor, because the scope is searched
// from this widget and the page can be created without a parent. If no container is found, the
// next show tries again.
void CantieriScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keeps a page that is hidden and shown again from subscribing twice.
    if (clienti_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        clienti_ = container->watch(clientiProvider, [this] { refresh(); });
    // Uses whatever client data is already there, without waiting for the callback.
    refresh();
}

// Before the subscription exists there is nothing to read, so callers get an empty list and fall
// back to the "#id" names.
std::vector<Cliente> CantieriScreen::clienti() const {
    if (!clienti_.active())
        return {};
    return clienti_.read().value().value_or(std::vector<Cliente>());
}

void CantieriScreen::setSearch(const QString& search) {
    search_ = search;
    refresh();
}

// The result sets both which columns appear and their order; the table's own order is only the
// default handed in.
QStringList CantieriScreen::columns() const {
    QStringList keys;
    for (const Column& column : columnTable()) keys << column.key;
    return visibleColumns(prefs_->value(), keys);
}

// Starts from a copy of the current parameters, so the builder and the retry action set in the
// constructor survive; only the empty test and its texts are replaced.
void CantieriScreen::refresh() {
    scaffold_->setTitle(moduleTitle(prefs_->value(), pageTitle()));
    StatusViewParams<Listed<Cantiere>> params = body_->params();
    const QString search = search_;
    const std::vector<Cliente> clienti = this->clienti();
    // Emptiness is judged after the filter, so a search without hits shows the empty message
    // instead of a table without rows. The lambda holds copies of the search text and clients,
    // which is why every change of either has to pass through refresh().
    params.isEmpty = [search, clienti](const Listed<Cantiere>& cantieri) {
        return _filtra(cantieri.rows, clienti, search).empty();
    };
    const bool searching = !search_.isEmpty();
    params.emptyTitle = searching ? QStringLiteral("Nessuna commessa trovata")
                                  : QStringLiteral("Nessuna commessa ancora");
    params.emptySubtitle =
        searching ? QStringLiteral("Nessuna commessa combacia con la ricerca.")
                  : QStringLiteral("Crea la prima commessa collegandola a un cliente.");
    body_->setParams(std::move(params));
}

QWidget* CantieriScreen::buildTable(const std::vector<Cantiere>& all) {
    const std::vector<Cliente> clienti = this->clienti();
    // Filtered once, and the same vector serves row count, cells, actions and footer, so a row
    // number means the same site in each. The footer therefore counts the matches: 3 hits among 20
    // sites give "3 commesse totali."
    const std::vector<Cantiere> cantieri = _filtra(all, clienti, search_);
    const QStringList shown = columns();
    QList<VColumn> columns;
    // The outer loop runs over the shown keys so that the headers follow the chosen order:
    // "stato", "nome" gives Stato with share 2, then Commessa with share 3.
    for (const QString& key : shown) {
        for (const Column& column : columnTable()) {
            if (column.key == key)
                columns.append({column.header, column.flex});
        }
    }
    // The callbacks capture the vectors by value because the table can call them after this
    // function has returned.
    auto* table = new VTable(
        {.columns = columns,
         .rowCount = int(cantieri.size()),
         .cells = [this, cantieri, shown, clienti](int row) -> QList<QWidget*> {
             QList<QWidget*> cells;
             for (const QString& key : shown) cells << cell(cantieri[row], key, clienti);
             return cells;
         },
         .actions = [this, cantieri](int row) { return actions(cantieri[row]); },
         .actionsWidth = kActionsWidth,
         .actionsLabel = QStringLiteral("Azioni"),
         .dense = prefs_->compact(),
         .footer = _text(countPhrase(qint64(cantieri.size()), QStringLiteral("%1 commessa totale."),
                                     QStringLiteral("%1 commesse totali.")),
                         12, QFont::Normal, _muted)});
    table->setObjectName(QStringLiteral("cantieri-table"));
    return new ContentCard(table, kSectionPadding);
}

QWidget* CantieriScreen::cell(const Cantiere& cantiere, const QString& column,
                              const std::vector<Cliente>& clienti) {
    if (column == u"data_inizio") {
        const std::optional<QString> inizio = cantiere.dataInizioLavori();
        return _text(inizio ? dataIt(inizio) : QStringLiteral("—"), 14, QFont::Normal, _muted);
    }
    if (column == u"nome") {
        // The icon is aligned to the top so that it stays beside the first line when a long name
        // wraps.
        return Row{spacing(8), Align(Qt::AlignTop, new LucideGlyph(kSiteIcon, 14, _muted)),
                   Flex(1, _text(cantiere.s("nome"), 14, QFont::Medium))}
            .build();
    }
    if (column == u"cliente")
        return _text(clienteNome(cantiere, clienti), 14, QFont::Normal, _muted);
    if (column == u"localita")
        return _text(localita(cantiere), 14, QFont::Normal, _muted);
    // Reached by elimination, for "stato" and for any key without a branch above. Only "attivo"
    // gets the VBadgeUi look; the cast gives both arms of the choice a common pointer type.
    const QString stato = cantiere.stato();
    QWidget* badge =
        stato == u"attivo"
            ? static_cast<QWidget*>(new VBadgeUi(CantiereFormDialog::statoLabel(stato)))
            : new VBadge({.label = CantiereFormDialog::statoLabel(stato)});
    // The spacer takes the remaining width, so the badge is not stretched across the cell.
    return Row{badge, Spacer()}.build();
}

// Each action captures a copy of the site, as the reference need not outlive this call. The
// coroutine tasks are dropped on purpose of the button callbacks: a QCoro task starts at once and
// runs on without its handle.
QWidget* CantieriScreen::actions(const Cantiere& cantiere) {
    const auto button = [](char32_t icon, const QString& tooltip, std::function<void()> action,
                           bool destructive = false) {
        return new VIconButton({.icon = icon,
                                .onPressed = std::move(action),
                                .tooltip = tooltip,
                                .destructive = destructive});
    };
    return Row{
        spacing(2), Spacer(),
        button(lucide::kFolderOpen, QStringLiteral("Apri la cartella OneDrive di questa commessa"),
               [this, cantiere] { _apriCartella(cantiere); }),
        button(lucide::kPencil, QStringLiteral("Modifica"),
               [this, cantiere] { _apriForm(cantiere); }),
        button(
            lucide::kTrash2, QStringLiteral("Elimina"), [this, cantiere] { _elimina(cantiere); },
            true)}
        .build();
}

// An empty optional opens the form for a new site. The dialog receives the client list as it
// stands at this moment.
void CantieriScreen::_apriForm(std::optional<Cantiere> cantiere) {
    showCantiereForm(this, std::move(cantiere), clienti());
}

// The site is taken by value because the coroutine outlives the click that started it. There is no
// question to the user beforehand: the request goes out at once.
QCoro::Task<> CantieriScreen::_elimina(Cantiere cantiere) {
    // The page may be closed while the request runs, so after the wait only this guarded pointer
    // is used, never a bare member.
    const QPointer<CantieriScreen> self(this);
    const auto api = kit::ProviderScope::of(this).read(anagraficheApiProvider);
    try {
        QCoro::Task<> request = api->eliminaCantiere(cantiere.id());
        co_await std::move(request);
    } catch (const AppError& error) {
        if (self)
            toast(self,
                  apiMessage(error, QStringLiteral("Impossibile eliminare: probabilmente ha "
                                                   "giornate di lavoro o tariffario collegati.")),
                  {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    toast(self, QStringLiteral("Commessa eliminata."));
    // The row is not removed by hand; invalidating the provider makes the list come from the
    // server again.
    kit::ProviderScope::of(self).invalidate(self->siti_);
}

QCoro::Task<> CantieriScreen::_apriCartella(Cantiere cantiere) {
    const QPointer<CantieriScreen> self(this);
    const auto api = kit::ProviderScope::of(this).read(anagraficheApiProvider);
    std::optional<Rec> answer;
    try {
        QCoro::Task<Rec> request = api->cartellaOnedriveCantiere(cantiere.id());
        answer = co_await std::move(request);
    } catch (const AppError&) {
        if (self)
            toast(self,
                  QStringLiteral("Impossibile aprire la cartella OneDrive — verifica che un "
                                 "account Microsoft sia collegato."),
                  {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    const std::optional<QString> path = answer->n("path");
    const std::optional<qint64> account = answer->iN("connectorId");
    // Without the account that holds it, the browser could only open some other drive.
    if (!path || !account) {
        // An answer can arrive without an exception and still lack a folder; its own "error" text
        // is then preferred to the general one.
        toast(self,
              answer->n("error").value_or(QStringLiteral("Impossibile aprire la cartella "
                                                         "OneDrive.")),
              {.error = true});
        co_return;
    }
    if (kit::Router* router = kit::Router::of(self))
        router->go(folderLocation(*account, *path));
}

}  // namespace vellutara
