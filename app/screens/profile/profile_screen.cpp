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
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/profile/profile_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellutara {

namespace {

constexpr int kTextSize = 14;

QColor mutedColour(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor foregroundColour(const VTokens& tokens) {
    return tokens.foreground;
}

QWidget* column(int spacing) {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

void add(QWidget* host, QWidget* child) {
    static_cast<QVBoxLayout*>(host->layout())->addWidget(child);
}

ToneText* mutedText(const QString& text) {
    return new ToneText(text, {.pixelSize = kTextSize, .colour = mutedColour});
}

VSection* section(const QString& title, QWidget* body) {
    return new VSection({.title = title, .child = body, .padding = kSectionPadding});
}

// "Label: " in the muted colour, then the value: a text value top-aligned, so a value that
// wraps keeps its first line beside the label; a badge centred on it.
QWidget* accountRow(const QString& label, QWidget* value,
                    Qt::Alignment alignment = Qt::AlignVCenter) {
    auto* row = new QWidget;
    row->setObjectName(label);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new ToneText(label + QStringLiteral(": "),
                                 {.pixelSize = kTextSize, .maxLines = 1, .colour = mutedColour}),
                    0, alignment);
    line->addWidget(value, 1, alignment);
    return row;
}

QWidget* accountRow(const QString& label, const QString& value) {
    return accountRow(label,
                      new ToneText(value, {.pixelSize = kTextSize, .colour = foregroundColour}),
                      Qt::AlignTop);
}

// The role badge hugs its text at the start of the row.
QWidget* roleBadge(const QString& role) {
    auto* host = new QWidget;
    auto* line = new QHBoxLayout(host);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new VBadge({.label = role}));
    line->addStretch(1);
    return host;
}

// The permission badges in the foreground colour of the tokens in use, following a change of
// theme.
class Permissions : public QWidget {
public:
    explicit Permissions(QStringList permissions) : permissions_(std::move(permissions)) {
        setObjectName(QStringLiteral("permissions"));
        layout_ = new WrapLayout(this, ProfileScreen::kBadgeGap, ProfileScreen::kBadgeGap);
        followTokens(this, [this](const VTokens& tokens) { build(tokens.foreground); });
    }

private:
    void build(const QColor& colour) {
        if (colour == colour_)
            return;
        colour_ = colour;
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& permission : std::as_const(permissions_))
            layout_->addWidget(new VBadge({.label = permission, .color = colour}));
    }

    QStringList permissions_;
    WrapLayout* layout_;
    QColor colour_;
};

QWidget* accountSection(const Rec& profile) {
    auto* body = column(8);
    add(body, accountRow(QStringLiteral("Nome"), profile.s("name")));
    add(body, accountRow(QStringLiteral("Email"), profile.s("email")));
    add(body, accountRow(QStringLiteral("Ruolo"), roleBadge(profile.s("role"))));
    add(body, accountRow(QStringLiteral("Posizione gerarchica"), profile.s("hierarchyPosition")));
    add(body, accountRow(QStringLiteral("2FA"), ProfileScreen::totpText(profile)));
    return section(QStringLiteral("Account"), body);
}

QWidget* permissionsSection(const Rec& profile) {
    const QStringList permissions = profile.strs("permissions");
    QWidget* body = nullptr;
    if (permissions.isEmpty())
        body = mutedText(QStringLiteral("Nessun permesso funzionale assegnato."));
    else
        body = new Permissions(permissions);
    return section(QStringLiteral("Permessi"), body);
}

QWidget* engineRow(const Rec& route) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const QString text = QStringLiteral("Binario ") + route.s("binario") + QStringLiteral(" — ") +
                         route.s("provider") + QStringLiteral("/") + route.s("model");
    line->addWidget(new ToneText(text, {.pixelSize = kTextSize, .colour = foregroundColour}), 1,
                    Qt::AlignVCenter);
    // Only true or the number 1 say tested; the text "true" does not.
    if (route.b("testedEndToEnd"))
        line->addWidget(new VBadgeUi(QStringLiteral("testato")), 0, Qt::AlignVCenter);
    else
        line->addWidget(new VBadge({.label = QStringLiteral("non testato")}), 0, Qt::AlignVCenter);
    return row;
}

QWidget* engineSection(const Rec& profile) {
    const std::vector<Rec> routes = profile.l("engineRoutes");
    auto* body = column(10);
    body->setObjectName(QStringLiteral("engine-routes"));
    for (const Rec& route : routes) add(body, engineRow(route));
    if (routes.empty()) {
        add(body, mutedText(QStringLiteral("Nessun motore personale registrato ancora — attivalo "
                                           "dalla chat con il wizard motori.")));
    }
    return section(QStringLiteral("Il tuo motore LLM"), body);
}

}  // namespace

QString ProfileScreen::pageDescription() {
    return QStringLiteral(
        "Il tuo account, i tuoi permessi, il tuo motore LLM personale (se già "
        "configurato dal wizard §7).");
}

QString ProfileScreen::totpText(const Rec& profile) {
    if (profile.b("totpEnabled"))
        return QStringLiteral("attiva");
    return profile.b("totpRequired") ? QStringLiteral("richiesta, non ancora impostata")
                                     : QStringLiteral("non richiesta");
}

ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<Rec>(
        {.builder = [this](const Rec& profile) { return buildContent(profile); },
         .onRetry =
             [this] {
                 kit::ProviderScope::of(this).invalidate(profileProvider);
             }});
    body_->follow(profileProvider);
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(), .description = pageDescription(), .child = body_}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);
}

ProfileScreen::~ProfileScreen() = default;

QWidget* ProfileScreen::buildContent(const Rec& profile) {
    auto* parts = column(kSectionGap);
    add(parts, accountSection(profile));
    add(parts, permissionsSection(profile));
    add(parts, engineSection(profile));
    static_cast<QVBoxLayout*>(parts->layout())->addStretch(1);

    // A reloaded profile replaces the column in place, so the page keeps its place.
    return pageScroll(scroll_, parts);
}

}  // namespace vellutara
