#pragma once

// The stand-in for the hosted service: an HTTP server on loopback with the routes of every
// route module, an in-memory store, cookie sessions and, for tests, a control path. Tests run
// it in process; the program vellutara-service runs it for the app.

#include "http_server.h"
#include "route_module.h"
#include "service_context.h"
#include "service_export.h"
#include "test_control.h"

#include <QObject>
#include <QUrl>

namespace vellutara::service {

struct StandInOptions {
    QString dataFolder;  // seed data; the compiled-in demo data when empty
    QString saveFile;    // memory only when empty
    bool testControl = false;
    bool quiet = false;
    qint64 bodyLimit = HttpServer::kDefaultBodyLimit;
};

class VELLUTARA_SERVICE_EXPORT StandInService : public QObject {
    Q_OBJECT
public:
    // Throws StoreError when the data folder or the save file cannot be read.
    explicit StandInService(StandInOptions options = {}, QObject* parent = nullptr);
    // Saves, when there is a save file.
    ~StandInService() override;

    // On 127.0.0.1; 0 picks a free port.
    bool listen(quint16 port = 0);
    QString errorString() const;
    quint16 port() const;
    QUrl baseUrl() const;  // "http://127.0.0.1:PORT"
    const StandInOptions& options() const { return options_; }

    Store& store() { return store_; }
    Sessions& sessions() { return sessions_; }
    Router& router() { return router_; }
    TestControl& control() { return *control_; }
    HttpServer& server() { return *server_; }
    QList<ReceivedRequest> receivedRequests() const { return control_->received(); }

    // Demo data reloaded; rules, received requests and sessions cleared.
    void reset();

private:
    void handle(const HttpRequest& request, Responder responder);
    void dispatchAsCaller(const HttpRequest& request, Responder responder);

    StandInOptions options_;
    Store store_;
    Sessions sessions_;
    Router router_;
    TestControl* control_;
    HttpServer* server_;
    ServiceContext context_;
};

}  // namespace vellutara::service
