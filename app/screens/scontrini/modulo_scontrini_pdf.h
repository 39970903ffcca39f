#pragma once

// The receipts sheet of a client's month, for the whole client or one of its sites: the
// company header, the month, client and site, one table row per receipt with the total, the
// two signature boxes, then the receipts' own photos and PDFs printed nine to a page.
//
//   const ModuloScontrini modulo = co_await generaModuloScontriniPdf(
//       api, lookup, receipts, company, cliente, cantiere, microsoftAccountId,
//       QStringLiteral("Marzo 2025"));
//   if (modulo.immaginiMancanti > 0) warn(modulo.immaginiMancanti);
//
// A receipt's file is fetched on the UI thread, one after another, while decoding, shrinking
// and re-encoding it runs on the background pool: a month of 12-megapixel photos never holds
// the UI thread for long, and only one photo is in memory at a time.

#include "core/api_client.h"
#include "core/pdf_helpers.h"
#include "models/rec.h"
#include "models/session.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

class JsPdf;

// The sheet's file, and how many receipts that have a file came out without their picture
// (the file could not be fetched, rasterised or decoded): the sheet still lists them, and
// whoever shows it says so. Receipts without any file are not counted.
struct ModuloScontrini {
    QByteArray pdf;
    int immaginiMancanti = 0;
};

// The sheet as drawn, before it is written out: tests read its operations.
struct ModuloScontriniDisegnato {
    std::unique_ptr<JsPdf> pdf;
    int immaginiMancanti = 0;
};

// The name the sheet goes by: the site's name when there is a site, else the client's, with a
// capital initial.
QString moduloScontriniLabel(const Cliente& cliente, const std::optional<Cantiere>& cantiere);

// Draws the sheet's first part on a portrait document: header, title, information rows, the
// table of `receipts` (going on over further pages under a repeated heading), its total and
// the signature boxes.
void drawModuloScontrini(JsPdf& pdf, const std::vector<Rec>& receipts, const UserCompany& company,
                         const std::optional<ImageAsset>& logo,
                         const std::optional<ImageAsset>& signature, const Cliente& cliente,
                         const std::optional<Cantiere>& cantiere, const QString& monthLabel);

// True when the receipt's file is a PDF: it comes from a purchase invoice, or its "mimeType"
// says pdf, or its path (else its file name) ends in ".pdf", in any case.
bool _isPdf(const Rec& receipt);

// The receipt's file through the service: the invoice's PDF, or the file on Google Drive or
// OneDrive. None when the receipt has no file or the download fails.
QCoro::Task<std::optional<QByteArray>> _receiptBytes(ApiClient* api, Rec receipt);

// The picture as printed: no more than 640 pixels on its longer side (shrunk by the nearest
// pixel), transparent parts white. Safe on any thread.
QImage _downscale(const QImage& image);

// The receipt pages after what `pdf` holds: the pictures of `receipts` in order, nine to a
// page. Returns how many receipts with a file gave no picture.
QCoro::Task<int> _appendReceipts(ApiClient* api, JsPdf& pdf, std::vector<Rec> receipts);

// The whole sheet, drawn.
QCoro::Task<ModuloScontriniDisegnato> disegnaModuloScontrini(
    ApiClient* api, std::shared_ptr<SignatureLookup> lookup, std::vector<Rec> receipts,
    UserCompany company, Cliente cliente, std::optional<Cantiere> cantiere,
    std::optional<qint64> microsoftAccountId, QString monthLabel);

// The whole sheet as a PDF file. Fails only when the document cannot be made (its fonts); a
// missing logo, signature or receipt file leaves its place empty.
QCoro::Task<ModuloScontrini> generaModuloScontriniPdf(
    ApiClient* api, std::shared_ptr<SignatureLookup> lookup, std::vector<Rec> receipts,
    UserCompany company, Cliente cliente, std::optional<Cantiere> cantiere,
    std::optional<qint64> microsoftAccountId, QString monthLabel);

}  // namespace vellutara
