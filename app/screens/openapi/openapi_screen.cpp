/*
 * Shows what the calls to Openapi cost: a row of four figures on top and, below it, a spinner, an
 * error, an empty notice or the detailed tables. Two providers feed it, the usage record and the
 * remaining credit; the screen watches both from its first show, and a change in either redraws
 * from their current state instead of patching widgets. The free functions turn loosely typed
 * record fields into texts and then into rows, in a wide or a phone form. The finished widgets go
 * into two hosts that stay in place while their content is swapped.
 */
#include "screens/openapi/openapi_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/v_button.h"
#include "controls/v_spinner.h"
#include "controls/v_stat_card.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/openapi_api.h"
#include "core/responsive.h"
#include "core/session_scoped.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/openapi/openapi_colours.h"
#include "state/shared_state.h"

#include <QBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

// The intermediary's hosts as they appear in the service's endpoint keys.
constexpr auto kInvoicingHost = "sdi.openapi.it";
constexpr auto kWalletHost = "console.openapi.com";
constexpr auto kAuthHost = "oauth.openapi.it";

constexpr char32_t kRefreshIcon = lucide::kRefreshCw;
constexpr double kLowCredit = 5.0;

// Builds a key in the form the usage record uses, for example "POST:sdi.openapi.it/IT-invoices".
// The colon after the method is what _metodo() and _etichetta() split on, so the three places must
// agree on it.
QString key(const char* method, const char* host, const char* path) {
    return QString::fromLatin1(method) + QLatin1Char(':') + QString::fromLatin1(host) +
           QString::fromLatin1(path);
}

const QList<std::pair<QString, QString>>& labelTable() {
    // Built on the first call and kept, so the references handed out stay valid. _etichetta()
    // compares whole keys, so "/IT-invoices" and "/IT-invoices_import" cannot be mistaken for each
    // other, whatever their order here.
    static const QList<std::pair<QString, QString>> table{
        {key("POST", kInvoicingHost, "/IT-invoices"), QStringLiteral("Invio fattura allo SdI")},
        {key("POST", kInvoicingHost, "/IT-invoices_import"),
         QStringLiteral("Importazione fattura esistente")},
        {key("POST", kInvoicingHost, "/IT-invoices_validate"),
         QStringLiteral("Verifica formale di una fattura (gratuita)")},
        {key("GET", kInvoicingHost, "/IT-invoices"),
         QStringLiteral("Lettura elenco / dettaglio fatture")},
        {key("GET", kInvoicingHost, "/IT-configurations"),
         QStringLiteral("Lettura configurazione azienda")},
        {key("POST", kInvoicingHost, "/IT-configurations"),
         QStringLiteral("Modifica configurazione azienda")},
        {key("PATCH", kInvoicingHost, "/IT-configurations"),
         QStringLiteral("Aggiornamento configurazione azienda")},
        {key("GET", kInvoicingHost, "/IT-receipts"), QStringLiteral("Lettura ricevute")},
        {key("GET", kWalletHost, "/wallet"), QStringLiteral("Lettura credito (console)")},
        {key("GET", kAuthHost, "/credit"), QStringLiteral("Lettura credito residuo")},
        {key("GET", kAuthHost, "/token"), QStringLiteral("Lettura token")},
        {key("GET", kAuthHost, "/scopes"), QStringLiteral("Lettura permessi")},
    };
    return table;
}

// A count: a real counts by its whole part; anything else as 0.
qint64 countOf(const Json& value) {
    return jsonWhole(value).value_or(0);
}

// A number or a numeric text; 0 otherwise.
double costOf(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        // A non-finite value would spoil the sum of a whole day in history(), so it counts as 0.
        return std::isfinite(number) ? number : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        const double number = jsonText(value).trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? number : 0;
    }
    return 0;
}

// The field has mixed types: false means there is no limit and is spelled out, null gives a dash,
// and anything else, such as a number, is shown as its own text.
QString limitText(const Json& value) {
    if (value.is_boolean() && !value.get<bool>())
        return QStringLiteral("nessuno");
    // An absent limit is no limit the service stated; "null" would read as a fault.
    if (value.is_null())
        return QStringLiteral("—");
    return jsonText(value);
}

