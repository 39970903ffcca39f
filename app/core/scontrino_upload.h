#pragma once

// The file of a new receipt as it travels to the service: photos shrunk to 2000 pixels on
// their longer side and re-encoded as JPEG on a white background, everything else as it is,
// base64 inside the JSON body. A file is measured before it is read: one over the limit is
// never loaded whole, nor encoded.
//
//   QCoro::Task<FileScontrino> reading = preparaFileScontrino(path);
//   const FileScontrino file = co_await std::move(reading);  // AppError when unreadable
//   body["fileBase64"] = file.base64.toStdString();

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

// The largest file a receipt carries, in bytes, before it is encoded for the service.
inline constexpr qint64 kMaxFileScontrinoBytes = 20 * 1024 * 1024;
// The longer side of a photo once prepared.
inline constexpr int kLatoScontrino = 2000;
inline constexpr int kQualitaScontrino = 80;

struct FileScontrino {
    // The content, base64 with the standard alphabet and padding.
    QString base64;
    QString mimeType;
    QString fileName;

    bool operator==(const FileScontrino&) const = default;
};

// Why a file over kMaxFileScontrinoBytes is not sent.
QString fileScontrinoTroppoGrande();
// Why a file that cannot be opened or read is not sent.
QString fileScontrinoIlleggibile();

// The type a file without a declared one gets from its name: ".pdf" and ".png" by their
// kinds, anything else "image/jpeg".
QString tipoScontrino(const QString& fileName, const std::optional<QString>& declared);

// `bytes` ready for the body. An image (by its type, SVG excepted) is decoded from its content
// within the allocation limit, shrunk by the nearest pixel to kLatoScontrino on its longer
// side, laid on white and encoded as JPEG, its name ending in ".jpg" in place of its last
// extension; a PDF, any other type, and image bytes that do not decode go unchanged.
FileScontrino compressScontrino(const QByteArray& bytes, const QString& fileName,
                                const std::optional<QString>& declaredType = std::nullopt);

// The file at `path` read within kMaxFileScontrinoBytes and prepared off the UI thread; raises
// AppError with fileScontrinoTroppoGrande() or fileScontrinoIlleggibile().
QCoro::Task<FileScontrino> preparaFileScontrino(QString path);

}  // namespace vellutara
