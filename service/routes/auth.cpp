// Sign-in, two-factor code and enrolment, the session with its active company, and sign-out,
// for the demo users of demo/auth.json. The one-time codes are fixed demo codes kept in that
// file; passwords and codes are compared here and never logged.

#include "route_module.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

namespace vellutara::service {

namespace {

// Counted from the password step: a wrong code does not renew it, so password and code must both
// be done within these five minutes.
constexpr auto kPendingLifetime = std::chrono::minutes(5);

// Sign-ins that passed the password and wait for a one-time code; in memory only, like the
// sessions, and tied to the service's life through its owner object.
class PendingSignIns : public QObject {
public:
    // Remembers whose password was accepted and which of the two code routes may finish the
    // sign-in. A default-built entry counts as expired, since a default QDeadlineTimer has already
    // run out.
    struct Pending {
        qint64 userId = 0;
        bool enrolling = false;
        QDeadlineTimer expiry;
    };

    using QObject::QObject;

    // Files the sign-in under a fresh random id and returns that id, which the client must send
    // back with its code. Four 32-bit words are 16 bytes, so the id is 32 hex characters.
    QString add(qint64 userId, bool enrolling) {
        std::array<quint32, 4> words{};  // 128 bits
        // The id is all that ties the code step to the password step, so it comes from the system
        // generator rather than a seeded, predictable one.
        QRandomGenerator::system()->fillRange(words.data(), words.size());
        const QString id =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.data()),
                                           static_cast<qsizetype>(words.size() * sizeof(quint32)))
                                    .toHex());
        pending_[id] = Pending{userId, enrolling, QDeadlineTimer(kPendingLifetime)};
        return id;
    }

    // The live pending sign-in, or nothing; an expired one is forgotten.
    const Pending* find(const QString& id) {
        const auto found = pending_.find(id);
        if (found == pending_.end())
            return nullptr;
        if (found->second.expiry.hasExpired()) {
            pending_.erase(found);
            return nullptr;
        }
        return &found->second;
    }

    void remove(const QString& id) { pending_.erase(id); }

private:
    std::map<QString, Pending> pending_;
};

QString messageSessionExpired() {
    return QStringLiteral("Sessione scaduta: accedi di nuovo.");
}

// A missing key reads as empty text, so callers need no check of their own.
QString userText(const Json& user, const char* key) {
    return QString::fromStdString(user.value(key, std::string()));
}

// Points into the given JSON rather than at a copy, so that loginCode can switch the user's second
// factor on in place. If two users share an id, the first wins.
Json* userWithId(Json& auth, qint64 id) {
    if (!auth.contains("users"))
        return nullptr;
    for (Json& user : auth["users"]) {
        if (user.value("id", qint64(0)) == id)
            return &user;
    }
    return nullptr;
}

