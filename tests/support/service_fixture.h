#pragma once

// The stand-in service in process, for tests: a free loopback port, the control path on, no
// request log. One per test case (or per suite, with reset() between cases).

#include "stand_in_service.h"

#include <QUrl>

#include <memory>

namespace vellutara::test {

class ServiceFixture {
public:
    static service::StandInOptions defaultOptions();

    // Throws std::runtime_error when the service cannot start.
    explicit ServiceFixture(service::StandInOptions options = defaultOptions());
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    QUrl baseUrl() const { return service_->baseUrl(); }
    // The base URL with `pathAndQuery` appended exactly as given: percent-encoding is kept,
    // never added or taken away.
    QUrl url(const QByteArray& pathAndQuery) const;
    service::StandInService& service() { return *service_; }

    void addRule(service::ControlRule rule);
    // The same JSON that POST "/__test/rules" takes; throws std::invalid_argument if wrong.
    void addRule(const service::Json& rule);
    QList<service::ReceivedRequest> received() const { return service_->receivedRequests(); }
    void clearReceived() { service_->control().clearReceived(); }
    void reset() { service_->reset(); }

private:
    std::unique_ptr<service::StandInService> service_;
};

}  // namespace vellutara::test
