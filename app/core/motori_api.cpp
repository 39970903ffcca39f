/*
 * Sends the requests about chat engines, their installations and their sign-in, and exposes three
 * of the reads as providers. Each operation builds its path from the shared profile prefix,
 * fetches the current client, awaits the answer and, where it returns data, checks the shape
 * before giving out records. The providers only forward to the MotoriApi that motoriApiProvider
 * holds. A sign-in begins with avviaAccesso, whose answer carries the loginId that inviaCodice or
 * annullaAccesso must send back.
 */
#include "core/motori_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"
#include "kit/url_encoding.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

// kChatEngine is built from kProfile and must stay below it: globals of one file are initialised
// in the order they are written.
const QString kProfile = QStringLiteral("/api/webchat/profile/");
const QString kChatEngine = kProfile + QStringLiteral("chat-engine");

QString _installations(const QString& engine) {
    return kProfile + kit::percentEncoded(engine) + QStringLiteral("/installations");
}

// The tail brings its own leading slash. Engine "abc", id 7 and tail "/login/start" give
// "/api/webchat/profile/abc/installations/7/login/start"; without a tail the path ends at the 7.
QString _installationPath(const QString& engine, qint64 id, const QString& tail = {}) {
    return _installations(engine) + QLatin1Char('/') + QString::number(id) + tail;
}

Json _labelBody(const QString& label) {
    Json body = Json::object();
    body["label"] = label.toStdString();
    return body;
}

// The loginId stays a Json value from end to end, so a number is sent back as a number and a
// string as a string.
Json _loginBody(Json loginId) {
    Json body = Json::object();
    body["loginId"] = std::move(loginId);
    return body;
}

}  // namespace

QCoro::Task<Rec> MotoriApi::preferenzaMotore() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kChatEngine);
    Json answer = co_await std::move(request);
    // The check has to run before the move on the next line, which leaves the answer empty.
    _object(answer, "preferenzaMotore");
    co_return Rec::of(std::move(answer));
}

// The operations take their strings by value because a coroutine keeps its own copy of such
// parameters; a reference could dangle once the caller goes on during the wait.
QCoro::Task<> MotoriApi::impostaMotore(QString engine) const {
    Json body = Json::object();
    body["engine"] = engine.toStdString();
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kChatEngine, std::move(body));
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> MotoriApi::installazioni(QString engine) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_installations(engine));
    Json answer = co_await std::move(request);
    // The rows pass through expectEach with "id" before they are returned, since the other
    // operations address an installation by that id.
    co_return expectEach(Rec::list(_under(std::move(answer), "installations", "installazioni")),
                         {"id"});
}

QCoro::Task<> MotoriApi::aggiungiInstallazione(QString engine, QString label) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_installations(engine), _labelBody(label));
    // The answer's content is dropped, but the wait is still needed: a failed request raises here,
    // and the caller resumes only when the request is over.
    co_await std::move(request);
}

QCoro::Task<> MotoriApi::rinominaInstallazione(QString engine, qint64 id, QString label) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_installationPath(engine, id), _labelBody(label));
    co_await std::move(request);
}

QCoro::Task<> MotoriApi::rimuoviInstallazione(QString engine, qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_installationPath(engine, id));
    co_await std::move(request);
}

QCoro::Task<Rec> MotoriApi::avviaAccesso(QString engine, qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_installationPath(engine, id, QStringLiteral("/login/start")));
    Json answer = co_await std::move(request);
    _object(answer, "avviaAccesso");
    co_return Rec::of(std::move(answer));
}

QCoro::Task<> MotoriApi::inviaCodice(QString engine, qint64 id, Json loginId, QString code) const {
    Json body = _loginBody(std::move(loginId));
    // The body of a submission is the one annullaAccesso sends, {"loginId": ...}, with "code"
    // added beside it.
    body["code"] = code.toStdString();
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_installationPath(engine, id, QStringLiteral("/login/submit-code")),
                   std::move(body));
    co_await std::move(request);
}

QCoro::Task<> MotoriApi::annullaAccesso(QString engine, qint64 id, Json loginId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_installationPath(engine, id, QStringLiteral("/login/cancel")),
                   _loginBody(std::move(loginId)));
    co_await std::move(request);
}

QCoro::Task<std::optional<Rec>> MotoriApi::limitiClaude() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kProfile + QStringLiteral("claude-code/rate-limits"));
    // The answer stays in a named local until the return, so that limits remains valid even where
    // it refers into it.
    const Json answer = co_await std::move(request);
    const Json& limits = _under(answer, "rateLimits", "limitiClaude");
    // Null has to be handled before the object test, which would otherwise raise an error for it.
    if (limits.is_null())
        co_return std::nullopt;
    if (!limits.is_object()) {
        // The type name tells what came instead: a list gives a message that ends in "is not an
        // object (array)".
        throw DataError(QStringLiteral("limitiClaude: \"rateLimits\" is not an object (%1)")
                            .arg(QString::fromUtf8(limits.type_name())));
    }
    co_return Rec::of(limits);
}

const kit::Provider<std::shared_ptr<const MotoriApi>> motoriApiProvider(
    [](kit::Ref ref) { return std::make_shared<const MotoriApi>(ref); }, {.keepAlive = true});

const kit::FutureProvider<Rec> chatEnginePrefProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        // The shared pointer stays in this coroutine's frame, which keeps the MotoriApi alive
        // while its own task, running on that object, is awaited.
        const auto api = ref.read(motoriApiProvider);
        QCoro::Task<Rec> task = api->preferenzaMotore();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProviderFamily<QString, std::vector<Rec>> engineInstallationsProvider(
    [](kit::Ref ref, QString engine) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(motoriApiProvider);
        // The lambda owns its copy of the engine, so it can be moved into the call.
        QCoro::Task<std::vector<Rec>> task = api->installazioni(std::move(engine));
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::optional<Rec>> claudeRateLimitsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::optional<Rec>> {
        const auto api = ref.read(motoriApiProvider);
        QCoro::Task<std::optional<Rec>> task = api->limitiClaude();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
