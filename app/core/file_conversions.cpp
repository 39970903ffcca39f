/*
 * Sends a document to the service for conversion and hands back the result. An extraction answers
 * with JSON, which is checked before a document is built from it, while a PDF comes as raw bytes
 * and is passed on unread. Both coroutines take text and bytes by value, so the caller's own may
 * go while the request is under way.
 */
#include "core/file_conversions.h"

#include "core/api_client.h"
#include "models/app_error.h"

namespace vellutara {

DocumentoEstratto documentoEstratto(const Json& answer) {
    const Rec record = Rec::of(answer);
    const Json& content = record.raw("contentBase64");
    if (!content.is_string())
        throw DataError(QStringLiteral("p7m-extract: \"contentBase64\" is not text"));
    // Without the abort flag Qt skips characters outside the base64 alphabet and would return a
    // damaged document as if it were whole.
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(content.get<std::string>()),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DataError(QStringLiteral("p7m-extract: \"contentBase64\" is not base64"));

    DocumentoEstratto estratto{*decoded, record.s("name"), record.s("mime"), {}};
    const Json& signers = record.raw("firmatari");
    // Null counts as no signers; a lone string or object is refused, not taken as a list of one.
    if (signers.is_array()) {
        for (const Json& signer : signers) estratto.firmatari << jsonText(signer);
    } else if (!signers.is_null()) {
        throw DataError(QStringLiteral("p7m-extract: \"firmatari\" is not a list"));
    }
    return estratto;
}

QCoro::Task<DocumentoEstratto> estraiP7m(ApiClient* client, QString name, QByteArray envelope) {
    QCoro::Task<Json> request =
        client->postRaw(QStringLiteral("/api/webchat/files/p7m-extract"), std::move(envelope),
                        {{QStringLiteral("name"), name}});
    const Json answer = co_await std::move(request);
    co_return documentoEstratto(answer);
}

QCoro::Task<QByteArray> convertiInPdf(ApiClient* client, qint64 accountId, QString name,
                                      QByteArray bytes) {
    QCoro::Task<QByteArray> request =
        client->postRawBytes(QStringLiteral("/api/webchat/files/office-to-pdf"), std::move(bytes),
                             {{QStringLiteral("accountId"), QString::number(accountId)},
                              {QStringLiteral("name"), std::move(name)}});
    co_return co_await std::move(request);
}

}  // namespace vellutara
