/*
 * Turns each mail operation into one HTTP request through the client read from apiClientProvider,
 * and the JSON answer into small structs, Rec records or bytes. Most operations follow one path:
 * build the path with _mailbox or _message, await the request, check the outer shape with _object
 * or _under, then read the fields. The long lists (elenco, preventiviAllegabili,
 * fattureAllegabili) go through the helpers that read an answer on the pool instead. No state is
 * shared between calls, and ref_ is used only to start a request, never after a suspension. The
 * free functions at namespace level work on text alone and send nothing.
 */
#include "core/mail_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"
#include "kit/readable_text.h"
#include "kit/url_encoding.h"

#include <QRegularExpression>

#include <limits>

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

// Ends in a slash because either an account id or the word "accounts" follows it directly.
const QString kMailConnector = QStringLiteral("/api/webchat/connectors/microsoft365/");

// The tail must bring its own leading slash: account 7 with "/signature" gives
// "/api/webchat/connectors/microsoft365/7/signature". It is appended as it stands, so anything in
// it that needs encoding must already be encoded.
QString _mailbox(qint64 accountId, const QString& tail) {
    return kMailConnector + QString::number(accountId) + tail;
}

// Reads one row of the accounts answer. The shape checks come before the fields are read, and a
// row that fails one throws, which ends the whole accounts() call rather than dropping that single
// mailbox.
MailAccount _account(const Json& row) {
    if (!row.is_object())
        throw DataError(QStringLiteral("accounts: an account is not an object"));
    const auto id = row.find("id");
    if (id == row.end() || !id->is_number())
        throw DataError(QStringLiteral("accounts: an account without a numeric id"));
    const Rec rec = Rec::of(row);
    MailAccount account{.id = rec.i("id"), .label = rec.s("label")};
    // The address sits inside "config", not beside the label. A null config is accepted and leaves
    // the email empty, while a text, number or list there is an error.
    const Json& config = rec.raw("config");
    if (!config.is_null() && !config.is_object())
        throw DataError(QStringLiteral("accounts: a config that is not an object"));
    if (config.is_object())
        account.email = Rec::of(config).s("email");
    return account;
}

// Starts from an explicit array so that an empty list is sent as [] and not as null, which is what
// a default Json would be. The texts are written as UTF-8.
Json _texts(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts) list.push_back(text.toStdString());
    return list;
}

// One whole number of an attribute scaled to 78 % and rounded half away from zero, worked in
// integers so that 25 gives 20 and not 19; nothing when it does not fit.
std::optional<QString> _scaledWhole(const QString& digits) {
    bool ok = false;
    // A run of digits too long for 64 bits makes toLongLong report failure. The empty result then
    // reaches _replaceEach, which keeps the attribute as it was written.
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<qint64>::max() / 78)
        return std::nullopt;
    return QString::number((value * 78 + 50) / 100);
}

// A decimal length scaled to 78 % and written with one decimal, rounded half away from zero in
// decimal arithmetic (10.5 gives 8.2); nothing for a text that is not one number, or one too
// long to work in 64 bits.
std::optional<QString> _scaledLength(const QString& number) {
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    // The first and last dot differ only when there are two or more, as in "1.2.3", which the
    // pattern's [\d.]+ lets through. With no dot both searches give -1 and the text counts as a
    // whole number.
    if (dot != number.lastIndexOf(QLatin1Char('.')))
        return std::nullopt;
    QString digits = number;
    int decimals = 0;
    if (dot >= 0) {
        // Counts the digits after the dot, then drops the dot, so "10.5" becomes the digits "105"
        // with one decimal. "10." has no decimals and is read as 10.
        decimals = int(number.size() - dot - 1);
        digits.remove(dot, 1);
    }
    // A lone "." leaves no digits. The limit of 16 keeps the arithmetic below inside 64 bits: the
    // mantissa stays under 10^16, so its product with 78 is under 7.8 × 10^17, and the divisor is
    // at most 10^17. Raising the limit means working out these bounds again.
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    bool ok = false;
    const qint64 mantissa = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // mantissa × 10^-decimals × 0.78, in tenths: mantissa × 78 / 10^(decimals + 1).
    qint64 divisor = 1;
    for (int step = 0; step < decimals + 1; ++step) divisor *= 10;
    // Adding half the divisor before the division does the rounding. For "10.5" this is (105 × 78
    // + 50) / 100 = 82 tenths, written "8.2"; for "100" it is (7800 + 5) / 10 = 780 tenths,
    // written "78.0".
    const qint64 tenths = (mantissa * 78 + divisor / 2) / divisor;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// Replaces every match of `pattern` by what `replace` gives for it; a match it gives nothing
// for stays as it was.
QString _replaceEach(
    const QString& text, const QRegularExpression& pattern,
    const std::function<std::optional<QString>(const QRegularExpressionMatch&)>& replace) {
    QString result;
    // End of the previous match in the original text. Matches are found in `text`, which is not
    // changed while `result` grows, so the offsets stay right even when a replacement is longer or
    // shorter than what it replaces.
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replace(match).value_or(match.captured());
        last = match.capturedEnd();
    }
    // The rest after the last match; with no match at all `last` is still 0 and this copies the
    // whole text.
    result += QStringView(text).mid(last);
    return result;
}

