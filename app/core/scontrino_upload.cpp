#include "core/scontrino_upload.h"

#include "core/jspdf.h"
#include "core/picture_decode.h"
#include "kit/background_pool.h"
#include "models/app_error.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vellutara {

namespace {

QImage decodeScontrino(const QByteArray& bytes) {
    // Told by its content: a drawing or a picture past the limits is sent as it is, undecoded.
    // The JPEG written below carries no orientation tag: a phone's portrait photo must be
    // turned now or it reaches the service lying on its side.
    return decodePicture(bytes,
                         {.maxBytes = qint64(kImageAllocationLimitMb) << 20, .autoTransform = true})
        .image;
}

std::optional<QByteArray> jpegOf(const QImage& picture) {
    double scale = double(kLatoScontrino) / std::max(picture.width(), picture.height());
    scale = std::clamp(scale, 0.0, 1.0);
    QImage sized = picture;
    if (scale < 1.0) {
        // A sliver of a picture keeps at least one pixel across.
        const int width = std::max(1, int(std::lround(picture.width() * scale)));
        const int height = std::max(1, int(std::lround(picture.height() * scale)));
        sized = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    QImage flat(sized.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, sized);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kQualitaScontrino);
    if (!writer.write(flat))
        return std::nullopt;
    return jpeg;
}

QString nameAsJpeg(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + QStringLiteral(".jpg");
}

// What the background work hands back: the file, or what was thrown while making it.
struct ScontrinoOutcome {
    FileScontrino file;
    std::exception_ptr error;
};

FileScontrino readAndCompress(const QString& path) {
    const QFileInfo info(path);
    // Measured first, so a huge file is refused before any of it is read.
    if (info.size() > kMaxFileScontrinoBytes)
        throw AppError(fileScontrinoTroppoGrande());
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw AppError(fileScontrinoIlleggibile());
    // One byte more than allowed tells a file that grew since it was measured.
    const QByteArray bytes = file.read(kMaxFileScontrinoBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw AppError(fileScontrinoIlleggibile());
    if (bytes.size() > kMaxFileScontrinoBytes)
        throw AppError(fileScontrinoTroppoGrande());
    return compressScontrino(bytes, info.fileName());
}

}  // namespace

QString fileScontrinoTroppoGrande() {
    return QStringLiteral("Il file è troppo grande: il limite è di %1 MB.")
        .arg(kMaxFileScontrinoBytes / (1024 * 1024));
}

QString fileScontrinoIlleggibile() {
    return QStringLiteral("Impossibile leggere il file.");
}

QString tipoScontrino(const QString& fileName, const std::optional<QString>& declared) {
    if (declared && !declared->isEmpty())
        return *declared;
    const QString lower = fileName.toLower();
    if (lower.endsWith(QStringLiteral(".pdf")))
        return QStringLiteral("application/pdf");
    if (lower.endsWith(QStringLiteral(".png")))
        return QStringLiteral("image/png");
    return QStringLiteral("image/jpeg");
}

FileScontrino compressScontrino(const QByteArray& bytes, const QString& fileName,
                                const std::optional<QString>& declaredType) {
    const QString type = tipoScontrino(fileName, declaredType);
    if (type.startsWith(QStringLiteral("image/")) && type != QStringLiteral("image/svg+xml")) {
        const QImage picture = decodeScontrino(bytes);
        if (!picture.isNull()) {
            if (const std::optional<QByteArray> jpeg = jpegOf(picture)) {
                return {QString::fromLatin1(jpeg->toBase64()), QStringLiteral("image/jpeg"),
                        nameAsJpeg(fileName)};
            }
        }
    }
    return {QString::fromLatin1(bytes.toBase64()), type, fileName};
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<FileScontrino> preparaFileScontrino(QString path) {
    // Decoding a camera photo takes longer than a frame: it runs on the pool, and a failure
    // comes back as it was thrown (QtConcurrent would wrap anything that is no QException).
    QFuture<ScontrinoOutcome> work =
        QtConcurrent::run(&kit::backgroundPool(), [path]() -> ScontrinoOutcome {
            try {
                return {readAndCompress(path), nullptr};
            } catch (...) {
                return {{}, std::current_exception()};
            }
        });
    ScontrinoOutcome outcome = co_await work;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.file);
}
#pragma GCC diagnostic pop

}  // namespace vellutara
