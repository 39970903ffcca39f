// The signed-in user's own account: the profile (name and e-mail and the two-factor state from
// demo/auth.json, role, permissions, engine routes, notification preference and passkeys from
// demo/profile.json), changes of the account data and of the password, the enrolment and the
// switching off of the two-factor code, passkey removal and the e-mail notification switch.
// Failures answer {"error": code} with the codes the App maps to its sentences. Passwords,
// codes and secrets are compared here and never logged.

#include "account_scope.h"
#include "json_body.h"
#include "route_module.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace vellutara::service {

namespace {

// Account data is split over two store areas: sign-in records with name, e-mail, password and
// two-factor state in one, role, permissions, passkeys and preferences in the other.
const QString kProfileArea = QStringLiteral("profile");
const QString kUsersArea = QStringLiteral("auth");
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// counts as two.
constexpr qsizetype kMinimumPassword = 8;

// Gives an empty string when the value is not an object, the key is missing or the member is not a
// string. A plain value() call with a string default would throw on a member of another type.
// Callers cannot tell a missing member from an empty one.
QString memberText(const Json& object, const char* key) {
    const auto found = object.is_object() ? object.find(key) : object.end();
    if (found == object.end() || !found->is_string())
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

// Returns a pointer into the stored array, so writes through it change the store, and it must not
// be kept across a change to the list itself. The contains() test comes first because operator[]
// would add a missing "users" member.
Json* userRecordById(Json& auth, qint64 id) {
    if (!auth.contains("users") || !auth["users"].is_array())
        return nullptr;
    for (Json& user : auth["users"]) {
        if (user.value("id", qint64(0)) == id)
            return &user;
    }
    return nullptr;
}

// Trimming matters when one part is empty: "Anna Rossi" with an empty surname would otherwise end
// in a space. update() stores names in that form.
QString nameOf(const Json& user) {
    return (memberText(user, "nome") + QLatin1Char(' ') + memberText(user, "cognome")).trimmed();
}

// The user's own part of demo/profile.json, created empty for a user it does not list.
Json& ownProfile(Store& store, const Caller& caller) {
    // operator[] adds a missing member as null, and the type check then turns it into an object.
    // The same two steps apply to the user's own entry, so even a read can create an empty record.
    Json& profiles = store.area(kProfileArea)["profiles"];
    if (!profiles.is_object())
        profiles = Json::object();
    Json& own = profiles[caller.userKey];
    if (!own.is_object())
        own = Json::object();
    return own;
}

void answerError(Responder& responder, int status, const char* code) {
    responder.json(status, Json{{"error", code}});
}

// The caller's user record of the auth area, or nothing after answering 401.
struct Account {
    Caller caller;
    // Points into the auth area of the store. A const Account still allows writes to the record,
    // which is how the handlers below save their changes.
    Json* user;
};

// On failure the response has already been sent, so a handler must simply return when it gets
// nothing back.
std::optional<Account> accountOf(ServiceContext& context, const HttpRequest& request,
                                 Responder& responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return std::nullopt;
    // A session may name a user whose record is no longer listed; that is answered like an expired
    // session.
    Json* user = userRecordById(context.store.area(kUsersArea), caller->userId);
    if (!user) {
        responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
        return std::nullopt;
    }
    return Account{*caller, user};
}

// Joins the user record and the user's profile entry into one answer, used both for reading the
// profile and after an update. Absent members get empty or false defaults. Of the two-factor data
// it passes on just the two flags, leaving the secret and the code out.
Json profileAnswer(Store& store, const Account& account) {
    const Json& user = *account.user;
    const Json totp = user.value("totp", Json::object());
    const Json& own = ownProfile(store, account.caller);
    return Json{
        {"name", nameOf(user).toStdString()},
        {"email", user.value("email", std::string())},
        {"role", own.value("role", std::string())},
        {"hierarchyPosition", own.value("hierarchyPosition", std::string())},
        {"totpEnabled", totp.value("enabled", false)},
        {"totpRequired", totp.value("required", false)},
        {"permissions", own.value("permissions", Json::array())},
        {"engineRoutes", own.value("engineRoutes", Json::array())},
        {"notifyEmailEnabled", own.value("notifyEmailEnabled", false)},
    };
}

bool plausibleEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]{2,}$"));
    return pattern.match(email).hasMatch();
}