// The path of one message; Graph ids hold "/", "+" and "=", so each travels as one segment.
QString _message(qint64 accountId, const QString& messageId, const QString& tail = {}) {
    // Only messageId is encoded here. A caller that puts another id into the tail, as the
    // attachment calls do, has to encode that id itself.
    return _mailbox(accountId, QStringLiteral("/mail/") + kit::percentEncoded(messageId) + tail);
}

// Takes the answer as an rvalue so that the "value" part can be moved out of it; the caller's Json
// must not be read afterwards.
std::vector<Rec> _values(Json&& answer, const char* what) {
    return Rec::list(_under(std::move(answer), "value", what));
}

// A message as the lists and the reader draw it: a sender or a body of the wrong type fails
// the read that brought it, rather than leaving a row without a sender or a reader without
// text.
void _expectMessage(const Rec& message) {
    // These checks are about types, so that code which later draws the message can rely on them.
    // The nested "emailAddress" is looked at only when there is a "from", so a message without a
    // sender, such as a draft, can pass.
    message.expect({}, {"from", "body"}, {"toRecipients", "ccRecipients", "bccRecipients"});
    if (const std::optional<Rec> from = message.o("from"))
        from->expect({}, {"emailAddress"});
}

// One message of the wrong shape fails the whole list. The check runs where the caller resumes,
// unlike in elenco, which does the same work on the pool.
std::vector<Rec> _messages(Json&& answer, const char* what) {
    std::vector<Rec> messages = _values(std::move(answer), what);
    for (const Rec& message : messages) _expectMessage(message);
    return messages;
}

}  // namespace

QCoro::Task<std::vector<MailAccount>> MailApi::accounts() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kMailConnector + QStringLiteral("accounts"));
    const Json answer = co_await std::move(request);
    // Checked before the loop because a JSON null iterates as an empty range and would pass for a
    // user without mailboxes, and an object would be walked value by value.
    if (!answer.is_array()) {
        throw DataError(QStringLiteral("accounts: the answer is not a list (%1)")
                            .arg(QString::fromUtf8(answer.type_name())));
    }
    std::vector<MailAccount> accounts;
    for (const Json& row : answer) accounts.push_back(_account(row));
    co_return accounts;
}

QCoro::Task<QString> MailApi::signature(qint64 accountId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_mailbox(accountId, QStringLiteral("/signature")));
    const Json answer = co_await std::move(request);
    co_return Rec::of(_object(answer, "signature")).s("signature");
}

// The signature is taken by value, as are the parameters of the other coroutines here: the
// coroutine then owns its copy, whatever the caller does with the original while the request is
// under way.
QCoro::Task<> MailApi::salvaFirma(qint64 accountId, QString signature) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)
                                    ->post(_mailbox(accountId, QStringLiteral("/signature")),
                                           Json{{"signature", signature.toStdString()}});
    co_await std::move(request);
}

QCoro::Task<std::vector<MailFolderCount>> MailApi::cartelle(qint64 accountId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_mailbox(accountId, QStringLiteral("/mail-folders")));
    const Json answer = co_await std::move(request);
    const Json& value = _under(answer, "value", "mail-folders");
    // Without this check a null "value" would loop zero times and look like a mailbox without
    // folders.
    if (!value.is_array())
        throw DataError(QStringLiteral("mail-folders: \"value\" is not a list"));
    std::vector<MailFolderCount> folders;
    for (const Json& row : value) {
        if (!row.is_object())
            throw DataError(QStringLiteral("mail-folders: a folder is not an object"));
        const Rec rec = Rec::of(row);
        folders.push_back({.id = rec.s("id"),
                           .unread = rec.i("unreadItemCount"),
                           .total = rec.i("totalItemCount")});
    }
    co_return folders;
}

