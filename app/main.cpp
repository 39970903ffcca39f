#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/test_env.h"
#include "kit/app_entry.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "vellutara_app.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace {

using vellutara::platform::PluginRegistry;
using vellutara::platform::WindowControl;

QSize _windowSize() {
    // testEnv answers only in a test run, so a stray VN_PHONE never shrinks a real window.
    if (vellutara::testEnv("VN_PHONE") == QStringLiteral("1"))
        return {402, 860};
    return {1440, 900};
}

void _prepareWindow(WindowControl& window) {
    window.setTitle(QStringLiteral("Vellutara"));
    window.setTitleBarHidden(true);
    window.setMinimumSize(QSize(340, 560));
    window.setSize(_windowSize());
    window.center();
    window.show();
    window.focus();
}

// Without a service client nothing of the App can work: the window says why instead.
void _showStartFailure(QWidget* view, const QString& reason) {
    auto* message = new QLabel(QStringLiteral("Vellutara non può avviarsi: %1").arg(reason), view);
    message->setObjectName(QStringLiteral("start-failure"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setMargin(32);
    view->layout()->addWidget(message);
}

QCoro::Task<> _startUi(QWidget* view) {
    std::unique_ptr<vellutara::ApiClient> client;
    try {
        QCoro::Task<std::unique_ptr<vellutara::ApiClient>> creating =
            vellutara::ApiClient::create();
        client = co_await std::move(creating);
    } catch (const vellutara::AppError& error) {
        _showStartFailure(view, error.message());
        co_return;
    }
    // The one client of the process lives as long as the window's content.
    vellutara::ApiClient* shared = client.release();
    shared->setParent(view);
    vellutara::kit::ProviderScope::installRoot(
        view, {vellutara::apiClientProvider.overrideWithValue(shared)});
    view->layout()->addWidget(new vellutara::VellutaraApp(view));
}

}  // namespace

extern "C" Q_DECL_EXPORT int vellutara_app_main(VellutaraHostContext* context) {
    if (!context || context->abiVersion != kVellutaraHostAbi || !context->view ||
        !context->plugins) {
        return 1;
    }
    PluginRegistry::setCurrent(context->plugins);
    // The monospace and document faces are registered by the texts that first ask for them.
    vellutara::registerInterfaceFonts();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellutara"));
    auto* layout = new QVBoxLayout(context->view);
    layout->setContentsMargins(0, 0, 0, 0);
    try {
        _prepareWindow(vellutara::platform::platformChannel<WindowControl>());
    } catch (const vellutara::platform::PlatformError&) {
        return 2;
    }
    // Runs to its end here: creating the client awaits nothing that needs the event loop.
    QCoro::Task<> starting = _startUi(context->view);
    return 0;
}
