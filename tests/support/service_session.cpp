#include "service_session.h"

#include "core/api_client_provider.h"
#include "state/auth_provider.h"
#include "test_wait.h"

namespace vellutara::test {

ServiceSession::ServiceSession(std::vector<kit::Override> overrides) {
    ApiClientConfig config;
    config.baseUrl = service.baseUrl();
    config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
    client = std::make_unique<ApiClient>(config);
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
    service.clearReceived();
    return std::holds_alternative<LoginOk>(result);
}

}  // namespace vellutara::test