// Folder, search, top and skip all go to the service as query parameters. The answer is then cut
// to top on this side as well, but skip is not applied a second time: the rows received are taken
// to start at the requested offset.
QCoro::Task<std::vector<Rec>> MailApi::elenco(qint64 accountId, QString folder, QString search,
                                              int top, int skip) const {
    ApiQuery query{{QStringLiteral("folder"), std::move(folder)}};
    if (!search.isEmpty())
        query.emplace_back(QStringLiteral("search"), std::move(search));
    query.emplace_back(QStringLiteral("top"), QString::number(top));
    query.emplace_back(QStringLiteral("skip"), QString::number(skip));
    // A page is what was asked for: a mailbox that sends its hundred thousand messages to
    // every read would have each refresh of the list go through all of them. The answer is
    // read on the pool, and only the messages kept are checked.
    QCoro::Task<std::vector<Rec>> request = readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), _mailbox(accountId, QStringLiteral("/mail")),
        std::move(query), [top](Json&& answer) {
            Json value = _under(std::move(answer), "value", "mail");
            // With top 50 and an answer of 120 rows, rows 50 to 119 are erased before any record
            // is built, so a malformed message among them does not fail the page. A negative top
            // cuts nothing, and a "value" that is not an array is left for Rec::list to deal with.
            if (value.is_array() && top >= 0 && value.size() > std::size_t(top))
                value.erase(value.begin() + top, value.end());
            std::vector<Rec> messages = Rec::list(documentFreedAway(std::move(value)));
            for (const Rec& message : messages) _expectMessage(message);
            return messages;
        });
    co_return co_await std::move(request);
}

QCoro::Task<bool> MailApi::mailSplit(qint64 accountId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_mailbox(accountId, QStringLiteral("/mail-split")));
    const Json answer = co_await std::move(request);
    const Json& focused = _under(answer, "mailSplitFocused", "mail-split");
    // A value that is not a boolean, such as null or 1, counts as not split instead of raising an
    // error.
    co_return focused.is_boolean() && focused.get<bool>();
}

// Lives under its own path with the account id last, not under the mailbox path the other calls
// build.
QCoro::Task<std::vector<Rec>> MailApi::importanza(qint64 accountId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/webchat/mail-importance/") + QString::number(accountId));
    Json answer = co_await std::move(request);
    co_return _values(std::move(answer), "mail-importance");
}

// A DELETE on the message's own path. Its answer is awaited but not read, so a request that fails
// still raises its error here.
QCoro::Task<> MailApi::elimina(qint64 accountId, QString messageId) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_message(accountId, messageId));
    co_await std::move(request);
}

QCoro::Task<> MailApi::archivia(qint64 accountId, QString messageId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_message(accountId, messageId, QStringLiteral("/archive")));
    co_await std::move(request);
}

QCoro::Task<std::vector<ContactSuggestion>> MailApi::contatti(qint64 accountId,
                                                              QString search) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)
                                    ->get(_mailbox(accountId, QStringLiteral("/contacts-local")),
                                          {{QStringLiteral("q"), std::move(search)}});
    Json answer = co_await std::move(request);
    std::vector<ContactSuggestion> suggestions;
    for (const Rec& row : Rec::list(_under(std::move(answer), "value", "contatti"))) {
        // The fallback to "address" depends on null alone: an "email" that is present but empty is
        // kept as an empty email.
        suggestions.push_back(
            {.email = row.raw("email").is_null() ? row.s("address") : row.s("email"),
             .name = row.s("name")});
    }
    co_return suggestions;
}

// Takes a client id, not a mailbox account id; both are plain qint64, so the compiler will not
// notice a mix-up.
QCoro::Task<QStringList> MailApi::emailsCliente(qint64 clienteId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/webchat/clienti/%1/emails").arg(clienteId));
    Json answer = co_await std::move(request);
    QStringList emails;
    for (const Rec& row : Rec::list(_under(std::move(answer), "emails", "emailsCliente")))
        emails << row.s("email");
    co_return emails;
}

