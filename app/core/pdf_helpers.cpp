/*
 * Prepares the images and texts that PDF documents share, and draws their common parts: the
 * company header and the pair of signature boxes. Images arrive as bytes, a data URL or an API
 * download, and all three routes end in imageAssetFromBytes, which decodes on the background pool.
 * loadSignatureAsset tries Google Drive before OneDrive and reshapes what it finds for
 * drawSignatureBoxes. A missing or unreadable image is an empty optional rather than an error, so
 * the document can be drawn without it. The text helpers measure with the font currently set in
 * the JsPdf, so the font must be set before they are called.
 */
#include "core/pdf_helpers.h"

#include "core/drive_api.h"
#include "core/jspdf.h"
#include "core/session_scoped.h"
#include "kit/background_pool.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace vellutara {

namespace {

const QString kFitEllipsis = QStringLiteral("…");
constexpr int kSignatureMaxWidth = 1400;
constexpr int kSignatureJpegQuality = 85;

// Written in lower case because _signatureFile compares it with a lowered file name; a capital
// letter here would never match.
const QString kGoogleSignatureFile = QStringLiteral("firma-originale-digitale.png");
const QString kOneDriveSignaturePath = QStringLiteral("DOCUMENTI/FIRMA DIGITALE.png");
// A path, outermost folder first: the second name is looked for inside the first, so the order
// matters.
const QStringList kSignatureFolders{QStringLiteral("ORTALUCE"),
                                    QStringLiteral("FIRMA EMAIL OUTLOOK")};

// Halves go away from zero, so 2.5 becomes 3; a plain cast would cut to 2.
int _round(double value) {
    return int(std::lround(value));
}

QByteArray _jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kSignatureJpegQuality);
    writer.write(image);
    return bytes;
}

