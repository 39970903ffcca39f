// The stand-in Microsoft 365 mailbox, from demo/mailbox.json: each account's signature and
// address book, its folders beyond the inbox, the attachments of its messages, sending (filed
// in the sent items), drafts, moving to the archive or the deleted items, and the share links
// of drive files. Message and attachment ids hold "/", "+" and "=", so they arrive as single
// percent-encoded path segments and are read decoded from there.

#include "account_scope.h"
#include "mailbox_folders.h"
#include "route_module.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace vellutara::service {

namespace {

// All files of one message may total this many bytes.
constexpr qint64 kSendLimit = 2'800'000;

// Objects at namespace scope are initialised in the order they are defined within one source file,
// so this has to stay above kMailboxRoutes, whose function builds its paths from it.
const QByteArray kMailboxBase = "/api/webchat/connectors/microsoft365/:account";

// The writable root of the mailbox data. A route that changes something below it calls
// context.store.changed() before it answers; the routes that just read do not.
Json& mailbox(ServiceContext& context) {
    return context.store.area(QStringLiteral("mailbox"));
}

// The object under `key` of `parent`, created when missing or of another kind.
Json& objectAt(Json& parent, const std::string& key) {
    // operator[] adds a null under a missing key, and the check then turns it into an object. A
    // value of another kind, such as an array, is overwritten as well and its content lost. The
    // result refers into `parent`, so calls can be nested ("folders", then the account) and what
    // is written through them lands in the store.
    Json& value = parent[key];
    if (!value.is_object())
        value = Json::object();
    return value;
}

// The list to write into: an absent folder is created as an empty array, so the first message sent
// finds a "sentitems" to go into. For reading there is mailboxFolder, which hands out a copy and
// adds no folder.
Json& folderOf(ServiceContext& context, const std::string& account, const std::string& folder) {
    Json& folders = objectAt(objectAt(mailbox(context), "folders"), account);
    Json& list = folders[folder];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// Two steps in a fixed order: who is calling, then whether the account in the path is theirs. The
// routes return without a word when this gives nothing, so they rely on callerOf and ownAccount to
// have answered through `responder`.
std::optional<std::string> mailboxAccount(ServiceContext& context, const HttpRequest& request,
                                          Responder& responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return std::nullopt;
    return ownAccount(context, "microsoft365", *caller, request, responder);
}

// A fresh id in the shape Graph gives them, with the characters that need encoding in a path.
std::string newId(ServiceContext& context, const char* kind) {
    // One counter serves messages, drafts, replies and attachments alike, so two ids differ even
    // when their kind is the same. With "Sent" and 12 as the next number the id is
    // "AAMkSent12/Vl+84=", the last figure being 12 * 7. Taking a number writes to the store, so
    // references into it should not be held across this call.
    const qint64 next = context.store.nextId(QStringLiteral("mailbox"), QStringLiteral("messaggi"));
    return QStringLiteral("AAMk%1%2/Vl+%3=")
        .arg(QLatin1String(kind))
        .arg(next)
        .arg(next * 7)
        .toStdString();
}

// Turns plain address strings into Graph's nested form, one {"emailAddress": {"address": ...}} for
// each. Anything but an array gives an empty list and entries that are not strings are dropped;
// messageOf has already refused such bodies with a 400 by the time it calls this.
Json recipients(const Json& addresses) {
    Json list = Json::array();
    if (!addresses.is_array())
        return list;
    for (const Json& address : addresses) {
        if (address.is_string())
            list.push_back(Json{{"emailAddress", Json{{"address", address}}}});
    }
    return list;
}

// Graph's "bodyPreview": the start of the body's text, never its markup, on one line.
std::string previewOf(const std::string& content, bool html) {
    // Plain text goes straight to the last line, so a "<" typed by the writer stays. For HTML the
    // order matters: hidden elements first, then tags, then character references. Decoding before
    // the tags are removed would turn "&lt;b&gt;" into "<b>" and lose it as markup.
    QString text = QString::fromStdString(content);
    if (html) {
        // These elements go together with their content, since removing just the tags would leave
        // style rules or script text in the preview. The back reference ties the closing tag to
        // the opening one, and the word boundary keeps "<header>" from being taken for "<head>".
        // An element that is never closed does not match, so its text remains.
        static const QRegularExpression hidden(
            QStringLiteral("<(style|script|head|title)\\b[\\s\\S]*?</\\1\\s*>"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        static const QRegularExpression reference(
            QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
        text.remove(hidden);
        // A space and not nothing, so that words in neighbouring elements stay apart:
        // "<p>Uno</p><p>Due</p>" becomes "Uno Due" once the last line has squeezed the spaces, not
        // "UnoDue".
        text.replace(tag, QStringLiteral(" "));
        // Names are looked up with their case, and one that is not listed stays in the text as it
        // was written: "&agrave;" is decoded, "&Agrave;" is not.
        static const QHash<QString, QString> named{{QStringLiteral("nbsp"), QStringLiteral(" ")},
                                                   {QStringLiteral("amp"), QStringLiteral("&")},
                                                   {QStringLiteral("lt"), QStringLiteral("<")},
                                                   {QStringLiteral("gt"), QStringLiteral(">")},
                                                   {QStringLiteral("quot"), QStringLiteral("\"")},
                                                   {QStringLiteral("apos"), QStringLiteral("'")},
                                                   {QStringLiteral("middot"), QStringLiteral("·")},
                                                   {QStringLiteral("euro"), QStringLiteral("€")},
                                                   {QStringLiteral("agrave"), QStringLiteral("à")},
                                                   {QStringLiteral("egrave"), QStringLiteral("è")},
                                                   {QStringLiteral("eacute"), QStringLiteral("é")},
                                                   {QStringLiteral("igrave"), QStringLiteral("ì")},
                                                   {QStringLiteral("ograve"), QStringLiteral("ò")},
                                                   {QStringLiteral("ugrave"), QStringLiteral("ù")},
                                                   {QStringLiteral("hellip"), QStringLiteral("…")},
                                                   {QStringLiteral("ndash"), QStringLiteral("–")},
                                                   {QStringLiteral("mdash"), QStringLiteral("—")},
                                                   {QStringLiteral("laquo"), QStringLiteral("«")},
                                                   {QStringLiteral("raquo"), QStringLiteral("»")},
                                                   {QStringLiteral("rsquo"), QStringLiteral("’")},
                                                   {QStringLiteral("lsquo"), QStringLiteral("‘")},
                                                   {QStringLiteral("copy"), QStringLiteral("©")}};
        // The decoded text is built beside the original, which must not change during the loop
        // because the match positions refer to it. `from` is the end of the last reference
        // handled. Going through once also means that a decoded "&" is not read again: "&amp;lt;"
        // gives "&lt;" and not "<".
        QString decoded;
        qsizetype from = 0;
        for (auto match = reference.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            decoded += QStringView(text).mid(from, found.capturedStart() - from);
            const QString name = found.captured(1);
            if (name.startsWith(u'#')) {
                // Decimal and hexadecimal forms differ in how much prefix is cut off and in the
                // base: "&#8364;" is read from its second character in base 10, "&#x20AC;" from
                // its third in base 16, and both give "€".
                const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
                bool ok = false;
                // `ok` turns false when the number does not fit an unsigned int. Such a number, or
                // one past the last Unicode code point such as "&#1114112;", leaves the reference
                // in the text as written.
                const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                const char32_t point = char32_t(code);
                decoded += ok && code <= 0x10FFFF ? QString::fromUcs4(&point, 1) : found.captured();
            } else {
                decoded += named.value(name, found.captured());
            }
            from = found.capturedEnd();
        }
        // The text after the last reference, or the whole of it when there was none.
        decoded += QStringView(text).mid(from);
        text = decoded;
    }
    // Spaces are squeezed before the cut, so indentation and line breaks in the markup do not use
    // up the 255 characters.
    return text.simplified().left(255).toStdString();
}

// The mailbox owner as Graph names the sender of what the mailbox sends.
Json ownSender(ServiceContext& context, const std::string& account) {
    const Json& accounts = std::as_const(context.store).area(QStringLiteral("connectors"));
    // A named copy, because items() in the loop below just refers to the object it walks and a
    // temporary would be gone by then. The accounts are grouped by user, so each user's list is
    // searched until the id fits.
    const Json byUser = accounts["microsoft365"].value("accounts", Json::object());
    for (const auto& [user, list] : byUser.items()) {
        for (const Json& row : list) {
            // The stored id is a number and the account comes from the path as text, so they are
            // compared as text: 7 matches "7" but not "07".
            if (!row.is_object() || std::to_string(row.value("id", qint64(0))) != account)
                continue;
            Json address{
                {"address", row.value("config", Json::object()).value("email", std::string())}};
            // The name is added just when there is one, so a sender without a display name has no
            // empty "name" beside the address.
            const std::string name = row.value("display_name", std::string());
            if (!name.empty())
                address["name"] = name;
            return Json{{"emailAddress", std::move(address)}};
        }
    }
    // No row has this id: the message still gets a sender of the usual shape, with an empty
    // address, so readers of "from" need no special case.
    return Json{{"emailAddress", Json{{"address", ""}}}};
}

// The Graph message of a send or draft body; nothing after answering 400.
std::optional<Json> messageOf(ServiceContext& context, const std::string& account, const Json& body,
                              bool needsRecipient, Responder& responder, Json& files) {
    // Checks everything before it builds anything, and answers the error itself, so a caller that
    // gets nothing back must simply return. The files come back through `files` and not inside the
    // message, because they are stored apart under the message's id. Sending asks for at least one
    // "to"; saving a draft does not, but its lists must still be well formed.
    const Json to = body.value("to", Json::array());
    if (!to.is_array() || (needsRecipient && to.empty())) {
        responder.error(400, QStringLiteral("Nessun destinatario."));
        return std::nullopt;
    }
    // An absent list counts as empty and passes. A single entry that is not a string refuses the
    // whole body, so recipients() does not silently leave out someone the message was meant for.
    for (const char* key : {"to", "cc", "bcc"}) {
        const Json list = body.value(key, Json::array());
        if (!list.is_array() ||
            !std::all_of(list.begin(), list.end(), [](const Json& a) { return a.is_string(); })) {
            responder.error(400, QStringLiteral("Destinatari non validi."));
            return std::nullopt;
        }
    }
    qint64 total = 0;
    files = Json::array();
    for (const Json& attachment : body.value("attachments", Json::array())) {
        const Json encoded = attachment.value("contentBytes", Json());
        if (!encoded.is_string()) {
            responder.error(400, QStringLiteral("Allegato senza contenuto."));
            return std::nullopt;
        }
        // Decoding is strict here: by default Qt skips characters that are not base64, which would
        // store a damaged file as if it were whole.
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded.get<std::string>()),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            responder.error(400, QStringLiteral("Allegato non leggibile."));
            return std::nullopt;
        }
        // The limit is on the decoded bytes, three for every four base64 characters. An encoded
        // file of 3,600,000 characters weighs 2,700,000 bytes and passes; one of 4,000,000 weighs
        // 3,000,000 and is refused. The sum runs over all the files and a total of exactly
        // kSendLimit is still accepted.
        total += decoded.decoded.size();
        // The encoded text is kept as it arrived, next to the decoded size. withoutBytes takes
        // "contentBytes" out again when the attachments are merely listed.
        files.push_back(Json{{"id", newId(context, "Att")},
                             {"name", attachment.value("name", Json(""))},
                             {"contentType", attachment.value("contentType", Json(""))},
                             {"size", decoded.decoded.size()},
                             {"isInline", false},
                             {"contentId", nullptr},
                             {"contentBytes", encoded}});
    }
    if (total > kSendLimit) {
        responder.error(413, QStringLiteral("Gli allegati superano il limite di invio."));
        return std::nullopt;
    }
    // UTC in ISO form has a fixed width, so comparing two of these times as text also orders them
    // in time, which the conversation route relies on.
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    const std::string content = body.value("body", Json("")).is_string()
                                    ? body.value("body", std::string())
                                    : std::string();
    // Just the exact word "HTML" counts; any other value, or none, makes the body plain text. The
    // same flag decides the stored content type and how the preview is made.
    const bool html = body.value("bodyType", std::string()) == "HTML";
    // "id" is left empty for the caller to fill in, since a new message needs a fresh id and a
    // patched draft keeps its old one. "hasAttachments" is settled here, while `files` is still
    // full: the callers move it away afterwards. "isRead" is true so that the mailbox's own
    // messages do not count as unread.
    return Json{{"id", ""},
                {"subject", body.value("subject", Json(""))},
                {"from", ownSender(context, account)},
                {"toRecipients", recipients(to)},
                {"ccRecipients", recipients(body.value("cc", Json::array()))},
                {"bccRecipients", recipients(body.value("bcc", Json::array()))},
                {"receivedDateTime", now},
                {"sentDateTime", now},
                {"bodyPreview", previewOf(content, html)},
                {"body", Json{{"contentType", html ? "html" : "text"}, {"content", content}}},
                {"isRead", true},
                {"hasAttachments", !files.empty()}};
}

// Points into the store and owns nothing. `list` and `index` hold until that list is changed or
// the objects around it move, so a handler copies the message out before it erases or files
// anything.
struct MessageLocation {
    Json* list = nullptr;
    size_t index = 0;
    std::string folder;
};

// Where the message with `id` lies among the account's folders (the inbox of the connectors'
// demo data included).
std::optional<MessageLocation> locateMessage(ServiceContext& context, const std::string& account,
                                             const std::string& id) {
    // The inbox is kept with the connectors' data and not under the mailbox's "folders", which is
    // why it is searched by itself and named here. Asking for an account that has no mail leaves a
    // null there, hence the check that it is an array.
    Json& inbox = context.store.area(QStringLiteral("connectors"))["microsoft365"]["mail"][account];
    if (inbox.is_array()) {
        for (size_t at = 0; at < inbox.size(); ++at) {
            if (inbox[at].value("id", std::string()) == id)
                return MessageLocation{&inbox, at, "inbox"};
        }
    }
    Json& folders = objectAt(objectAt(mailbox(context), "folders"), account);
    // The first message with the id wins, and the inbox has been tried before these. Moving a
    // message keeps its id, so it must be erased from the old folder or it would be found in two
    // places.
    for (auto& [name, list] : folders.items()) {
        if (!list.is_array())
            continue;
        for (size_t at = 0; at < list.size(); ++at) {
            if (list[at].value("id", std::string()) == id)
                return MessageLocation{&list, at, name};
        }
    }
    return std::nullopt;
}

// Attachments hang on the message id alone, not on a folder, so they stay with a message that is
// archived, deleted or sent from the drafts without being touched. An id with no files gets an
// empty list, even when it is just being read.
Json& attachmentsOf(ServiceContext& context, const std::string& id) {
    Json& list = objectAt(mailbox(context), "attachments")[id];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// Puts the message at the front, so each folder runs from the latest filed to the earliest. This
// may create the folder and so shift the others: a message that is being moved has to be copied
// and erased from its old list first.
void file(ServiceContext& context, const std::string& account, const std::string& folder,
          Json message) {
    Json& list = folderOf(context, account, folder);
    list.insert(list.begin(), std::move(message));
}

// The handlers of one message, after the account and the message are found.
using MessageHandler = std::function<void(const std::string& account, MessageLocation where,
                                          const HttpRequest& request, Responder& responder)>;

// Wraps a handler with the steps the routes with ":mailId" share: the account first, so the search
// never leaves the caller's own mailbox, then the message, with a 404 when it is not there. The
// closure keeps a copy of `handler` but just a reference to `context`, which has to outlive the
// router's handlers.
Handler onMessage(ServiceContext& context, MessageHandler handler) {
    return [&context, handler](const HttpRequest& request, Responder responder) {
        const std::optional<std::string> account = mailboxAccount(context, request, responder);
        if (!account)
            return;
        const std::optional<MessageLocation> where =
            locateMessage(context, *account, request.param("mailId").toStdString());
        if (!where) {
            responder.error(404, QStringLiteral("Messaggio non trovato."));
            return;
        }
        handler(*account, *where, request, responder);
    };
}

Json withoutBytes(const Json& attachments) {
    Json list = Json::array();
    // Taken by value on purpose: the bytes are erased from the copy, while the stored attachment
    // keeps them for the download.
    for (Json attachment : attachments) {
        attachment.erase("contentBytes");
        list.push_back(std::move(attachment));
    }
    return list;
}

const RouteModule kMailboxRoutes("mailbox", [](ServiceContext& context) {
    Router& router = context.router;

    router.get(kMailboxBase + "/signature", [&context](const HttpRequest& request, Responder r) {
        const auto account = mailboxAccount(context, request, r);
        if (!account)
            return;
        // An account that has not saved a signature gets null, the same value as one whose
        // signature was cleared.
        r.json(200, Json{{"signature",
                          objectAt(mailbox(context), "signatures").value(*account, Json())}});
    });
    router.post(kMailboxBase + "/signature", [&context](const HttpRequest& request, Responder r) {
        const auto account = mailboxAccount(context, request, r);
        if (!account)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        // A missing "signature" reads as null and null is accepted, so either clears what was
        // saved. An empty string is kept as a text.
        const Json signature = body->value("signature", Json());
        if (!signature.is_string() && !signature.is_null()) {
            r.error(400, QStringLiteral("La firma deve essere un testo."));
            return;
        }
        objectAt(mailbox(context), "signatures")[*account] = signature;
        context.store.changed();
        r.json(200, Json{{"ok", true}});
    });

    router.get(
        kMailboxBase + "/contacts-local", [&context](const HttpRequest& request, Responder r) {
            const auto account = mailboxAccount(context, request, r);
            if (!account)
                return;
            const QString search = request.query(QStringLiteral("q")).value_or(QString()).trimmed();
            Json value = Json::array();
            for (const Json& contact :
                 objectAt(mailbox(context), "contacts").value(*account, Json::array())) {
                // An empty search matches from the start, so contacts without any text field are
                // listed too. Otherwise one field containing the text is enough, whatever its
                // case: "maga" finds a contact named "Magazzino". Fields that are not text are
                // passed over.
                bool matches = search.isEmpty();
                for (const char* key : {"name", "email", "address"}) {
                    const Json field = contact.value(key, Json());
                    if (field.is_string() && QString::fromStdString(field.get<std::string>())
                                                 .contains(search, Qt::CaseInsensitive)) {
                        matches = true;
                    }
                }
                if (matches)
                    value.push_back(contact);
            }
            r.json(200, Json{{"value", std::move(value)}});
        });

    router.post(kMailboxBase + "/mail/send", [&context](const HttpRequest& request, Responder r) {
        const auto account = mailboxAccount(context, request, r);
        if (!account)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        Json files;
        std::optional<Json> message = messageOf(context, *account, *body, true, r, files);
        if (!message)
            return;
        // The message takes its number after its files have taken theirs: with two attachments and
        // 20 as the next number, the files get 20 and 21 and the message 22. A refused body
        // returns before this point, so nothing of it is filed.
        const std::string id = newId(context, "Sent");
        (*message)["id"] = id;
        // Stored under the new id before the message is filed; a message without files gets no
        // entry until something asks for its attachments.
        if (!files.empty())
            attachmentsOf(context, id) = std::move(files);
        file(context, *account, "sentitems", std::move(*message));
        context.store.changed();
        r.json(202, Json{{"ok", true}, {"id", id}});
    });

    router.post(kMailboxBase + "/mail/draft", [&context](const HttpRequest& request, Responder r) {
        const auto account = mailboxAccount(context, request, r);
        if (!account)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        Json files;
        // The same checks as for sending, except that "to" may be empty. The missing recipient is
        // caught later, when the draft is sent.
        std::optional<Json> message = messageOf(context, *account, *body, false, r, files);
        if (!message)
            return;
        const std::string id = newId(context, "Draft");
        (*message)["id"] = id;
        (*message)["isDraft"] = true;
        if (!files.empty())
            attachmentsOf(context, id) = std::move(files);
        file(context, *account, "drafts", std::move(*message));
        context.store.changed();
        r.json(201, Json{{"ok", true}, {"id", id}});
    });
    router.patch(kMailboxBase + "/mail/draft/:mailId",
                 onMessage(context, [&context](const std::string& account, MessageLocation where,
                                               const HttpRequest& request, Responder& r) {
                     // Messages in other folders have been sent or received and must not be
                     // rewritten, so just the drafts folder is accepted.
                     if (where.folder != "drafts") {
                         r.error(409, QStringLiteral("Il messaggio non è una bozza."));
                         return;
                     }
                     const std::optional<Json> body = readJsonBody(request, r);
                     if (!body)
                         return;
                     Json files;
                     std::optional<Json> message =
                         messageOf(context, account, *body, false, r, files);
                     if (!message)
                         return;
                     Json& stored = (*where.list)[where.index];
                     // The id is copied out because the whole stored message is about to be
                     // replaced by one built from the body, whose "id" is empty and which has no
                     // "isDraft". Both are put back, so the draft can still be opened under the
                     // same id.
                     const std::string id = stored.value("id", std::string());
                     (*message)["id"] = id;
                     (*message)["isDraft"] = true;
                     stored = std::move(*message);
                     // A body without "attachments" leaves the draft's files as they are, while an
                     // empty list removes them. Testing `files` instead could not tell the two
                     // apart, since it is empty in both cases.
                     if (body->contains("attachments"))
                         attachmentsOf(context, id) = std::move(files);
                     context.store.changed();
                     r.json(200, Json{{"ok", true}, {"id", id}});
                 }));
    router.post(kMailboxBase + "/mail/draft/:mailId/send",
                onMessage(context, [&context](const std::string& account, MessageLocation where,
                                              const HttpRequest&, Responder& r) {
                    if (where.folder != "drafts") {
                        r.error(409, QStringLiteral("Il messaggio non è una bozza."));
                        return;
                    }
                    // A copy, since erasing the entry below destroys the original. The erase waits
                    // for the recipient check, so a draft that is refused stays where it was.
                    Json message = (*where.list)[where.index];
                    if (message.value("toRecipients", Json::array()).empty()) {
                        r.error(400, QStringLiteral("Nessun destinatario."));
                        return;
                    }
                    where.list->erase(where.list->begin() + std::ptrdiff_t(where.index));
                    // From here on it is an ordinary sent message. Its id does not change, so its
                    // attachments are still found under it.
                    message.erase("isDraft");
                    file(context, account, "sentitems", std::move(message));
                    context.store.changed();
                    r.json(202, Json{{"ok", true}});
                }));

    router.get(kMailboxBase + "/mail/:mailId",
               onMessage(context, [&context](const std::string&, MessageLocation where,
                                             const HttpRequest&, Responder& r) {
                   // The folder and the flag are set on a copy, so they go out with the answer and
                   // are not written to the store.
                   Json message = (*where.list)[where.index];
                   message["parentFolderId"] = where.folder;
                   // The stored flag can lag behind: a draft patched without "attachments" is
                   // rebuilt with the flag false although its files remain. The list itself
                   // decides here, and it can just turn the flag on.
                   if (!attachmentsOf(context, message.value("id", std::string())).empty())
                       message["hasAttachments"] = true;
                   r.json(200, message);
               }));
    router.get(kMailboxBase + "/mail/:mailId/attachments",
               onMessage(context, [&context](const std::string&, MessageLocation where,
                                             const HttpRequest&, Responder& r) {
                   const std::string id = (*where.list)[where.index].value("id", std::string());
                   r.json(200, Json{{"value", withoutBytes(attachmentsOf(context, id))}});
               }));
    router.get(kMailboxBase + "/mail/:mailId/attachments/:attachmentId/download",
               onMessage(context, [&context](const std::string&, MessageLocation where,
                                             const HttpRequest& request, Responder& r) {
                   const std::string id = (*where.list)[where.index].value("id", std::string());
                   const std::string wanted = request.param("attachmentId").toStdString();
                   // The search stays within this message's own files, so the id of an attachment
                   // that belongs to another message ends in the 404.
                   for (const Json& attachment : attachmentsOf(context, id)) {
                       if (attachment.value("id", std::string()) != wanted)
                           continue;
                       // Decoded back to the file itself, unlike the inline route, which passes
                       // the base64 text on within JSON. The general content type below stands in
                       // when the attachment has none stored.
                       const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(
                           attachment.value("contentBytes", std::string())));
                       r.send(200, bytes,
                              QByteArray::fromStdString(attachment.value(
                                  "contentType", std::string("application/octet-stream"))));
                       return;
                   }
                   r.error(404, QStringLiteral("Allegato non trovato."));
               }));

    // The messages sharing the open one's conversation, oldest first, from every folder; an
    // empty list for a message that names no conversation, as Graph gives for some.
    router.get(kMailboxBase + "/mail/:mailId/conversation",
               onMessage(context, [&context](const std::string& account, MessageLocation where,
                                             const HttpRequest&, Responder& r) {
                   const std::string conversation =
                       (*where.list)[where.index].value("conversationId", std::string());
                   Json thread = Json::array();
                   if (!conversation.empty()) {
                       // Works on copies, so "parentFolderId" is added to the answer and not to
                       // the store. The open message is part of the thread as well, since it
                       // carries the same conversation id.
                       auto gather = [&](const Json& list, const std::string& folder) {
                           if (!list.is_array())
                               return;
                           for (Json message : list) {
                               if (message.value("conversationId", std::string()) != conversation)
                                   continue;
                               message["parentFolderId"] = folder;
                               thread.push_back(std::move(message));
                           }
                       };
                       gather(context.store.area(
                                  QStringLiteral("connectors"))["microsoft365"]["mail"][account],
                              "inbox");
                       for (const auto& [name, list] :
                            objectAt(objectAt(mailbox(context), "folders"), account).items())
                           gather(list, name);
                       // The times are compared as text, which follows the clock as long as they
                       // share one ISO form in UTC. A message without a time sorts first, and
                       // equal times keep the order of gathering, the inbox before the other
                       // folders.
                       std::stable_sort(thread.begin(), thread.end(),
                                        [](const Json& a, const Json& b) {
                                            return a.value("receivedDateTime", std::string()) <
                                                   b.value("receivedDateTime", std::string());
                                        });
                   }
                   r.json(200, Json{{"value", thread}});
               }));
    router.get(kMailboxBase + "/mail/:mailId/attachments/:attachmentId/inline",
               onMessage(context, [&context](const std::string&, MessageLocation where,
                                             const HttpRequest& request, Responder& r) {
                   const std::string id = (*where.list)[where.index].value("id", std::string());
                   const std::string wanted = request.param("attachmentId").toStdString();
                   for (const Json& attachment : attachmentsOf(context, id)) {
                       if (attachment.value("id", std::string()) != wanted)
                           continue;
                       r.json(200,
                              Json{{"id", wanted},
                                   {"contentType", attachment.value("contentType", Json(""))},
                                   {"contentBytes", attachment.value("contentBytes", Json(""))}});
                       return;
                   }
                   r.error(404, QStringLiteral("Allegato non trovato."));
               }));
    // A quick reply goes out at once; the stand-in files it in the sent items of the thread.
    router.post(kMailboxBase + "/mail/:mailId/reply",
                onMessage(context, [&context](const std::string& account, MessageLocation where,
                                              const HttpRequest& request, Responder& r) {
                    const std::optional<Json> body = readJsonBody(request, r);
                    if (!body)
                        return;
                    // Trimming serves the test alone: a reply of just spaces is refused, but an
                    // accepted one is stored with its spaces as typed.
                    const Json comment = body->value("comment", Json());
                    if (!comment.is_string() ||
                        QString::fromStdString(comment.get<std::string>()).trimmed().isEmpty()) {
                        r.error(400, QStringLiteral("Risposta vuota."));
                        return;
                    }
                    // A copy: a new id grows the store's object and may move the folder lists.
                    const Json original = (*where.list)[where.index];
                    const std::string id = newId(context, "Re");
                    const std::string now =
                        QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
                    std::string subject = original.value("subject", std::string());
                    // An existing prefix is recognised in any case, so "Re: Offerta" stays as it
                    // is, "Offerta" becomes "RE: Offerta" and a chain of replies does not pile up
                    // prefixes.
                    if (!QString::fromStdString(subject).startsWith(QStringLiteral("RE:"),
                                                                    Qt::CaseInsensitive))
                        subject = "RE: " + subject;
                    // The original's conversation id is what lets the conversation route find this
                    // reply; if it had none, the reply has none either. The reply is addressed to
                    // the original's sender alone, and "replyAll" is merely recorded.
                    file(context, account, "sentitems",
                         Json{{"id", id},
                              {"conversationId", original.value("conversationId", Json(""))},
                              {"subject", subject},
                              {"from", ownSender(context, account)},
                              {"toRecipients", Json::array({original.value("from", Json())})},
                              {"replyAll", body->value("replyAll", false)},
                              {"receivedDateTime", now},
                              {"sentDateTime", now},
                              {"bodyPreview", comment},
                              {"body", Json{{"contentType", "text"}, {"content", comment}}},
                              {"isRead", true},
                              {"hasAttachments", false}});
                    context.store.changed();
                    r.json(202, Json{{"ok", true}});
                }));

    // Out of the deleted items a message is gone for good; anywhere else it moves there.
    router.del(kMailboxBase + "/mail/:mailId",
               onMessage(context, [&context](const std::string& account, MessageLocation where,
                                             const HttpRequest&, Responder& r) {
                   // Copy, erase, then file: filing may create the deleted items and move the list
                   // that `where` points to. The message keeps its id, so a second delete finds it
                   // in "deleteditems" and then drops it without filing it again.
                   Json message = (*where.list)[where.index];
                   where.list->erase(where.list->begin() + std::ptrdiff_t(where.index));
                   const bool permanent = where.folder == "deleteditems";
                   if (!permanent)
                       file(context, account, "deleteditems", std::move(message));
                   context.store.changed();
                   r.json(200, Json{{"ok", true}, {"permanent", permanent}});
               }));
    router.post(kMailboxBase + "/mail/:mailId/archive",
                onMessage(context, [&context](const std::string& account, MessageLocation where,
                                              const HttpRequest&, Responder& r) {
                    // Already there: answered as done with the store untouched. Going on would
                    // take the message out and put it back at the front of the same folder.
                    if (where.folder == "archive") {
                        r.json(200, Json{{"ok", true}});
                        return;
                    }
                    Json message = (*where.list)[where.index];
                    where.list->erase(where.list->begin() + std::ptrdiff_t(where.index));
                    file(context, account, "archive", std::move(message));
                    context.store.changed();
                    r.json(200, Json{{"ok", true}});
                }));

    // The counts of every folder, as Graph's mailFolders give them: the inbox's unread count
    // follows the messages marked read.
    router.get(kMailboxBase + "/mail-folders", [&context](const HttpRequest& request, Responder r) {
        const auto account = mailboxAccount(context, request, r);
        if (!account)
            return;
        const Json& microsoft =
            std::as_const(context.store).area(QStringLiteral("connectors"))["microsoft365"];
        // Read marks are kept apart from the messages, as one flag per message id. A mark
        // overrides the message's own "isRead" in either direction, and without a mark the
        // message's own value counts.
        const Json read =
            memberOr(microsoft.value("readMails", Json::object()), *account, Json::object());
        Json value = Json::array();
        const auto count = [&](const std::string& id, const Json& list) {
            // A message with neither a mark nor "isRead" counts as unread. With three messages,
            // one of them stored as read and another marked read, the unread count is 1 and the
            // total 3.
            qint64 unread = 0;
            for (const Json& message : list) {
                bool isRead = message.value("isRead", false);
                const std::string mailId = message.value("id", std::string());
                if (read.is_object() && read.contains(mailId) && read[mailId].is_boolean())
                    isRead = read[mailId].get<bool>();
                unread += isRead ? 0 : 1;
            }
            value.push_back(Json{
                {"id", id}, {"unreadItemCount", unread}, {"totalItemCount", qint64(list.size())}});
        };
        // The inbox comes from the connectors' data and the rest from the mailbox's folders. The
        // list of names is fixed, so a folder nothing has been filed in yet still appears, with
        // both counts at zero.
        count("inbox", memberOr(microsoft.value("mail", Json::object()), *account, Json::array()));
        for (const char* folder : {"sentitems", "drafts", "archive", "junkemail", "deleteditems"})
            count(folder, mailboxFolder(context, *account, folder));
        r.json(200, Json{{"value", std::move(value)}});
    });

    router.post(
        "/api/webchat/files/share-link", [&context](const HttpRequest& request, Responder r) {
            const std::optional<Caller> caller = callerOf(context, request, r);
            if (!caller)
                return;
            const std::optional<Json> body = readJsonBody(request, r);
            if (!body)
                return;
            const Json fileId = body->value("fileId", Json());
            const Json provider = body->value("provider", Json());
            // The types are tested before the values are read, because get<std::string>() throws
            // on anything that is not a string. The provider goes into the link, so just the two
            // known names are let through.
            if (!fileId.is_string() || fileId.get<std::string>().empty() || !provider.is_string() ||
                (provider != "onedrive" && provider != "google-drive")) {
                r.error(400, QStringLiteral("File o servizio non validi."));
                return;
            }
            Json& links = mailbox(context)["shareLinks"];
            if (!links.is_array())
                links = Json::array();
            // The number is the link's place in the list, which both providers share: after one
            // OneDrive link the first Google Drive link gets 2. Asking again for the same file
            // makes a new link, as earlier ones are not looked up.
            const std::string url = "https://condivisi.vellutara.example/" +
                                    provider.get<std::string>() + "/" +
                                    std::to_string(links.size() + 1);
            links.push_back(Json{{"request", *body}, {"url", url}});
            context.store.changed();
            r.json(200, Json{{"url", url}});
        });
});

}  // namespace

bool mailboxFolderFails(ServiceContext& context, const std::string& account,
                        const std::string& folder) {
    // The folders meant to fail are listed by name for each account in the mailbox data. An
    // account without a list, or with something that is not an array, has none, and the name must
    // match exactly.
    const Json failing =
        memberOr(objectAt(mailbox(context), "failingFolders"), account, Json::array());
    return failing.is_array() &&
           std::find(failing.begin(), failing.end(), Json(folder)) != failing.end();
}

Json mailboxFolder(ServiceContext& context, const std::string& account, const std::string& folder) {
    // Returns a copy, so changing it does not change the store. An unknown account or folder gives
    // an empty array, which lets callers loop over the result without testing it; nothing is added
    // for that account, unlike in folderOf.
    return memberOr(objectAt(mailbox(context), "folders").value(account, Json::object()), folder,
                    Json::array());
}

}  // namespace vellutara::service