QLabel* colouredLabel(const QString& content, double px, QFont::Weight weight,
                      const QColor& colour) {
    auto* label = new QLabel(content);
    // Some of these texts come from the service; as plain text, any markup in them is shown
    // literally instead of being interpreted.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(qRound(px));
    // QFont takes whole pixels only, so a fractional size is set in points, which replaces the
    // pixel size set above: 12.5 px becomes 9.375 pt, equal to 12.5 px at 96 dpi.
    if (px != std::floor(px))
        font.setPointSizeF(px * 0.75);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QWidget* rule(const VTokens& tokens) {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget does not paint its palette's Window colour unless it is told to fill its
    // background; without this the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, tokens.border);
    line->setPalette(palette);
    return line;
}

// The method badge and the operation's label, wrapping.
QWidget* operation(const QString& endpoint, const VTokens& tokens, double px,
                   QFont::Weight weight) {
    // The label wraps within the room beside the badge: a wrap layout would place a
    // word-wrapped label at its narrow size hint and break short names for no reason.
    QLabel* label = colouredLabel(_etichetta(endpoint), px, weight, tokens.foreground);
    // Endpoints without a known label show their host and path, which can be long; the expanding
    // policy below lets the label take the room left by the badge before it wraps.
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return Row{
        spacing(8),
        Align(Qt::AlignTop, new VBadge({.label = _metodo(endpoint), .color = tokens.foreground})),
        Flex(1, Align(Qt::AlignTop, Named(QStringLiteral("etichetta"), label)))}
        .build();
}

// Paid calls stand out in semi-bold amber and a count below 1 is a quiet "0". On the phone that
// zero is semi-bold too, matching the other values of its row.
QLabel* paidText(qint64 paid, double px, const VTokens& tokens, bool phone) {
    if (paid < 1)
        return colouredLabel(QStringLiteral("0"), px, phone ? QFont::DemiBold : QFont::Normal,
                             phone ? tokens.foreground : tokens.foreground);
    return colouredLabel(QString::number(paid), px, QFont::DemiBold,
                         tone::ink(tokens, QColor::fromRgba(fixed::kOpenapiPaid)));
}

// A missing or unreadable cost arrives from costOf() as 0, so in the tables it looks the same as a
// call that costs nothing: both give a dash.
QString costText(double cost) {
    return cost > 0 ? eur(cost) : QStringLiteral("—");
}

// A cell of a table row: its share of the row whatever its content asks for.
Node flexCell(QWidget* cell, int weight, Qt::Alignment alignment) {
    // Each row is a layout of its own, so columns line up between rows only if the widths come
    // from the weights alone. Ignored drops the content's width hint; with Preferred, a long label
    // would shift the cells of its row.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHorizontalStretch(weight);
    cell->setSizePolicy(policy);
    // The alignment reaches the text of a bare label only. For a composite cell, such as an
    // operation or a phone cell, the argument has no effect.
    if (auto* label = qobject_cast<QLabel*>(cell))
        label->setAlignment(alignment | Qt::AlignTop);
    return Flex(weight, Align(Qt::AlignTop, cell));
}

// Shares of the wide table's columns, adding up to 100: with 1000 px left after gaps and padding,
// the operation gets about 460. The order is that of the titles and of the cells in wideVoci(),
// and a new column needs an entry here.
constexpr int kWeights[] = {46, 14, 14, 13, 13};

QWidget* wideVoci(const std::vector<Rec>& voci, const VTokens& tokens) {
    // The rows keep the style's 6 px between cells.
    std::vector<Node> header{padding(0, 8), spacing(6)};
    const QStringList titles{QStringLiteral("Operazione"), QStringLiteral("Chiamate"),
                             QStringLiteral("A pagamento"), QStringLiteral("Costo stimato"),
                             QStringLiteral("Limite")};
    for (int index = 0; index < titles.size(); ++index) {
        header.push_back(
            flexCell(colouredLabel(titles[index], 12.5, QFont::DemiBold, tokens.mutedForeground),
                     kWeights[index], index == 0 ? Qt::AlignLeft : Qt::AlignRight));
    }
    // The header stands even when there are no entries, so an empty list still shows the column
    // titles; phoneVoci() gives an empty column in that case.
    std::vector<Node> rows{Row(header).build()};
    for (const Rec& voce : voci) {
        rows.push_back(rule(tokens));
        const QString endpoint = voce.s("endpoint");
        rows.push_back(
            Named(QStringLiteral("voce"),
                  Row{padding(0, 8), spacing(6),
                      flexCell(operation(endpoint, tokens, 14, QFont::Normal), kWeights[0],
                               Qt::AlignLeft),
                      flexCell(colouredLabel(QString::number(countOf(voce.raw("chiamate"))), 14,
                                             QFont::Normal, tokens.foreground),
                               kWeights[1], Qt::AlignRight),
                      flexCell(paidText(countOf(voce.raw("aPagamento")), 14, tokens, false),
                               kWeights[2], Qt::AlignRight),
                      flexCell(colouredLabel(costText(costOf(voce.raw("costoStimato"))), 14,
                                             QFont::Normal, tokens.foreground),
                               kWeights[3], Qt::AlignRight),
                      flexCell(colouredLabel(limitText(voce.raw("limite")), 14, QFont::Normal,
                                             tokens.mutedForeground),
                               kWeights[4], Qt::AlignRight)}));
    }
    return Named(QStringLiteral("voci"), Column(rows)).build();
}

QWidget* phoneCell(const QString& caption, QLabel* value, const VTokens& tokens) {
    return Column{colouredLabel(caption, 11.5, QFont::Normal, tokens.mutedForeground), value}
        .build();
}

// There is no header row on a phone, so each entry carries its own captions: the operation on top,
// then four cells of equal weight below it, which keeps the figures in line from one entry to the
// next.
QWidget* phoneVoci(const std::vector<Rec>& voci, const VTokens& tokens) {
    std::vector<Node> rows;
    for (const Rec& voce : voci) {
        rows.push_back(rule(tokens));
        const auto value = [&tokens](const QString& content) {
            return colouredLabel(content, 14, QFont::DemiBold, tokens.foreground);
        };
        const QList<QWidget*> four{
            phoneCell(QStringLiteral("Chiamate"),
                      value(QString::number(countOf(voce.raw("chiamate")))), tokens),
            phoneCell(QStringLiteral("A pagamento"),
                      paidText(countOf(voce.raw("aPagamento")), 14, tokens, true), tokens),
            phoneCell(QStringLiteral("Costo"), value(costText(costOf(voce.raw("costoStimato")))),
                      tokens),
            phoneCell(QStringLiteral("Limite"), value(limitText(voce.raw("limite"))), tokens)};
        std::vector<Node> cells;
        for (QWidget* cell : four) cells.push_back(flexCell(cell, 1, Qt::AlignLeft));
        rows.push_back(
            Named(QStringLiteral("voce"),
                  Column{padding(0, 10), operation(voce.s("endpoint"), tokens, 14.5, QFont::Medium),
                         Gap(8), Row(cells)}));
    }
    return Named(QStringLiteral("voci"), Column(rows)).build();
}

// The one place where the two forms are chosen. Both take the same entries and name their parts
// "voci" and "voce", so a change to the fields shown has to be made in both.
QWidget* voci(const std::vector<Rec>& entries, const VTokens& tokens, bool phone) {
    return phone ? phoneVoci(entries, tokens) : wideVoci(entries, tokens);
}

VSection* section(const QString& title, QWidget* child) {
    return new VSection({.title = title, .child = child, .padding = kSectionPadding});
}

QWidget* allowances(const Json& limits, const VTokens& tokens) {
    std::vector<Node> rows{spacing(8)};
    for (auto it = limits.begin(); it != limits.end(); ++it) {
        const Json& allowance = it.value();
        // The type is tested before the lookup because value() needs an object. An entry that is
        // no object, or has no "limite", ends up with limit 0 and so takes the branch for calls
        // without a free allowance.
        const qint64 limit = allowance.is_object() ? countOf(allowance.value("limite", Json())) : 0;
        const qint64 used = allowance.is_object() ? countOf(allowance.value("usate", Json())) : 0;
        QLabel* name = colouredLabel(_etichetta(QString::fromStdString(it.key())), 14,
                                     QFont::Normal, tokens.foreground);
        name->setWordWrap(true);
        QLabel* figure = nullptr;
        if (limit != 0) {
            // The warning starts at four fifths of the allowance, bound included: with a limit of
            // 50, 40 used calls turn the figure red and 39 do not. Going over the limit keeps it
            // red.
            const bool nearlyUsed = double(used) >= 0.8 * double(limit);
            figure = colouredLabel(
                QString::number(used) + QStringLiteral(" / ") + QString::number(limit), 14,
                QFont::Normal,
                nearlyUsed ? tone::ink(tokens, QColor::fromRgba(fixed::kOpenapiWarning))
                           : tokens.mutedForeground);
        } else {
            figure = colouredLabel(QStringLiteral("a pagamento (nessuna chiamata gratuita)"), 14,
                                   QFont::Normal,
                                   tone::ink(tokens, QColor::fromRgba(fixed::kOpenapiPaid)));
        }
        // A row inside the column spaces its cells as the column spaces its rows.
        rows.push_back(Row{spacing(8), Flex(1, name),
                           Align(Qt::AlignRight, Named(QStringLiteral("limite"), figure))});
    }
    return Named(QStringLiteral("limiti"), Column(rows)).build();
}

QWidget* history(const std::vector<Rec>& giorni, const VTokens& tokens, bool phone) {
    std::vector<Node> rows;
    for (const Rec& giorno : giorni) {
        const std::vector<Rec> entries = giorno.l("voci");
        double total = 0;
        // The day's total is added up here from its entries, not read from the record. An entry
        // without a readable cost adds 0, and a day that totals 0 shows an amount, not the dash of
        // costText().
        for (const Rec& voce : entries) total += costOf(voce.raw("costoStimato"));
        QLabel* sum = colouredLabel(eur(total) + QStringLiteral(" stimati"), 12, QFont::Normal,
                                    tokens.mutedForeground);
        rows.push_back(
            Row{colouredLabel(dataIt(giorno.n("giorno")), 14, QFont::Medium, tokens.foreground),
                Spacer(), Named(QStringLiteral("totaleGiorno"), sum)});
        rows.push_back(voci(entries, tokens, phone));
        rows.push_back(Gap(18));
    }
    return Named(QStringLiteral("giorni"), Column(rows)).build();
}

QWidget* sections(const Rec& record, const VTokens& tokens, bool phone) {
    // Without "mese" the section keeps its title and has nothing inside, whereas the limits
    // section below is left null, title included, when the record holds no limits.
    const std::optional<Rec> mese = record.o("mese");
    QWidget* month = Column{mese ? voci(mese->l("voci"), tokens, phone) : nullptr}.build();
    const Json& limits = record.raw("limitiGiornalieri");
    VSection* limitSection =
        limits.is_object() && !limits.empty()
            ? section(QStringLiteral("Limiti giornalieri"), allowances(limits, tokens))
            : nullptr;
    // The two prices are words only: no amount on the page is computed from them, since costs
    // arrive ready in "costoStimato". If the service changes its rates, this text has to be
    // changed by hand.
    QLabel* note = colouredLabel(
        QStringLiteral("Il costo è una stima: Openapi indica quante chiamate sono a pagamento ma "
                       "non il prezzo; uso 0,049 € per un invio e 0,03 € per un'importazione. "
                       "Il credito residuo in alto è il dato reale."),
        12, QFont::Normal, tokens.mutedForeground);
    note->setWordWrap(true);
    return Column{
        spacing(16),
        Named(QStringLiteral("mese"), section(QStringLiteral("Riepilogo del mese"), month)),
        Named(QStringLiteral("limitiGiornalieri"), limitSection),
        section(QStringLiteral("Storico per giorno (ultimi 31 giorni)"),
                history(record.l("giorni"), tokens, phone)),
        note}
        .build();
}

// A period missing from the record gives a dash, while one that is present with no cost gives a
// zero amount. With 12 calls, 3 of them paid, the line below reads "12 chiamate, 3 a pagamento";
// the comma and space belong to the first phrase.
VStatCard* riepilogo(const QString& label, const std::optional<Rec>& summary) {
    if (!summary)
        return new VStatCard({.label = label, .value = QStringLiteral("—")});
    return new VStatCard(
        {.label = label,
         .value = eur(costOf(summary->raw("costoStimato"))),
         .sub = countPhrase(countOf(summary->raw("chiamate")), QStringLiteral("%1 chiamata, "),
                            QStringLiteral("%1 chiamate, ")) +
                QString::number(countOf(summary->raw("aPagamento"))) +
                QStringLiteral(" a pagamento")});
}

// A host whose one child replaceChild() swaps.
QWidget* swapHost() {
    auto* host = new QWidget;
    QBoxLayout* layout = nullptr;
    kit::Keep(layout, Column{}).applyTo(host);
    return host;
}

// The old content is cleared before the new child goes in, or the two would stand one under the
// other. The cast is unchecked, so the host must come from swapHost(), which gives it a box
// layout.
void replaceChild(QWidget* host, QWidget* child) {
    auto* layout = static_cast<QBoxLayout*>(host->layout());
    kit::discardItems(layout);
    layout->addWidget(child);
}

}  // namespace

