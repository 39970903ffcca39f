#pragma once

// The service's conversions of documents the App cannot show as they came: the document
// inside a signed ".p7m" envelope with its signers, and a PDF rendering of an office document
// made through a Microsoft 365 account.
//
//   const DocumentoEstratto estratto = co_await estraiP7m(client, name, envelope);
//   const QByteArray pdf = co_await convertiInPdf(client, accountId, estratto.name, bytes);

#include "models/rec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vellutara {

class ApiClient;

struct DocumentoEstratto {
    QByteArray bytes;
    QString name;
    QString mime;
    QStringList firmatari;
};

// The envelope named `name` opened by the service. ApiError when the service refuses it (its
// message says why); DataError when the answer has no document.
QCoro::Task<DocumentoEstratto> estraiP7m(ApiClient* client, QString name, QByteArray envelope);

// The answer of an extraction read: the document decoded, every signer as text (a list absent
// means none). DataError when "contentBase64" is not base64 text.
DocumentoEstratto documentoEstratto(const Json& answer);

// The PDF rendering of the office document `name`, converted by the service with the account
// `accountId`; ApiError when it refuses.
QCoro::Task<QByteArray> convertiInPdf(ApiClient* client, qint64 accountId, QString name,
                                      QByteArray bytes);

}  // namespace vellutara
