/*
 * Matches incoming requests against a list of rules and spoils, delays or withholds the answer of
 * those that match, while keeping a bounded record of requests for later checks. handle() uses up
 * the first matching rule and either answers by itself or passes the request to the next handler,
 * sometimes after telling the responder to hold or rewrite what that handler says. Responders left
 * open are kept in lists, so that reset() can close the hanging and trickling ones and
 * lateAnswersDue() can count the late ones. installRoutes() offers the rules and the record as
 * HTTP routes that read and write JSON.
 */
#include "test_control.h"

#include "json_body.h"
#include "router.h"

#include <QTimer>

#include <algorithm>

namespace vellutara::service {

namespace {

// Ends inside a string with the object, array and outer object still open, so a JSON parser fails
// at the end of the input.
const QByteArray kDefaultMalformedBody = R"({"data":[{"id":1,"nome":"Cantiere)";

struct ActionName {
    ControlRule::Action action;
    const char* name;
};

// Read both ways: fromJson() looks up the action by name, toJson() the name by action. A new
// action needs a row here and a place in the error text of fromJson(), or it cannot be asked for
// in JSON.
constexpr ActionName kActionNames[] = {
    {ControlRule::Action::Delay, "delay"},           {ControlRule::Action::Late, "late"},
    {ControlRule::Action::Status, "status"},         {ControlRule::Action::Drop, "drop"},
    {ControlRule::Action::Malformed, "malformed"},   {ControlRule::Action::Hang, "hang"},
    {ControlRule::Action::WrongTypes, "wrongTypes"}, {ControlRule::Action::Trickle, "trickle"},
};

struct MistypeName {
    ControlRule::Mistype mode;
    const char* name;
};

constexpr MistypeName kMistypeNames[] = {
    {ControlRule::Mistype::Strings, "strings"},
    {ControlRule::Mistype::Nulls, "nulls"},
    {ControlRule::Mistype::Arrays, "arrays"},
    {ControlRule::Mistype::All, "all"},
};

// `value` mistyped; `underKey` says whether it is the value of an object's key.
Json mistypedValue(const Json& value, ControlRule::Mistype mode, bool underKey) {
    using Mistype = ControlRule::Mistype;
    // Works from the leaves up, on a copy. In mode All, {"id": 3, "ok": true, "sede": {"cap": 20}}
    // becomes {"id": "3", "ok": null, "sede": ["20"]}; in mode Strings, only 3 and 20 change.
    const bool strings = mode == Mistype::Strings || mode == Mistype::All;
    const bool arrays = mode == Mistype::Arrays || mode == Mistype::All;
    if (value.is_number() && strings)
        return value.dump();
    if (mode == Mistype::Nulls && (value.is_number() || value.is_string() || value.is_boolean()))
        return nullptr;
    // In mode All numbers have already left as text above, and text falls through to the end
    // unchanged, so truth values are the only ones made null.
    if (mode == Mistype::All && value.is_boolean())
        return nullptr;
    if (value.is_array()) {
        Json list = Json::array();
        // Elements are not under a key, so objects in a list stay objects: {"data": [{"id": 1}]}
        // keeps its rows in every mode.
        for (const Json& element : value) list.push_back(mistypedValue(element, mode, false));
        return list;
    }
    if (value.is_object()) {
        Json object = Json::object();
        for (const auto& [key, item] : value.items()) object[key] = mistypedValue(item, mode, true);
        if (!arrays || !underKey)
            return object;
        // The items were mistyped before this point, so inner objects are already lists. The
        // document type keeps keys in insertion order, and the list follows it.
        Json values = Json::array();
        for (const auto& [key, item] : object.items()) values.push_back(item);
        return values;
    }
    return value;
}

// The lowest value allowed is `minimum`, which may be 0. A missing key gives the fallback
// unchecked, while a key set to null is an error. The range is tested in 64 bits before narrowing,
// so 3000000000 is refused instead of wrapping to a negative int.
int positiveInt(const Json& json, const char* key, int fallback, int minimum) {
    if (!json.contains(key))
        return fallback;
    const Json& value = json[key];
    if (!value.is_number_integer() || value.get<qint64>() < minimum ||
        value.get<qint64>() > std::numeric_limits<int>::max()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be an integer of at least " +
                                    std::to_string(minimum));
    }
    return value.get<int>();
}

// Secrets travel in these, and the list is for asserting what the app sent, not for them.
bool isSecretHeader(const QByteArray& name) {
    return name.compare("cookie", Qt::CaseInsensitive) == 0 ||
           name.compare("authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("proxy-authorization", Qt::CaseInsensitive) == 0;
}

Json okBody() {
    return Json{{"ok", true}};
}

}  // namespace

