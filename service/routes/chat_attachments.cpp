// The reader of the files a chat turn carries: the file comes as base64 and goes back as plain
// text, cut at "maxChars" of demo/chat_attachments.json. Plain text and the simple text formats
// are read; HTML loses its tags; anything else, an empty file or text that is not UTF-8 is
// refused with {"ok": false, "error"}, as the real reader does, with status 200.

#include "account_scope.h"
#include "route_module.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace vellutara::service {

namespace {

// Turns an uploaded file into text that a chat turn can carry. The handler runs its checks in a
// fixed order: request shape, base64, emptiness, extension, UTF-8; then it strips markup, checks
// again for emptiness and cuts to the limit. A malformed request gets status 400, while a file
// that cannot be read gets a refusal the client can show. Nothing is stored: the store is read
// just for the limit, and this value stands in when it gives no usable one.
constexpr qint64 kDefaultMaxChars = 100000;

// Read as they are.
const QStringList& plainExtensions() {
    static const QStringList extensions = {
        QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("markdown"),
        QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("json"),
        QStringLiteral("xml"), QStringLiteral("log"), QStringLiteral("yaml"),
        QStringLiteral("yml"), QStringLiteral("ini"), QStringLiteral("eml"),
    };
    return extensions;
}

bool isMarkup(const QString& extension) {
    return extension == QLatin1String("html") || extension == QLatin1String("htm");
}

// "Nota.TXT" gives "txt" and "dati.tar.gz" gives "gz". A name with no dot, or ending in one, gives
// an empty string, which matches no format and is refused.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The words of an HTML page: scripts and styles dropped, tags removed, entities of the basic
// five turned back, blank lines squeezed.
QString textOfMarkup(QString html) {
    // The back-reference makes a script end at its own closing tag, and the lazy match stops at
    // the nearest one, so text between two scripts survives. The dot must match line ends, as
    // scripts span lines.
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(QStringLiteral("<(br|/p|/div|/li|/tr|/h[1-6])\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n+"));
    // Must come before the tags are removed: without its tags, the code of a script would look
    // like words of the page.
    html.remove(hidden);
    // Also before tag removal, or paragraphs would run together: "<p>Uno</p><p>Due</p>" becomes
    // "Uno" and "Due" on separate lines.
    html.replace(breaks, QStringLiteral("\n"));
    html.remove(tags);
    // Done after tag removal, so that an escaped "&lt;b&gt;" stays in the text as "<b>". The
    // ampersand goes last: "&amp;lt;" must end as "&lt;", and would become "<" if it were turned
    // back first.
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    html.replace(blankLines, QStringLiteral("\n\n"));
    return html.trimmed();
}

Json attachmentRefused(const QString& reason) {
    return Json{{"ok", false}, {"error", reason.toStdString()}};
}

qint64 maxChars(ServiceContext& context) {
    const Json& area = context.store.area(QStringLiteral("chat_attachments"));
    const Json limit = area.value("maxChars", Json(kDefaultMaxChars));
    // Zero, a negative number, a fraction or a string falls back to the default. The result is
    // thus at least 1, which the cut in the handler relies on.
    return limit.is_number_integer() && limit.get<qint64>() > 0 ? limit.get<qint64>()
                                                                : kDefaultMaxChars;
}

const RouteModule kChatAttachmentRoutes("chat_attachments", [](ServiceContext& context) {
    context.router.post("/api/webchat/claude-code/attach", [&context](const HttpRequest& request,
                                                                      Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // Each key is tested for presence and type before it is read, since the reads below take
        // both as strings.
        const bool valid = body->is_object() && body->contains("name") &&
                           (*body)["name"].is_string() && body->contains("contentBase64") &&
                           (*body)["contentBase64"].is_string();
        if (!valid) {
            responder.error(400, QStringLiteral("Indica il nome e il contenuto del file."));
            return;
        }
        const QString name = QString::fromStdString((*body)["name"].get<std::string>());
        const QByteArray encoded =
            QByteArray::fromStdString((*body)["contentBase64"].get<std::string>());
        // By default Qt skips characters outside the alphabet; with this flag they are an error. A
        // "data:" prefix or a line break inside the content is therefore refused.
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            responder.json(200,
                           attachmentRefused(QStringLiteral("Contenuto del file non valido.")));
            return;
        }
        // Tested before the extension, so an empty file is called empty even when its format is
        // not supported.
        if (decoded.decoded.isEmpty()) {
            responder.json(200, attachmentRefused(QStringLiteral("Il file è vuoto.")));
            return;
        }
        const QString extension = extensionOf(name);
        if (!plainExtensions().contains(extension) && !isMarkup(extension)) {
            responder.json(200, attachmentRefused(QStringLiteral("Formato non supportato.")));
            return;
        }
        // Stateless makes a character cut off at the end of the file an error, instead of being
        // held back for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens on conversion to QString, so the type must be spelled out: with
        // auto, hasError would be asked before any byte was read.
        QString text = utf8.decode(decoded.decoded);
        // A zero character is valid UTF-8 but a sign of binary data. It also catches UTF-16 text
        // in Latin letters, where every other byte is zero.
        if (utf8.hasError() || text.contains(QChar(0))) {
            responder.json(
                200, attachmentRefused(QStringLiteral("Il file non contiene testo leggibile.")));
            return;
        }
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // Before the count and the cut, so the limit is spent on words and not on tags.
        if (isMarkup(extension))
            text = textOfMarkup(text);
        // Catches files of white space alone and pages that held nothing but scripts or tags.
        if (text.trimmed().isEmpty()) {
            responder.json(200, attachmentRefused(QStringLiteral("Il file è vuoto.")));
            return;
        }
        // Counts UTF-16 units, so an emoji is two. Taken before the cut, it tells the client the
        // full length.
        const qint64 total = text.size();
        const qint64 limit = maxChars(context);
        const bool truncated = total > limit;
        if (truncated) {
            // With a limit of 5, "ciao" and an emoji make 6 units; the cut leaves half the emoji,
            // which is then dropped, and 4 units go back with totalChars at 6.
            text.truncate(qsizetype(limit));
            // Never half a character.
            if (text.back().isHighSurrogate())
                text.chop(1);
        }
        responder.json(200, Json{{"ok", true},
                                 {"name", name.toStdString()},
                                 {"text", text.toStdString()},
                                 {"truncated", truncated},
                                 {"totalChars", total}});
    });
});

}  // namespace

}  // namespace vellutara::service
