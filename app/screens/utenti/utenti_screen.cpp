/*
 * Shows the users of the signed-in user's companies in a searchable table and opens the dialogs
 * that create a user or manage one. The data comes from teamUsersProvider by two routes: body_
 * follows it to draw the table through buildTable, and team_ watches it so that refresh knows the
 * owned companies. A change of search text, preferences or team data ends in refresh, which
 * updates the title, the new-user button and the parameters of body_. The dialogs invalidate the
 * same provider after a save, which brings the new data back here.
 */
#include "screens/utenti/utenti_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_table.h"
#include "controls/wrap_layout.h"
#include "core/aziende_api.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/utenti/utente_dialogs.h"
#include "widgets/module_prefs.h"

namespace vellutara {

namespace {

using namespace kit::tree;

QColor _muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

}  // namespace

QString UtentiScreen::pageDescription() {
    return QStringLiteral(
        "Gli utenti con accesso alle tue aziende — crea nuovi account e assegna azienda/e e "
        "ruolo.");
}

// The one source for column keys, headers and widths. cell tests for "nome" and "email" and treats
// any other key as the companies column, so a new entry here needs its own branch there.
const QList<UtentiScreen::Column>& UtentiScreen::columnTable() {
    static const QList<Column> table{
        {QStringLiteral("nome"), QStringLiteral("Nome"), 3},
        {QStringLiteral("email"), QStringLiteral("Email"), 3},
        {QStringLiteral("aziende"), QStringLiteral("Aziende"), 5},
    };
    return table;
}

ModuleLabels UtentiScreen::columnLabels() {
    ModuleLabels labels;
    for (const Column& column : columnTable()) labels.insert(column.key, column.header);
    return labels;
}

// Matches a part of the name or email, ignoring case and outer spaces, and keeps the order: " Ross
// " becomes "ross" and finds "Mario Rossi". A blank search returns all users.
std::vector<Rec> UtentiScreen::_filtra(const std::vector<Rec>& users, const QString& search) {
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return users;
    std::vector<Rec> found;
    for (const Rec& user : users) {
        if (user.s("name").toLower().contains(query) || user.s("email").toLower().contains(query))
            found.push_back(user);
    }
    return found;
}

// With companyId 12 and role contabile this gives "Alfa: contabile" if company 12 is among the
// owned ones as Alfa, else "12: contabile". A company without an id matches nothing, not even 0.
QString UtentiScreen::membershipText(const Rec& membership, const std::vector<Rec>& owned) {
    const qint64 id = membership.iN("companyId").value_or(0);
    QString name = QString::number(id);
    for (const Rec& company : owned) {
        if (company.iN("id") == id) {
            name = company.s("name");
            break;
        }
    }
    return name + QStringLiteral(": ") + membership.s("role");
}

UtentiScreen::UtentiScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<Rec>({.builder = [this](const Rec& team) { return buildTable(team); },
                                 .onRetry =
                                     [this] {
                                         kit::ProviderScope::of(this).invalidate(teamUsersProvider);
                                     }});
    body_->follow(teamUsersProvider);
    nuovo_ = new VButton({.label = QStringLiteral("Nuovo utente"),
                          .icon = lucide::kPlus,
                          .variant = VVariant::primary});
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(),
         .description = pageDescription(),
         .actions = {new ModuleCustomizeButton(QStringLiteral("utenti"), columnLabels()), nuovo_},
         .onSearch = [this](const QString& text) { setSearch(text); },
         .searchHint = QStringLiteral("Cerca utenti..."),
         .child = body_},
        this);
    prefs_ = new ModulePrefsWatch(this, QStringLiteral("utenti"), [this] { refresh(); });
    // Qualified because inside this class plain Column means the struct of the column table, not
    // the layout builder.
    kit::tree::Column{Flex(1, scaffold_)}.applyTo(this);
    refresh();
}

UtentiScreen::~UtentiScreen() = default;

// The watch starts at the first show, when the page sits in its widget tree and a container can be
// found above it. Without one, the next show tries again; once active, later shows leave it alone.
void UtentiScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (team_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
        team_ = container->watch(teamUsersProvider, [this] { refresh(); });
    refresh();
}