// Needs no request and no instance, so the body can be built and compared on its own. The body
// text and its type are copied as given: nothing checks that bodyType matches the content.
Json MailApi::sendBody(const MailMessage& message) {
    Json body = Json::object();
    body["to"] = _texts(message.to);
    if (!message.cc.isEmpty())
        body["cc"] = _texts(message.cc);
    if (!message.bcc.isEmpty())
        body["bcc"] = _texts(message.bcc);
    body["subject"] = message.subject.toStdString();
    body["body"] = message.body.toStdString();
    body["bodyType"] = message.bodyType.toStdString();
    Json attachments = Json::array();
    for (const MailAttachmentRecord& file : message.attachments) {
        Json attachment = Json::object();
        attachment["name"] = file.name.toStdString();
        attachment["contentType"] = file.type.toStdString();
        // Base64 turns every 3 bytes into 4 characters, so a 3 MB file adds about 4 MB of text to
        // the body, held in memory beside the original bytes.
        attachment["contentBytes"] = file.bytes.toBase64().toStdString();
        attachments.push_back(std::move(attachment));
    }
    body["attachments"] = std::move(attachments);
    return body;
}

QCoro::Task<> MailApi::invia(qint64 accountId, MailMessage message) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_mailbox(accountId, QStringLiteral("/mail/send")), sendBody(message));
    co_await std::move(request);
}

// The stored object holds only a Ref, so one instance can serve every account. The client is
// looked up again at each call, not when this object is made.
const kit::Provider<std::shared_ptr<const MailApi>> mailApiProvider(
    [](kit::Ref ref) { return std::make_shared<const MailApi>(ref); }, {.keepAlive = true});

// For example "anna; bob,, " gives "anna" and "bob". Quotes get no special treatment, so a name
// that contains a comma is split into two pieces.
QStringList parseAddresses(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QStringList addresses;
    for (const QString& piece : text.split(separators)) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            addresses << address;
    }
    return addresses;
}

// Works in three passes over the text: font sizes, then width and height attributes, then pixel
// lengths in styles. Applying it to its own output shrinks again, since width="100" becomes 78 and
// then 61, so it should be given the signature as stored and not one already scaled.
QString shrinkSignatureHtml(const QString& html) {
    if (html.isEmpty())
        return html;
    constexpr auto kNoCase = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression fontSize(QStringLiteral("font-size:\\s*[\\d.]+(?:pt|px)"),
                                             kNoCase);
    // Takes only whole numbers in double quotes, so width="100%" stays as it is.
    static const QRegularExpression width(QStringLiteral("\\bwidth=\"(\\d+)\""), kNoCase);
    static const QRegularExpression height(QStringLiteral("\\bheight=\"(\\d+)\""), kNoCase);
    // The word boundary also falls after a hyphen, so longer property names ending in these words
    // are scaled too: "border-width:1px" becomes "border-width:0.8px", and a line-height in pixels
    // shrinks in the same way.
    static const QRegularExpression length(
        QStringLiteral("\\b(width|height|max-width|max-height):\\s*([\\d.]+)px"), kNoCase);

    QString text = html;
    text.replace(fontSize, QStringLiteral("font-size:11pt"));
    // The attribute patterns need =" after the name and the style pattern needs a colon, so no
    // value is scaled by both passes. The pairs hold pointers to the static patterns and do not
    // copy them.
    for (const auto& [pattern, name] : {std::pair{&width, QStringLiteral("width")},
                                        std::pair{&height, QStringLiteral("height")}}) {
        text =
            _replaceEach(text, *pattern,
                         [&name](const QRegularExpressionMatch& match) -> std::optional<QString> {
                             const auto scaled = _scaledWhole(match.captured(1));
                             if (!scaled)
                                 return std::nullopt;
                             // The name is written in lower case whatever the input had:
                             // WIDTH="200" becomes width="156".
                             return name + QStringLiteral("=\"") + *scaled + QLatin1Char('"');
                         });
    }
    return _replaceEach(
        text, length, [](const QRegularExpressionMatch& match) -> std::optional<QString> {
            const auto scaled = _scaledLength(match.captured(2));
            if (!scaled)
                return std::nullopt;
            // Keeps the property name as matched but drops any space after the colon, so "width:
            // 100px" becomes "width:78.0px".
            return match.captured(1) + QLatin1Char(':') + *scaled + QStringLiteral("px");
        });
}