// Nothing is caught here: a failed request leaves through the task, and rebuildBelow() looks for
// it with hasError(). A refusal that the service reports inside a normal answer passes as a value
// and is found later in its "errore" field.
const kit::FutureProvider<Rec> openapiUtilizzoProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        const auto api = ref.read(openapiApiProvider);
        QCoro::Task<Rec> task = api->utilizzo();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

// Takes what stands before the first colon: "GET:oauth.openapi.it/token" gives "GET". A key
// without a colon comes back whole, so the badge still has a text.
QString _metodo(const QString& key) {
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    return colon < 0 ? key : key.left(colon);
}

// Unknown keys stay readable: a path missing from the table, such as
// "GET:sdi.openapi.it/IT-invoices/7", loses its method, which the badge already shows, and gives
// "sdi.openapi.it/IT-invoices/7". Only a prefix of capital letters is cut.
QString _etichetta(const QString& key) {
    for (const auto& [known, label] : labelTable()) {
        if (known == key)
            return label;
    }
    static const QRegularExpression kMethod(QStringLiteral("^[A-Z]+:"));
    QString rest = key;
    return rest.remove(kMethod);
}

// Builds the frame with both hosts empty. Providers are left for subscribe(), since the scope is
// looked up from this widget, which may not yet have its place in the window while it is being
// constructed.
OpenapiScreen::OpenapiScreen(QWidget* parent) : QWidget(parent) {
    aggiorna_ = new VButton({.onPressed =
                                 [this] {
                                     // Both are read again because the figures on top mix the two
                                     // sources: the first card comes from the credit, the other
                                     // three from the usage record.
                                     auto& container = kit::ProviderScope::of(this);
                                     container.invalidate(openapiUtilizzoProvider);
                                     container.invalidate(openapiCreditoProvider);
                                 },
                             .label = QStringLiteral("Aggiorna"),
                             .icon = kRefreshIcon,
                             .variant = VVariant::outline});

    cardsHost_ = swapHost();
    belowHost_ = swapHost();
    QScrollArea* scroll =
        pageScroll(Column{padding(0, 0, 0, 16), cardsHost_, Gap(16), belowHost_, Spacer()}.build());

    scaffold_ = new ModuleScaffold(
        {.title = QStringLiteral("Openapi — utilizzo e costi"),
         .description = QStringLiteral("Storico delle chiamate a Openapi (fatturazione "
                                       "elettronica). La lettura di questi dati è gratuita."),
         .actions = {aggiorna_},
         .child = scroll},
        this);
    Column{Flex(1, scaffold_)}.applyTo(this);

    // Crossing the phone width redraws only the lower part, as the cards do not depend on it.
    // Before the first show there is no subscription for rebuildBelow() to read, hence the test.
    phone_ = new PhoneObserver(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        if (subscribed_)
            rebuildBelow();
    });
}