bool emailUsedByAnother(const Json& auth, qint64 userId, const QString& email) {
    for (const Json& user : auth.value("users", Json::array())) {
        if (user.value("id", qint64(0)) != userId &&
            memberText(user, "email").compare(email, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Checks name, e-mail shape and e-mail ownership in that order, and writes after all three, so a
// refusal changes nothing.
void update(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Account> account = accountOf(context, request, responder);
    if (!account)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    // A missing member becomes an empty string and so fails the same check as a blank one.
    const QString name = stringMember(*body, "name").value_or(QString()).trimmed();
    const QString email = stringMember(*body, "email").value_or(QString()).trimmed();
    if (name.isEmpty()) {
        answerError(responder, 400, "name_required");
        return;
    }
    if (!plausibleEmail(email)) {
        answerError(responder, 400, "invalid_email");
        return;
    }
    if (emailUsedByAnother(context.store.area(kUsersArea), account->caller.userId, email)) {
        answerError(responder, 409, "email_taken");
        return;
    }
    // The whole name in the first-name field, so the session reads it back unchanged.
    (*account->user)["nome"] = name.toStdString();
    (*account->user)["cognome"] = "";
    (*account->user)["email"] = email.toStdString();
    context.store.changed();
    responder.json(200, profileAnswer(context.store, *account));
}

void changePassword(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Account> account = accountOf(context, request, responder);
    if (!account)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    // Passwords are taken as sent, without the trimming used for names and codes, so leading and
    // trailing spaces count.
    const std::optional<QString> current = stringMember(*body, "currentPassword");
    const std::optional<QString> next = stringMember(*body, "newPassword");
    // The current password is tested before the new one's length, so a request wrong in both ways
    // answers "wrong_current_password".
    if (!current || *current != memberText(*account->user, "password")) {
        answerError(responder, 400, "wrong_current_password");
        return;
    }
    if (!next || next->size() < kMinimumPassword) {
        answerError(responder, 400, "new_password_too_short");
        return;
    }
    (*account->user)["password"] = next->toStdString();
    context.store.changed();
    responder.json(200, Json{{"ok", true}});
}

// Ten random bytes in Base32, as authenticator apps take a secret.
QString randomSecret() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::array<quint32, 4> words{};
    // Fills the words from the operating system's generator, which is suited to secrets, unlike a
    // seeded pseudo-random sequence.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString secret;
    for (int i = 0; i < 16; ++i) {
        const quint32 word = words[std::size_t(i / 4)];
        // Each word supplies four characters of five bits, from its lowest 20 bits, and 16
        // characters make 80 bits. For i = 6 this takes word 1 shifted right by 10. The mask keeps
        // the index within the 32 letters.
        secret += QLatin1Char(alphabet[(word >> ((i % 4) * 5)) & 31]);
    }
    return secret;
}

// First step of enrolment. The new secret is stored as pending and the code stays switched off
// until confirmTotp() succeeds. Calling this again before then replaces the pending secret, so the
// earlier link no longer matches.
void initTotp(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Account> account = accountOf(context, request, responder);
    if (!account)
        return;
    Json& user = *account->user;
    if (user.value("totp", Json::object()).value("enabled", false)) {
        answerError(responder, 409, "totp_already_enabled");
        return;
    }
    const QString secret = randomSecret();
    if (!user.contains("totp") || !user["totp"].is_object())
        user["totp"] = Json::object();
    user["totp"]["pending_secret"] = secret.toStdString();
    context.store.changed();
    const QString email = QString::fromLatin1(QUrl::toPercentEncoding(memberText(user, "email")));
    // Both values go into one arg() call because the encoded e-mail can itself contain place
    // markers: "a+b" becomes "a%2Bb", and a second chained arg() would put the secret in place of
    // that "%2".
    const QString uri =
        QStringLiteral("otpauth://totp/Vellutara:%1?secret=%2&issuer=Vellutara&digits=6&period=30")
            .arg(email, secret);
    responder.json(200,
                   Json{{"otpauthUrl", uri.toStdString()}, {"secretBase32", secret.toStdString()}});
}

// Second step of enrolment: needs the pending secret left by initTotp() and turns it into the
// active one when the code matches. A wrong code keeps it pending, so the user can try again.
void confirmTotp(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Account> account = accountOf(context, request, responder);
    if (!account)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    Json& user = *account->user;
    // A copy taken before the changes; the writes below go through the stored record instead.
    const Json totp = user.value("totp", Json::object());
    if (!totp.contains("pending_secret")) {
        answerError(responder, 409, "totp_setup_not_started");
        return;
    }
    // The code the sign-in accepts for this user, or the demo enrolment code for a user who
    // has none yet; it becomes the user's sign-in code.
    QString expected = memberText(totp, "code");
    if (expected.isEmpty())
        expected = memberText(context.store.area(kProfileArea), "enrolmentCode");
    const QString code = stringMember(*body, "code").value_or(QString()).trimmed();
    // The empty test is needed because the expected code is also empty when neither the user nor
    // the profile area holds one, and two empty strings would match.
    if (code.isEmpty() || code != expected) {
        answerError(responder, 400, "invalid_totp");
        return;
    }
    // The secret is copied before the pending member is erased. With that member gone, a repeated
    // confirmation answers "totp_setup_not_started".
    user["totp"]["secret"] = user["totp"]["pending_secret"];
    user["totp"].erase("pending_secret");
    user["totp"]["code"] = expected.toStdString();
    user["totp"]["enabled"] = true;
    context.store.changed();
    responder.json(200, Json{{"ok", true}});
}

void disableTotp(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Account> account = accountOf(context, request, responder);
    if (!account)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    Json& user = *account->user;
    // A missing password is an empty optional, which is unequal to any string, even an empty one,
    // so it is refused here.
    if (stringMember(*body, "password") != memberText(user, "password")) {
        answerError(responder, 400, "wrong_password");
        return;
    }
    if (!user.value("totp", Json::object()).value("enabled", false)) {
        answerError(responder, 409, "totp_not_enabled");
        return;
    }
    // Only the flag changes. The stored code remains, and a later enrolment will expect that same
    // code in confirmTotp().
    user["totp"]["enabled"] = false;
    context.store.changed();
    responder.json(200, Json{{"ok", true}});
}

const RouteModule kProfileRoutes("profile", [](ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/profile", [&context](const HttpRequest& request, Responder responder) {
        const std::optional<Account> account = accountOf(context, request, responder);
        if (account)
            responder.json(200, profileAnswer(context.store, *account));
    });
    using Change = void (*)(ServiceContext&, const HttpRequest&, Responder);
    // The five changes share one signature, so a single loop can register them; a new one needs a
    // function of this form and a row here.
    const std::pair<const char*, Change> changes[] = {
        {"/api/webchat/profile/update", update},
        {"/api/webchat/profile/change-password", changePassword},
        {"/api/webchat/profile/totp-setup/init", initTotp},
        {"/api/webchat/profile/totp-setup/confirm", confirmTotp},
        {"/api/webchat/profile/totp-disable", disableTotp},
    };
    for (const auto& [path, change] : changes) {
        // The function pointer is captured by value because the table is gone once registration
        // returns. The context is captured by reference and must outlive the routes.
        router.post(path, [&context, change](const HttpRequest& request, Responder responder) {
            change(context, request, std::move(responder));
        });
    }

    router.get("/api/webchat/profile/passkeys",
               [&context](const HttpRequest& request, Responder responder) {
                   // Passkeys live in the profile area, so the caller is enough here and no user
                   // record is looked up.
                   const std::optional<Caller> caller = callerOf(context, request, responder);
                   if (!caller)
                       return;
                   const Json& own = ownProfile(context.store, *caller);
                   responder.json(200, Json{{"passkeys", own.value("passkeys", Json::array())}});
               });
    router.del("/api/webchat/profile/passkeys/:id",
               [&context](const HttpRequest& request, Responder responder) {
                   const std::optional<Caller> caller = callerOf(context, request, responder);
                   if (!caller)
                       return;
                   bool whole = false;
                   const qint64 id = request.param("id").toLongLong(&whole);
                   Json& own = ownProfile(context.store, *caller);
                   Json& passkeys = own["passkeys"];
                   if (!passkeys.is_array())
                       passkeys = Json::array();
                   // An id that is not a whole number skips the loop and ends in the 404.
                   // Otherwise its converted value 0 would match an entry without an id.
                   for (auto it = passkeys.begin(); whole && it != passkeys.end(); ++it) {
                       if (it->is_object() && it->value("id", qint64(0)) == id) {
                           // Erasing invalidates the iterator, so the handler returns straight
                           // after it instead of continuing the loop.
                           passkeys.erase(it);
                           context.store.changed();
                           responder.json(200, Json{{"ok", true}});
                           return;
                       }
                   }
                   responder.error(404, QStringLiteral("Passkey non trovata."));
               });

    router.post("/api/webchat/profile/notifications", [&context](const HttpRequest& request,
                                                                 Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const auto enabled = body->is_object() ? body->find("emailEnabled") : body->end();
        // The order of the tests matters: the member is dereferenced last, once it is known to
        // exist. Only a JSON boolean passes, so 1 or "true" in quotes gets a 400.
        if (!body->is_object() || enabled == body->end() || !enabled->is_boolean()) {
            responder.error(400, QStringLiteral("Valore \"emailEnabled\" non valido."));
            return;
        }
        ownProfile(context.store, *caller)["notifyEmailEnabled"] = enabled->get<bool>();
        context.store.changed();
        responder.json(200, Json{{"ok", true}, {"emailEnabled", enabled->get<bool>()}});
    });
});

}  // namespace

}  // namespace vellutara::service
