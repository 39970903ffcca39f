/*
 * Lists the engine routes held in the user's profile, each with a badge telling whether it was
 * tested. follow subscribes to the profile once a provider scope is found, and each change runs
 * refresh, which replaces all the lines. Loading, failure and an empty list look the same: the
 * single empty text.
 */
#include "screens/connettori/engine_routes_section.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/connettori/motori.h"
#include "screens/profile/profile_provider.h"

#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

QColor _routesMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The profile's routes; a profile that has not arrived, failed or holds no list has none.
std::vector<Rec> _routes(const kit::AsyncValue<Rec>& profile) {
    // A failed profile counts as having no routes even when it still carries a value.
    if (!profile.value() || profile.hasError())
        return {};
    try {
        return profile.value()->l("engineRoutes");
    } catch (const AppError&) {
        return {};
    }
}

QWidget* _line(const Rec& route) {
    auto* text = new ToneText(motori::routeText(route), {.pixelSize = text_size::kBody});
    text->setObjectName(QStringLiteral("motore-route"));
    // The two badges are different classes, so one is cast to QWidget to give the conditional a
    // common type.
    QWidget* badge = motori::routeTested(route)
                         ? static_cast<QWidget*>(new VBadgeUi(QStringLiteral("testato")))
                         : new VBadge({.label = QStringLiteral("non testato")});
    return Row{spacing(12), Flex(1, Align(Qt::AlignVCenter, text)), Align(Qt::AlignVCenter, badge)}
        .build();
}

}  // namespace

EngineRoutesSection::EngineRoutesSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("motore-llm"));
    auto* section = new VSection({.title = title(),
                                  .child = Column{Keep(lines_, Column{spacing(10)})}.build(),
                                  .padding = kSectionPadding});
    Column{section}.applyTo(this);
    // Shows the empty text before anything is watched.
    refresh();
}

EngineRoutesSection::~EngineRoutesSection() = default;

void EngineRoutesSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void EngineRoutesSection::follow() {
    if (profile_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    // profile_ stays inactive here, so the next show tries again.
    if (!container)
        return;
    profile_ = container->watch(profileProvider, [this] { refresh(); });
    refresh();
}

QStringList EngineRoutesSection::shownRoutes() const {
    QStringList shown;
    // Lines are found by the object name set in _line. The empty text does not carry it, so a
    // section without routes gives an empty list.
    for (ToneText* text : findChildren<ToneText*>(QStringLiteral("motore-route")))
        shown << text->text();
    return shown;
}

void EngineRoutesSection::refresh() {
    // The constructor calls this before there is a subscription, so the profile is read only once
    // it is active.
    const std::vector<Rec> routes =
        profile_.active() ? _routes(profile_.read()) : std::vector<Rec>();
    // The old lines, or the old empty text, go first; otherwise each change of the profile would
    // add to them.
    kit::discardItems(lines_);
    if (routes.empty()) {
        auto* empty =
            new ToneText(emptyText(), {.pixelSize = text_size::kBody, .colour = _routesMuted});
        lines_->addWidget(empty);
        return;
    }
    for (const Rec& route : routes) lines_->addWidget(_line(route));
}

}  // namespace vellutara
