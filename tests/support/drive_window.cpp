#include "drive_window.h"

#include "core/api_client_provider.h"
#include "dialogs.h"
#include "kit/provider_scope.h"
#include "store.h"
#include "test_wait.h"

#include <QCoreApplication>

namespace vellutara::test {

SessionWindow::SessionWindow(ServiceSession& session, const VTokens& tokens, QSize size)
    : scope(tokens) {
    // The client pointer is only borrowed here, so the session has to outlive the window.
    kit::ProviderScope::installRoot(&scope,
                                    {apiClientProvider.overrideWithValue(session.client.get())});
    scope.setChild(page);
    scope.resize(size);
    scope.show();
    settle(0, 3);
}

void SessionWindow::advance(int ms) {
    kit::AnimationDriver::instance().advance(ms);
    settle(0, 3);
    // Objects released with deleteLater are destroyed here, because processing events from a test
    // body need not deliver deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool SessionWindow::waitFor(const std::function<bool()>& done) {
    return waitUntil([&] {
        settle(0, 2);
        return done();
    });
}

VDialogRoute* SessionWindow::route() const {
    return openDialog(&scope);
}

void linkDemoDrives(ServiceSession& session, bool oneDrive, bool google) {
    // The demo office user is user 4 of the stand-in.
    Json& connectors = session.service.service().store().area(QStringLiteral("connectors"));
    // The whole list is replaced, so a false flag also unlinks what an earlier call linked.
    connectors["microsoft365"]["accounts"]["4"] =
        oneDrive
            ? Json::array({Json{{"id", 3}, {"label", "Ufficio tecnico"}, {"status", "attivo"}}})
            : Json::array();
    connectors["googleDrive"]["accounts"]["4"] =
        google ? Json::array({Json{{"id", 7}, {"email", "archivio.edilferri@gmail.com"}}})
               : Json::array();
}

QList<service::ReceivedRequest> receivedAt(const ServiceSession& session, const QString& path,
                                           const QString& method) {
    QList<service::ReceivedRequest> found;
    for (const auto& request : session.service.received()) {
        if (request.path == path && (method.isEmpty() || request.method == method))
            found << request;
    }
    return found;
}

void failNext(ServiceSession& session, const QString& path, int status, const char* method) {
    session.service.addRule(Json{{"method", method},
                                 {"path", path.toStdString()},
                                 {"action", "status"},
                                 {"status", status}});
}

}  // namespace vellutara::test
