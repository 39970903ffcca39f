#include "core/drive_filing.h"

#include "core/api_client.h"
#include "core/drive_api.h"
#include "core/file_helpers.h"
#include "models/app_error.h"

#include <QStringList>

#include <array>

namespace vellutara {

namespace {

const QString kClientiFolder = QStringLiteral("Clienti");
const QString kCommesse = QStringLiteral("Commesse");
const QString kRegistroFolder = QStringLiteral("Registro Lavori");
const QString kPdf = QStringLiteral("application/pdf");

const std::array<const char*, 12> kMonths{"Gennaio",   "Febbraio", "Marzo",    "Aprile",
                                          "Maggio",    "Giugno",   "Luglio",   "Agosto",
                                          "Settembre", "Ottobre",  "Novembre", "Dicembre"};

// Where one form goes: its label and the kind folder with and without a site.
struct FormKind {
    QString label;
    QString clientFolder;
    QString siteFolder;
};

FormKind formKind(const QString& kind) {
    if (kind == QLatin1String("ore"))
        return {QStringLiteral("Modulo Ore"), QStringLiteral("Modulo Ore Cliente"),
                QStringLiteral("Moduli Ore Mensili Compilati")};
    return {QStringLiteral("Modulo Scontrini"), QStringLiteral("Modulo Scontrini Cliente"),
            QStringLiteral("Moduli Scontrini")};
}

// A form's place, every name already fit to be one folder or file name on a drive: names from
// the registry hold "/" and dots often enough ("Bianchi & Figli S.n.c.", "Lotto 3/B").
struct FormPlace {
    QString client;
    std::optional<QString> site;
    // The folders below the client's, down to the period's.
    QStringList below;
    QString fileName;
};

FormPlace formPlace(const QString& kind, const Cliente& cliente,
                    const std::optional<Cantiere>& cantiere, const QString& period) {
    const FormKind form = formKind(kind);
    FormPlace place;
    place.client = nomePulito(cliente.nome());
    const QString periodFolder = nomePulito(period);
    if (cantiere) {
        const QString siteName = cantiere->s("nome");
        place.site = nomePulito(siteName);
        place.below = {kCommesse, *place.site, form.siteFolder, periodFolder};
        place.fileName = nomePulito(form.label + QStringLiteral(" - ") + siteName +
                                    QStringLiteral(" - ") + period + QStringLiteral(".pdf"));
    } else {
        place.below = {form.clientFolder, periodFolder};
        place.fileName = nomePulito(form.label + QStringLiteral(" - ") + cliente.nome() +
                                    QStringLiteral(" - ") + period + QStringLiteral(".pdf"));
    }
    return place;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString messageOf(const std::exception& error) {
    QString message;
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        message = appError->message();
    else
        message = QString::fromUtf8(error.what());
    return message.isEmpty() ? QStringLiteral("Salvataggio sul drive non riuscito.") : message;
}

DriveSaveResult failed(const QString& message) {
    return {.error = message, .ok = false, .path = std::nullopt};
}

DriveSaveResult noMicrosoftAccount() {
    return failed(QStringLiteral("Nessun account Microsoft 365 collegato."));
}

// The first Microsoft 365 account, or nothing when none is linked; a failed read raises.
QCoro::Task<std::optional<qint64>> firstMicrosoftAccount(const DriveBackend& drive) {
    QCoro::Task<std::vector<Rec>> reading = drive.accounts();
    const std::vector<Rec> accounts = co_await std::move(reading);
    if (accounts.empty())
        co_return std::nullopt;
    co_return accounts.front().id();
}

QStringList segmentsOf(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

DriveCrumbs oneDriveCrumbs(const QString& folderPath) {
    DriveCrumbs crumbs;
    for (const QString& name : segmentsOf(folderPath)) crumbs.push_back({QString(), name});
    return crumbs;
}

QString joined(const QString& parentPath, const QString& name) {
    return parentPath.isEmpty() ? name : parentPath + QLatin1Char('/') + name;
}

// The client's folder among a listing: one of exactly the client's name wins over an earlier
// one of the same company written another way ("EDIL NORD SRL" for "Edil Nord S.r.l."). A
// name that normalises to nothing ("S.r.l.") only matches itself.
std::optional<DItem> clientFolderIn(const std::vector<DItem>& items, const QString& clientName) {
    for (const DItem& item : items) {
        if (item.isFolder && item.name == clientName)
            return item;
    }
    const QString key = normalizeCompanyName(clientName);
    if (key.isEmpty())
        return std::nullopt;
    for (const DItem& item : items) {
        if (item.isFolder && normalizeCompanyName(item.name) == key)
            return item;
    }
    return std::nullopt;
}

// Makes a Google folder and answers its id, which the next level needs: DriveBackend's
// newFolder drops the answer, so the request is made here, on the drive client's path.
QCoro::Task<DriveCrumb> gCreateFolder(const DriveBackend& drive, qint64 accountId,
                                      DriveCrumb parent, QString name) {
    Json body = Json::object();
    body["folderId"] = parent.id.toStdString();
    body["name"] = name.toStdString();
    QCoro::Task<Json> creating = drive.api()->post(
        drivePaths::drive(true, accountId, QStringLiteral("/folder")), std::move(body));
    const Json answer = co_await std::move(creating);
    const QString id = answer.is_object() ? Rec::of(answer).s("id") : QString();
    if (id.isEmpty())
        throw DataError(QStringLiteral("cartella creata senza \"id\""));
    co_return DriveCrumb{id, name};
}

// The folder of a level in a listing, by the level's own rule.
using FolderFinder = std::optional<DItem> (*)(const std::vector<DItem>& items, const QString& name);

std::optional<DItem> namedFolderIn(const std::vector<DItem>& items, const QString& name) {
    for (const DItem& item : items) {
        if (item.isFolder && sameName(item.name, name))
            return item;
    }
    return std::nullopt;
}

QCoro::Task<DriveCrumb> gFolder(const DriveBackend& drive, qint64 accountId, DriveCrumb parent,
                                QString name, FolderFinder find) {
    QCoro::Task<std::vector<DItem>> listing = drive.items(accountId, {parent});
    const std::vector<DItem> items = co_await std::move(listing);
    if (const std::optional<DItem> found = find(items, name))
        co_return DriveCrumb{found->id, found->name};
    QCoro::Task<DriveCrumb> creating =
        gCreateFolder(drive, accountId, std::move(parent), std::move(name));
    co_return co_await std::move(creating);
}

QCoro::Task<QString> mFolder(const DriveBackend& drive, qint64 accountId, QString parentPath,
                             QString name, FolderFinder find) {
    const DriveCrumbs parent = oneDriveCrumbs(parentPath);
    QCoro::Task<std::vector<DItem>> listing = drive.items(accountId, parent);
    const std::vector<DItem> items = co_await std::move(listing);
    if (const std::optional<DItem> found = find(items, name))
        co_return joined(parentPath, found->name);
    QCoro::Task<> creating = drive.newFolder(accountId, parent, name);
    co_await std::move(creating);
    co_return joined(parentPath, name);
}

QCoro::Task<DriveSaveResult> saveOnOneDrive(ApiClient* client, QString kind, Cliente cliente,
                                            std::optional<Cantiere> cantiere, QString period,
                                            QByteArray pdf) {
    const DriveBackend drive(client, false);
    try {
        QCoro::Task<std::optional<qint64>> reading = firstMicrosoftAccount(drive);
        const std::optional<qint64> account = co_await std::move(reading);
        if (!account)
            co_return noMicrosoftAccount();
        const FormPlace place = formPlace(kind, cliente, cantiere, period);
        // "Clienti" is made when missing: a drive without it would refuse every upload below.
        QCoro::Task<QString> top =
            detail::mEnsureFolder(drive, *account, QString(), kClientiFolder);
        QString folder = co_await std::move(top);
        QCoro::Task<QString> clientFolder =
            mFolder(drive, *account, folder, place.client, clientFolderIn);
        folder = co_await std::move(clientFolder);
        for (const QString& level : place.below) {
            QCoro::Task<QString> next = detail::mEnsureFolder(drive, *account, folder, level);
            folder = co_await std::move(next);
        }
        const QString path = joined(folder, place.fileName);
        QCoro::Task<> upload = detail::mUpload(drive, *account, path, std::move(pdf));
        co_await std::move(upload);
        co_return DriveSaveResult{.error = std::nullopt, .ok = true, .path = path};
    } catch (const std::exception& error) {
        co_return failed(messageOf(error));
    }
}

// The Google account to file into: the first active one, else the first.
qint64 googleAccountOf(const std::vector<Rec>& accounts) {
    for (const Rec& account : accounts) {
        if (account.s("status") == QLatin1String("attivo"))
            return account.id();
    }
    return accounts.front().id();
}

}  // namespace

QString normalizeCompanyName(const QString& name) {
    static const QRegularExpression others(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString key = name.toLower();
    key.remove(detail::legal());
    key.remove(others);
    return key.trimmed();
}

namespace detail {

const QRegularExpression& legal() {
    static const QRegularExpression pattern(
        QStringLiteral(
            "\\b(s\\.?\\s*r\\.?\\s*l\\.?|s\\.?\\s*p\\.?\\s*a\\.?|s\\.?\\s*n\\.?\\s*c\\.?|"
            "s\\.?\\s*a\\.?\\s*s\\.?)\\b\\.?"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QCoro::Task<DriveCrumb> gEnsureFolder(const DriveBackend& drive, qint64 accountId,
                                      DriveCrumb parent, QString name) {
    QCoro::Task<DriveCrumb> folder =
        gFolder(drive, accountId, std::move(parent), std::move(name), namedFolderIn);
    co_return co_await std::move(folder);
}

QCoro::Task<QString> mEnsureFolder(const DriveBackend& drive, qint64 accountId, QString parentPath,
                                   QString name) {
    QCoro::Task<QString> folder =
        mFolder(drive, accountId, std::move(parentPath), std::move(name), namedFolderIn);
    co_return co_await std::move(folder);
}

QCoro::Task<> mUpload(const DriveBackend& drive, qint64 accountId, QString path, QByteArray pdf) {
    QStringList segments = segmentsOf(path);
    const QString fileName = segments.isEmpty() ? QString() : segments.takeLast();
    QCoro::Task<> upload = drive.upload(accountId, oneDriveCrumbs(segments.join(QLatin1Char('/'))),
                                        fileName, std::move(pdf), kPdf);
    co_await std::move(upload);
}

}  // namespace detail

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<std::optional<DriveSaveResult>> saveModuleToGoogleDrive(
    ApiClient* client, QString kind, Cliente cliente, std::optional<Cantiere> cantiere,
    QString period, QByteArray pdf) {
    const DriveBackend drive(client, true);
    std::vector<Rec> accounts;
    try {
        QCoro::Task<std::vector<Rec>> reading = drive.accounts();
        accounts = co_await std::move(reading);
    } catch (const std::exception&) {
        // An unreadable list counts as no Google Drive: the form goes to OneDrive.
        co_return std::nullopt;
    }
    if (accounts.empty())
        co_return std::nullopt;
    const qint64 account = googleAccountOf(accounts);
    const FormPlace place = formPlace(kind, cliente, cantiere, period);
    try {
        QCoro::Task<DriveCrumb> top = detail::gEnsureFolder(
            drive, account, {QStringLiteral("root"), QString()}, kClientiFolder);
        const DriveCrumb clienti = co_await std::move(top);
        QCoro::Task<DriveCrumb> clientFolder =
            gFolder(drive, account, clienti, place.client, clientFolderIn);
        const DriveCrumb clientCrumb = co_await std::move(clientFolder);
        DriveCrumb folder = clientCrumb;
        for (const QString& level : place.below) {
            QCoro::Task<DriveCrumb> next = detail::gEnsureFolder(drive, account, folder, level);
            folder = co_await std::move(next);
        }

        // Google keeps two files of one name side by side, so the older copies are moved to
        // the bin, but only once the new one is safely up: their ids are taken first, so the
        // new file is never among them, and a failed upload leaves them all where they were.
        QCoro::Task<std::vector<DItem>> listing = drive.items(account, {folder});
        const std::vector<DItem> listed = co_await std::move(listing);
        std::vector<DItem> older;
        for (const DItem& item : listed) {
            if (!item.isFolder && item.name == place.fileName)
                older.push_back(item);
        }
        QCoro::Task<> upload =
            drive.upload(account, {folder}, place.fileName, std::move(pdf), kPdf);
        co_await std::move(upload);

        const QString path = kClientiFolder + QLatin1Char('/') + clientCrumb.name +
                             QStringLiteral("/\u2026/") + folder.name + QLatin1Char('/') +
                             place.fileName;
        DriveSaveResult saved{.error = std::nullopt, .ok = true, .path = path};
        for (const DItem& item : older) {
            try {
                QCoro::Task<> removing = drive.deleteItem(account, {folder}, item);
                co_await std::move(removing);
            } catch (const std::exception& error) {
                saved.error = QStringLiteral(
                                  "Il file è stato salvato, ma la copia precedente con lo "
                                  "stesso nome è rimasta nella cartella: ") +
                              messageOf(error);
            }
        }
        co_return saved;
    } catch (const std::exception& error) {
        co_return failed(messageOf(error));
    }
}
#pragma GCC diagnostic pop

QCoro::Task<DriveSaveResult> saveModuloToDrive(ApiClient* client, QString kind, Cliente cliente,
                                               std::optional<Cantiere> cantiere, QString period,
                                               QByteArray pdf) {
    QCoro::Task<std::optional<DriveSaveResult>> google =
        saveModuleToGoogleDrive(client, kind, cliente, cantiere, period, pdf);
    if (std::optional<DriveSaveResult> saved = co_await std::move(google))
        co_return *saved;
    QCoro::Task<DriveSaveResult> oneDrive =
        saveOnOneDrive(client, std::move(kind), std::move(cliente), std::move(cantiere),
                       std::move(period), std::move(pdf));
    co_return co_await std::move(oneDrive);
}

QCoro::Task<DriveSaveResult> saveRegistroMensileToOnedrive(ApiClient* client, QDate month,
                                                           QString period, QByteArray pdf) {
    const DriveBackend drive(client, false);
    try {
        QCoro::Task<std::optional<qint64>> reading = firstMicrosoftAccount(drive);
        const std::optional<qint64> account = co_await std::move(reading);
        if (!account)
            co_return noMicrosoftAccount();
        if (!month.isValid())
            co_return failed(QStringLiteral("Mese del registro non valido."));
        const QString monthName = QString::fromLatin1(kMonths[std::size_t(month.month() - 1)]);
        QString folder;
        for (const QString& level :
             {kRegistroFolder, QString::number(month.year()), nomePulito(monthName)}) {
            QCoro::Task<QString> next = detail::mEnsureFolder(drive, *account, folder, level);
            folder = co_await std::move(next);
        }
        const QString path = joined(folder, nomePulito(QStringLiteral("Registro Lavoro - ") +
                                                       period + QStringLiteral(".pdf")));
        QCoro::Task<> upload = detail::mUpload(drive, *account, path, std::move(pdf));
        co_await std::move(upload);
        co_return DriveSaveResult{.error = std::nullopt, .ok = true, .path = path};
    } catch (const std::exception& error) {
        co_return failed(messageOf(error));
    }
}

}  // namespace vellutara
