/*
 * Shows the user's companies as cards and opens the dialogs that create or edit them. A status
 * view holds the list's state and calls buildCards() for the rows, which makes one card per
 * company and puts them in a grid. The grid has no Qt layout: one routine both measures it for a
 * given width and places the cards on a resize, so the two results agree.
 */
#include "screens/aziende/aziende_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/list_follow.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "core/aziende_api.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "models/session.h"
#include "screens/aziende/azienda_dialogs.h"
#include "widgets/company_logo.h"

#include <QScrollArea>

namespace vellutara {

namespace {

using namespace kit::tree;

QColor _muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The session's record of the company, for its logo; a record without a numeric id (which the
// session's form needs) still shows the placeholder.
UserCompany _userCompany(const MyCompany& company) {
    try {
        return UserCompany::fromJson(company.json());
    } catch (const AppError&) {
        return UserCompany{.name = company.s("name")};
    }
}

}  // namespace

AziendeGrid::AziendeGrid(QList<QWidget*> cards, QWidget* parent)
    : QWidget(parent), cards_(std::move(cards)) {
    for (QWidget* card : cards_) {
        // Setting the parent gives the grid ownership of the card but also hides it, as Qt does on
        // a change of parent, so show() has to follow.
        card->setParent(this);
        card->show();
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// At 700 a card gets (700 - 12) / 2 = 344; at 699 it takes the full 699. An odd remainder is
// dropped, so 701 also gives 344.
int AziendeGrid::cardWidth(int available) {
    return available >= kTwoColumnsFrom ? (available - kGap) / 2 : available;
}

int AziendeGrid::heightForWidth(int width) const {
    return arrange(width, false);
}

// Before a layout has sized the grid its width means little, so the hint measures the height for
// at least 320.
QSize AziendeGrid::sizeHint() const {
    const int width = qMax(this->width(), 320);
    return {width, heightForWidth(width)};
}

// The cards get their geometry only here, so their places change when the grid's size does.
void AziendeGrid::resizeEvent(QResizeEvent*) {
    arrange(width(), true);
}

// Returns the total height for the width and moves the cards only when `apply` is true, which lets
// the const measuring methods share it.
int AziendeGrid::arrange(int width, bool apply) const {
    const int card = cardWidth(width);
    // A line of n cards has n - 1 gaps, so one gap is added to the width before dividing: at 700,
    // 712 / 356 = 2 cards; at 699, 711 / 711 = 1.
    const int perLine = qMax(1, (width + kGap) / (card + kGap));
    int y = 0;
    for (int first = 0; first < cards_.size(); first += perLine) {
        int lineHeight = 0;
        // The line's height must be known before a card is placed, hence two passes: cards of 120
        // and 150 side by side both become 150 high.
        for (int i = first; i < qMin(first + perLine, int(cards_.size())); ++i) {
            QWidget* item = cards_[i];
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(card) : item->sizeHint().height();
            lineHeight = qMax(lineHeight, height);
        }
        for (int i = first; apply && i < qMin(first + perLine, int(cards_.size())); ++i)
            cards_[i]->setGeometry((i - first) * (card + kGap), y, card, lineHeight);
        y += lineHeight + kGap;
    }
    // Each line adds a gap below itself, and the last one is taken off: lines of 150 and 100 give
    // 162 + 112 - 12 = 262. An empty grid returns 0, as the subtraction would make it negative.
    return cards_.isEmpty() ? 0 : y - kGap;
}

QString AziendeScreen::pageDescription() {
    return QStringLiteral(
        "Le aziende a cui hai accesso — modifica dati/logo di quelle di cui sei owner, o creane "
        "una nuova.");
}

// This one test decides the badge, the edit button and the companies offered for copying. The
// match is exact, so "Owner" would not count.
bool AziendeScreen::isOwner(const MyCompany& company) {
    return company.s("access_role") == u"owner";
}

std::vector<MyCompany> AziendeScreen::owned(const std::vector<MyCompany>& companies) {
    std::vector<MyCompany> mine;
    for (const MyCompany& company : companies) {
        if (isOwner(company))
            mine.push_back(company);
    }
    return mine;
}

AziendeScreen::AziendeScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<Listed<MyCompany>>(
        {.builder =
             [this](const Listed<MyCompany>& companies) { return buildCards(companies.rows); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(myCompaniesProvider); },
         .isEmpty = [](const Listed<MyCompany>& companies) { return companies.rows.empty(); },
         .emptyTitle = QStringLiteral("Nessuna azienda"),
         .emptySubtitle = QStringLiteral("Crea la tua prima azienda per iniziare.")});
    // Ties the view to the provider that the dialogs invalidate after a save, which is how a new
    // or renamed company reaches the cards.
    new ListFollow<MyCompany>(body_, myCompaniesProvider);
    auto* nuova = new VButton({.onPressed = [this] { nuovaAzienda(); },
                               .label = QStringLiteral("Nuova azienda"),
                               .icon = lucide::kPlus,
                               .variant = VVariant::primary});
    scaffold_ = new ModuleScaffold({.title = pageTitle(),
                                    .description = pageDescription(),
                                    .actions = {nuova},
                                    .child = body_},
                                   this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

AziendeScreen::~AziendeScreen() = default;

void AziendeScreen::nuovaAzienda() {
    // The view can hold rows and an error together, so both are checked and rows kept from before
    // a failure are not offered. The dialog opens in either case, only without the copy field.
    const std::optional<Listed<MyCompany>>& list = body_->params().data;
    showNuovaAzienda(this,
                     list && !body_->params().error ? owned(list->rows) : std::vector<MyCompany>());
}

QWidget* AziendeScreen::buildCards(const std::vector<MyCompany>& companies) {
    QList<QWidget*> cards;
    for (const MyCompany& company : companies) cards << card(company);
    auto* grid = new AziendeGrid(cards);
    grid->setObjectName(QStringLiteral("aziende-cards"));
    // The spacer takes the height left over, so a few cards stay at the top instead of being
    // stretched down the page.
    return pageScroll(Column{grid, Spacer()}.build());
}

QWidget* AziendeScreen::card(const MyCompany& company) {
    const bool owner = isOwner(company);
    const QString role = company.s("access_role");
    // The cast gives both branches one pointer type, which the conditional needs. Other roles are
    // shown with the word the record has.
    QWidget* badge = owner ? static_cast<QWidget*>(new VBadgeUi(QStringLiteral("owner")))
                           : new VBadge({.label = role});
    auto* name = new ToneText(
        company.s("name"),
        {.pixelSize = 15, .weight = QFont::DemiBold, .maxLines = 1, .wrap = QTextOption::NoWrap});
    // These are optional, and an absent value puts a null in the column below instead of a line
    // with an empty text.
    const std::optional<QString> piva = company.n("piva");
    const std::optional<QString> sede = company.n("sede_legale");
    const auto line = [](const QString& text) {
        return new ToneText(text, {.pixelSize = 13, .colour = _muted});
    };
    VButton* edit = nullptr;
    if (owner) {
        // The company is captured by value because the reference is only good during this call,
        // while the button can be pressed much later.
        edit = new VButton({.onPressed = [this, company] { showModificaAzienda(this, company); },
                            .label = QStringLiteral("Modifica"),
                            .icon = lucide::kPencil,
                            .variant = VVariant::outline,
                            .size = VSize::sm});
    }
    QWidget* content =
        Column{spacing(10),
               Row{spacing(12),
                   Align(Qt::AlignVCenter, new CompanyLogo(_userCompany(company), kLogoSize)),
                   Flex(1, Column{spacing(6), name, Row{badge, Spacer()}}.build())},
               piva ? line(QStringLiteral("P.IVA: ") + *piva) : nullptr,
               sede ? line(*sede) : nullptr, edit ? Row{edit, Spacer()}.build() : nullptr}
            .build();
    auto* section = new VSection({.child = content, .padding = kSectionPadding});
    // The id keeps the names apart when two companies are called the same, for example "azienda-7"
    // and "azienda-9".
    section->setObjectName(QStringLiteral("azienda-") + QString::number(company.id()));
    section->setAccessibleName(company.s("name"));
    return section;
}

}  // namespace vellutara
