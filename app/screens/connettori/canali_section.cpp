/*
 * Shows the extra channels as a heading over a StatusView. CanaliSection passes that view and
 * connectorsProvider to a ListFollow, whose callback also adjusts the view's height; a list with
 * rows becomes a ChannelGrid with one ChannelCard per record. A card fixes its texts, icon and
 * tone when constructed, and only a plain badge is remade with the theme. The grid has no layout:
 * arrange both measures and places the cards, so the reported height and the real positions cannot
 * drift apart.
 */
#include "screens/connettori/canali_section.h"

#include "controls/accessible_role.h"
#include "controls/common_blocks.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/list_follow.h"
#include "controls/lucide_glyph.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "core/canali_api.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kHeadingSize = 17;
constexpr int kChannelIconSize = 24;
constexpr int kGenericIcon = lucide::kCpu;

QColor channelForeground(const VTokens& tokens) {
    return tokens.foreground;
}

QColor channelMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

}  // namespace

// An unknown type is still displayed: "signal" would give the name "signal" with the generic icon.
// The comparison is exact, so case matters.
ChannelKind channelKind(const QString& type) {
    if (type == u"whatsapp")
        return {QStringLiteral("WhatsApp"), lucide::kMessageCircle};
    if (type == u"telegram")
        return {QStringLiteral("Telegram"), lucide::kSend};
    if (type == u"db")
        return {QStringLiteral("Database (MCP Toolbox)"), kGenericIcon};
    if (type == u"nas")
        return {QStringLiteral("NAS / file share"), kGenericIcon};
    if (type == u"email_pec")
        return {QStringLiteral("Email / PEC"), kGenericIcon};
    return {type, kGenericIcon};
}

// With an empty label the kind's name becomes the title, and a card then shows it twice: a
// "telegram" channel without a label reads "Telegram" over "Telegram".
QString channelTitle(const Rec& channel) {
    const QString label = channel.s("label");
    return label.isEmpty() ? channelKind(channel.s("type")).name : label;
}

// ---- ChannelCard --------------------------------------------------------------------------

ChannelCard::ChannelCard(const Rec& channel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canale"));
    const ChannelKind kind = channelKind(channel.s("type"));
    title_ = channelTitle(channel);
    subtitle_ = kind.name;
    icon_ = kind.icon;
    status_ = channel.s("status");
    // "attivo" must match exactly, while "richiesto" is only a prefix, so a longer status that
    // begins with it is muted too. Anything else, an empty status included, is plain.
    tone_ = status_ == u"attivo"                              ? Tone::filled
            : status_.startsWith(QStringLiteral("richiesto")) ? Tone::muted
                                                              : Tone::plain;
    setAccessibleRole(this, QAccessible::ListItem);
    // Title, kind and status are joined so the list item is announced as a whole, for example
    // "Ufficio, Telegram, attivo".
    setAccessibleName(title_ + QStringLiteral(", ") + subtitle_ + QStringLiteral(", ") + status_);

    auto* title = new ToneText(
        title_,
        {.pixelSize = 14, .weight = QFont::DemiBold, .maxLines = 2, .colour = channelForeground});
    title->setObjectName(QStringLiteral("titolo"));
    auto* subtitle = new ToneText(
        subtitle_, {.pixelSize = text_size::kCaption, .maxLines = 1, .colour = channelMuted});
    subtitle->setObjectName(QStringLiteral("tipo"));
    badgeHost_ = new QWidget;
    // The host needs its layout before the first placeBadge, which uses layout() without a null
    // check.
    Column{}.applyTo(badgeHost_);
    // Gives each tone a badge from the start, still without tokens; a plain one is replaced when
    // the followTokens callback delivers them.
    placeBadge(nullptr);
    // A badge in the main text colour takes it when made: a change of theme makes it again.
    if (tone_ == Tone::plain)
        followTokens(badgeHost_, [this](const VTokens& tokens) { placeBadge(&tokens); });

    auto* row =
        Row{spacing(12),
            Align(Qt::AlignVCenter, new LucideGlyph(icon_, kChannelIconSize, channelForeground)),
            Flex(1, Align(Qt::AlignVCenter, Column{spacing(2), title, subtitle})),
            Align(Qt::AlignVCenter, badgeHost_)}
            .build();
    Column{new VSection({.child = row, .padding = QMargins(18, 16, 18, 16)})}.applyTo(this);
}

