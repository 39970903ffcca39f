/*
 * Builds the receipts sheet: a table of the month's receipts with total and signature boxes,
 * followed by pages of receipt pictures, nine to a page. `generaModuloScontriniPdf` calls
 * `disegnaModuloScontrini`, which gathers logo and signature, draws the table and then appends the
 * pictures, and finally turns the document into bytes. Each receipt with a file is fetched, turned
 * into an image (the first page, for a PDF), shrunk on the background pool and placed. A picture
 * that cannot be obtained does not stop the sheet; it raises the count returned with the bytes.
 */
#include "screens/scontrini/modulo_scontrini_pdf.h"

#include "core/formatting.h"
#include "core/jspdf.h"
#include "core/scontrini_api.h"
#include "kit/background_pool.h"
#include "kit/platform_channels.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vellutara {

namespace {

constexpr double kPageMargin = 12.7;
constexpr double kInfoHeight = 7;
constexpr double kInfoLabelWidth = 30;
constexpr double kHeadingHeight = 8;
constexpr double kRowHeight = 7;
constexpr double kTotalHeight = 8;
// Rows stop this far above the bottom margin, so the total and the signatures fit under them.
constexpr double kRoomBelowRows = 40;
// The 32 mm category column less 2 mm of padding on each side.
constexpr double kCategoryWidth = 28;

// The receipt pages are laid out in points on an A4 page, three by three.
constexpr double kPageWidthPt = 595.28;
constexpr double kPageHeightPt = 841.89;
constexpr double kGridMarginPt = 20;
constexpr double kGridGapPt = 10;
// Three times 20 pt covers both outer margins and the two 10 pt gaps, so a cell is (595.28 - 60) /
// 3 = 178.43 pt wide and (841.89 - 60) / 3 = 260.63 pt high. Changing the gap alone would break
// this sum.
constexpr double kCellWidthPt = (kPageWidthPt - 3 * kGridMarginPt) / 3;
constexpr double kCellHeightPt = (kPageHeightPt - 3 * kGridMarginPt) / 3;
constexpr int kPerPage = 9;

constexpr double kRasterDpi = 110;
constexpr int kLongestSide = 640;
constexpr int kMaxSide = 100000;
constexpr int kJpegQuality = 72;

struct PdfColumn {
    const char* heading;
    double width;
    bool centred;
};

// The table's columns from the left margin; the description takes what the others leave.
std::array<PdfColumn, 5> _columns(double contentWidth) {
    // The fixed columns add up to 22 + 32 + 26 + 24 = 104 mm, hence the subtraction. The drawing
    // code repeats these widths as offsets (11, 24, 54, 56), so a new width here has to be carried
    // over there.
    return {{{"DATA", 22, true},
             {"CATEGORIA", 32, false},
             {"DESCRIZIONE", contentWidth - 104, false},
             {"IMPORTO", 26, true},
             {"RIMB.", 24, true}}};
}

QString _pdfAmount(double amount) {
    return eur(amount);
}

// The picture of one receipt, ready for the page: shrunk and through JPEG, as the document
// keeps it, decoded off the UI thread.
struct ReceiptPicture {
    QImage image;
    // The size after shrinking, from which `_placePicture` works out scale and position.
    QSize size;
};

QByteArray _jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    // The outcome is not reported from here; `_pictureOf` decodes the bytes again and gives no
    // picture when that yields a null image.
    writer.write(image);
    return bytes;
}

// Runs on the background pool.
std::optional<ReceiptPicture> _pictureOf(const QImage& image) {
    // Also covers a failed decode, since `_pictureOfFile` passes its result on without looking at
    // it.
    if (image.isNull())
        return std::nullopt;
    const QImage shrunk = _downscale(image);
    QImage onPage = decodeOutsideImage(_jpeg(shrunk));
    if (onPage.isNull())
        return std::nullopt;
    return ReceiptPicture{std::move(onPage), shrunk.size()};
}

// Runs on the background pool. The allocation limit refuses a file that declares a picture
// too large to hold before any memory is taken for it.
std::optional<ReceiptPicture> _pictureOfFile(const QByteArray& bytes) {
    return _pictureOf(decodeOutsideImage(bytes));
}

QCoro::Task<std::optional<ReceiptPicture>> _inBackground(QImage image) {
    // The image is moved into the pool's task, and the coroutine waits without blocking the UI
    // thread. This variant is for pages that are already pixels; `_fileInBackground` has the
    // decoding done on the pool as well.
    co_return co_await QtConcurrent::run(&kit::backgroundPool(), _pictureOf, std::move(image));
}

