/*
 * Builds the profile page from one Rec that profileProvider delivers. The constructor sets a
 * StatusView to follow the provider and places it in the scaffold; buildContent() then turns a
 * profile into three stacked sections inside a scroll area. The free functions above the class
 * build those sections from string, list and flag fields and keep no state, except that the
 * permission badges are rebuilt when the theme colour changes. Nothing here writes to the profile,
 * and a retry only invalidates the provider.
 */
#include "screens/profile/profile_screen.h"

#include "controls/common_blocks.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/wrap_layout.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/profile/profile_provider.h"

#include <QLabel>
#include <QScrollArea>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kProfileTextSize = 14;

ToneText* placeholderNote(const QString& text) {
    return new ToneText(text, {.pixelSize = kProfileTextSize, .colour = tone::muted});
}

VSection* section(const QString& title, QWidget* body) {
    return new VSection({.title = title, .child = body, .padding = kSectionPadding});
}

// "Label: " in the muted colour, then the value: a text value top-aligned, so a value that
// wraps keeps its first line beside the label; a badge centred on it.
QWidget* accountRow(const QString& label, QWidget* value,
                    Qt::Alignment alignment = Qt::AlignVCenter) {
    // The bare label names the row, while the text on screen adds a colon and a space. The label
    // is held to one line and the value takes the remaining width, so only the value can wrap.
    return Named(label, Row{Align(alignment, new ToneText(label + QStringLiteral(": "),
                                                          {.pixelSize = kProfileTextSize,
                                                           .maxLines = 1,
                                                           .colour = tone::muted})),
                            Flex(1, Align(alignment, value))})
        .build();
}

// Text values come through this overload, which asks for top alignment; a value passed as a widget
// gets the centred default unless its caller says otherwise.
QWidget* accountRow(const QString& label, const QString& value) {
    return accountRow(
        label, new ToneText(value, {.pixelSize = kProfileTextSize, .colour = tone::foreground}),
        Qt::AlignTop);
}

// The role badge hugs its text at the start of the row.
QWidget* roleBadge(const QString& role) {
    // accountRow() stretches its value across the row, so the Spacer is there to absorb the extra
    // width in place of the badge.
    return Row{new VBadge({.label = role}), Spacer()}.build();
}

// The permission badges in the foreground colour of the tokens in use, following a change of
// theme.
class Permissions : public QWidget {
public:
    explicit Permissions(QStringList permissions) : permissions_(std::move(permissions)) {
        setObjectName(QStringLiteral("permissions"));
        // layout_ has to exist before followTokens() is given a callback that ends in build(),
        // because build() empties and fills that layout. The constructor adds no badges of its
        // own.
        layout_ = new WrapLayout(this, ProfileScreen::kBadgeGap, ProfileScreen::kBadgeGap);
        followTokens(this, [this](const VTokens& tokens) { build(tokens.foreground); });
    }

private:
    // A badge is given its colour when it is made, so a new colour means replacing all the badges.
    // Other token changes that leave the foreground as it was return early. colour_ starts as an
    // invalid QColor, so the first valid colour gets past the check.
    void build(const QColor& colour) {
        if (colour == colour_)
            return;
        colour_ = colour;
        // takeAt() hands the item over to the caller and returns null once the layout is empty.
        // Deleting a layout item does not delete its widget, so both are deleted, the widget first
        // because it is reached through the item.
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& permission : std::as_const(permissions_))
            layout_->addWidget(new VBadge({.label = permission, .color = colour}));
    }

    QStringList permissions_;
    WrapLayout* layout_;
    // The colour the present badges were built with, invalid until the first build.
    QColor colour_;
};

QWidget* accountSection(const Rec& profile) {
    return section(
        QStringLiteral("Account"),
        Column{spacing(8), accountRow(QStringLiteral("Nome"), profile.s("name")),
               accountRow(QStringLiteral("Email"), profile.s("email")),
               accountRow(QStringLiteral("Ruolo"), roleBadge(profile.s("role"))),
               accountRow(QStringLiteral("Posizione gerarchica"), profile.s("hierarchyPosition")),
               accountRow(QStringLiteral("2FA"), ProfileScreen::totpText(profile))}
            .build());
}

