#include "service_fixture.h"

#include <stdexcept>

namespace vellutara::test {

service::StandInOptions ServiceFixture::defaultOptions() {
    service::StandInOptions options;
    options.testControl = true;
    options.quiet = true;
    return options;
}

ServiceFixture::ServiceFixture(service::StandInOptions options)
    : service_(std::make_unique<service::StandInService>(std::move(options))) {
    // Port 0 has the system pick a free port, so several fixtures can live at once and the base
    // URL is known only after this call.
    if (!service_->listen(0)) {
        throw std::runtime_error("the stand-in service cannot listen: " +
                                 service_->errorString().toStdString());
    }
}

ServiceFixture::~ServiceFixture() = default;

QUrl ServiceFixture::url(const QByteArray& pathAndQuery) const {
    return QUrl::fromEncoded(baseUrl().toEncoded() + pathAndQuery, QUrl::StrictMode);
}

void ServiceFixture::addRule(service::ControlRule rule) {
    service_->control().addRule(std::move(rule));
}

void ServiceFixture::addRule(const service::Json& rule) {
    service_->control().addRule(service::ControlRule::fromJson(rule));
}

}  // namespace vellutara::test
