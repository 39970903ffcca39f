#pragma once

// What tests use to steer the stand-in service from outside: rules that delay, answer late,
// fail, drop, garble, mistype or hang the next matching requests, and the list of the latest
// requests received.
// Reachable in process and, when the service allows it, over HTTP under "/__test/".

#include "responder.h"
#include "service_export.h"

#include <QObject>

#include <optional>
#include <stdexcept>

namespace vellutara::service {

class Router;

struct VELLUTARA_SERVICE_EXPORT ControlRule {
    // Delay asks the service `ms` later; Late asks it at once and sends what it said `ms` later,
    // as a service answers a request sent before the state it read changed.
    enum class Action { Delay, Late, Status, Drop, Malformed, Hang, WrongTypes, Trickle };
    // What WrongTypes does to the real answer of a request, whose shape stays as it was: every
    // number becomes its text (3 -> "3", 12.5 -> "12.5"); every scalar (number, text, truth
    // value) becomes null; every object that is the value of a key becomes the list of its
    // values; or all three at once in the order: numbers to text, truth values to null,
    // objects under a key to lists. Only JSON answers of status 2xx are changed.
    enum class Mistype { Strings, Nulls, Arrays, All };

    QByteArray method = "*";  // or "GET", "POST", ...
    QByteArray path;          // an exact raw path, or a prefix ending in "*"
    Action action = Action::Status;
    int ms = 0;        // Delay, Late; Trickle: one byte every ms; Status: answered that much later
    int status = 500;  // Status
    std::optional<Json> body;        // Status; {"message": <reason phrase>} when missing
    QByteArray rawBody;              // Malformed; a cut-off JSON object when empty
    Mistype mistype = Mistype::All;  // WrongTypes ("mode": strings, nulls, arrays, all)
    // Counts requests as they arrive: a client that sends an unanswered request again uses up
    // one more (QNetworkAccessManager resends a dropped GET once).
    int times = 1;

    bool matches(const QByteArray& requestMethod, const QByteArray& rawPath) const;

    // Reads the JSON form the control path takes; throws std::invalid_argument saying what is
    // wrong with it.
    static ControlRule fromJson(const Json& json);
    Json toJson() const;
};

// `answer` with its values' types changed as `mode` says (see ControlRule::Mistype).
VELLUTARA_SERVICE_EXPORT Json mistyped(const Json& answer, ControlRule::Mistype mode);

struct VELLUTARA_SERVICE_EXPORT ReceivedRequest {
    QString method;
    QString path;                            // raw, still percent-encoded
    QString query;                           // raw, without "?"
    QList<QPair<QString, QString>> headers;  // names in lower case; no cookie, no authorization
    QString body;

    // A header's value ("" when absent), the name in any case.
    QString header(const QString& name) const;
    // A query value decoded with form rules, as routes read it.
    std::optional<QString> queryValue(const QString& name) const;
    Json toJson() const;
};

class VELLUTARA_SERVICE_EXPORT TestControl : public QObject {
    Q_OBJECT
public:
    static constexpr char kPathPrefix[] = "/__test/";
    // The record keeps the latest requests only, so a long test run or a service left running
    // does not grow without end: the oldest go first once either bound is passed. A body
    // larger than the byte bound on its own is left out of its request.
    static constexpr qsizetype kRecordedRequests = 2000;
    static constexpr qsizetype kRecordedBodyBytes = 8 * 1024 * 1024;  // as received

    explicit TestControl(QObject* parent = nullptr);

    void addRule(ControlRule rule);
    void clearRules();
    QList<ControlRule> rules() const { return rules_; }

    // Oldest first.
    QList<ReceivedRequest> received() const { return received_; }
    void clearReceived();

    // Rules, requests, and the connections of hung requests (closed, never answered).
    void reset();

    // Late answers still to go out to a client that waits for them.
    int lateAnswersDue() const;

    static bool isControlPath(const QByteArray& rawPath);
    // Keeps the request, bodies included (passwords, codes): only for a service whose control
    // path is on.
    void record(const HttpRequest& request);
    // Applies the first rule that matches, counting it down, or passes the request to `next`.
    void handle(const HttpRequest& request, Responder responder, const Handler& next);
    // The "/__test/" routes; `resetService` is what POST "/__test/reset" does.
    void installRoutes(Router& router, std::function<void()> resetService);

private:
    QList<ControlRule> rules_;
    QList<ReceivedRequest> received_;
    QList<qsizetype> receivedBodyBytes_;  // beside received_, one for one
    qsizetype recordedBodyBytes_ = 0;
    QList<Responder> hanging_;
    QList<Responder> late_;
    QList<Responder> trickling_;
};

}  // namespace vellutara::service