Json* userByEmail(Json& auth, const QString& email) {
    if (!auth.contains("users"))
        return nullptr;
    for (Json& user : auth["users"]) {
        if (userText(user, "email").compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &user;
    }
    return nullptr;
}

// The user's companies as the session lists them, each with the user's role in it.
Json companiesOf(const Json& auth, const Json& user) {
    // Starting from an array makes a user without companies answer [] rather than null.
    Json companies = Json::array();
    if (!user.contains("companies") || !auth.contains("companies"))
        return companies;
    // The result follows the order of the user's own list; a membership whose company id is not in
    // the file is left out.
    for (const Json& membership : user["companies"]) {
        for (const Json& company : auth["companies"]) {
            if (company.value("id", qint64(0)) != membership.value("id", qint64(0)))
                continue;
            // The role belongs to this user's membership, so it goes on a copy; writing it to the
            // company itself would change the shared store.
            Json listed = company;
            listed["access_role"] = membership.value("access_role", std::string());
            companies.push_back(std::move(listed));
        }
    }
    return companies;
}

Json meAnswer(const Json& auth, const Json& user, const Json& sessionData) {
    // Trimming drops the joining space when either half of the name is missing.
    const QString name =
        (userText(user, "nome") + QLatin1Char(' ') + userText(user, "cognome")).trimmed();
    return Json{
        {"user",
         {{"id", user.value("id", qint64(0))},
          {"email", user.value("email", std::string())},
          {"name", name.toStdString()}}},
        {"companies", companiesOf(auth, user)},
        {"activeCompanySlug", sessionData.value("active_company", Json())},
    };
}

// The signed-in user of the request's session, or nothing after answering 401.
Json* signedInUser(ServiceContext& context, const HttpRequest& request, Responder& responder,
                   Session** session) {
    // The session holds only the user's id, so the user is looked up again on each request, and
    // one no longer in the store gets the same 401 as a missing session. The session pointer is
    // written only on success; callers must return at once on null, as the answer has already been
    // sent.
    Session* found = context.sessions.find(request);
    Json* user = found ? userWithId(context.store.area(QStringLiteral("auth")),
                                    found->data.value("user_id", qint64(0)))
                       : nullptr;
    if (!user) {
        responder.error(401, messageSessionExpired());
        return nullptr;
    }
    *session = found;
    return user;
}

// Last step of both the plain and the two-factor sign-in. No company is active yet: it stays null
// until the active-company route sets one.
void startSession(ServiceContext& context, Responder& responder, const Json& user) {
    context.sessions.start(
        responder, Json{{"user_id", user.value("id", qint64(0))}, {"active_company", nullptr}});
    responder.json(200, Json{{"status", "ok"}});
}

QString otpauthUri(const Json& user) {
    const QString secret =
        QString::fromStdString(user.value("totp", Json::object()).value("secret", std::string()));
    // Both values go through a single arg() call on purpose. The encoded email contains sequences
    // such as %40, which a second, chained arg() could take for a place marker.
    return QStringLiteral(
               "otpauth://totp/Vellutara:%1?secret=%2&issuer=Vellutara&digits=6&period=30")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(userText(user, "email"))), secret);
}

void login(ServiceContext& context, PendingSignIns& pending, const HttpRequest& request,
           Responder responder) {
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    const std::optional<QString> email = stringMember(*body, "email");
    const std::optional<QString> password = stringMember(*body, "password");
    // The email is judged after trimming, but the password as typed, since spaces may be part of
    // it.
    if (!email || !password || email->trimmed().isEmpty() || password->isEmpty()) {
        responder.error(400, QStringLiteral("Inserisci email e password."));
        return;
    }
    Json* user = userByEmail(context.store.area(QStringLiteral("auth")), *email);
    // A locked account says so whatever the password, so guessing gains nothing while locked.
    if (user && user->contains("locked")) {
        Json answer{{"error", "account_locked"}};
        // The key's mere presence locks the account, whatever its value; the waiting time is
        // passed on only if the entry has one.
        if ((*user)["locked"].contains("retryAfterSec"))
            answer["retryAfterSec"] = (*user)["locked"]["retryAfterSec"];
        responder.json(423, answer);
        return;
    }
    // An unknown email and a wrong password get the same answer. The null test must come first, as
    // the second half reads the user.
    if (!user || userText(*user, "password") != *password) {
        responder.error(401, QStringLiteral("Email o password non corretti."));
        return;
    }
    const Json totp = user->value("totp", Json::object());
    const qint64 userId = user->value("id", qint64(0));
    // Enabled is tested before required: a user with required set and enabled unset enrols once,
    // loginCode then sets enabled, and the next sign-in asks for a code instead. With neither set,
    // the password alone starts the session.
    if (totp.value("enabled", false)) {
        responder.json(200, Json{{"status", "totp_required"},
                                 {"pendingId", pending.add(userId, false).toStdString()}});
        return;
    }
    if (totp.value("required", false)) {
        responder.json(200, Json{{"status", "totp_setup_required"},
                                 {"pendingId", pending.add(userId, true).toStdString()},
                                 {"otpauthUri", otpauthUri(*user).toStdString()}});
        return;
    }
    startSession(context, responder, *user);
}