// Wider than the limit: scaled to it, keeping its proportions, by the nearest source pixel.
QImage _limitWidth(const QImage& image) {
    if (image.width() <= kSignatureMaxWidth)
        return image;
    // 2800 x 900 becomes 1400 x 450. For a very flat image the height can round to 0, as with 5000
    // x 1, and scaling to that would give a null image; qMax below keeps one row.
    const int height = _round(double(image.height()) * kSignatureMaxWidth / image.width());
    return image.scaled(kSignatureMaxWidth, qMax(1, height), Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

// The image on a white canvas of the given size at the given place; transparent pixels
// become white.
QImage _onWhite(const QImage& image, const QSize& canvasSize, const QPoint& at) {
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(at, image);
    // Painting must be over before the canvas is handed on. Without this the painter would still
    // be active on it while the return value is made.
    painter.end();
    return canvas;
}

// A Google Drive signature with room added on its left (44 %), above (3 %) and below (2 %),
// so that it prints larger and to the right of the operator's box. On the background pool.
ImageAsset _pad(const ImageAsset& input) {
    if (input.image.isNull())
        return input;
    const QImage image = _limitWidth(input.image);
    const int w = image.width();
    const int h = image.height();
    // An image of 1000 x 400 gives a canvas of 1440 x 420 with the image at (440, 12), which
    // leaves 8 rows free below it. The factors apply to the size after _limitWidth, so the canvas
    // can be wider than the limit.
    const QImage canvas = _onWhite(image, QSize(_round(w * 1.44), _round(h * 1.05)),
                                   QPoint(_round(w * 0.44), _round(h * 0.03)));
    return ImageAsset{_jpeg(canvas), canvas.width(), canvas.height(), 1.32, 3.5, canvas};
}

// A OneDrive signature cut to the band from 15 % to 85 % of its height. On the background pool.
ImageAsset _cropVertical(const ImageAsset& input) {
    const QImage& decoded = input.image;
    if (decoded.isNull())
        return input;
    const int h = decoded.height();
    // For a height of 200 the band starts at row 30 and is 140 rows high, so it ends at row 170.
    const int top = _round(h * 0.15);
    const int bandHeight = _round(h * 0.7);
    if (bandHeight <= 0)
        return input;
    const QImage band = _limitWidth(decoded.copy(0, top, decoded.width(), bandHeight));
    // The canvas has the band's own size and adds no margin; the step is there to turn
    // transparency into white, since JPEG has no alpha channel.
    const QImage canvas = _onWhite(band, band.size(), QPoint(0, 0));
    return ImageAsset{_jpeg(canvas), canvas.width(), canvas.height(), 1, 0, canvas};
}

std::optional<DItem> _folderNamed(const std::vector<DItem>& items, const QString& name) {
    for (const DItem& item : items) {
        // The type is checked too, so an ordinary file that happens to bear the folder's name is
        // passed over. The first match wins.
        if (item.mimeType == QLatin1String(kGoogleFolderType) &&
            item.name.compare(name, Qt::CaseInsensitive) == 0)
            return item;
    }
    return std::nullopt;
}

// Two passes, so that the exact name wins wherever it stands in the list: with "Firma
// digitale.jpg" first and "firma-originale-digitale.png" second, the second is returned. Only when
// no exact name exists does the first PNG or JPEG containing "digitale" count.
std::optional<DItem> _signatureFile(const std::vector<DItem>& items) {
    for (const DItem& item : items) {
        if (item.name.toLower() == kGoogleSignatureFile)
            return item;
    }
    for (const DItem& item : items) {
        const QString name = item.name.toLower();
        if (name.contains(QStringLiteral("digitale")) &&
            (name.endsWith(QStringLiteral(".png")) || name.endsWith(QStringLiteral(".jpg")) ||
             name.endsWith(QStringLiteral(".jpeg"))))
            return item;
    }
    return std::nullopt;
}

// The signature's place on Google Drive, looked up once: the outcome, found or not, is kept
// in `lookup`; a failure on the way keeps nothing, so the next document tries again.
QCoro::Task<std::optional<GoogleSignatureLocation>> _findGoogleSignature(
    ApiClient* api, std::shared_ptr<SignatureLookup> lookup) {
    if (lookup->done)
        co_return lookup->location;
    // Every conclusive outcome leaves through this lambda, an empty one included, so a user
    // without the folders is not searched again for each document.
    const auto remember = [&lookup](std::optional<GoogleSignatureLocation> location) {
        lookup->done = true;
        lookup->location = std::move(location);
        return lookup->location;
    };
    try {
        const DriveBackend google(api, true);
        const std::vector<Rec> accounts = co_await google.accounts();
        if (accounts.empty())
            co_return remember(std::nullopt);
        // The first account is the fallback; the first one with status "attivo" replaces it. The
        // pointer refers into `accounts`, which is not touched until the id has been read.
        const Rec* account = &accounts.front();
        for (const Rec& each : accounts) {
            if (each.s("status") == QStringLiteral("attivo")) {
                account = &each;
                break;
            }
        }
        const qint64 accountId = account->id();
        // The trail of folders walked so far. It starts empty and grows by one folder a turn, so
        // each listing depends on the one before and they cannot run in parallel.
        DriveCrumbs crumbs;
        for (const QString& name : kSignatureFolders) {
            const std::vector<DItem> items = co_await google.items(accountId, crumbs);
            const std::optional<DItem> folder = _folderNamed(items, name);
            if (!folder)
                co_return remember(std::nullopt);
            crumbs.push_back({folder->id, folder->name});
        }
        const std::vector<DItem> files = co_await google.items(accountId, crumbs);
        const std::optional<DItem> file = _signatureFile(files);
        if (!file)
            co_return remember(std::nullopt);
        co_return remember(GoogleSignatureLocation{accountId, file->id});
    } catch (const std::exception&) {
        // Returned without `remember`: a network failure says nothing about whether the file
        // exists, so `done` stays false.
        co_return std::nullopt;
    }
}

}  // namespace

// Readers share one SignatureLookup through the pointer, so a location found for one document
// serves the next. The ids in it belong to one account, hence the session tag.
const kit::Provider<std::shared_ptr<SignatureLookup>> signatureLookupProvider(
    [](kit::Ref) { return std::make_shared<SignatureLookup>(); },
    {.keepAlive = true, .tags = {kSessionScoped}});

QCoro::Task<std::optional<ImageAsset>> imageAssetFromBytes(QByteArray bytes) {
    // A logo or a signature comes from outside: decoded on the pool, within the limits.
    QImage image = co_await QtConcurrent::run(&kit::backgroundPool(), decodeOutsideImage, bytes);
    // A null image means the bytes could not be decoded within the limits. On success the asset
    // keeps both the original bytes and the decoded pixels.
    if (image.isNull())
        co_return std::nullopt;
    const QSize size = image.size();
    co_return ImageAsset{std::move(bytes), size.width(), size.height(), 1, 0, std::move(image)};
}

QCoro::Task<std::optional<ImageAsset>> imageAssetFromDataUrl(std::optional<QString> dataUrl) {
    // Finding "base64," also proves that the text has a comma, so indexOf below cannot return -1.
    // The first comma may still be a different one: "data:text/plain,base64,xx" gives the head
    // "data:text/plain", which the check on its ending turns away.
    if (!dataUrl || !dataUrl->contains(QStringLiteral("base64,")))
        co_return std::nullopt;
    // data:[<type>][;<parameter>]*;base64,<payload>
    const qsizetype comma = dataUrl->indexOf(QLatin1Char(','));
    const QString head = dataUrl->left(comma);
    if (!head.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive) ||
        !head.endsWith(QStringLiteral(";base64"), Qt::CaseInsensitive))
        co_return std::nullopt;
    // Strict decoding: one character outside the alphabet rejects the whole payload instead of
    // being skipped. Spaces around the payload are trimmed first, while those inside it make it
    // fail.
    const auto decoded = QByteArray::fromBase64Encoding(
        dataUrl->mid(comma + 1).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return std::nullopt;
    co_return co_await imageAssetFromBytes(*decoded);
}

// `api` is borrowed and must stay alive until the download has finished. A failed request and an
// undecodable answer look the same to the caller.
QCoro::Task<std::optional<ImageAsset>> imageAssetFromApi(ApiClient* api, QString path,
                                                         ApiQuery query) {
    QByteArray bytes;
    try {
        bytes = co_await api->bytes(std::move(path), std::move(query));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return co_await imageAssetFromBytes(std::move(bytes));
}

double drawCompanyHeader(JsPdf& pdf, const UserCompany& company,
                         const std::optional<ImageAsset>& logo, double margin) {
    constexpr double kLogoMaxWidth = 54.72;
    constexpr double kLogoMaxHeight = 31.68;
    double logoWidth = 0;
    double logoHeight = 0;
    if (logo) {
        // Fits the logo into the maximum box by width first, then by height if that is too tall. A
        // ratio of 3 gives 54.72 x 18.24; a ratio of 1 would be 54.72 high, so it becomes 31.68 x
        // 31.68.
        logoHeight = kLogoMaxWidth / logo->ratio();
        if (logoHeight > kLogoMaxHeight) {
            logoHeight = kLogoMaxHeight;
            logoWidth = kLogoMaxHeight * logo->ratio();
        } else {
            logoWidth = kLogoMaxWidth;
        }
    }

    QStringList details;
    // Absent and empty values add no line, so they leave no gap and do not count in the text
    // height.
    const auto add = [&details](const QString& label, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            details << label + *value;
    };
    add(QStringLiteral("P.IVA "), company.piva);
    add(QStringLiteral("Sede legale: "), company.sedeLegale);
    add(QStringLiteral("Tel. "), company.telefono);
    add(QStringLiteral("Email: "), company.email);

    // 5 for the name and 4 for each detail, the same steps by which y advances below; change them
    // together or the centring drifts. Four details make 21.
    const double textHeight = 5 + 4.0 * double(details.size());
    const double headerHeight = qMax(logoHeight, textHeight);
    if (logo) {
        pdf.addImage(logo->image, margin, margin + (headerHeight - logoHeight) / 2, logoWidth,
                     logoHeight);
        pdf.setDrawColor(180, 180, 180);
        pdf.setLineWidth(0.2);
        const double ruleX = margin + logoWidth + 2.5;
        pdf.line(ruleX, margin, ruleX, margin + headerHeight);
        // The colour stays set in the document, so black is restored for whatever is drawn next.
        pdf.setDrawColor(0, 0, 0);
    }

    const double textX = logo ? margin + logoWidth + 5 : margin;
    // The shorter of logo and text is centred against the taller. With a margin of 10, a logo
    // 31.68 high and four details, the name goes at 10 + 5.34 + 4 = 19.34.
    double y = margin + (headerHeight - textHeight) / 2 + 4;
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(11);
    pdf.text(company.name, textX, y);
    pdf.setFont(QStringLiteral("normal"));
    pdf.setFontSize(8.5);
    y += 5;
    for (const QString& detail : details) {
        pdf.text(detail, textX, y);
        y += 4;
    }
    // The y at which the document's content may start, 10 below the header.
    return margin + headerHeight + 10;
}

void drawSignatureBoxes(JsPdf& pdf, const std::optional<ImageAsset>& signature, double y) {
    constexpr double kMargin = 12.7;
    constexpr double kBoxHeight = 15;
    const double boxWidth = (pdf.pageWidth() - 2 * kMargin) / 2;
    if (signature) {
        // At scale 1 the signature is 14.1 high, inside the box of 15; at 1.32 it is 18.612 and
        // may reach beyond it. Too wide an image is narrowed to the box: on a page 210 wide the
        // box is 92.3, so a ratio of 8 gives a height of about 11.5 instead of 14.1.
        double height = signature->scale * 14.1;
        double width = height * signature->ratio();
        if (width > boxWidth) {
            width = boxWidth;
            height = boxWidth / signature->ratio();
        }
        // The image hangs from its bottom edge, so a larger scale grows upwards; a positive
        // yOffset lowers it below the box's edge. It is drawn before the boxes because its white
        // background would otherwise cover their lines.
        const double bottom = y + kBoxHeight + signature->yOffset;
        pdf.addImage(signature->image, kMargin + (boxWidth - width) / 2, bottom - height, width,
                     height);
    }
    pdf.setDrawColor(0, 0, 0);
    pdf.setLineWidth(0.3);
    pdf.rect(kMargin, y, boxWidth, kBoxHeight);
    pdf.rect(kMargin + boxWidth, y, boxWidth, kBoxHeight);
    pdf.setFont(QStringLiteral("bold"));
    pdf.setFontSize(8);
    pdf.text(QStringLiteral("FIRMA OPERATORE"), kMargin + 2, y + 3.3);
    pdf.text(QStringLiteral("FIRMA CLIENTE"), kMargin + boxWidth + 2, y + 3.3);
}

QCoro::Task<std::optional<ImageAsset>> loadSignatureAsset(
    ApiClient* api, std::shared_ptr<SignatureLookup> lookup,
    std::optional<qint64> microsoftAccountId) {
    const std::optional<GoogleSignatureLocation> google =
        co_await _findGoogleSignature(api, lookup);
    // A known location does not guarantee an image: if the download or decoding fails, control
    // falls through to OneDrive.
    if (google) {
        ApiQuery query;
        query.emplace_back(QStringLiteral("fileId"), google->fileId);
        const std::optional<ImageAsset> image = co_await imageAssetFromApi(
            api, drivePaths::drive(true, google->accountId, QStringLiteral("/download")),
            std::move(query));
        // Reshaping and JPEG encoding work through all the pixels, so they run on the pool and the
        // calling thread stays free.
        if (image)
            co_return co_await QtConcurrent::run(&kit::backgroundPool(), _pad, *image);
    }
    if (!microsoftAccountId)
        co_return std::nullopt;
    ApiQuery query;
    query.emplace_back(QStringLiteral("path"), kOneDriveSignaturePath);
    const std::optional<ImageAsset> image = co_await imageAssetFromApi(
        api, drivePaths::drive(false, *microsoftAccountId, QStringLiteral("/download")),
        std::move(query));
    if (!image)
        co_return std::nullopt;
    co_return co_await QtConcurrent::run(&kit::backgroundPool(), _cropVertical, *image);
}

QStringList wrapAtSpaces(const JsPdf& pdf, const QString& text, double maxWidth) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Empty or all-space text still gives one empty line, so the result always has at least one
    // element. Runs of spaces collapse, while tabs and line breaks stay inside their words.
    if (words.isEmpty())
        return {QString()};
    return pdf.fillLines(words, maxWidth);
}

QString truncateToWidth(const JsPdf& pdf, const QString& text, double maxWidth) {
    if (text.isEmpty() || pdf.getTextWidth(text) <= maxWidth)
        return text;
    // The ends of the text's characters: a character outside the basic plane is two UTF-16
    // units and is kept or dropped whole.
    QList<qsizetype> ends;
    // For "a", a surrogate pair and "b" the ends are 1, 3 and 4, so no cut can fall at 2, inside
    // the pair.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ends.append(i + 1);
    }
    // Widths only grow with the characters added, so the longest prefix that fits with the
    // ellipsis is found by halving; at least the first character stays.
    qsizetype low = 0;
    qsizetype high = ends.size() - 1;
    while (low < high) {
        // Rounded up so that the search ends: with low 3 and high 4 the middle is 4, and either
        // branch closes the gap. Rounded down it would be 3, and `low = middle` would repeat
        // forever.
        const qsizetype middle = (low + high + 1) / 2;
        if (pdf.getTextWidth(text.left(ends[middle]) + kFitEllipsis) <= maxWidth)
            low = middle;
        else
            high = middle - 1;
    }
    // When not even one character fits with the ellipsis, low is still 0 and the result is wider
    // than maxWidth.
    return text.left(ends[low]) + kFitEllipsis;
}

QString capitalize(const QString& text) {
    if (text.isEmpty())
        return text;
    // The first character takes two units when it is a surrogate pair; uppercasing half of one
    // would have no effect. The rest of the text keeps its case.
    const qsizetype first =
        text[0].isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate() ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

QString meseLabelFromDate(const QDate& date) {
    static const QStringList months{
        QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
        QStringLiteral("aprile"),  QStringLiteral("maggio"),   QStringLiteral("giugno"),
        QStringLiteral("luglio"),  QStringLiteral("agosto"),   QStringLiteral("settembre"),
        QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre")};
    // An invalid date has month 0, which would index the list at -1. A valid one in March 2024
    // gives "Marzo 2024".
    if (!date.isValid())
        return QString();
    return capitalize(months[date.month() - 1] + QLatin1Char(' ') + QString::number(date.year()));
}

}  // namespace vellutara
