#include "core/app_fonts.h"
#include "kit/app_entry.h"
#include "kit/platform_channels.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace {

using vellutara::platform::PluginRegistry;
using vellutara::platform::WindowControl;

// Stands in the window until the root element exists.
QWidget* _placeholderPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholder"));
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf8));
    palette.setColor(QPalette::WindowText, QColor(0x18, 0x18, 0x1b));
    page->setPalette(palette);

    auto* title = new QLabel(QStringLiteral("Vellutara"), page);
    title->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    return page;
}

void _prepareWindow(WindowControl& window) {
    window.setTitle(QStringLiteral("Vellutara"));
    window.setTitleBarHidden(true);
    window.setMinimumSize(QSize(340, 560));
    window.setSize(QSize(1440, 900));
    window.center();
    window.show();
    window.focus();
}

}  // namespace

extern "C" Q_DECL_EXPORT int vellutara_app_main(VellutaraHostContext* context) {
    if (!context || context->abiVersion != kVellutaraHostAbi || !context->view ||
        !context->plugins) {
        return 1;
    }
    PluginRegistry::setCurrent(context->plugins);
    vellutara::registerBundledFonts();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellutara"));

    auto* layout = new QVBoxLayout(context->view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_placeholderPage(context->view));

    try {
        _prepareWindow(vellutara::platform::platformChannel<WindowControl>());
    } catch (const vellutara::platform::PlatformError&) {
        return 2;
    }
    return 0;
}