// A letter must follow "<" directly, so "2 < 3" and "<3" do not count, nor does a closing tag
// alone. [\s\S] lets the ">" stand on a later line, which a plain dot would not match.
bool looksLikeHtml(const QString& text) {
    static const QRegularExpression tag(QStringLiteral("<[a-z][\\s\\S]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    return tag.match(text).hasMatch();
}

// Tries three cases in order: known mail tags make the whole text HTML, character references alone
// are decoded with the angle brackets protected, and anything else only goes through readableLine.
// The tag test comes first because real markup usually holds references too, and its tags must not
// be escaped.
QString readablePreview(const QString& preview) {
    // A preview is plain text that may well hold "<" and "&" of its own: only the tags of mail
    // markup make it HTML, and character references alone are decoded with the rest kept.
    static const QRegularExpression tag(
        QStringLiteral("</?(?:a|b|big|blockquote|body|br|center|div|em|font|h[1-6]|head|hr|html|"
                       "i|img|li|meta|ol|p|pre|section|small|span|strong|style|table|tbody|td|th|"
                       "title|tr|u|ul)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    // The closing semicolon is required, so a plain "R&D" is not taken for a reference.
    static const QRegularExpression reference(
        QStringLiteral("&(?:[a-z][a-z0-9]*|#[0-9]+|#x[0-9a-f]+);"),
        QRegularExpression::CaseInsensitiveOption);
    if (tag.match(preview).hasMatch())
        return kit::readableLine(kit::readableHtml(preview));
    if (reference.match(preview).hasMatch()) {
        QString kept = preview;
        // "&" is left alone, because escaping it would make "&amp;" show as those five characters.
        // So "2 < 3 &amp; 4" becomes "2 &lt; 3 &amp; 4" and reads as "2 < 3 & 4".
        kept.replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
        // Must follow the bracket replacements, which would otherwise escape the <br> inserted
        // here and show it as text.
        kept.replace(u'\n', QStringLiteral("<br>"));
        return kit::readableLine(kit::readableHtml(kept));
    }
    return kit::readableLine(preview);
}

QCoro::Task<std::vector<Rec>> MailApi::conversazione(qint64 accountId, QString messageId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(_message(accountId, messageId, QStringLiteral("/conversation")));
    Json answer = co_await std::move(request);
    co_return _messages(std::move(answer), "conversation");
}

QCoro::Task<Rec> MailApi::messaggio(qint64 accountId, QString messageId) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_message(accountId, messageId));
    const Json answer = co_await std::move(request);
    const Rec message = Rec::of(_object(answer, "message"));
    // The same check as for the lists, so a single message gives the reader the same guarantees as
    // one from elenco or conversazione.
    _expectMessage(message);
    co_return message;
}

// These records are attachments, not messages, so they go through _values and skip the message
// checks.
QCoro::Task<std::vector<Rec>> MailApi::allegati(qint64 accountId, QString messageId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(_message(accountId, messageId, QStringLiteral("/attachments")));
    Json answer = co_await std::move(request);
    co_return _values(std::move(answer), "attachments");
}

// Returns the record with its content still in base64; decoding is left to the caller, whereas
// scaricaAllegato gets raw bytes.
QCoro::Task<Rec> MailApi::allegatoInline(qint64 accountId, QString messageId,
                                         QString attachmentId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(_message(accountId, messageId,
                           QStringLiteral("/attachments/") + kit::percentEncoded(attachmentId) +
                               QStringLiteral("/inline")));
    const Json answer = co_await std::move(request);
    co_return Rec::of(_object(answer, "inline attachment"));
}

// Uses the client's bytes() because the answer is the file itself and not JSON. The name travels
// as a query parameter, while both ids are encoded path segments.
QCoro::Task<QByteArray> MailApi::scaricaAllegato(qint64 accountId, QString messageId,
                                                 QString attachmentId, QString name) const {
    QCoro::Task<QByteArray> request =
        ref_.read(apiClientProvider)
            ->bytes(_message(accountId, messageId,
                             QStringLiteral("/attachments/") + kit::percentEncoded(attachmentId) +
                                 QStringLiteral("/download")),
                    {{QStringLiteral("name"), std::move(name)}});
    co_return co_await std::move(request);
}

// The body holds only the comment and the replyAll flag: recipients, subject and attachments
// cannot be set through this call.
QCoro::Task<> MailApi::rispondi(qint64 accountId, QString messageId, QString comment,
                                bool replyAll) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_message(accountId, messageId, QStringLiteral("/reply")),
                   Json{{"comment", comment.toStdString()}, {"replyAll", replyAll}});
    co_await std::move(request);
}