QWidget* permissionsSection(const Rec& profile) {
    const QStringList permissions = profile.strs("permissions");
    QWidget* body = nullptr;
    // An empty list gets a sentence, so the section does not show a title over a blank space.
    if (permissions.isEmpty())
        body = placeholderNote(QStringLiteral("Nessun permesso funzionale assegnato."));
    else
        body = new Permissions(permissions);
    return section(QStringLiteral("Permessi"), body);
}

// One route as text and a badge. With binario "1", provider "x" and model "y" the text reads
// "Binario 1 — x/y"; it takes the free width and the badge stays at the end of the row.
QWidget* engineRow(const Rec& route) {
    const QString text = QStringLiteral("Binario ") + route.s("binario") + QStringLiteral(" — ") +
                         route.s("provider") + QStringLiteral("/") + route.s("model");
    auto* routeText =
        new ToneText(text, {.pixelSize = kProfileTextSize, .colour = tone::foreground});
    // Only true or the number 1 say tested; the text "true" does not.
    QWidget* badge = route.b("testedEndToEnd")
                         ? static_cast<QWidget*>(new VBadgeUi(QStringLiteral("testato")))
                         : new VBadge({.label = QStringLiteral("non testato")});
    return Row{spacing(12), Flex(1, Align(Qt::AlignVCenter, routeText)),
               Align(Qt::AlignVCenter, badge)}
        .build();
}

QWidget* engineSection(const Rec& profile) {
    const std::vector<Rec> routes = profile.l("engineRoutes");
    // The spacing goes in as the first node, so rows is never empty. That is why the check for the
    // placeholder below asks routes and not rows.
    std::vector<Node> rows{spacing(10)};
    for (const Rec& route : routes) rows.push_back(engineRow(route));
    if (routes.empty()) {
        rows.push_back(
            placeholderNote(QStringLiteral("Nessun motore personale registrato ancora — "
                                           "attivalo dalla chat con il wizard motori.")));
    }
    return section(QStringLiteral("Il tuo motore LLM"),
                   Named(QStringLiteral("engine-routes"), Column(rows)).build());
}

}  // namespace

QString ProfileScreen::pageDescription() {
    return QStringLiteral(
        "Il tuo account, i tuoi permessi, il tuo motore LLM personale (se già "
        "configurato dal wizard §7).");
}

// An active second factor wins over the requirement: enabled and required gives "attiva", required
// alone gives "richiesta, non ancora impostata", and neither gives "non richiesta".
QString ProfileScreen::totpText(const Rec& profile) {
    if (profile.b("totpEnabled"))
        return QStringLiteral("attiva");
    return profile.b("totpRequired") ? QStringLiteral("richiesta, non ancora impostata")
                                     : QStringLiteral("non richiesta");
}

ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent) {
    // body_ is made before the scaffold because the scaffold takes it as its child. The builder
    // calls buildContent() on this page, which passes scroll_ along from one profile to the next.
    body_ = new StatusView<Rec>(
        {.builder = [this](const Rec& profile) { return buildContent(profile); },
         .onRetry =
             [this] {
                 // Retrying drops the provider's current result. body_ follows the same provider,
                 // so it needs no call of its own here.
                 kit::ProviderScope::of(this).invalidate(profileProvider);
             }});
    body_->follow(profileProvider);
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(), .description = pageDescription(), .child = body_}, this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

ProfileScreen::~ProfileScreen() = default;

// Builds all three sections anew for the profile given; the final Spacer takes the leftover height
// so that they stay together at the top. scroll_ is a QPointer, so it turns null by itself if the
// scroll area is destroyed.
QWidget* ProfileScreen::buildContent(const Rec& profile) {
    QWidget* parts = Column{spacing(kSectionGap), accountSection(profile),
                            permissionsSection(profile), engineSection(profile), Spacer()}
                         .build();

    // A reloaded profile replaces the column in place, so the page keeps its place.
    return pageScroll(scroll_, parts);
}

}  // namespace vellutara
