/*
 * Assembles the connectors page as a single scrolling column inside the module scaffold and starts
 * the engine sections when the page is shown. The constructor only builds the tree. Watching
 * begins in showEvent, since a section finds its data through a provider scope above it, which it
 * may not have during construction.
 */
#include "screens/connettori/connettori_screen.h"

#include "controls/page_scroll.h"
#include "kit/layout_builder.h"
#include "layout/module_scaffold.h"
#include "screens/connettori/canali_section.h"
#include "screens/connettori/chat_engine_settings.h"
#include "screens/connettori/connector_wizard.h"
#include "screens/connettori/engine_routes_section.h"
#include "screens/connettori/engine_section.h"
#include "screens/connettori/google_drive_section.h"
#include "screens/connettori/m365_section.h"

namespace vellutara {

using namespace kit::tree;

ConnettoriScreen::ConnettoriScreen(QWidget* parent) : QWidget(parent) {
    chatEngine_ = new ChatEngineSettings;
    routes_ = new EngineRoutesSection;
    claudeCode_ = new EngineSection(EngineSectionParams::claudeCode());
    antigravity_ = new EngineSection(EngineSectionParams::antigravity());
    microsoft365_ = new Microsoft365;
    googleDrive_ = new GoogleDrive;
    canali_ = new CanaliSection;
    wizard_ = new ConnectorWizard;
    // The order here is the order on the page. The closing spacer takes the spare height, so the
    // sections stay together at the top of a tall window.
    QWidget* column = Column{spacing(kPartGap), chatEngine_,  routes_, claudeCode_, antigravity_,
                             microsoft365_,     googleDrive_, canali_, wizard_,     Spacer()}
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
    // This runs at each show of the page. The routes section, like the chat one, returns at once
    // when it is already watching, so coming back to the page adds no second subscription.
    routes_->follow();
    claudeCode_->follow();
    antigravity_->follow();
}

}  // namespace vellutara
