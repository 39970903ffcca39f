#pragma once

// The fixture of the receipt dialogs' suites: a plain page in a shown window over the
// stand-in, signed in as the demo owner, with the fake native services (the open panel
// answers what the test sets); the dialog on show, scripted answers of the service, and a
// count of the change callback's calls.

#include "core/anagrafiche_api.h"
#include "fake_channels.h"
#include "registry_screens_app.h"
#include "shots.h"

#include <QString>

namespace vellutara::test {

inline const QString kScontrini = QStringLiteral("/api/webchat/scontrini");

class ScontriniDialogsApp : public RegistryScreensApp {
public:
    bool start(const VTokens& tokens = VTokens::light(), QSize size = QSize(1200, 820)) {
        return RegistryScreensApp::start([] { return new Backdrop; }, size, demo::kOwnerEmail,
                                         demo::kTotpCode, tokens);
    }

    // The client list as the receipts page holds it.
    std::vector<Cliente> clienti() {
        const auto api = container().read(anagraficheApiProvider);
        return runTask(api->clienti());
    }

    // The next `method` request on `path` is answered `status` with `body`, `ms` later.
    void answer(const QString& method, const QString& path, service::Json body, int status = 200,
                int ms = 0) {
        service::Json rule{{"method", method.toStdString()},
                           {"path", path.toStdString()},
                           {"action", "status"},
                           {"status", status},
                           {"body", std::move(body)}};
        if (ms > 0)
            rule["ms"] = ms;
        service.addRule(rule);
    }

    // The dialog's content of type T, once its dialog has come in.
    template <class T>
    T* shown() {
        QWidget* page = dialog();
        return page ? page->findChild<T*>() : nullptr;
    }

    std::function<void()> onChanged() {
        return [this] {
            ++changes;
        };
    }

    FakePlatform platform;
    int changes = 0;
};

}  // namespace vellutara::test