// Replaces the badge in its host and leaves the rest of the card alone. The tokens matter only for
// the plain tone; null leaves its colour unset.
void ChannelCard::placeBadge(const VTokens* tokens) {
    QWidget* badge = nullptr;
    if (tone_ == Tone::filled)
        badge = new VBadgeUi(status_);
    else if (tone_ == Tone::muted)
        badge = new VBadge({.label = status_});
    else
        badge = new VBadge(
            {.label = status_,
             .color = tokens ? std::optional<QColor>(tokens->foreground) : std::nullopt});
    badge->setObjectName(QStringLiteral("stato"));
    // The old badge has to go first, or each change of theme would add another one beside it.
    kit::discardItems(badgeHost_->layout());
    badgeHost_->layout()->addWidget(badge);
}

// ---- ChannelGrid --------------------------------------------------------------------------

ChannelGrid::ChannelGrid(const std::vector<Rec>& channels, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canali"));
    setAccessibleRole(this, QAccessible::List);
    setAccessibleName(QStringLiteral("Canali"));
    for (const Rec& channel : channels) {
        auto* card = new ChannelCard(channel, this);
        cards_ << card;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a parent layout to ask heightForWidth; otherwise it would rely on sizeHint, whose
    // height belongs to another width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The division rounds down, so two cards and their gap never exceed the width; an odd remainder
// leaves one pixel free on the right.
int ChannelGrid::cardWidth(int width) {
    return width >= kTwoColumns ? (width - kGap) / 2 : width;
}

// Flows the cards left to right and returns the total height. With apply false it only measures,
// which lets heightForWidth share the code without moving anything.
int ChannelGrid::arrange(int width, bool apply) const {
    const int card = cardWidth(width);
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (ChannelCard* each : cards_) {
        // The x > 0 test keeps the first card of a line from wrapping. In one column, x is already
        // past the width after each card, so the next one starts a new line; in two columns the
        // third does.
        if (x > 0 && x + card > width) {
            x = 0;
            y += lineHeight + kGap;
            lineHeight = 0;
        }
        const int height =
            each->hasHeightForWidth() ? each->heightForWidth(card) : each->sizeHint().height();
        if (apply)
            each->setGeometry(x, y, card, height);
        // A line is as tall as its tallest card, but each card keeps its own height.
        lineHeight = std::max(lineHeight, height);
        x += card + kGap;
    }
    // No gap follows the last line: heights 80, 100 and 90 in two columns give 100 + kGap + 90.
    return cards_.isEmpty() ? 0 : y + lineHeight;
}

int ChannelGrid::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize ChannelGrid::sizeHint() const {
    // Before the first layout the width may be tiny, which would make the wrapped texts very tall;
    // 320 is the floor for the estimate.
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

// A zero minimum lets the parent shrink the grid below its hint, after which the cards are
// arranged again.
QSize ChannelGrid::minimumSizeHint() const {
    return {0, 0};
}

void ChannelGrid::resizeEvent(QResizeEvent*) {
    arrange(width(), true);
}

// ---- CanaliSection ------------------------------------------------------------------------

CanaliSection::CanaliSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("altri-canali"));
    auto* view = new StatusView<Listed<Rec>>(
        {.builder = [](const Listed<Rec>& channels) { return new ChannelGrid(channels.rows); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(connectorsProvider); },
         .isEmpty = [](const Listed<Rec>& channels) { return channels.rows.empty(); },
         .emptyTitle = QStringLiteral("Nessun canale extra collegato"),
         .emptySubtitle = QStringLiteral(
             "Mail, OneDrive e Claude Code (sopra) non c'entrano con questa sezione — qui puoi "
             "aggiungere canali come WhatsApp o Telegram col wizard qui sotto.")});
    // The states get a fixed room while there is no list or an empty one; channels take the
    // content's own height.
    view->setFixedHeight(kStateHeight);
    new ListFollow<Rec>(view, connectorsProvider, [view](const std::optional<Listed<Rec>>& data) {
        if (!data || data->rows.empty()) {
            view->setFixedHeight(kStateHeight);
        } else {
            // setFixedHeight had pinned both the minimum and the maximum, so both must be released
            // for the view to grow with its channels.
            view->setMinimumHeight(0);
            view->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    });
    view_ = view;
    auto* heading = new ToneText(
        QStringLiteral("Altri canali (WhatsApp, Telegram, ...)"),
        {.pixelSize = kHeadingSize, .weight = QFont::DemiBold, .colour = channelForeground});
    setAccessibleRole(heading, QAccessible::Heading);
    Column{spacing(12), heading, view}.applyTo(this);
}

// Null while the view's content is anything but a grid, so callers must check it; the grid may
// also be replaced when the list changes.
ChannelGrid* CanaliSection::grid() const {
    return qobject_cast<ChannelGrid*>(view_->content());
}

}  // namespace vellutara
