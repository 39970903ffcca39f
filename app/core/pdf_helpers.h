#pragma once

// What the generated documents share one level above JsPdf: images with their pixel size, the
// company header, the two signature boxes with the operator's signature found on the user's
// drive, and the text routines of table cells and titles.
//
//   const auto logo = co_await imageAssetFromDataUrl(company.logoUrl);
//   double y = drawCompanyHeader(*pdf, company, logo);
//   const auto signature = co_await loadSignatureAsset(
//       scope.read(apiClientProvider), scope.read(signatureLookupProvider), microsoftAccountId);
//   drawSignatureBoxes(*pdf, signature, y);

#include "core/api_client.h"
#include "kit/providers.h"
#include "models/session.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vellutara {

class JsPdf;

// An encoded image (PNG or JPEG), decoded on the background pool for JsPdf::addImage, with its
// size in pixels and how the signature box places it.
struct ImageAsset {
    QByteArray bytes;
    int width = 0;
    int height = 0;
    // Height factor in the signature box.
    double scale = 1;
    // Downward shift in the signature box, mm.
    double yOffset = 0;
    // The picture itself, decoded off the UI thread: what the document draws.
    QImage image;

    // Width over height; 1 when the height is 0.
    double ratio() const { return height == 0 ? 1.0 : double(width) / double(height); }
};

// None when the bytes are no image (or one too large to decode). Decoded on the background
// pool.
QCoro::Task<std::optional<ImageAsset>> imageAssetFromBytes(QByteArray bytes);
// A base64 data URL (the company's logo); none when absent, not a base64 data URL, or no
// image. A logo given as a web address is therefore none.
QCoro::Task<std::optional<ImageAsset>> imageAssetFromDataUrl(std::optional<QString> dataUrl);
// A download through the service; none on any failure.
QCoro::Task<std::optional<ImageAsset>> imageAssetFromApi(ApiClient* api, QString path,
                                                         ApiQuery query = {});

// The logo, the company's name and its non-empty details at the top-left margin; returns the
// y in mm where the content below may start. Leaves the style at "normal", 8.5 pt.
double drawCompanyHeader(JsPdf& pdf, const UserCompany& company,
                         const std::optional<ImageAsset>& logo, double margin = 12.7);

// "FIRMA OPERATORE" and "FIRMA CLIENTE", two boxes 15 mm high side by side from y, with the
// signature (when there is one) in the operator's box under the outlines.
void drawSignatureBoxes(JsPdf& pdf, const std::optional<ImageAsset>& signature, double y);

// Where the operator's signature lies on Google Drive.
struct GoogleSignatureLocation {
    qint64 accountId = 0;
    QString fileId;
    bool operator==(const GoogleSignatureLocation&) const = default;
};

// The outcome of looking for the signature on Google Drive, once found (a file or none). It
// belongs to the session: the provider below is reset with the user or the company, so one
// user's signature never lands on another's documents.
struct SignatureLookup {
    bool done = false;
    std::optional<GoogleSignatureLocation> location;
};

extern const kit::Provider<std::shared_ptr<SignatureLookup>> signatureLookupProvider;

// The operator's signature, prepared for the box: from Google Drive (folder "ORTALUCE/FIRMA
// EMAIL OUTLOOK", looked up once per session), padded to print larger; else from OneDrive
// ("DOCUMENTI/FIRMA DIGITALE.png" of the Microsoft 365 account, read every time), cut to its
// middle band. None when neither gives an image, whatever failed.
QCoro::Task<std::optional<ImageAsset>> loadSignatureAsset(ApiClient* api,
                                                          std::shared_ptr<SignatureLookup> lookup,
                                                          std::optional<qint64> microsoftAccountId);

// The words of the text (cut at spaces, empty ones dropped) filled greedily into lines no wider
// than the maximum in the document's current style and size; one empty line for a text
// without words. Line breaks are ordinary characters here.
QStringList wrapAtSpaces(const JsPdf& pdf, const QString& text, double maxWidth);

// The text as it is when it fits; otherwise as many of its first characters as fit followed
// by "…" (at least one character, even when that is still too wide).
QString truncateToWidth(const JsPdf& pdf, const QString& text, double maxWidth);

// The first character in capitals.
QString capitalize(const QString& text);

// "Marzo 2025".
QString meseLabelFromDate(const QDate& date);

}  // namespace vellutara
