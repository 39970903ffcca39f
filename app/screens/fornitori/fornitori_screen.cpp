/*
 * Shows the suppliers as a searchable list and starts their creation, editing, mailing and
 * deletion. ListFollow ties the supplier provider to the status view, whose builder turns the
 * loaded rows into a list through buildList(), row() and _field(). A new search text or a change
 * of the module preferences goes through refresh(), which hands the view new parameters. Saving in
 * the dialog and deleting here both invalidate the provider instead of editing the rows in place.
 */
#include "screens/fornitori/fornitori_screen.h"

#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/url_encoding.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/fornitori/fornitore_form.h"
#include "widgets/module_prefs.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace vellutara {

namespace {

using namespace kit::tree;

QColor _muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* _text(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                std::function<QColor(const VTokens&)> colour = {}) {
    return new ToneText(value, {.pixelSize = size, .weight = weight, .colour = std::move(colour)});
}

// Skips the keys for which the record has no value, so no separator is left dangling: a street
// "Via Roma 1" and province "MI" without a city give "Via Roma 1, MI". The dash appears when
// nothing is present.
QString _joined(const Rec& record, std::initializer_list<const char*> keys,
                const QString& separator) {
    QStringList present;
    for (const char* key : keys) {
        if (const std::optional<QString> value = record.n(key))
            present << *value;
    }
    return present.isEmpty() ? QStringLiteral("—") : present.join(separator);
}

}  // namespace

FornitoreRow::FornitoreRow(QWidget* content, bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact), phone_(new PhoneObserver(this)) {
    // The layout has to exist before applyPhone() runs, because that method sets the margins on
    // layout().
    Column{Flex(1, content)}.applyTo(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, &FornitoreRow::applyPhone);
    // The signal reports later changes; this call sets the margins for the state at construction.
    applyPhone(phone_->isPhone());
}

bool FornitoreRow::isCard() const {
    return phone_->isPhone();
}

// On phones the bottom margin is 8 + 8 = 16, the card's padding plus the gap below it, and
// compact_ has no effect. On the desktop the sides are 0 and top and bottom are 12, or 6 when
// compact.
void FornitoreRow::applyPhone(bool phone) {
    const int vertical = compact_ ? kCompactPadding : kPadding;
    // The card's gap below it is part of the row, so the list's own spacing stays the same.
    layout()->setContentsMargins(phone ? QMargins(kCardPadding.left(), kCardPadding.top(),
                                                  kCardPadding.right(),
                                                  kCardPadding.bottom() + kCardGap)
                                       : QMargins(0, vertical, 0, vertical));
    // The border depends on the same phone state as the margins, so the row is repainted with
    // them.
    update();
}

void FornitoreRow::paintEvent(QPaintEvent*) {
    if (!isCard())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VThemeX::v(this).border, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen one unit wide is centred on its path, so the half-unit inset keeps the whole stroke
    // inside the row. The bottom also rises by the gap: in a row 100 high the path ends at 100 -
    // 0.5 - 8 = 91.5.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kCardGap);
    painter.drawRoundedRect(card, kCardRadius, kCardRadius);
}

QString FornitoriScreen::pageDescription() {
    return QStringLiteral(
        "Anagrafica fornitori dell'azienda attiva: usata dalle Fatture di Acquisto.");
}

// These keys are also spelled out in columnLabels() and compared in _field(), so a new or renamed
// column has to be changed in all three places.
const QStringList& FornitoriScreen::columnKeys() {
    static const QStringList keys{QStringLiteral("identita"), QStringLiteral("indirizzo"),
                                  QStringLiteral("contatti")};
    return keys;
}

ModuleLabels FornitoriScreen::columnLabels() {
    return {{QStringLiteral("identita"), QStringLiteral("Identità e P.IVA")},
            {QStringLiteral("indirizzo"), QStringLiteral("Indirizzo")},
            {QStringLiteral("contatti"), QStringLiteral("Contatti")}};
}

std::vector<Rec> FornitoriScreen::_filtra(const std::vector<Rec>& fornitori,
                                          const QString& search) {
    // The query is matched as one piece within a single field: " ROSSI " finds "Rossi Srl", but a
    // name and a telephone typed together match nothing unless one field holds both. A query of
    // blanks returns the full list.
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return fornitori;
    std::vector<Rec> found;
    for (const Rec& fornitore : fornitori) {
        for (const char* key :
             {"nome_ragione_sociale", "codice_fiscale_piva", "email", "telefono"}) {
            if (fornitore.s(key).toLower().contains(query)) {
                found.push_back(fornitore);
                // Stops at the first matching field, so a supplier whose name and e-mail both
                // match is listed once.
                break;
            }
        }
    }
    return found;
}