// Posts to the same endpoint as invia, but with the caller's payload moved in as it is; sendBody
// is not involved and no key is checked here.
QCoro::Task<> MailApi::inviaPayload(qint64 accountId, Json payload) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_mailbox(accountId, QStringLiteral("/mail/send")), std::move(payload));
    co_await std::move(request);
}

// The service's answer is not read, so the caller does not learn the new draft's id from this
// call.
QCoro::Task<> MailApi::creaBozza(qint64 accountId, Json payload) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_mailbox(accountId, QStringLiteral("/mail/draft")), std::move(payload));
    co_await std::move(request);
}

QCoro::Task<> MailApi::aggiornaBozza(qint64 accountId, QString draftId, Json payload) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)
                                    ->patch(_mailbox(accountId, QStringLiteral("/mail/draft/") +
                                                                    kit::percentEncoded(draftId)),
                                            std::move(payload));
    co_await std::move(request);
}

// Sends no body, only the draft's id in the path, so changes made in the composer have to be
// stored with aggiornaBozza first.
QCoro::Task<> MailApi::inviaBozza(qint64 accountId, QString draftId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_mailbox(accountId, QStringLiteral("/mail/draft/") +
                                           kit::percentEncoded(draftId) + QStringLiteral("/send")));
    co_await std::move(request);
}

// Not tied to a mailbox: there is no account id in the path, and the whole question is in the
// payload.
QCoro::Task<QString> MailApi::linkCondivisione(Json request) const {
    QCoro::Task<Json> asking =
        ref_.read(apiClientProvider)
            ->post(QStringLiteral("/api/webchat/files/share-link"), std::move(request));
    const Json answer = co_await std::move(asking);
    co_return Rec::of(_object(answer, "linkCondivisione")).s("url");
}

// The quotes and invoices a mail may attach are the whole lists of their pages, which run to a
// hundred thousand: read, checked and freed on the pool as the pages' own are.
QCoro::Task<std::vector<PreventivoInElenco>> MailApi::preventiviAllegabili() const {
    return compactRecordsReadAway<PreventivoInElenco>(
        ref_.read(apiClientProvider), QStringLiteral("/api/webchat/preventivi"), {}, "preventivi",
        [](const PreventivoInElenco& quote) { quote.expect({"id"}); });
}

QCoro::Task<std::vector<Rec>> MailApi::fattureAllegabili() const {
    return readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), QStringLiteral("/api/webchat/fatture"),
        {{QStringLiteral("tipo"), QStringLiteral("vendita")}}, [](Json&& answer) {
            return expectEach(Rec::list(documentFreedAway(
                                  _under(std::move(answer), "fatture", "fattureAllegabili"))),
                              {"id"});
        });
}

// Asks for a path such as "/api/webchat/documents/preventivo/12/pdf-attachment" and fills a record
// that can go straight into MailMessage::attachments.
QCoro::Task<MailAttachmentRecord> MailApi::documentoPdf(QString kind, qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/webchat/documents/") + kit::percentEncoded(kind) +
                  QLatin1Char('/') + QString::number(id) + QStringLiteral("/pdf-attachment"));
    const Json answer = co_await std::move(request);
    const Rec rec = Rec::of(_object(answer, "documentoPdf"));
    const auto decoded = QByteArray::fromBase64Encoding(rec.s("contentBytes").toLatin1());
    if (!decoded)
        throw DataError(QStringLiteral("documentoPdf: contentBytes is not base64"));
    // An empty type is replaced because sendBody later copies this field unchanged into
    // "contentType".
    const QString type = rec.s("contentType");
    co_return MailAttachmentRecord{
        .bytes = decoded.decoded,
        .name = rec.s("name"),
        .type = type.isEmpty() ? QStringLiteral("application/pdf") : type};
}

}  // namespace vellutara