QCoro::Task<std::optional<ReceiptPicture>> _fileInBackground(QByteArray bytes) {
    co_return co_await QtConcurrent::run(&kit::backgroundPool(), _pictureOfFile, std::move(bytes));
}

// The first page of a PDF through the platform's rasteriser, which bounds the page's pixels
// whatever size the document declares. None when the document gives no page or no rasteriser
// is there.
QCoro::Task<std::optional<QImage>> _firstPage(QByteArray pdf) {
    platform::PluginRegistry* registry = platform::PluginRegistry::current();
    platform::Printing* printing = registry ? registry->find<platform::Printing>() : nullptr;
    if (printing == nullptr)
        co_return std::nullopt;
    // Context of the three connections below. It lives in this coroutine's frame, so when the
    // coroutine ends the connections go with it and no later signal reaches `settle`.
    auto owner = std::make_unique<QObject>();
    auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
    QFuture<std::optional<QImage>> page = promise->future();
    promise->start();
    platform::RasterJob* job = printing->rasterise(pdf, kRasterDpi, {0}, owner.get());
    // Only the first answer counts; whatever the job would send after it is not wanted.
    const auto settle = [promise, job](std::optional<QImage> image) {
        if (promise->future().isFinished())
            return;
        // The future is finished before the job is cancelled, so a signal sent from inside
        // `cancel()` meets the check above and is ignored.
        promise->addResult(std::move(image));
        promise->finish();
        job->cancel();
    };
    QObject::connect(job, &platform::RasterJob::pageReady, owner.get(),
                     [settle](int, const QImage& image) { settle(image); });
    QObject::connect(job, &platform::RasterJob::failed, owner.get(),
                     [settle](const QString&) { settle(std::nullopt); });
    // Ends the wait when the job finishes without having delivered a page. After a normal
    // `pageReady` this signal changes nothing.
    QObject::connect(job, &platform::RasterJob::finished, owner.get(),
                     [settle] { settle(std::nullopt); });
    co_return co_await page;
}

bool _fromInvoice(const Rec& receipt) {
    // The flag alone is not enough, because the invoice id becomes part of the download path. A
    // flagged receipt without a numeric id is judged by its own file instead.
    return scontrino::daFattura(receipt) && receipt.raw("fatturaId").is_number();
}

// A receipt that should bring a picture to the sheet.
bool _hasFile(const Rec& receipt) {
    return _fromInvoice(receipt) || scontrino::haFile(receipt);
}

QString _whole(const Json& value) {
    return QString::number(jsonWhole(value).value_or(0));
}

void _placePicture(JsPdf& pdf, const ReceiptPicture& picture, int slot) {
    // Slots run left to right, then down. Slot 4 is column 1, row 1, so its cell starts at 20 +
    // 188.43 = 208.43 pt across and 20 + 270.63 = 290.63 pt down.
    const int column = slot % 3;
    const int row = slot / 3;
    const double x0 = kGridMarginPt + column * (kCellWidthPt + kGridGapPt);
    const double y0 = kGridMarginPt + row * (kCellHeightPt + kGridGapPt);
    const double w = picture.size.width();
    const double h = picture.size.height();
    // Never larger than one point per pixel.
    const double f = std::min({kCellWidthPt / w, kCellHeightPt / h, 1.0});
    // Centres the scaled picture in its cell. A 640 x 480 image gets f = 178.43 / 640 = 0.279 and
    // is drawn 178.43 x 133.82 pt, with 63.4 pt free above and below. A 100 x 100 image keeps f =
    // 1.
    const double x = x0 + (kCellWidthPt - w * f) / 2;
    const double y = y0 + (kCellHeightPt - h * f) / 2;
    pdf.addImage(picture.image, x / kPdfPointsPerMm, y / kPdfPointsPerMm, w * f / kPdfPointsPerMm,
                 h * f / kPdfPointsPerMm);
}

}  // namespace

QString moduloScontriniLabel(const Cliente& cliente, const std::optional<Cantiere>& cantiere) {
    return capitalize(cantiere ? cantiere->s("nome") : cliente.nome());
}

