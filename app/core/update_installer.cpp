#include "core/update_installer.h"

#include "build_config.h"
#include "core/api_client.h"
#include "core/transfer_deadline.h"
#include "kit/background_pool.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace vellutara {

namespace {

const QString _integrityFailure = QStringLiteral("Il file scaricato non è integro: riprova.");
const QString _badArchive = QStringLiteral("L’archivio dell’aggiornamento non è valido.");
const QString _diskFailure = QStringLiteral("Impossibile salvare l’aggiornamento sul disco.");

// The swap, run by /bin/sh once the application has quit. Every path arrives as a positional
// argument ($1 process id, $2 install folder, $3 unpacked new folder, $4 staging folder,
// $5 program name), so no path is ever read as shell text. The old folder is kept under a
// backup name until the new one is in place, and put back if the move fails; a missing or
// incomplete new folder leaves the old install untouched. The program starts in any case.
const char _swapScript[] = R"sh(
pid=$1 target=$2 fresh=$3 staging=$4 program=$5
backup="$target.previous"
while kill -0 "$pid" 2>/dev/null; do sleep 0.3; done
if [ ! -e "$target" ] && [ -d "$backup" ]; then mv -- "$backup" "$target"; fi
if [ -d "$fresh" ] && [ -f "$fresh/$program" ] && [ -x "$fresh/$program" ]; then
    rm -rf -- "$backup"
    if [ ! -e "$backup" ] && mv -- "$target" "$backup"; then
        if mv -- "$fresh" "$target"; then
            rm -rf -- "$backup"
        else
            mv -- "$backup" "$target"
        fi
    fi
fi
rm -rf -- "$staging"
exec "$target/$program"
)sh";

// The entry's path inside the target folder, or nothing when it would leave it.
std::optional<QString> _insidePath(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".."))
            return std::nullopt;
        if (part != QStringLiteral("."))
            kept.append(part);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

// A link may only point down from where it stands: relative and without "..", so that
// however links chain, what they reach stays inside the unpacked folder.
bool _safeLinkTarget(const QByteArray& target) {
    if (target.isEmpty() || target.startsWith('/') || target.contains('\0'))
        return false;
    for (const QByteArray& part : target.split('/')) {
        if (part == "..")
            return false;
    }
    return true;
}

bool _exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void _makeParent(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AppError(_badArchive);
}

void _writeEntry(QuaZip& zip, const QString& path, QFile::Permissions permissions) {
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        throw AppError(_badArchive);
    _makeParent(path);
    QFile out(path);
    // NewOnly: a second entry of the same name, or a link already standing there, is never
    // written through.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppError(_badArchive);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 read = 0;
    while ((read = entry.read(buffer.data(), buffer.size())) > 0) {
        if (out.write(buffer.constData(), read) != read)
            throw AppError(_diskFailure);
    }
    entry.close();
    // A damaged entry shows itself here, as a read error or a wrong checksum.
    if (read < 0 || entry.getZipError() != UNZ_OK)
        throw AppError(_badArchive);
    if (!out.flush() || !out.setPermissions(permissions))
        throw AppError(_diskFailure);
}

void _writeLink(QuaZip& zip, const QString& path) {
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        throw AppError(_badArchive);
    const QByteArray target = entry.read(4096);
    entry.close();
    if (entry.getZipError() != UNZ_OK || !_safeLinkTarget(target))
        throw AppError(_badArchive);
    _makeParent(path);
    if (_exists(path) || ::symlink(target.constData(), QFile::encodeName(path).constData()) != 0)
        throw AppError(_badArchive);
}

bool _digestMatches(const QString& path, const QString& expected) {
    if (expected.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return QString::fromLatin1(hash.result().toHex()) == expected.toLower();
}

}  // namespace

std::optional<UpdateInstaller::Target> UpdateInstaller::running() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QDir folder = program.absoluteDir();
    if (folder.dirName() != QString::fromUtf8(build::kInstallFolder))
        return std::nullopt;
    if (!QFileInfo(folder.filePath(QString::fromUtf8(build::kInstallMarker))).isFile())
        return std::nullopt;
    return Target{folder.absolutePath(), program.fileName(), QCoreApplication::applicationPid()};
}

UpdateInstaller::UpdateInstaller(Target target) : UpdateInstaller(std::move(target), Options{}) {}

UpdateInstaller::UpdateInstaller(Target target, Options options)
    : target_(std::move(target)), options_(std::move(options)) {
    if (!options_.quit)
        options_.quit = [] {
            QCoreApplication::exit(0);
        };
}

void UpdateInstaller::unpack(const QString& archive, const QString& folder) {
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        throw AppError(_badArchive);
    const QString root = QDir(folder).absolutePath();
    // Folders get their own modes last, so a read-only folder can still be filled first.
    QList<QPair<QString, QFile::Permissions>> folders;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            throw AppError(_badArchive);
        const std::optional<QString> inside = _insidePath(info.name);
        if (!inside)
            throw AppError(_badArchive);
        const QString path = root + QLatin1Char('/') + *inside;
        // Modes are only meaningful in archives written on Unix.
        const bool unixModes = (info.versionCreated >> 8) == 3;
        const quint32 kind = unixModes ? (info.externalAttr >> 16) & 0170000 : 0;
        const QFile::Permissions permissions =
            unixModes ? info.getPermissions() : QFile::Permissions();
        if (info.name.endsWith(QLatin1Char('/')) || kind == 0040000) {
            if (!QDir().mkpath(path) || QFileInfo(path).isSymLink())
                throw AppError(_badArchive);
            folders.append({path, permissions});
        } else if (kind == 0120000) {
            _writeLink(zip, path);
        } else {
            const QFile::Permissions fileDefault = QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ReadUser | QFile::WriteUser |
                                                   QFile::ReadGroup | QFile::ReadOther;
            _writeEntry(zip, path, permissions ? permissions : fileDefault);
        }
    }
    if (zip.getZipError() != UNZ_OK)
        throw AppError(_badArchive);
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        if (it->second && !QFile::setPermissions(it->first, it->second))
            throw AppError(_diskFailure);
    }
}

