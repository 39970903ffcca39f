#pragma once

// Not a route module: what both fake drives share. Files of the demo drives hold their bytes in
// "content" (text), "contentBase64", or name a "sample" ("pdf", "jpeg", "png", "xlsx",
// "pptx", "text") read from the area's "samples" or made here; "padTo" pads them with zero
// bytes to that length (decoders stop at the end of the image or document), so large files
// cost nothing until downloaded. A folder holding "generate" {"count", "seed"} is filled with
// that many generated files the first time its drive is read.

#include "responder.h"
#include "service_context.h"
#include "service_export.h"

#include <QString>

#include <string>

namespace vellutara::service {

// A one-page PDF (A4) showing `lines` in Helvetica; characters outside Latin-1 become "?".
VELLUTARA_SERVICE_EXPORT QByteArray simplePdf(const QStringList& lines);

// The bytes of a stored file.
VELLUTARA_SERVICE_EXPORT QByteArray fileBytes(const Json& file, const Json& samples);
// Its length, without making the bytes of a padded sample.
VELLUTARA_SERVICE_EXPORT qsizetype fileSize(const Json& file, const Json& samples);

// One generated file of a building firm's archive: "name", "mimeType", "sample", "padTo".
struct GeneratedFile {
    QString name;
    QString mimeType;
    QString sample;
    qsizetype size = 0;
};
// `count` files (scans, delivery notes, invoices, site photos, bills of quantities ...), the
// same for the same seed. A few names come twice, as on a real drive.
VELLUTARA_SERVICE_EXPORT std::vector<GeneratedFile> generateDriveFiles(int count, quint32 seed);

// An item id no other item of the drives has: `prefix` and 16 random hex digits.
VELLUTARA_SERVICE_EXPORT std::string newDriveId(const char* prefix);

// The entries of the caller's drive that the route's ":account" names, kept in `area` under
// "drives" (an empty list to start with) and passed through `expand` once, or null after
// answering 401 or 404. The account's key goes to `accountKey` when given.
Json* ownedDrive(ServiceContext& context, Json& area, const char* provider,
                 bool (*expand)(Json& entries), const HttpRequest& request, Responder& responder,
                 std::string* accountKey = nullptr);

// Now in UTC, ISO 8601 with a "Z".
VELLUTARA_SERVICE_EXPORT std::string isoNow();

}  // namespace vellutara::service
