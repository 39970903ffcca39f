// The PDF of a quote or of a sales invoice handed back ready to attach to a message: its name,
// content type and bytes in base64, as the mailbox's compose window takes them.

#include "account_scope.h"
#include "route_module.h"
#include "routes/drive_samples.h"

namespace vellutara::service {

namespace {

// Turns one stored quote or sales invoice into an attachment. The route checks the kind and id in
// the path, copies the matching list out of the store, finds the row with documentWithId, and has
// simplePdf draw a page with the title and the customer's name. printedText lets document numbers
// be stored as text or as JSON numbers, and turns any other value into an empty string. Nothing is
// written to the store.
QString printedText(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return QString();
}

// The result points into `list`, so it is valid only while the caller keeps that list alive and
// unchanged. An id stored as text never matches.
const Json* documentWithId(const Json& list, qint64 id) {
    if (!list.is_array())
        return nullptr;
    for (const Json& row : list) {
        const Json value = row.value("id", Json());
        if (value.is_number_integer() && value.get<qint64>() == id)
            return &row;
    }
    return nullptr;
}

const RouteModule kDocumentPdfRoutes("document_pdf", [](ServiceContext& context) {
    context.router.get("/api/webchat/documents/:kind/:id/pdf-attachment", [&context](
                                                                              const HttpRequest&
                                                                                  request,
                                                                              Responder r) {
        if (!callerOf(context, request, r))
            return;
        const QString kind = request.param("kind");
        bool whole = false;
        const qint64 id = request.param("id").toLongLong(&whole);
        const bool quote = kind == QLatin1String("preventivo");
        // `whole` is false for an empty or partly numeric id such as "12a", so these get a 400 and
        // not a search for id 0.
        if (!whole || (!quote && kind != QLatin1String("fattura"))) {
            r.error(400, QStringLiteral("Documento non valido."));
            return;
        }
        const Json& area =
            std::as_const(context.store)
                .area(quote ? QStringLiteral("preventivi") : QStringLiteral("fatture"));
        // A local copy that `row` points into, so it has to live until the reply is built.
        const Json list = area.value(quote ? "preventivi" : "fatture", Json::array());
        const Json* row = documentWithId(list, id);
        // An invoice without a "tipo" counts as a sales invoice; one of another type is answered
        // as if it did not exist. Quotes skip this test.
        if (!row || (!quote && row->value("tipo", Json("vendita")) != "vendita")) {
            r.error(404, QStringLiteral("Documento non trovato."));
            return;
        }
        const QString numero = printedText(row->value("numero", Json()));
        const QString title =
            (quote ? QStringLiteral("Preventivo ") : QStringLiteral("Fattura ")) + numero;
        const QByteArray pdf = simplePdf({title, printedText(row->value("cliente_nome", Json()))});
        QString fileName = title;
        // Document numbers may hold a slash, which would read as a folder separator in a file
        // name: "Fattura 12/2024" is saved as "Fattura 12-2024.pdf", while the title printed in
        // the PDF keeps its slash.
        fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
        r.json(200, Json{{"name", (fileName + QStringLiteral(".pdf")).toStdString()},
                         {"contentType", "application/pdf"},
                         {"contentBytes", pdf.toBase64().toStdString()}});
    });
});

}  // namespace

}  // namespace vellutara::service