// Draws the table part without waiting on anything, so logo and signature must be loaded
// beforehand. `y` is the running position in millimetres: each block draws at `y` and then moves
// it down by its own height, which makes the order of the blocks the order on the page.
void drawModuloScontrini(JsPdf& pdf, const std::vector<Rec>& receipts, const UserCompany& company,
                         const std::optional<ImageAsset>& logo,
                         const std::optional<ImageAsset>& signature, const Cliente& cliente,
                         const std::optional<Cantiere>& cantiere, const QString& monthLabel) {
    const double pageWidth = pdf.pageWidth();
    const double content = pageWidth - 2 * kPageMargin;
    const std::array<PdfColumn, 5> columns = _columns(content);
    const double descriptionWidth = columns[2].width;
    // The left edge of the amount's column.
    const double e = kPageMargin + 54 + descriptionWidth;

    double y = drawCompanyHeader(pdf, company, logo);
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(16);
    pdf.text(QStringLiteral("MODULO SCONTRINI"), pageWidth / 2, y, TextAlign::center);
    y += 9;

    // Captures `y` by reference and advances it, so successive calls stack up. The value is cut to
    // its box less 2 mm on each side.
    const auto infoRow = [&](const QString& label, const QString& value) {
        const double valueWidth = content - kInfoLabelWidth;
        pdf.setDrawColor(0, 0, 0);
        pdf.setLineWidth(0.3);
        pdf.setFillColor(245, 245, 245);
        pdf.rect(kPageMargin, y, kInfoLabelWidth, kInfoHeight, QStringLiteral("FD"));
        pdf.rect(kPageMargin + kInfoLabelWidth, y, valueWidth, kInfoHeight, QStringLiteral("S"));
        pdf.setFont(QStringLiteral("bold"));
        pdf.setFontSize(9);
        pdf.text(label, kPageMargin + 2, y + 4.3);
        pdf.setFont(QStringLiteral("normal"));
        pdf.text(truncateToWidth(pdf, value, valueWidth - 4), kPageMargin + kInfoLabelWidth + 2,
                 y + 4.3);
        y += kInfoHeight;
    };
    infoRow(QStringLiteral("MESE"), monthLabel);
    infoRow(QStringLiteral("CLIENTE"), cliente.nome());
    if (cantiere)
        infoRow(QStringLiteral("COMMESSA"), cantiere->s("nome"));
    y += 4;

    // The outlines keep the draw colour and line width in force: 0.3 mm under the information
    // rows, 0.2 mm after a page of receipt rows.
    const auto heading = [&] {
        pdf.setFont(QStringLiteral("bold"));
        pdf.setFontSize(8);
        pdf.setFillColor(30, 41, 59);
        pdf.setTextColor(255, 255, 255);
        double x = kPageMargin;
        for (const PdfColumn& column : columns) {
            pdf.rect(x, y, column.width, kHeadingHeight, QStringLiteral("FD"));
            const QString text = QString::fromLatin1(column.heading);
            if (column.centred)
                pdf.text(text, x + column.width / 2, y + 5.3, TextAlign::center);
            else
                pdf.text(text, x + 2, y + 5.3);
            x += column.width;
        }
        // The rows below set no text colour of their own; without this they would print in the
        // heading's white.
        pdf.setTextColor(0, 0, 0);
        y += kHeadingHeight;
    };
    heading();

    const double bottom = pdf.pageHeight() - kPageMargin;
    double total = 0;
    for (std::size_t i = 0; i < receipts.size(); ++i) {
        const Rec& receipt = receipts[i];
        // Tested before the row is drawn, and a new page repeats the heading. On a 297 mm page
        // rows must end by 244.3 mm; a continued page starts them at 20.7 mm and so takes 31,
        // since a 32nd would end at 244.7 mm.
        if (y + kRowHeight > bottom - kRoomBelowRows) {
            pdf.addPage();
            y = kPageMargin;
            heading();
        }
        // Shaded by the receipt's place in the whole list, so the stripes run on across pages.
        if (i % 2 == 0) {
            pdf.setFillColor(240, 244, 248);
            pdf.rect(kPageMargin, y, content, kRowHeight, QStringLiteral("F"));
        }
        // Outlines come after the stripe, which would otherwise paint over them.
        pdf.setDrawColor(0, 0, 0);
        pdf.setLineWidth(0.2);
        double x = kPageMargin;
        for (const PdfColumn& column : columns) {
            pdf.rect(x, y, column.width, kRowHeight);
            x += column.width;
        }
        pdf.setFont(QStringLiteral("normal"));
        pdf.setFontSize(8);
        // Two thirds of the way down the row, 4.67 mm below its top.
        const double baseline = y + kRowHeight - kRowHeight / 3;
        // Offsets from the left margin: 11 is the middle of the 22 mm date column, 24 is the
        // category's left edge plus 2 mm, and 56 is the description's left edge plus 2 mm.
        pdf.text(dataIt(receipt.s("data")), kPageMargin + 11, baseline, TextAlign::center);
        const QString categoria = receipt.n("categoria").value_or(QStringLiteral("—"));
        pdf.text(truncateToWidth(pdf, categoria, kCategoryWidth), kPageMargin + 24, baseline);
        pdf.text(truncateToWidth(pdf, receipt.s("descrizione"), descriptionWidth - 4),
                 kPageMargin + 56, baseline);
        // A missing amount stays an empty optional for the cell and counts as zero in the total.
        const std::optional<double> amount = receipt.dblN("importo");
        pdf.text(eur(amount), e + 13, baseline, TextAlign::center);
        pdf.text(scontrino::rimborsabile(receipt) ? QStringLiteral("Sì") : QStringLiteral("No"),
                 e + 38, baseline, TextAlign::center);
        y += kRowHeight;
        // Receipts marked "No" for reimbursement are added too, so the total is that of the whole
        // list.
        total += amount.value_or(0);
    }

    // The rows stop 40 mm above the margin, which leaves the total its room.
    pdf.setFillColor(230, 230, 230);
    double x = kPageMargin;
    for (const PdfColumn& column : columns) {
        pdf.rect(x, y, column.width, kTotalHeight, QStringLiteral("FD"));
        x += column.width;
    }
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(9);
    // Right-aligned 2 mm before the amount column, so the word ends beside the sum.
    pdf.text(QStringLiteral("TOTALE"), e - 2, y + 5.3, TextAlign::right);
    pdf.text(_pdfAmount(total), e + 13, y + 5.3, TextAlign::center);

    // After a row, `y` is at most bottom - 40; adding 22 gives bottom - 18, and the 15 mm tested
    // below still end 3 mm above the margin. The page break therefore matters when no row has
    // limited `y`, as with an empty list under a tall header.
    y += kTotalHeight + 14;
    if (y + 15 > bottom) {
        pdf.addPage();
        y = kPageMargin;
    }
    drawSignatureBoxes(pdf, signature, y);
}