bool ControlRule::matches(const QByteArray& requestMethod, const QByteArray& rawPath) const {
    if (method != "*" && method != requestMethod)
        return false;
    if (path.endsWith('*'))
        return rawPath.startsWith(QByteArrayView(path).chopped(1));
    return rawPath == path;
}

// Members left out take the defaults of the struct, and unknown ones are ignored. Only "path" and
// "action" are required.
ControlRule ControlRule::fromJson(const Json& json) {
    if (!json.is_object())
        throw std::invalid_argument("a rule is a JSON object");
    ControlRule rule;
    if (json.contains("method")) {
        if (!json["method"].is_string())
            throw std::invalid_argument("\"method\" is a string");
        rule.method = QByteArray::fromStdString(json["method"].get<std::string>()).toUpper();
    }
    if (!json.contains("path") || !json["path"].is_string() ||
        !json["path"].get<std::string>().starts_with('/')) {
        throw std::invalid_argument("\"path\" is a path starting with \"/\"");
    }
    rule.path = QByteArray::fromStdString(json["path"].get<std::string>());

    // A missing action becomes the empty string, which matches no name and ends in the error
    // below.
    const std::string action = json.value("action", std::string());
    const auto known = std::find_if(std::begin(kActionNames), std::end(kActionNames),
                                    [&](const ActionName& entry) { return action == entry.name; });
    if (known == std::end(kActionNames)) {
        throw std::invalid_argument(
            "\"action\" is one of delay, late, status, drop, malformed, hang, wrongTypes, "
            "trickle");
    }
    rule.action = known->action;
    rule.ms = positiveInt(json, "ms", 0, 0);
    // Together with the next test this keeps the status within 100 to 599.
    rule.status = positiveInt(json, "status", 500, 100);
    if (rule.status > 599)
        throw std::invalid_argument("\"status\" is below 600");
    if (json.contains("body"))
        rule.body = json["body"];
    if (json.contains("rawBody")) {
        if (!json["rawBody"].is_string())
            throw std::invalid_argument("\"rawBody\" is text");
        rule.rawBody = QByteArray::fromStdString(json["rawBody"].get<std::string>());
    }
    if (json.contains("mode")) {
        const Json& mode = json["mode"];
        const auto named = std::find_if(
            std::begin(kMistypeNames), std::end(kMistypeNames), [&](const MistypeName& entry) {
                // A mode that is not text matches no entry, so it gets the same error as an
                // unknown name.
                return mode.is_string() && mode.get<std::string>() == entry.name;
            });
        if (named == std::end(kMistypeNames))
            throw std::invalid_argument("\"mode\" is one of strings, nulls, arrays, all");
        rule.mistype = named->mode;
    }
    // At least 1, since handle() counts down before it looks at the number: a rule always serves
    // one request before it can be removed.
    rule.times = positiveInt(json, "times", 1, 1);
    return rule;
}

// Shows the rule as it stands now, so "times" is what remains, not what was first asked for. Body,
// raw body and mode appear only where they are set or matter.
Json ControlRule::toJson() const {
    Json json{{"method", method.toStdString()}, {"path", path.toStdString()}};
    for (const ActionName& entry : kActionNames) {
        if (entry.action == action)
            json["action"] = entry.name;
    }
    json["ms"] = ms;
    json["status"] = status;
    if (body)
        json["body"] = *body;
    if (!rawBody.isEmpty())
        json["rawBody"] = rawBody.toStdString();
    if (action == Action::WrongTypes) {
        for (const MistypeName& entry : kMistypeNames) {
            if (entry.mode == mistype)
                json["mode"] = entry.name;
        }
    }
    json["times"] = times;
    return json;
}

Json mistyped(const Json& answer, ControlRule::Mistype mode) {
    // The answer itself is under no key, so an object at the top stays an object in every mode.
    return mistypedValue(answer, mode, false);
}

