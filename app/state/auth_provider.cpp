#include "state/auth_provider.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cookie_store.h"
#include "core/formatting.h"
#include "core/passkey_service.h"
#include "core/session_scoped.h"

#include <algorithm>
#include <stdexcept>

namespace vellutara {

namespace {

const QString _mePath = QStringLiteral("/api/webchat/auth/me");
const QString _loginPath = QStringLiteral("/api/webchat/auth/login");
const QString _totpPath = QStringLiteral("/api/webchat/auth/login/totp");
const QString _totpSetupPath = QStringLiteral("/api/webchat/auth/login/totp-setup");
const QString _activeCompanyPath = QStringLiteral("/api/webchat/auth/active-company");
const QString _logoutPath = QStringLiteral("/api/webchat/auth/logout");

QString _credenzialiNonValide() {
    return QStringLiteral("Credenziali non valide.");
}

QString _servizioNonRaggiungibile() {
    return QStringLiteral("Credenziali non valide o servizio non raggiungibile.");
}

QString _bloccato(const Json& retryAfterSec) {
    const QString seconds = retryAfterSec.is_null() ? QStringLiteral("?") : jsonText(retryAfterSec);
    bool whole = false;
    const qint64 count = seconds.toLongLong(&whole);
    if (!whole)
        return QStringLiteral("Account temporaneamente bloccato. Riprova tra ") + seconds +
               QStringLiteral(" secondi.");
    return countPhrase(count,
                       QStringLiteral("Account temporaneamente bloccato. Riprova tra %1 secondo."),
                       QStringLiteral("Account temporaneamente bloccato. Riprova tra %1 secondi."));
}

Json _retryAfter(const ApiError& error) {
    if (!error.data() || !error.data()->is_object())
        return Json();
    return Rec::of(*error.data()).raw("retryAfterSec");
}

// The service accepted the sign-in, then said it has no session for it.
QString _sessioneChiusa() {
    return QStringLiteral("La sessione non è più valida: accedi di nuovo con email e password.");
}

// For what no error of the App describes (a fault of the App itself).
QString _erroreImprevisto() {
    return QStringLiteral("Si è verificato un errore imprevisto.");
}

QString _codiceNonValido(bool enrolling) {
    return enrolling ? QStringLiteral("Codice non valido. Riprova.")
                     : QStringLiteral("Codice 2FA non valido. Riprova.");
}

// Answers of the sign-in paths are read forgivingly: anything but an object has no fields.
Rec _fields(const Json& answer) {
    return answer.is_object() ? Rec::of(answer) : Rec();
}

// Bodies are built outside the coroutines: g++ 12 cannot keep a braced JSON initialiser in a
// coroutine frame.
Json _body(const char* key, const QString& value) {
    return Json{{key, value.toStdString()}};
}

Json _body(const char* key1, const QString& value1, const char* key2, const QString& value2) {
    return Json{{key1, value1.toStdString()}, {key2, value2.toStdString()}};
}

// Who the session's data belongs to: the user and the company in use; nobody unless signed in.
struct Owner {
    std::optional<qint64> user;
    std::optional<QString> company;
    bool operator==(const Owner&) const = default;
};

bool _hasCompany(const AuthState& state, const QString& slug) {
    return std::any_of(state.companies().begin(), state.companies().end(),
                       [&slug](const UserCompany& company) { return company.slug == slug; });
}

Owner _ownerOf(const AuthState& state) {
    if (state.status() != AuthStatus::authenticated || !state.user())
        return {};
    const UserCompany* company = state.activeCompany();
    return {state.user()->id, company ? std::optional<QString>(company->slug) : std::nullopt};
}

}  // namespace

const kit::NotifierProvider<AuthController> authProvider({.keepAlive = true});
const kit::NotifierProvider<PendingCredSave> pendingCredSaveProvider({.keepAlive = true});

AuthState AuthController::build() {
    ApiClient* client = ref().read(apiClientProvider);
    if (!client)
        throw std::logic_error("ApiClient non inizializzato");
    client_ = client;
    // A rebuild starts over: whatever was being read for the previous state is stale.
    ++signOuts_;
    // The client may outlive this notifier; the Ref tells whether it is still there. A session
    // the service ended keeps its pages, and what was typed in them, until its user signs in
    // again or leaves: signing out here would throw that input away unsaved.
    client->onUnauthorized = [self = ref(), this] {
        if (self.mounted())
            expire();
    };
    return AuthState::loading();
}

void AuthController::bootstrap() {
    try {
        if (client_)
            client_->cookieStore().deleteAll();
    } catch (const std::exception&) {
        // A store that cannot be emptied still leaves the App signed out below.
    }
    signOut();
}

QCoro::Task<> AuthController::refresh() {
    const kit::Ref self = ref();
    const QPointer<ApiClient> client = &this->client();
    const quint64 signOuts = signOuts_;
    const Json answer = co_await client->get(_mePath);
    if (!self.mounted() || signOuts != signOuts_)
        co_return;
    AuthState next = AuthState::fromMe(answer);
    if (state().isExpired()) {
        QCoro::Task<std::optional<AuthState>> resuming = resumeOwner(std::move(next), signOuts);
        std::optional<AuthState> resumed = co_await std::move(resuming);
        if (!resumed || !self.mounted() || signOuts != signOuts_)
            co_return;
        next = std::move(*resumed);
    }
    apply(std::move(next));
}

QCoro::Task<std::optional<AuthState>> AuthController::resumeOwner(AuthState next,
                                                                  quint64 signOuts) {
    const kit::Ref self = ref();
    const QPointer<ApiClient> client = &this->client();
    // Kept in plain values: a type of this file's unnamed namespace cannot live in the frame.
    const std::optional<qint64> user = _ownerOf(state()).user;
    const std::optional<QString> company = _ownerOf(state()).company;
    // A new session starts in the service's own choice of company: the one the pages were
    // opened in comes back, so what is saved from them lands where it was typed.
    if (user == _ownerOf(next).user && company && _ownerOf(next).company != company &&
        _hasCompany(next, *company)) {
        co_await client->post(_activeCompanyPath, _body("companySlug", *company));
        if (!self.mounted() || signOuts != signOuts_)
            co_return std::nullopt;
        const Json answer = co_await client->get(_mePath);
        if (!self.mounted() || signOuts != signOuts_)
            co_return std::nullopt;
        next = AuthState::fromMe(answer);
    }
    if (_ownerOf(next) == Owner{user, company})
        co_return next;
    // Another user, or a company this user no longer has: the pages on show, and their input,
    // are not theirs. They leave for the sign-in page, and the new session ends with them.
    QCoro::Task<> leaving = logout();
    co_await std::move(leaving);
    co_return std::nullopt;
}

QCoro::Task<LoginResult> AuthController::login(QString email, QString password) {
    const kit::Ref self = ref();
    try {
        const QPointer<ApiClient> client = &this->client();
        const Json answer =
            co_await client->post(_loginPath, _body("email", email, "password", password));
        const Rec fields = _fields(answer);
        const QString status = fields.s("status");
        if (status == QLatin1String("totp_required"))
            co_return LoginTotp{fields.s("pendingId")};
        if (status == QLatin1String("totp_setup_required"))
            co_return LoginTotpSetup{fields.s("pendingId"), fields.s("otpauthUri")};
        if (status != QLatin1String("ok")) {
            if (fields.s("error") == QLatin1String("account_locked"))
                co_return LoginFailed{_bloccato(fields.raw("retryAfterSec"))};
            co_return LoginFailed{_credenzialiNonValide()};
        }
    } catch (const ApiError& error) {
        if (error.status() == 423)
            co_return LoginFailed{_bloccato(_retryAfter(error))};
        co_return LoginFailed{_servizioNonRaggiungibile()};
    } catch (const AppError& error) {
        co_return LoginFailed{error.message()};
    } catch (...) {
        co_return LoginFailed{_servizioNonRaggiungibile()};
    }
    if (!self.mounted())
        co_return LoginFailed{_servizioNonRaggiungibile()};
    co_return co_await resumeSession();
}

QCoro::Task<LoginResult> AuthController::loginTotp(QString pendingId, QString code,
                                                   bool enrolling) {
    const kit::Ref self = ref();
    Json answer;
    try {
        const QPointer<ApiClient> client = &this->client();
        answer = co_await client->post(enrolling ? _totpSetupPath : _totpPath,
                                       _body("pendingId", pendingId, "code", code));
    } catch (const ApiError& error) {
        // Only a refusal of the service means the code was wrong; without an answer (or with a
        // fault of the service) the user is told what went wrong instead.
        const bool refused = error.status() && *error.status() >= 400 && *error.status() < 500;
        co_return LoginFailed{refused ? _codiceNonValido(enrolling) : error.message()};
    } catch (const AppError& error) {
        co_return LoginFailed{error.message()};
    } catch (...) {
        co_return LoginFailed{_erroreImprevisto()};
    }
    if (_fields(answer).s("status") != QLatin1String("ok"))
        co_return LoginFailed{_codiceNonValido(enrolling)};
    if (!self.mounted())
        co_return LoginFailed{_servizioNonRaggiungibile()};
    co_return co_await resumeSession();
}

QCoro::Task<LoginResult> AuthController::loginPasskey() {
    const kit::Ref self = ref();
    const std::optional<QString> refusal = co_await PasskeyService::accedi();
    if (refusal)
        co_return LoginFailed{*refusal};
    if (!self.mounted())
        co_return LoginFailed{_servizioNonRaggiungibile()};
    co_return co_await resumeSession();
}

QCoro::Task<LoginResult> AuthController::resumeSession() {
    try {
        co_await refresh();
    } catch (const ApiError& error) {
        if (error.status() == 401)
            co_return LoginFailed{_sessioneChiusa(), /*startOver=*/true};
        co_return LoginSessionUnread{error.message()};
    } catch (const AppError& error) {
        co_return LoginSessionUnread{error.message()};
    } catch (...) {
        co_return LoginSessionUnread{_erroreImprevisto()};
    }
    co_return LoginOk{};
}

QCoro::Task<> AuthController::setActiveCompany(QString slug) {
    const kit::Ref self = ref();
    const QPointer<ApiClient> client = &this->client();
    co_await client->post(_activeCompanyPath, _body("companySlug", slug));
    if (!self.mounted())
        co_return;
    co_await refresh();
}

QCoro::Task<> AuthController::logout() {
    const kit::Ref self = ref();
    const QPointer<ApiClient> client = &this->client();
    try {
        co_await client->post(_logoutPath);
    } catch (const AppError&) {
        // Signing out must not depend on the service: the cookies go below all the same.
    }
    if (client)
        client->cookieStore().deleteAll();
    if (self.mounted())
        signOut();
}

ApiClient& AuthController::client() const {
    if (!client_)
        throw std::logic_error("ApiClient non inizializzato");
    return *client_;
}

void AuthController::signOut() {
    ++signOuts_;
    apply(AuthState::signedOut());
}

void AuthController::expire() {
    // Only a signed-in session can end so, and only once: the 401 answers that follow change
    // nothing, nor do those of the sign-in pages.
    if (state().status() != AuthStatus::authenticated || state().isExpired())
        return;
    // A read of the session begun before the end would say it is still there.
    ++signOuts_;
    setState(state().ended());
}

void AuthController::apply(AuthState next) {
    const bool ownerChanged = _ownerOf(state()) != _ownerOf(next);
    // The reads on their way now were asked for the owner that goes; those the change itself
    // starts below are the new owner's.
    if (ownerChanged && client_)
        client_->abandonReads();
    if (next.status() == AuthStatus::authenticated) {
        // Every read of the session replaces it, even with equal content.
        setState(std::move(next));
    } else if (!setStateIfChanged(std::move(next))) {
        return;
    }
    if (ownerChanged)
        invalidateSessionData();
}

void AuthController::invalidateSessionData() {
    // Session data may sit in any scope, so the whole tree from the root is cleared.
    kit::ProviderContainer* scope = &ref().container();
    while (scope->parent()) scope = scope->parent();
    scope->resetTagged(kSessionScoped);
}

}  // namespace vellutara