// Serves both code routes; the flag says which one was called.
void loginCode(ServiceContext& context, PendingSignIns& pending, bool enrolling,
               const HttpRequest& request, Responder responder) {
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    const QString pendingId = stringMember(*body, "pendingId").value_or(QString());
    const QString code = stringMember(*body, "code").value_or(QString()).trimmed();
    const PendingSignIns::Pending* signIn = pending.find(pendingId);
    // An id issued for enrolment is refused on the plain code route and the reverse, so enabling
    // the factor happens only for sign-ins that login() sent to enrol. A missing id becomes empty
    // text, matches no entry and ends in the same 401.
    Json* user = signIn && signIn->enrolling == enrolling
                     ? userWithId(context.store.area(QStringLiteral("auth")), signIn->userId)
                     : nullptr;
    if (!user) {
        responder.error(401,
                        QStringLiteral("Accesso scaduto: inserisci di nuovo email e password."));
        return;
    }
    // A wrong code keeps the pending sign-in, so the user can type the next one.
    const QString expected =
        QString::fromStdString(user->value("totp", Json::object()).value("code", std::string()));
    // The empty test matters when the user has no stored code: expected is then empty too, and a
    // blank entry would otherwise match.
    if (code.isEmpty() || code != expected) {
        responder.error(401, QStringLiteral("Codice non valido."));
        return;
    }
    // Each id works for one successful sign-in. From here on signIn points at an erased entry and
    // must not be read.
    pending.remove(pendingId);
    // The user is edited inside the store's own JSON, so the store has to be told afterwards that
    // it changed.
    if (enrolling) {
        (*user)["totp"]["enabled"] = true;
        context.store.changed();
    }
    startSession(context, responder, *user);
}

const RouteModule kAuthRoutes("auth", [](ServiceContext& context) {
    // One instance is shared by the login route that fills it and the two code routes that use it
    // up. As a child of the owner object it is deleted by Qt along with it, hence no delete here.
    auto* pending = new PendingSignIns(&context.owner);
    Router& router = context.router;

    router.get("/api/webchat/auth/me", [&context](const HttpRequest& request, Responder responder) {
        Session* session = nullptr;
        const Json* user = signedInUser(context, request, responder, &session);
        if (!user)
            return;
        responder.json(200,
                       meAnswer(context.store.area(QStringLiteral("auth")), *user, session->data));
    });

    router.post("/api/webchat/auth/login",
                [&context, pending](const HttpRequest& request, Responder responder) {
                    login(context, *pending, request, std::move(responder));
                });
    router.post("/api/webchat/auth/login/totp",
                [&context, pending](const HttpRequest& request, Responder responder) {
                    loginCode(context, *pending, false, request, std::move(responder));
                });
    router.post("/api/webchat/auth/login/totp-setup",
                [&context, pending](const HttpRequest& request, Responder responder) {
                    loginCode(context, *pending, true, request, std::move(responder));
                });

    router.post("/api/webchat/auth/active-company", [&context](const HttpRequest& request,
                                                               Responder responder) {
        Session* session = nullptr;
        // Checked before the body is read, so a request without a session gets 401 even if its
        // body is malformed.
        const Json* user = signedInUser(context, request, responder, &session);
        if (!user)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const std::optional<QString> slug = stringMember(*body, "companySlug");
        if (!slug || slug->isEmpty()) {
            responder.error(400, QStringLiteral("Azienda non indicata."));
            return;
        }
        const Json companies = companiesOf(context.store.area(QStringLiteral("auth")), *user);
        // The slug must match exactly, case included. A user with no companies has nothing to
        // match and gets 403.
        const bool member = std::any_of(companies.begin(), companies.end(), [&](const Json& c) {
            return QString::fromStdString(c.value("slug", std::string())) == *slug;
        });
        if (!member) {
            responder.error(403, QStringLiteral("Non hai accesso a questa azienda."));
            return;
        }
        // Changes the live session through the pointer, and only once membership is proved; the
        // "me" route reports this value from then on.
        session->data["active_company"] = slug->toStdString();
        responder.json(200, Json{{"ok", true}, {"activeCompanySlug", slug->toStdString()}});
    });

    router.post("/api/webchat/auth/logout",
                [&context](const HttpRequest& request, Responder responder) {
                    // No signed-in check comes first, so signing out with an expired session does
                    // not answer 401.
                    context.sessions.end(request, responder);
                    responder.json(200, Json{{"ok", true}});
                });
});

}  // namespace

}  // namespace vellutara::service
