/*
 * Sends the account operations to the server, one HTTP request per method. Each method builds its
 * path and, where needed, a JSON body with the helpers below, reads the current client through
 * `ref_`, and awaits the answer. Queries turn the answer into records, while the plain changes
 * discard it and report failure just through the exception. No state is kept between calls, so
 * enrolling in TOTP relies on the caller running avviaTotp before confermaTotp.
 */
#include "core/profilo_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"

#include <utility>

namespace vellutara {

namespace {

const QString kProfilo = QStringLiteral("/api/webchat/profile");

// `tail` must begin with a slash, as it is appended to the base path unchanged.
QString _profiloPath(const char* tail) {
    return kProfilo + QLatin1String(tail);
}

// Built outside the coroutines: g++ 12 cannot keep a braced JSON initialiser in their frames.
Json _profiloBody(const char* key, Json value) {
    Json body = Json::object();
    body[key] = std::move(value);
    return body;
}

// Builds on the overload for one key; if both keys were equal, the second value would replace the
// first.
Json _profiloBody(const char* key, Json value, const char* nextKey, Json nextValue) {
    Json body = _profiloBody(key, std::move(value));
    body[nextKey] = std::move(nextValue);
    return body;
}

}  // namespace

QCoro::Task<Rec> ProfiloApi::profilo() const {
    // `ref_` is read before the first suspension and nothing after the co_await uses the object's
    // members; the other methods keep to the same order.
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kProfilo);
    Json answer = co_await std::move(request);
    co_return Rec::of(std::move(answer));
}

QCoro::Task<> ProfiloApi::aggiornaDati(QString name, QString email) const {
    // A named local, so the body stays in the coroutine's frame until the request has finished.
    const Json body = _profiloBody("name", name.toStdString(), "email", email.toStdString());
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(_profiloPath("/update"), body);
    co_await std::move(request);
}

QCoro::Task<> ProfiloApi::cambiaPassword(QString currentPassword, QString newPassword) const {
    const Json body = _profiloBody("currentPassword", currentPassword.toStdString(), "newPassword",
                                   newPassword.toStdString());
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_profiloPath("/change-password"), body);
    co_await std::move(request);
}

QCoro::Task<Rec> ProfiloApi::avviaTotp() const {
    // Posts without a body: the answer supplies the data for enrolling, and confermaTotp then
    // sends the code.
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_profiloPath("/totp-setup/init"));
    const Json answer = co_await std::move(request);
    co_return Rec::of(answer);
}

QCoro::Task<> ProfiloApi::confermaTotp(QString code) const {
    const Json body = _profiloBody("code", code.toStdString());
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_profiloPath("/totp-setup/confirm"), body);
    co_await std::move(request);
}

QCoro::Task<> ProfiloApi::disattivaTotp(QString password) const {
    const Json body = _profiloBody("password", password.toStdString());
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_profiloPath("/totp-disable"), body);
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> ProfiloApi::passkeys() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_profiloPath("/passkeys"));
    const Json answer = co_await std::move(request);
    // Each row's removal is bound to its id as the list is drawn.
    co_return expectEach(Rec::of(answer).l("passkeys"), {"id"});
}

QCoro::Task<> ProfiloApi::eliminaPasskey(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->del(_profiloPath("/passkeys/") + QString::number(id));
    co_await std::move(request);
}

QCoro::Task<> ProfiloApi::impostaNotificheEmail(bool enabled) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_profiloPath("/notifications"), _profiloBody("emailEnabled", enabled));
    co_await std::move(request);
}

// Uses a path outside kProfilo and passes both the caller's body and the raw answer through
// unchanged, so reading optional fields is left to the caller.
QCoro::Task<Json> ProfiloApi::passwordDimenticata(Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(QStringLiteral("/api/webchat/auth/forgot-password"), std::move(body));
    co_return co_await std::move(request);
}

// The instance is shared as const; it holds no more than its `ref_`, so one object can serve all
// callers.
const kit::Provider<std::shared_ptr<const ProfiloApi>> profiloApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ProfiloApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