OpenapiScreen::~OpenapiScreen() = default;

// Searches the host instead of keeping pointers, because rebuildCards() makes new cards on every
// change. The list is empty until the page is first shown.
QList<VStatCard*> OpenapiScreen::cards() const {
    return cardsHost_->findChildren<VStatCard*>();
}

// Show events come again each time the page returns to view; the flag keeps the subscriptions to
// one set.
void OpenapiScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!subscribed_)
        subscribe();
}

void OpenapiScreen::subscribe() {
    subscribed_ = true;
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    // The usage record feeds both parts of the page, so its changes redraw both; the credit
    // appears in the cards alone, so its changes leave the tables untouched.
    utilizzo_ = container.watch(openapiUtilizzoProvider, [this] {
        rebuildCards();
        rebuildBelow();
    });
    credito_ = container.watch(openapiCreditoProvider, [this] { rebuildCards(); });
    // Draws the state as it is now, without waiting for a change. This comes after both watches
    // because rebuildCards() reads the two subscriptions together.
    rebuildCards();
    rebuildBelow();
}

// Looks at values only, not at loading or failure: whatever is absent becomes a dash, so a failed
// credit read still leaves the three spending cards filled. Errors of the usage read are reported
// by rebuildBelow().
void OpenapiScreen::rebuildCards() {
    const std::optional<Rec> record = utilizzo_.read().value();
    const std::optional<OpenapiCredito> credit = credito_.read().value();
    // The amount can be absent at two levels, no credit record at all or a record without the
    // figure. Both collapse into one empty optional, and neither is taken for a credit of 0, which
    // would turn red.
    const std::optional<double> credito = credit ? credit->credito : std::nullopt;
    VStatCardOptions first{.label = QStringLiteral("Credito residuo"),
                           .value = credito ? eur(*credito) : QStringLiteral("—")};
    // The bound is excluded: a credit of 5.00 keeps the normal colour, 4.99 turns red.
    if (credito && *credito < kLowCredit)
        first.valueColor = QColor::fromRgba(fixed::kOpenapiWarning);
    const auto period = [&record](const char* name) {
        return record ? record->o(name) : std::nullopt;
    };
    auto* row = new StatRow({new VStatCard(std::move(first)),
                             riepilogo(QStringLiteral("Spesa stimata oggi"), period("oggi")),
                             riepilogo(QStringLiteral("Spesa stimata questo mese"), period("mese")),
                             riepilogo(QStringLiteral("Spesa stimata quest'anno"), period("anno"))},
                            4);
    replaceChild(cardsHost_, row);
}

