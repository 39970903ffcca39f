#include "stand_in_service.h"

#include "routes/account_scope.h"

namespace vellutara::service {

StandInService::StandInService(StandInOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      store_(options_.dataFolder),
      control_(new TestControl(this)),
      server_(new HttpServer(this)),
      context_{router_, store_, sessions_, *this} {
    if (!options_.saveFile.isEmpty())
        store_.useSaveFile(options_.saveFile);
    for (const RouteModule* module : RouteModule::all()) module->install(context_);
    if (options_.testControl)
        control_->installRoutes(router_, [this] { reset(); });
    server_->setQuiet(options_.quiet);
    server_->setBodyLimit(options_.bodyLimit);
    server_->setHandler([this](const HttpRequest& request, Responder responder) {
        handle(request, std::move(responder));
    });
}

StandInService::~StandInService() {
    // No handler may run on a half-destroyed service.
    delete server_;
    store_.save();
}

bool StandInService::listen(quint16 port) {
    return server_->listen(port);
}

QString StandInService::errorString() const {
    return server_->errorString();
}

quint16 StandInService::port() const {
    return server_->port();
}

QUrl StandInService::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void StandInService::reset() {
    store_.reset();
    control_->reset();
    sessions_.clear();
}

void StandInService::handle(const HttpRequest& request, Responder responder) {
    // Control requests are neither recorded nor subject to the rules they manage; with the
    // control path off they are unknown paths like any other, and nothing is recorded: the
    // record holds bodies with passwords and codes, and only a test has a use for it.
    if (options_.testControl) {
        if (TestControl::isControlPath(request.rawPath)) {
            router_.dispatch(request, std::move(responder));
            return;
        }
        control_->record(request);
    }
    control_->handle(request, std::move(responder),
                     [this](const HttpRequest& passed, Responder kept) {
                         dispatchAsCaller(passed, std::move(kept));
                     });
}

void StandInService::dispatchAsCaller(const HttpRequest& request, Responder responder) {
    // Every route reads the documents of the company the session speaks for, as the real
    // service answers each company with its own data.
    const Store::CompanyScope scope(store_, companyOfRequest(context_, request));
    router_.dispatch(request, std::move(responder));
}

}  // namespace vellutara::service
