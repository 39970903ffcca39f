// The request for a password-reset link. The answer never tells whether the e-mail belongs to
// an account. Real mail is not configured, so the hosted service hands the link back in its
// answer; the stand-in does so only when its data says "resetLinkInAnswer" (a test flag of
// demo/password_reset.json, off by default), and only for an e-mail of a demo user.

#include "route_module.h"

#include <QRandomGenerator>

#include <array>

namespace vellutara::service {

namespace {

const QString kPasswordResetArea = QStringLiteral("password_reset");

bool isDemoUser(const Json& auth, const QString& email) {
    if (!auth.contains("users"))
        return false;
    for (const Json& user : auth["users"]) {
        const QString known = QString::fromStdString(user.value("email", std::string()));
        if (known.compare(email, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString randomToken() {
    std::array<quint32, 4> words{};  // 128 bits
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.data()),
                                          qsizetype(words.size() * sizeof(quint32)))
                                   .toHex());
}

const RouteModule kPasswordResetRoutes("password_reset", [](ServiceContext& context) {
    context.router.post("/api/webchat/auth/forgot-password", [&context](const HttpRequest& request,
                                                                        Responder responder) {
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const bool hasEmail =
            body->is_object() && body->contains("email") && (*body)["email"].is_string();
        const QString email =
            hasEmail ? QString::fromStdString((*body)["email"].get<std::string>()).trimmed()
                     : QString();
        if (email.isEmpty()) {
            responder.error(400, QStringLiteral("Inserisci un indirizzo email valido."));
            return;
        }
        Json answer{{"ok", true}};
        const Json& settings = context.store.area(kPasswordResetArea);
        if (settings.value("resetLinkInAnswer", false) &&
            isDemoUser(context.store.area(QStringLiteral("auth")), email)) {
            const std::string base = settings.value("resetLinkBase", std::string());
            answer["resetLink"] = base + randomToken().toStdString();
        }
        responder.json(200, answer);
    });
});

}  // namespace

}  // namespace vellutara::service