// Picks one of four states, and the order of the tests matters: loading comes first, so a new read
// replaces an old error or table with the spinner, and an error comes before the empty check, so
// that a failure is not presented as a month without calls.
void OpenapiScreen::rebuildBelow() {
    const kit::AsyncValue<Rec>& state = utilizzo_.read();
    const VTokens& tokens = VThemeScope::of(this);
    const std::optional<Rec>& record = state.value();
    // The answer may have arrived and still carry an error text of its own. It is looked at only
    // if the read itself succeeded, so a value left beside a failure cannot hide that failure.
    const std::optional<QString> errore =
        record && !state.hasError() ? record->n("errore") : std::nullopt;
    QWidget* next = nullptr;
    if (state.isLoading()) {
        below_ = Below::spinner;
        next = Column{padding(40), Flex(1, Align(Qt::AlignCenter, new VSpinner(24)))}.build();
    } else if (state.hasError() || errore) {
        below_ = Below::error;
        const StatusError error = errore ? StatusError(*errore) : StatusError(state.error());
        next = new StatusView<Rec>({.error = error,
                                    .builder = [](const Rec&) { return new QWidget; },
                                    .onRetry =
                                        [this] {
                                            kit::ProviderScope::of(this).invalidate(
                                                openapiUtilizzoProvider);
                                        }});
    } else if (!record || record->l("giorni").empty()) {
        // The daily history alone decides: a record with month figures or limits but no days still
        // shows the empty notice here, while the cards on top keep their amounts.
        below_ = Below::empty;
        next =
            new StatusView<Rec>({.data = record.value_or(Rec()),
                                 .builder = [](const Rec&) { return new QWidget; },
                                 .isEmpty = [](const Rec&) { return true; },
                                 .emptyTitle = QStringLiteral("Nessuna chiamata recente"),
                                 .emptySubtitle = QStringLiteral(
                                     "Non risultano chiamate a Openapi negli ultimi 31 giorni.")});
    } else {
        below_ = Below::sections;
        next = sections(*record, tokens, phone_->isPhone());
    }
    // Kept in step with the host: replaceChild() discards the previous widget, so a pointer left
    // at the old one would no longer refer to what is on show.
    belowWidget_ = next;
    replaceChild(belowHost_, next);
}

}  // namespace vellutara
