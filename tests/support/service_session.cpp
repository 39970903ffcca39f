/*
 * Connects the service fixture, a real client and a provider container, then signs in through the
 * same auth provider the container serves. The client is built on the fixture's base URL, and the
 * container is handed a bare pointer to that client.
 */
#include "service_session.h"

#include "core/api_client_provider.h"
#include "state/auth_provider.h"
#include "test_wait.h"

namespace vellutara::test {

std::unique_ptr<ApiClient> clientOf(const ServiceFixture& service, const QString& cookieFolder,
                                    int receiveTimeoutMs) {
    ApiClientConfig config;
    config.baseUrl = service.baseUrl();
    config.cookieFolder = cookieFolder;
    config.receiveTimeoutMs = receiveTimeoutMs;
    return std::make_unique<ApiClient>(config);
}

std::unique_ptr<ApiClient> unreachableClient() {
    ApiClientConfig config;
    // The discard port: nothing answers there on a test machine.
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    return std::make_unique<ApiClient>(config);
}

ServiceSession::ServiceSession(std::vector<kit::Override> overrides, int receiveTimeoutMs) {
    client = clientOf(service, folder.filePath(QStringLiteral("cookies")), receiveTimeoutMs);
    // The override does not own the client, so a test that replaces or resets it must drop the
    // container first.
    overrides.push_back(apiClientProvider.overrideWithValue(client.get()));
    container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
}

ServiceSession::~ServiceSession() {
    container.reset();
    client.reset();
}

bool ServiceSession::signIn(const QString& email) {
    const LoginResult result =
        runTask(container->notifier(authProvider).login(email, demo::kPassword));
    // Runs after a failed login too, so the list of received requests starts empty either way.
    service.clearReceived();
    return std::holds_alternative<LoginOk>(result);
}

}  // namespace vellutara::test