QString FornitoriScreen::indirizzo(const Rec& fornitore) {
    return _joined(fornitore, {"via", "citta", "provincia"}, QStringLiteral(", "));
}

QString FornitoriScreen::contatti(const Rec& fornitore) {
    return _joined(fornitore, {"telefono", "email"}, QStringLiteral(" · "));
}

FornitoriScreen::FornitoriScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<Listed<Rec>>(
        {.builder = [this](const Listed<Rec>& fornitori) { return buildList(fornitori.rows); },
         .onRetry =
             [this] {
                 kit::ProviderScope::of(this).invalidate(fornitoriProvider);
             }});
    // Needs body_, so it comes after the view is created.
    new ListFollow<Rec>(body_, fornitoriProvider);

    auto* nuovo = new VButton({.onPressed = [this] { _apriForm(std::nullopt); },
                               .label = QStringLiteral("Nuovo fornitore"),
                               .icon = lucide::kPlus,
                               .variant = VVariant::primary});
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(),
         .description = pageDescription(),
         .actions = {new ModuleCustomizeButton(QStringLiteral("fornitori"), columnLabels()), nuovo},
         .onSearch = [this](const QString& text) { setSearch(text); },
         .searchHint = QStringLiteral("Cerca fornitori..."),
         .child = body_},
        this);
    // Uses the same module key as the customize button above, so both refer to the same
    // preferences. It must exist before refresh(), columns() or buildList() reads prefs_.
    prefs_ = new ModulePrefsWatch(this, QStringLiteral("fornitori"), [this] { refresh(); });
    Column{Flex(1, scaffold_)}.applyTo(this);
    refresh();
}

FornitoriScreen::~FornitoriScreen() = default;

void FornitoriScreen::setSearch(const QString& search) {
    search_ = search;
    refresh();
}

QStringList FornitoriScreen::columns() const {
    return visibleColumns(prefs_->value(), columnKeys());
}

// Starts from the view's current parameters and replaces the emptiness test and the empty texts,
// so the builder and the retry action set in the constructor are kept.
void FornitoriScreen::refresh() {
    scaffold_->setTitle(moduleTitle(prefs_->value(), pageTitle()));
    StatusViewParams<Listed<Rec>> params = body_->params();
    const QString search = search_;
    // Emptiness is judged after filtering, so a search without hits shows the empty text even when
    // suppliers are loaded. The lambda holds its own copy of the search text, which is why each
    // new search must pass through here.
    params.isEmpty = [search](const Listed<Rec>& fornitori) {
        return _filtra(fornitori.rows, search).empty();
    };
    const bool searching = !search_.isEmpty();
    params.emptyTitle = searching ? QStringLiteral("Nessun fornitore trovato")
                                  : QStringLiteral("Nessun fornitore ancora");
    params.emptySubtitle = searching
                               ? QStringLiteral("Nessun fornitore combacia con la ricerca.")
                               : QStringLiteral(
                                     "Crea il primo fornitore per iniziare a registrare le fatture "
                                     "di acquisto.");
    body_->setParams(std::move(params));
}

// Search text, columns and density are read once per build, so the rows of one list agree with
// each other and with the footer.
QWidget* FornitoriScreen::buildList(const std::vector<Rec>& all) {
    const std::vector<Rec> fornitori = _filtra(all, search_);
    const QStringList shown = columns();
    const bool compact = prefs_->compact();

    auto* list = new kit::LazyList;
    list->setObjectName(QStringLiteral("fornitori-list"));
    list->setSpacing(kRowGap);
    // Counts the rows left after filtering: with 40 suppliers and 3 hits the number is 3.
    list->setFooter(
        _text(countPhrase(qint64(fornitori.size()), QStringLiteral("%1 fornitore totale."),
                          QStringLiteral("%1 fornitori totali.")),
              12, QFont::Normal, _muted));
    // The builder captures copies, because the list asks for rows by index and the vector passed
    // to buildList() is only borrowed. The row count must match the captured vector.
    list->setRows({.build =
                       [this, fornitori, shown, compact](int index) {
                           return row(fornitori[index], shown, compact);
                       }},
                  int(fornitori.size()));
    return new ContentCard(list, kSectionPadding);
}