QString ReceivedRequest::header(const QString& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Parses the query again on each call and takes the first pair with that exact name. No value
// means the name is absent, which differs from a name with empty text.
std::optional<QString> ReceivedRequest::queryValue(const QString& name) const {
    for (const auto& [key, value] : parseFormQuery(query.toUtf8())) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

Json ReceivedRequest::toJson() const {
    Json headerObject = Json::object();
    // Nothing is lost to equal names in requests kept by record(), which has already joined
    // repeated headers into one.
    for (const auto& [name, value] : headers)
        headerObject[name.toStdString()] = value.toStdString();
    return Json{{"method", method.toStdString()},
                {"path", path.toStdString()},
                {"query", query.toStdString()},
                {"headers", std::move(headerObject)},
                {"body", body.toStdString()}};
}

TestControl::TestControl(QObject* parent) : QObject(parent) {}

// Added at the end, and the first match wins, so of two rules for the same path the older is used
// up before the newer takes effect.
void TestControl::addRule(ControlRule rule) {
    rules_.append(std::move(rule));
}

void TestControl::clearRules() {
    rules_.clear();
}

// The three go together: recordedBodyBytes_ must equal the sum of receivedBodyBytes_, which has
// one entry for each request in received_.
void TestControl::clearReceived() {
    received_.clear();
    receivedBodyBytes_.clear();
    recordedBodyBytes_ = 0;
}

void TestControl::reset() {
    rules_.clear();
    clearReceived();
    // The member list is emptied before any connection is dropped, so whatever a drop sets off
    // finds no stale responders in it. The late responders are only forgotten here, not dropped.
    const QList<Responder> hanging = std::exchange(hanging_, {});
    for (Responder responder : hanging) responder.drop();
    late_.clear();
    const QList<Responder> trickling = std::exchange(trickling_, {});
    for (Responder responder : trickling) responder.drop();
}

// Entries stay in the list after their client has gone, until the next Late rule clears them out,
// so the connection is tested here too.
int TestControl::lateAnswersDue() const {
    return int(std::count_if(late_.begin(), late_.end(),
                             [](const Responder& kept) { return kept.isConnected(); }));
}

// The prefix ends in a slash, so "/__test" alone is not a control path. handle() does not ask
// this; keeping control requests away from the rules is up to its caller.
bool TestControl::isControlPath(const QByteArray& rawPath) {
    return rawPath.startsWith(kPathPrefix);
}

void TestControl::record(const HttpRequest& request) {
    ReceivedRequest received;
    received.method = QString::fromLatin1(request.method);
    received.path = QString::fromUtf8(request.rawPath);
    received.query = QString::fromUtf8(request.rawQuery);
    for (const auto& [name, value] : request.headers) {
        if (isSecretHeader(name))
            continue;
        const QString lower = QString::fromLatin1(name).toLower();
        bool merged = false;
        // Repeated headers are joined in the order they came: "X-A: 1" and "x-a: 2" are kept as
        // "x-a" with "1, 2".
        for (auto& [knownName, knownValue] : received.headers) {
            if (knownName != lower)
                continue;
            knownValue += QStringLiteral(", ") + QString::fromUtf8(value);
            merged = true;
        }
        if (!merged)
            received.headers.append({lower, QString::fromUtf8(value)});
    }
    // A body over the whole bound would push out everything else and still not fit.
    const bool bodyFits = request.body.size() <= kRecordedBodyBytes;
    // A body left out counts as 0 bytes, so the sum covers only what is kept.
    const qsizetype bodyBytes = bodyFits ? request.body.size() : 0;
    if (bodyBytes > 0)
        received.body = QString::fromUtf8(request.body);

    // Room is made before adding: at 2000 requests one goes, and with 6 MiB kept, a body of 3 MiB
    // pushes out the oldest until at most 5 MiB remain. It must end, because an empty record has 0
    // bytes and bodyBytes is within the bound.
    while (!received_.isEmpty() && (received_.size() >= kRecordedRequests ||
                                    recordedBodyBytes_ + bodyBytes > kRecordedBodyBytes)) {
        received_.removeFirst();
        recordedBodyBytes_ -= receivedBodyBytes_.takeFirst();
    }
    received_.append(std::move(received));
    receivedBodyBytes_.append(bodyBytes);
    recordedBodyBytes_ += bodyBytes;
}

void TestControl::handle(const HttpRequest& request, Responder responder, const Handler& next) {
    const auto found = std::find_if(rules_.begin(), rules_.end(), [&](const ControlRule& rule) {
        return rule.matches(request.method, request.rawPath);
    });
    if (found == rules_.end()) {
        next(request, std::move(responder));
        return;
    }
    // Copied because the erase below makes `found` invalid while the rule is still needed. The
    // count falls on arrival, whatever becomes of the answer: a rule with times 2 stays at 1 after
    // the first request and is removed by the second.
    const ControlRule rule = *found;
    if (--found->times <= 0)
        rules_.erase(found);

    switch (rule.action) {
        case ControlRule::Action::Delay:
            // The timer fires after this method has returned, so request, responder and handler
            // are captured by value. With `this` as context, the call is cancelled if this object
            // is destroyed first.
            QTimer::singleShot(rule.ms, this, [request, responder, next] {
                if (responder.isConnected())
                    next(request, responder);
            });
            return;
        case ControlRule::Action::Late:
            // Closed connections are cleared out whenever one is added, which keeps the list from
            // growing over a long run.
            late_.removeIf([](const Responder& kept) { return !kept.isConnected(); });
            late_.append(responder);
            // Must come before next(), which may answer at once; the responder is also copied into
            // late_ before it is moved away.
            responder.holdAnswers(rule.ms);
            next(request, std::move(responder));
            return;
        case ControlRule::Action::Status: {
            const Json body =
                rule.body.value_or(Json{{"message", reasonPhrase(rule.status).data()}});
            // Without a delay the answer goes out within this call, with no pass through the event
            // loop.
            if (rule.ms <= 0) {
                responder.json(rule.status, body);
                return;
            }
            // A late answer: what the service said at the time, arriving after later requests.
            QTimer::singleShot(rule.ms, this, [responder, status = rule.status, body]() mutable {
                if (responder.isConnected())
                    responder.json(status, body);
            });
            return;
        }
        case ControlRule::Action::Drop:
            responder.drop();
            return;
        case ControlRule::Action::Malformed:
            // Status and content type are those of a good answer, so the fault shows only when the
            // client parses the body.
            responder.send(200, rule.rawBody.isEmpty() ? kDefaultMalformedBody : rule.rawBody,
                           "application/json; charset=utf-8");
            return;
        case ControlRule::Action::WrongTypes:
            // Set before next() for the same reason as the hold above. The mode is captured by
            // value because `rule` ends with this call.
            responder.rewriteJsonAnswers(
                [mode = rule.mistype](const Json& answer) { return mistyped(answer, mode); });
            next(request, std::move(responder));
            return;
        case ControlRule::Action::Trickle: {
            // A service that keeps the connection busy without ever answering: a blank, which
            // a JSON reader takes as nothing yet, every `ms`, never the end.
            trickling_.removeIf([](const Responder& kept) { return !kept.isConnected(); });
            if (!responder.beginStream(200, "application/json; charset=utf-8"))
                return;
            trickling_.append(responder);
            auto* drip = new QTimer(this);
            // Each timer ends itself at the first tick that finds the connection gone or the write
            // refused. It runs inside its own signal, hence deleteLater() and not delete; as a
            // child of this object it also goes when the object does.
            connect(drip, &QTimer::timeout, drip, [drip, responder]() mutable {
                if (!responder.isConnected() || !responder.writeChunk(" "))
                    drip->deleteLater();
            });
            // At least 1 ms, as a QTimer with interval 0 would fire on every pass of the event
            // loop.
            drip->start(std::max(1, rule.ms));
            return;
        }
        case ControlRule::Action::Hang:
            hanging_.removeIf([](const Responder& kept) { return !kept.isConnected(); });
            // Holding the responder is the whole action: it stays here unanswered until reset()
            // drops it or a later Hang finds it disconnected.
            hanging_.append(std::move(responder));
            return;
    }
}

// The handlers capture `this`, so this object must outlive their use by the router.
void TestControl::installRoutes(Router& router, std::function<void()> resetService) {
    router.post("/__test/rules", [this](const HttpRequest& request, Responder responder) {
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // Rules are gathered first and added only once all have been read: if the third of three
        // is wrong, none takes effect and the client gets 400 with the text from fromJson(). An
        // empty array is accepted and adds nothing.
        QList<ControlRule> added;
        try {
            if (body->is_array()) {
                for (const Json& rule : *body) added.append(ControlRule::fromJson(rule));
            } else {
                added.append(ControlRule::fromJson(*body));
            }
        } catch (const std::invalid_argument& error) {
            responder.json(400, Json{{"message", error.what()}});
            return;
        }
        for (ControlRule& rule : added) addRule(std::move(rule));
        responder.json(200, okBody());
    });
    router.get("/__test/rules", [this](const HttpRequest&, Responder responder) {
        Json list = Json::array();
        for (const ControlRule& rule : rules_) list.push_back(rule.toJson());
        responder.json(200, list);
    });
    router.del("/__test/rules", [this](const HttpRequest&, Responder responder) {
        clearRules();
        responder.json(200, okBody());
    });
    router.get("/__test/requests", [this](const HttpRequest&, Responder responder) {
        Json list = Json::array();
        for (const ReceivedRequest& request : received_) list.push_back(request.toJson());
        responder.json(200, list);
    });
    router.del("/__test/requests", [this](const HttpRequest&, Responder responder) {
        clearReceived();
        responder.json(200, okBody());
    });
    // Only calls the function it was given, so this object's own reset() runs only if that
    // function calls it. The answer is sent after it returns.
    router.post("/__test/reset",
                [resetService = std::move(resetService)](const HttpRequest&, Responder responder) {
                    resetService();
                    responder.json(200, okBody());
                });
}

}  // namespace vellutara::service