// Empty until the watch is active and the provider has a value, which keeps the new-user button
// without an action until then.
std::vector<Rec> UtentiScreen::owned() const {
    if (!team_.active())
        return {};
    const std::optional<Rec> team = team_.read().value();
    return team ? team->l("ownedCompanies") : std::vector<Rec>();
}

void UtentiScreen::setSearch(const QString& search) {
    search_ = search;
    refresh();
}

QStringList UtentiScreen::columns() const {
    QStringList keys;
    for (const Column& column : columnTable()) keys << column.key;
    return visibleColumns(prefs_->value(), keys, true);
}

void UtentiScreen::refresh() {
    scaffold_->setTitle(moduleTitle(prefs_->value(), pageTitle()));
    const std::vector<Rec> owned = this->owned();
    // A new account needs at least one ticked company, so with none owned the form could not be
    // completed and the button gets no action.
    nuovo_->setOnPressed(owned.empty() ? std::function<void()>()
                                       : [this, owned] { showNuovoUtente(this, owned); });

    // Starts from the current parameters and changes a few, so the builder and retry action set in
    // the constructor are kept.
    StatusViewParams<Rec> params = body_->params();
    const QString search = search_;
    // Uses the same filter as buildTable, so the empty message and the table agree on whether a
    // search found anyone.
    params.isEmpty = [search](const Rec& team) {
        return _filtra(team.l("users"), search).empty();
    };
    const bool searching = !search_.isEmpty();
    params.emptyTitle = searching ? QStringLiteral("Nessun utente trovato")
                                  : QStringLiteral("Nessun utente ancora");
    params.emptySubtitle = searching
                               ? QStringLiteral("Nessun utente combacia con la ricerca.")
                               : QStringLiteral("Crea il primo utente col pulsante qui sopra.");
    body_->setParams(std::move(params));
}

QWidget* UtentiScreen::buildTable(const Rec& team) {
    const std::vector<Rec> users = _filtra(team.l("users"), search_);
    const std::vector<Rec> owned = team.l("ownedCompanies");
    const QStringList shown = columns();
    QList<VColumn> columns;
    for (const Column& column : columnTable()) {
        // Headers follow the order of columnTable while the cells below follow shown, so the two
        // orders must agree for values to stand under their headers.
        if (shown.contains(column.key))
            columns.append({column.header, column.flex});
    }
    auto* table = new VTable(
        {.columns = columns,
         .rowCount = int(users.size()),
         .cells = [this, users, shown, owned](int row) -> QList<QWidget*> {
             QList<QWidget*> cells;
             for (const QString& key : shown) cells << cell(users[row], key, owned);
             return cells;
         },
         .actions = [this, users, owned](int row) -> QWidget* {
             const Rec user = users[row];
             auto* manage = new VButton(
                 {.onPressed = [this, user, owned] { showAccessoUtente(this, user, owned); },
                  .label = QStringLiteral("Gestisci"),
                  .variant = VVariant::ghost,
                  .size = VSize::sm});
             return Row{Spacer(), manage}.build();
         },
         .actionsWidth = kActionsWidth,
         .dense = prefs_->compact()});
    table->setObjectName(QStringLiteral("utenti-table"));
    return new ContentCard(table, kSectionPadding);
}

QWidget* UtentiScreen::cell(const Rec& user, const QString& column, const std::vector<Rec>& owned) {
    if (column == u"nome")
        return new ToneText(user.s("name"), {.pixelSize = 14, .weight = QFont::Medium});
    if (column == u"email")
        return new ToneText(user.s("email"), {.pixelSize = 14, .colour = _muted});
    // One badge per membership, wrapping onto further lines when they do not fit; a user without
    // companies gets an empty cell.
    auto* badges = new QWidget;
    auto* flow = new WrapLayout(badges, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Rec& membership : user.l("companies"))
        flow->addWidget(new VBadge({.label = membershipText(membership, owned), .inText = true}));
    return badges;
}

}  // namespace vellutara
