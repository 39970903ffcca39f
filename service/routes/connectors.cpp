// The signed-in user's cloud accounts, from demo/connectors.json: the Microsoft 365 and Google
// Drive account lists, the storage quota of each account (OneDrive in bytes as numbers, Google
// in texts of digits, as those services answer), the latest mails of a Microsoft 365 account
// of one folder (newest first, as the mailbox lists them; searched and paged with "search",
// "top" and "skip") and the read flag of one.

#include "account_scope.h"
#include "mailbox_folders.h"
#include "route_module.h"

#include <algorithm>

namespace vellutara::service {

namespace {

// Reads cloud accounts, quotas and mails from the "connectors" area, and writes back just the read
// flags. Requests about one account first pass through providerAccount(), which settles who is
// calling and whether the account is theirs; an empty result means the answer has already gone
// out. Read flags live in "readMails", apart from the mails, by account and mail id: the POST
// fills that map and the mail listing lays it over the rows it returns. The stored mails
// themselves are not edited, so both handlers must agree on that layout.
const Json& providerData(ServiceContext& context, const char* provider) {
    return context.store.area(QStringLiteral("connectors"))[provider];
}

// The signed-in caller's account named by ":account", or nothing after answering 401 or 404.
std::optional<std::string> providerAccount(ServiceContext& context, const char* provider,
                                           const HttpRequest& request, Responder& responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return std::nullopt;
    return ownAccount(context, provider, *caller, request, responder);
}

// A search matches the subject, the sender's name or address, or the preview, in any case.
bool mailMatches(const Json& mail, const QString& search) {
    // A missing field or one that is not a string becomes an empty text, which cannot match
    // because the search passed in is not empty.
    const auto text = [&mail](const char* key) {
        const Json value = mail.value(key, Json());
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    // The sender is nested as from.emailAddress; empty objects stand in for missing levels, so a
    // mail without a sender can still match on subject or preview.
    const Json sender = mail.value("from", Json::object()).value("emailAddress", Json::object());
    const auto senderText = [&sender](const char* key) {
        const Json value = sender.is_object() ? sender.value(key, Json()) : Json();
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    for (const QString& field :
         {text("subject"), text("bodyPreview"), senderText("name"), senderText("address")}) {
        if (field.contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

constexpr int kDefaultMailTop = 25;
constexpr int kMaxMailTop = 100;

// "top" as the mailbox reads it: a whole number from 1 up to its own limit, else the default.
int mailTop(const HttpRequest& request) {
    bool ok = false;
    // A missing or unreadable value leaves ok false. So "abc" and "0" give 25, "30" gives 30 and
    // "500" is cut to 100.
    const int top = request.query(QStringLiteral("top")).value_or(QString()).toInt(&ok);
    if (!ok || top < 1)
        return kDefaultMailTop;
    return std::min(top, kMaxMailTop);
}

// Registers the two reads that both providers share; they differ just in the quota path. The
// lambdas copy the provider pointer, not its characters, so it must point at text that outlives
// the router, such as a literal.
void addAccountRoutes(ServiceContext& context, const char* provider, const QByteArray& base,
                      const QByteArray& quotaPath) {
    context.router.get(
        base + "/accounts", [&context, provider](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            responder.json(200, accountsOf(context, provider, *caller));
        });
    context.router.get(base + "/:account" + quotaPath,
                       [&context, provider](const HttpRequest& request, Responder responder) {
                           const std::optional<std::string> account =
                               providerAccount(context, provider, request, responder);
                           if (!account)
                               return;
                           const Json quotas =
                               providerData(context, provider).value("quota", Json::object());
                           // An account with no recorded quota gets an empty object with status
                           // 200, not an error.
                           responder.json(200, memberOr(quotas, *account, Json::object()));
                       });
}

const RouteModule kConnectorsRoutes("connectors", [](ServiceContext& context) {
    addAccountRoutes(context, "microsoft365", "/api/webchat/connectors/microsoft365",
                     "/onedrive/quota");
    addAccountRoutes(context, "googleDrive", "/api/webchat/connectors/google-drive",
                     "/drive/quota");

    context.router.get(
        "/api/webchat/connectors/microsoft365/:account/mail",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<std::string> account =
                providerAccount(context, "microsoft365", request, responder);
            if (!account)
                return;
            const Json& microsoft = providerData(context, "microsoft365");
            const QString folder = request.query(QStringLiteral("folder")).value_or(QString());
            // Checked before any mail is read, so a folder set to fail answers 502 instead of a
            // list that looks empty.
            if (mailboxFolderFails(context, *account, folder.toStdString())) {
                responder.error(502, QStringLiteral("La casella non risponde."));
                return;
            }
            // The inbox, named or implied by an empty folder, comes from "mail" in this area;
            // other folder names go to mailboxFolder(). The rows keep their stored order, since
            // nothing here sorts them.
            const Json mails =
                folder.isEmpty() || folder == QStringLiteral("inbox")
                    ? memberOr(microsoft.value("mail", Json::object()), *account, Json::array())
                    : mailboxFolder(context, *account, folder.toStdString());
            const QString search = request.query(QStringLiteral("search")).value_or(QString());
            // Text that is not a number converts to 0 and a negative number is raised to 0, so a
            // bad "skip" starts from the first mail.
            const int skip =
                std::max(0, request.query(QStringLiteral("skip")).value_or(QString()).toInt());
            const Json read =
                memberOr(microsoft.value("readMails", Json::object()), *account, Json::object());
            Json value = Json::array();
            const size_t top = size_t(mailTop(request));
            int skipped = 0;
            for (const Json& mail : mails) {
                // Tested before the mail is looked at, so the loop stops as soon as the page is
                // full.
                if (value.size() >= top)
                    break;
                if (!search.isEmpty() && !mailMatches(mail, search))
                    continue;
                // Skipping counts mails that passed the search, not stored rows. With five
                // matches, skip 2 and top 2, the answer holds the third and fourth match.
                if (skipped < skip) {
                    ++skipped;
                    continue;
                }
                // A copy, so that setting the flag below changes the answer and not the stored
                // mail.
                Json shown = mail;
                const std::string id = mail.value("id", std::string());
                // A flag set through the POST below wins over the one in the mail; without such an
                // entry the mail's own value is shown.
                if (read.is_object() && read.contains(id) && read[id].is_boolean())
                    shown["isRead"] = read[id];
                value.push_back(std::move(shown));
            }
            responder.json(200, Json{{"value", std::move(value)}});
        });

    // Mail ids hold "/", "+" and "=": the id arrives as one percent-encoded segment.
    context.router.post(
        "/api/webchat/connectors/microsoft365/:account/mail/:mailId/read",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<std::string> account =
                providerAccount(context, "microsoft365", request, responder);
            if (!account)
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            // Leaving "isRead" out means marking as read; a value that is present but not boolean
            // is refused.
            const Json flag = body->value("isRead", Json(true));
            if (!flag.is_boolean()) {
                responder.error(400, QStringLiteral("\"isRead\" deve essere vero o falso."));
                return;
            }
            const bool isRead = flag.get<bool>();
            const std::string mailId = request.param("mailId").toStdString();
            // Indexing creates the missing levels down to the account. The mail listing looks
            // flags up by the same account and mail id, so a change to these keys has to be made
            // in both places.
            Json& read = context.store.area(
                QStringLiteral("connectors"))["microsoft365"]["readMails"][*account];
            if (!read.is_object())
                read = Json::object();
            read[mailId] = isRead;
            context.store.changed();
            responder.json(200, Json{{"ok", true}, {"id", mailId}, {"isRead", isRead}});
        });
});

}  // namespace

}  // namespace vellutara::service
