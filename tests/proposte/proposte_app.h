#pragma once

// The fixture of the proposal panels' suites: a page frame in a shown window over the
// stand-in, signed in as the demo owner, where the panels open as the notifications page opens
// them; notifications made from a payload, scripted answers of the service, and a count of the
// change callback's calls.

#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/shared_records.h"
#include "registry_screens_app.h"
#include "screens/proposte/proposal_panels.h"
#include "shots.h"

#include <QString>
#include <QVBoxLayout>

namespace vellutara::test {

class ProposteApp : public RegistryScreensApp {
public:
    bool start(const VTokens& tokens = VTokens::light(), QSize size = QSize(1200, 820)) {
        return RegistryScreensApp::start(
            [this] {
                auto* backdrop = new Backdrop;
                auto* column = new QVBoxLayout(backdrop);
                column->setContentsMargins(12, 12, 12, 12);
                frame = new ModuleScaffold(
                    {.title = QStringLiteral("Notifiche"), .child = new QWidget});
                column->addWidget(frame);
                return backdrop;
            },
            size, demo::kOwnerEmail, demo::kTotpCode, tokens);
    }

    static AppNotification notification(const QString& type, Json payload, qint64 id = 7001) {
        AppNotification made;
        made.id = id;
        made.type = type;
        made.category = QStringLiteral("gestione");
        made.payload = std::move(payload);
        return made;
    }

    // Opens the notification's panel as the page does; false when the type has none.
    bool open(const QString& type, Json payload) {
        const bool opened = openProposalPanel(
            frame->content(), notification(type, std::move(payload)), [this] { ++changes; });
        advance(ModuleScaffold::kPanelInMs);
        return opened;
    }

    // The panel of type T on show: in the frame's panel or in the dialog.
    template <class T>
    T* panel() {
        T* found = nullptr;
        waitUntil([&] {
            advance(kFrame);
            if (frame->panel())
                found = frame->panel()->findChild<T*>();
            if (!found) {
                if (VDialogRoute* route = openDialog(); route && route->page())
                    found = route->page()->findChild<T*>();
            }
            return found != nullptr;
        });
        playOut();
        return found;
    }

    bool panelClosed() {
        return waitUntil([&] {
            advance(kFrame);
            return !frame->isPanelOpen();
        });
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

    // Runs until `done`, on the manual clock.
    bool waitFor(const std::function<bool()>& done) {
        return waitUntil([&] {
            advance(kFrame);
            return done();
        });
    }

    Json& store(const char* area) {
        return service.service().store().area(QString::fromLatin1(area));
    }

    ModuleScaffold* frame = nullptr;
    int changes = 0;
};

}  // namespace vellutara::test