bool UpdateInstaller::startSwap(const Target& target, const QString& fresh,
                                const QString& staging) {
    // "kill -0" with 0 or a negative number asks about process groups: it would wait forever.
    if (target.processId <= 0)
        return false;
    QProcess script;
    script.setProgram(QStringLiteral("/bin/sh"));
    script.setArguments({QStringLiteral("-c"), QString::fromUtf8(_swapScript),
                         QStringLiteral("vellutara-update"), QString::number(target.processId),
                         target.installFolder, fresh, staging, target.program});
    // Beside the install folder, which outlives the swap; the old folder may be gone.
    script.setWorkingDirectory(QFileInfo(target.installFolder).absolutePath());
    script.setStandardInputFile(QProcess::nullDevice());
    script.setStandardOutputFile(QProcess::nullDevice());
    script.setStandardErrorFile(QProcess::nullDevice());
    return script.startDetached();
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<void> UpdateInstaller::download(QUrl url, QString path,
                                            std::function<void(double)> onProgress) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppError(_diskFailure);
    QNetworkAccessManager http;
    http.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(http.get(QNetworkRequest(url)));
    QNetworkReply* raw = reply.get();
    TransferDeadline deadline(raw, options_.connectTimeoutMs, options_.receiveTimeoutMs);
    bool writeFailed = false;
    const auto save = [&] {
        const QByteArray chunk = raw->readAll();
        if (!writeFailed && file.write(chunk) != chunk.size()) {
            writeFailed = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, save);
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [&onProgress](qint64 received, qint64 total) {
                         if (total > 0 && onProgress)
                             onProgress(double(received) / double(total));
                     });
    co_await raw;
    deadline.stop();
    save();
    raw->disconnect();

    if (writeFailed || !file.flush())
        throw AppError(_diskFailure);
    const int status = transferStatus(*raw);
    if (raw->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        if (deadline.expired())
            throw ApiError(std::nullopt,
                           QStringLiteral("Il server degli aggiornamenti non risponde."),
                           std::nullopt);
        const std::optional<int> answered = status ? std::optional<int>(status) : std::nullopt;
        const QString reason = status ? QString::number(status) : QStringLiteral("errore di rete");
        throw ApiError(answered, QStringLiteral("Download non riuscito (") + reason + ").",
                       std::nullopt);
    }
    file.close();
}
#pragma GCC diagnostic pop

QCoro::Task<void> UpdateInstaller::install(AppRelease release,
                                           std::function<void(double)> onProgress) {
    const QUrl url(release.url);
    if (!isAllowedUpdateUrl(url, options_.allowLoopbackHttp))
        throw AppError(QStringLiteral("L’indirizzo dell’aggiornamento non è sicuro."));

    // A private folder (mode 0700) of this process; a fixed file name, so nothing the feed
    // sends decides where the archive lands.
    QTemporaryDir downloads(QDir::tempPath() + QStringLiteral("/vellutara-update-XXXXXX"));
    if (!downloads.isValid())
        throw AppError(_diskFailure);
    const QString archive = downloads.filePath(QStringLiteral("update.zip"));
    QCoro::Task<void> fetching = download(url, archive, std::move(onProgress));
    co_await std::move(fetching);
    if (!_digestMatches(archive, release.sha256))
        throw AppError(_integrityFailure);

    // Beside the install folder, so the swap is a rename on the same file system.
    const QString parent = QFileInfo(target_.installFolder).absolutePath();
    QTemporaryDir staging(parent + QStringLiteral("/.vellutara-update-XXXXXX"));
    if (!staging.isValid())
        throw AppError(
            QStringLiteral("Impossibile preparare l’aggiornamento accanto "
                           "all’applicazione."));
    const QString folder = staging.path();
    QFuture<QString> unpacking =
        QtConcurrent::run(&kit::backgroundPool(), [archive, folder]() -> QString {
            try {
                unpack(archive, folder);
                return {};
            } catch (const AppError& error) {
                return error.message();
            }
        });
    const QString failure = co_await unpacking;
    if (!failure.isEmpty())
        throw AppError(failure);
    downloads.remove();

    const QString fresh = folder + QLatin1Char('/') + QString::fromUtf8(build::kInstallFolder);
    const QFileInfo program(fresh + QLatin1Char('/') + target_.program);
    if (!program.isFile() || !program.isExecutable())
        throw AppError(
            QStringLiteral("L’archivio dell’aggiornamento non contiene "
                           "l’applicazione."));
    if (!startSwap(target_, fresh, folder))
        throw AppError(QStringLiteral("Impossibile avviare l’installazione."));
    staging.setAutoRemove(false);

    QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(options_.quitDelayMs));
    co_await std::move(pause);
    options_.quit();
}

QCoro::Task<void> downloadAndInstall(AppRelease release, std::function<void(double)> onProgress) {
    const std::optional<UpdateInstaller::Target> target = UpdateInstaller::running();
    if (!target) {
        throw AppError(
            QStringLiteral("Questa copia non si aggiorna da sola: scarica la nuova "
                           "versione dal link."));
    }
    UpdateInstaller installer(*target);
    QCoro::Task<void> installing = installer.install(std::move(release), std::move(onProgress));
    co_await std::move(installing);
}

bool canInstallUpdate() {
    return UpdateInstaller::running().has_value();
}

}  // namespace vellutara