bool _isPdf(const Rec& receipt) {
    if (_fromInvoice(receipt))
        return true;
    // A MIME type that does not mention pdf does not settle the matter: the name is still checked,
    // first from `onedrivePath` and, failing that, from `fileName`.
    const std::optional<QString> mime = receipt.n("mimeType");
    if (mime && mime->contains(QStringLiteral("pdf"), Qt::CaseInsensitive))
        return true;
    const QString name = receipt.n("onedrivePath").value_or(receipt.s("fileName"));
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

// Chooses one of three sources: the invoice's PDF, Google Drive by item id, or OneDrive by path. A
// missing connector, id or path gives nothing without a request being made.
QCoro::Task<std::optional<QByteArray>> _receiptBytes(ApiClient* api, Rec receipt) {
    if (api == nullptr)
        co_return std::nullopt;
    try {
        if (_fromInvoice(receipt)) {
            QCoro::Task<QByteArray> download =
                api->bytes(QStringLiteral("/api/webchat/fatture/") +
                           _whole(receipt.raw("fatturaId")) + QStringLiteral("/pdf"));
            co_return co_await std::move(download);
        }
        const Json& connector = receipt.raw("connectorId");
        if (connector.is_null())
            co_return std::nullopt;
        const QString account = _whole(connector);
        if (scontrino::suGoogleDrive(receipt)) {
            const std::optional<QString> fileId = receipt.n("onedriveItemId");
            if (!fileId)
                co_return std::nullopt;
            QCoro::Task<QByteArray> download =
                api->bytes(QStringLiteral("/api/webchat/connectors/google-drive/") + account +
                               QStringLiteral("/drive/download"),
                           {{QStringLiteral("fileId"), *fileId}});
            co_return co_await std::move(download);
        }
        const std::optional<QString> path = receipt.n("onedrivePath");
        if (!path)
            co_return std::nullopt;
        QCoro::Task<QByteArray> download =
            api->bytes(QStringLiteral("/api/webchat/connectors/microsoft365/") + account +
                           QStringLiteral("/onedrive/download"),
                       {{QStringLiteral("path"), *path}});
        co_return co_await std::move(download);
    } catch (const std::exception&) {
        // A failed download costs this one picture; the caller counts it and goes on with the next
        // receipt.
        co_return std::nullopt;
    }
}

QImage _downscale(const QImage& image) {
    const int longest = std::max(image.width(), image.height());
    QImage picture = image;
    if (longest > kLongestSide) {
        // A 4000 x 3000 photo has s = 0.16 and becomes 640 x 480. The lower clamp matters for very
        // thin images: 10000 x 5 would round to a height of 0 and is kept at 1.
        const double s = double(kLongestSide) / longest;
        const auto side = [s](int pixels) {
            return std::clamp(int(std::lround(pixels * s)), 1, kMaxSide);
        };
        picture = image.scaled(side(image.width()), side(image.height()), Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
    }
    // Runs for small images too. JPEG has no transparency, so transparent areas are laid over
    // white here.
    QImage canvas(picture.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(QPoint(0, 0), picture);
    painter.end();
    return canvas;
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<int> _appendReceipts(ApiClient* api, JsPdf& pdf, std::vector<Rec> receipts) {
    int missing = 0;
    int placed = 0;
    for (const Rec& receipt : receipts) {
        // A receipt that never had a file is skipped without being counted as missing.
        if (!_hasFile(receipt))
            continue;
        std::optional<ReceiptPicture> picture;
        // Receipts are handled one after another, which keeps the pictures in list order and holds
        // one download at a time.
        const std::optional<QByteArray> bytes = co_await _receiptBytes(api, receipt);
        if (bytes && !bytes->isEmpty()) {
            if (_isPdf(receipt)) {
                std::optional<QImage> page = co_await _firstPage(*bytes);
                if (page)
                    picture = co_await _inBackground(std::move(*page));
            } else {
                picture = co_await _fileInBackground(*bytes);
            }
        }
        if (!picture) {
            ++missing;
            continue;
        }
        // The slot follows the pictures placed, not the position in the list, so a receipt without
        // a picture leaves no hole. The tenth picture has 9 % 9 = 0 and starts a new page.
        const int slot = placed % kPerPage;
        if (slot == 0)
            pdf.addPage();
        try {
            _placePicture(pdf, *picture, slot);
        } catch (const std::exception&) {
            ++missing;
            continue;
        }
        ++placed;
    }
    co_return missing;
}
#pragma GCC diagnostic pop

QCoro::Task<ModuloScontriniDisegnato> disegnaModuloScontrini(
    ApiClient* api, std::shared_ptr<SignatureLookup> lookup, std::vector<Rec> receipts,
    UserCompany company, Cliente cliente, std::optional<Cantiere> cantiere,
    std::optional<qint64> microsoftAccountId, QString monthLabel) {
    std::unique_ptr<JsPdf> pdf = co_await JsPdf::create();
    const std::optional<ImageAsset> logo = co_await imageAssetFromDataUrl(company.logoUrl);
    std::optional<ImageAsset> signature;
    // Without a client or a lookup the signature stays empty, and the sheet is drawn all the same.
    if (api != nullptr && lookup)
        signature = co_await loadSignatureAsset(api, std::move(lookup), microsoftAccountId);
    drawModuloScontrini(*pdf, receipts, company, logo, signature, cliente, cantiere, monthLabel);
    // Comes after the table because pages are added at the end. The coroutine works on `*pdf` by
    // reference, and this frame owns the document until it has been awaited.
    const int missing = co_await _appendReceipts(api, *pdf, std::move(receipts));
    co_return ModuloScontriniDisegnato{std::move(pdf), missing};
}

QCoro::Task<ModuloScontrini> generaModuloScontriniPdf(
    ApiClient* api, std::shared_ptr<SignatureLookup> lookup, std::vector<Rec> receipts,
    UserCompany company, Cliente cliente, std::optional<Cantiere> cantiere,
    std::optional<qint64> microsoftAccountId, QString monthLabel) {
    ModuloScontriniDisegnato drawn = co_await disegnaModuloScontrini(
        api, std::move(lookup), std::move(receipts), std::move(company), std::move(cliente),
        std::move(cantiere), microsoftAccountId, std::move(monthLabel));
    // `drawn` stays in the frame while the output is awaited, which keeps the document alive until
    // its bytes are complete.
    QByteArray bytes = co_await drawn.pdf->output();
    co_return ModuloScontrini{std::move(bytes), drawn.immaginiMancanti};
}

}  // namespace vellutara
