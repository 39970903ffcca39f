#pragma once

// The stand-in service with one real ApiClient on it and a provider container that overrides
// the client provider, as the App's entry point starts it; signIn() signs a demo user in.
//
//   test::ServiceSession session;
//   QVERIFY(session.signIn());
//   runTask(session.container->future(clientiProvider));

#include "core/api_client.h"
#include "demo_accounts.h"
#include "kit/providers.h"
#include "service_fixture.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vellutara::test {

// A client of `service` as the App's entry point makes one, keeping its cookies in
// `cookieFolder`; a test of a service that hangs shortens how long it waits for an answer.
std::unique_ptr<ApiClient> clientOf(const ServiceFixture& service, const QString& cookieFolder,
                                    int receiveTimeoutMs = ApiClientConfig().receiveTimeoutMs);

// A client of a loopback port where nothing listens: every request fails at once. For widget
// suites that need the App's providers but no service.
std::unique_ptr<ApiClient> unreachableClient();

class ServiceSession {
public:
    explicit ServiceSession(std::vector<kit::Override> overrides = {},
                            int receiveTimeoutMs = ApiClientConfig().receiveTimeoutMs);
    // The container goes before the client it reads, the client before the service.
    ~ServiceSession();
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    // Signs `email` in with the demo password and forgets the requests it took; false unless
    // the service let the user straight in.
    bool signIn(const QString& email = demo::kOfficeEmail);

    ServiceFixture service;
    QTemporaryDir folder;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<kit::ProviderContainer> container;
};

}  // namespace vellutara::test