QWidget* FornitoriScreen::row(const Rec& fornitore, const QStringList& columns, bool compact) {
    std::vector<Node> parts{spacing(0)};
    for (const QString& column : columns) {
        parts.push_back(Flex(1, _field(fornitore, column)));
        // The gap follows each column, the last one included, so it also separates the columns
        // from the buttons; spacing(0) adds nothing between the buttons themselves.
        parts.push_back(Gap(FornitoreRow::kColumnGap));
    }
    const auto button = [](char32_t icon, const QString& tooltip, std::function<void()> action,
                           bool destructive = false) {
        return new VIconButton({.icon = icon,
                                .onPressed = std::move(action),
                                .tooltip = tooltip,
                                .size = kButtonSide,
                                .iconSize = kButtonIcon,
                                .destructive = destructive});
    };
    // A supplier without an e-mail gets no mail button, so the optional captured by the action
    // holds a value whenever it is dereferenced.
    if (const std::optional<QString> email = fornitore.n("email")) {
        parts.push_back(Align(
            Qt::AlignVCenter, button(lucide::kMail, QStringLiteral("Invia mail"), [this, email] {
                if (kit::Router* router = kit::Router::of(this))
                    router->go(QStringLiteral("/mail?to=") + kit::percentEncoded(*email));
            })));
    }
    // The action holds its own copy of the record, so it does not depend on the reference passed
    // to row() once this method has returned.
    parts.push_back(Align(Qt::AlignVCenter, button(lucide::kPencil, QStringLiteral("Modifica"),
                                                   [this, fornitore] { _apriForm(fornitore); })));
    parts.push_back(Align(Qt::AlignVCenter, button(
                                                lucide::kTrash2, QStringLiteral("Elimina"),
                                                [this, fornitore] { _elimina(fornitore); }, true)));
    auto* line = phoneStack(Row(parts).build());
    auto* row = new FornitoreRow(line, compact);
    // The id keeps the names of the rows apart: supplier 7 becomes "fornitore-7".
    row->setObjectName(QStringLiteral("fornitore-") + QString::number(fornitore.id()));
    row->setAccessibleName(fornitore.s("nome_ragione_sociale"));
    return row;
}

// A key other than the first two falls through to the contacts text, so a new column needs its own
// branch before the last return.
QWidget* FornitoriScreen::_field(const Rec& fornitore, const QString& column) {
    if (column == u"identita") {
        const std::optional<QString> piva = fornitore.n("codice_fiscale_piva");
        QWidget* texts =
            Column{spacing(2), _text(fornitore.s("nome_ragione_sociale"), 14, QFont::Medium),
                   piva ? _text(*piva, 12, QFont::Normal, _muted) : nullptr}
                .build();
        return Row{spacing(8), Align(Qt::AlignTop, new LucideGlyph(kIdentityIcon, 16, _muted)),
                   Flex(1, texts)}
            .build();
    }
    if (column == u"indirizzo")
        return _text(indirizzo(fornitore), 14, QFont::Normal, _muted);
    return _text(contatti(fornitore), 14, QFont::Normal, _muted);
}

// The returned route is not needed: after a save the form itself invalidates the provider that
// this page follows.
void FornitoriScreen::_apriForm(std::optional<Rec> fornitore) {
    showFornitoreForm(this, std::move(fornitore));
}

// Takes the record by value, so the coroutine keeps its own copy while the request runs, even if
// the row that started it is rebuilt.
QCoro::Task<> FornitoriScreen::_elimina(Rec fornitore) {
    const QPointer<FornitoriScreen> self(this);
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const auto api = container.read(anagraficheApiProvider);
    try {
        QCoro::Task<> request = api->eliminaFornitore(fornitore.id());
        co_await std::move(request);
    } catch (const AppError& error) {
        // The page may have been closed during the await, and the toast needs a living widget to
        // attach to.
        if (self)
            toast(self,
                  apiMessage(error, QStringLiteral("Impossibile eliminare: probabilmente è "
                                                   "collegato a fatture di acquisto esistenti.")),
                  {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    toast(self, QStringLiteral("Fornitore eliminato."));
    // The scope is looked up again from the page, which is why self has to be tested first.
    kit::ProviderScope::of(self).invalidate(fornitoriProvider);
}

}  // namespace vellutara
