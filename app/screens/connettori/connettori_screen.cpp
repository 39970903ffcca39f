#include "screens/connettori/connettori_screen.h"

#include "controls/page_scroll.h"
#include "controls/tone_text.h"
#include "kit/layout_builder.h"
#include "layout/module_scaffold.h"
#include "screens/connettori/chat_engine_settings.h"
#include "screens/connettori/engine_routes_section.h"
#include "screens/connettori/engine_section.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int kHeadingSize = 18;

}  // namespace

ConnettoriScreen::ConnettoriScreen(QWidget* parent) : QWidget(parent) {
    chatEngine_ = new ChatEngineSettings;
    routes_ = new EngineRoutesSection;
    claudeCode_ = new EngineSection(EngineSectionParams::claudeCode());
    antigravity_ = new EngineSection(EngineSectionParams::antigravity());
    auto* heading =
        new ToneText(channelsHeading(), {.pixelSize = kHeadingSize, .weight = QFont::DemiBold});
    heading->setObjectName(QStringLiteral("altri-canali"));
    QWidget* column =
        Column{spacing(kPartGap),
               chatEngine_,
               routes_,
               claudeCode_,
               antigravity_,
               Named(QStringLiteral("sezioni-connettori"),
                     Keep(connectors_, Column{spacing(kPartGap)})),
               heading,
               Named(QStringLiteral("sezioni-canali"), Keep(channels_, Column{spacing(kPartGap)})),
               Spacer()}
            .build();
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(), .description = pageDescription(), .child = pageScroll(column)},
        this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

ConnettoriScreen::~ConnettoriScreen() = default;

void ConnettoriScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The "Motore chat" section stays hidden until its preference is in, so it is started
    // from here rather than from a show of its own.
    chatEngine_->follow();
    routes_->follow();
    claudeCode_->follow();
    antigravity_->follow();
}

}  // namespace vellutara
