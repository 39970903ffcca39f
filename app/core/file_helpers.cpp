#include "core/file_helpers.h"

#include "kit/animation_driver.h"
#include "kit/platform_channels.h"
#include "kit/program_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace vellutara {

namespace {

constexpr int kDeleteAttempts = 6;
constexpr qint64 kDeleteRetryMs = 10'000;
// Deleting a document the default application is still starting on would leave it nothing to
// show; on this platform a held file deletes without complaint, so only waiting protects it.
constexpr qint64 kOpenGraceMs = 10'000;

// Cut to fit: user-perceived characters, so a name reads the same length everywhere, and
// UTF-8 bytes, so that with the "vellutara_" of an opened document and the suffix of a save in
// progress it stays within the 255 bytes a folder entry holds here.
constexpr int kNameCharacters = 120;
constexpr int kNameBytes = 200;
// Longer, or with a blank, what follows the last dot is part of the name, not an extension.
constexpr int kExtensionLength = 16;

// Characters no file name may hold on some system the user shares documents with: the ones
// Windows and OneDrive refuse, every control character, and the direction controls that can
// show a name's end reversed ("fdp.exe" as "exe.pdf").
bool _vietato(char16_t character) {
    static const QString kReserved = QStringLiteral("\\/:*?\"<>|");
    return character < 0x20 || (character >= 0x7f && character <= 0x9f) ||
           (character >= 0x202a && character <= 0x202e) ||
           (character >= 0x2066 && character <= 0x2069) || kReserved.contains(QChar(character));
}

// Each refused character, and half a surrogate pair, becomes "_".
QString _soloAmmessi(QString name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar character = name[i];
        if (character.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (character.isSurrogate() || _vietato(character.unicode()))
            name[i] = u'_';
    }
    return name;
}

bool _bordo(QChar character) {
    return character == u'.' || character.isSpace();
}

QString _senzaBordi(QString name) {
    qsizetype start = 0;
    while (start < name.size() && _bordo(name[start])) ++start;
    qsizetype end = name.size();
    while (end > start && _bordo(name[end - 1])) --end;
    return name.mid(start, end - start);
}

// Windows keeps these first parts of a name for its devices, whatever extension follows (and
// blanks before it); OneDrive syncs neither those nor the whole names after them.
bool _nomeRiservato(const QString& name) {
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)[0-9\u00b9\u00b2\u00b3])$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString stem = name.section(u'.', 0, 0);
    return device.match(_senzaBordi(stem)).hasMatch() ||
           name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("_vti_"), Qt::CaseInsensitive) == 0;
}

// The longest start of `text` of at most `characters` user-perceived characters and `bytes`
// UTF-8 bytes: a cut never falls inside a surrogate pair or a combining sequence.
QString _inizio(const QString& text, int characters, int bytes) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int counted = 0; counted < characters; ++counted) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        bytes -= int(QStringView(text).mid(end, next - end).toUtf8().size());
        if (bytes < 0)
            break;
        end = next;
    }
    return text.left(end);
}

// A long name loses the end of its first part and keeps its extension.
QString _accorciato(const QString& name, const QString& fallback) {
    if (_inizio(name, kNameCharacters, kNameBytes).size() == name.size())
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const bool hasExtension = extension.size() > 1 && extension.size() <= kExtensionLength + 1 &&
                              std::none_of(extension.begin(), extension.end(),
                                           [](QChar character) { return character.isSpace(); });
    const QString kept = hasExtension ? extension : QString();
    const QString stem = _senzaBordi(_inizio(name.left(name.size() - kept.size()),
                                             kNameCharacters - int(kept.size()),
                                             kNameBytes - int(kept.toUtf8().size())));
    return (stem.isEmpty() ? fallback : stem) + kept;
}

// A name ending in a bare dot has no extension: a filter for it would hide every file.
std::optional<QString> _estensione(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return std::nullopt;
    return name.mid(dot + 1);
}

// Through a save file, so a write that fails halfway leaves whatever was at `path` whole; the
// commit also syncs the bytes to disk.
void _scrivi(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return;
    throw FileError(QStringLiteral("Impossibile scrivere il file «%1»: %2")
                        .arg(QFileInfo(path).fileName(), file.errorString()));
}

// Documents handed to other programs, by path: when each was opened, and the folder made
// for it alone.
struct Aperto {
    qint64 apertoAlle = 0;
    QString cartella;
};

struct Temporanei {
    QString cartellaPrivata;
    QHash<QString, Aperto> aperti;
    bool svuotataAllUscita = false;
};

Temporanei& _temporanei() {
    static Temporanei temporanei;
    return temporanei;
}

// Copies of the user's documents are not left in the temporary folder once the App has gone. A
// program still showing one keeps it open until it closes it (Windows refuses to delete a file
// held open: that one stays for the system's cleaner).
void _svuotaAllUscita() {
    Temporanei& temporanei = _temporanei();
    QCoreApplication* application = QCoreApplication::instance();
    if (temporanei.svuotataAllUscita || !application)
        return;
    temporanei.svuotataAllUscita = true;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] {
        Temporanei& uscita = _temporanei();
        if (!uscita.cartellaPrivata.isEmpty())
            QDir(uscita.cartellaPrivata).removeRecursively();
        uscita.cartellaPrivata.clear();
        uscita.aperti.clear();
    });
}

// A folder only this user can enter, made afresh for the process (and again should the
// system's cleaner take it), so no other account can read or plant the documents.
QString _cartellaPrivata() {
    Temporanei& temporanei = _temporanei();
    if (!temporanei.cartellaPrivata.isEmpty() && QFileInfo(temporanei.cartellaPrivata).isDir())
        return temporanei.cartellaPrivata;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QTemporaryDir folder(QDir(base).filePath(QStringLiteral("vellutara-XXXXXX")));
    if (!folder.isValid()) {
        throw FileError(QStringLiteral("Impossibile creare la cartella temporanea: %1")
                            .arg(folder.errorString()));
    }
    // Documents still shown by other programs outlive this function; the folder goes at exit.
    folder.setAutoRemove(false);
    temporanei.cartellaPrivata = folder.path();
    _svuotaAllUscita();
    return temporanei.cartellaPrivata;
}

// Resumes the awaiting coroutine once the animation clock reaches the deadline: frame by
// frame on the manual clock that tests drive, else on one plain timer, so a wait of seconds
// does not keep the frame timer running.
class Attesa {
public:
    explicit Attesa(qint64 ms) : stato_(std::make_shared<Stato>()) {
        stato_->deadline = kit::AnimationDriver::instance().now() + ms;
    }

    bool await_ready() const { return scaduta(*stato_); }
    void await_suspend(std::coroutine_handle<> waiting) {
        stato_->waiting = waiting;
        arm(stato_);
    }
    void await_resume() const {}

private:
    struct Stato {
        qint64 deadline = 0;
        std::coroutine_handle<> waiting;
        kit::Ticker ticker;
    };

    static bool scaduta(const Stato& stato) {
        return kit::AnimationDriver::instance().now() >= stato.deadline;
    }

    static void arm(const std::shared_ptr<Stato>& stato) {
        kit::AnimationDriver& driver = kit::AnimationDriver::instance();
        if (driver.manualClock()) {
            // Weak: the ticker lives inside the state it would otherwise keep alive.
            stato->ticker = driver.addTicker([weak = std::weak_ptr(stato)](qint64 now) {
                const std::shared_ptr<Stato> locked = weak.lock();
                if (!locked || now < locked->deadline)
                    return;
                locked->ticker.stop();
                locked->waiting.resume();
            });
            return;
        }
        const qint64 remaining =
            std::clamp<qint64>(stato->deadline - driver.now(), 0, kDeleteRetryMs);
        QObject* application = QCoreApplication::instance();
        QTimer::singleShot(int(remaining), Qt::PreciseTimer, application, [stato] {
            // A timer a hair early, or a clock turned manual, waits on.
            if (!scaduta(*stato)) {
                arm(stato);
                return;
            }
            stato->waiting.resume();
        });
    }

    std::shared_ptr<Stato> stato_;
};

bool _elimina(const QString& path) {
    return !QFile::exists(path) || QFile::remove(path);
}

}  // namespace

QString nomePulito(const QString& name) {
    static const QString kSenzaNome = QStringLiteral("senza nome");
    QString cleaned = _senzaBordi(_soloAmmessi(name));
    if (cleaned.isEmpty())
        return kSenzaNome;
    if (_nomeRiservato(cleaned))
        cleaned.insert(cleaned.section(u'.', 0, 0).size(), u'_');
    // Office keeps its lock files under "~$…", and OneDrive syncs none of them.
    if (cleaned.startsWith(QLatin1String("~$")))
        cleaned[0] = u'_';
    return _accorciato(cleaned, kSenzaNome);
}

QCoro::Task<std::optional<QString>> salvaFile(QString name, QByteArray bytes,
                                              std::optional<QString> mime) {
    Q_UNUSED(mime);
    // Document numbers such as "12/2026" would otherwise make the panel suggest a folder.
    const QString suggested = nomePulito(name);
    platform::FilePanels::SaveOptions options;
    options.suggestedName = suggested;
    if (const std::optional<QString> extension = _estensione(suggested))
        options.types.push_back({extension->toUpper(), {*extension}});

    platform::FilePanels& panels = platform::platformChannel<platform::FilePanels>();
    QCoro::Task<std::optional<QString>> asking = panels.saveFile(std::move(options));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path)
        co_return std::nullopt;
    _scrivi(*path, bytes);
    co_return path;
}

QCoro::Task<bool> stampaPdf(QString name, QByteArray bytes) {
    platform::Printing& service = platform::platformChannel<platform::Printing>();
    QCoro::Task<platform::PrintOutcome> printing =
        service.printPdf(std::move(name), std::move(bytes));
    const platform::PrintOutcome outcome = co_await std::move(printing);
    if (!outcome.failure.isEmpty())
        throw FileError(outcome.failure);
    co_return outcome.printed;
}

std::optional<QString> apriConAppPredefinita(const QString& name, const QByteArray& bytes) {
    const QString cleaned = nomePulito(name);
    const QString fileName = QStringLiteral("vellutara_") + cleaned;
    // The default application of a launcher, a script or an executable runs it; a document
    // that came from data never starts a program, not even as a file the user opens later.
    if (platform::opensAsProgram(fileName, bytes)) {
        throw FileError(QStringLiteral("«%1» non viene aperto da Vellutara perché potrebbe "
                                       "avviare un programma. Se ti fidi di chi lo ha inviato, "
                                       "salvalo e aprilo dalla sua cartella.")
                            .arg(cleaned));
    }
    // A folder per document: two documents of the same name never share a file, and the
    // other program still shows the user "vellutara_" and the name.
    QTemporaryDir folder(QDir(_cartellaPrivata()).filePath(QStringLiteral("XXXXXX")));
    if (!folder.isValid()) {
        throw FileError(QStringLiteral("Impossibile creare la cartella temporanea: %1")
                            .arg(folder.errorString()));
    }
    const QString path = folder.filePath(fileName);
    _scrivi(path, bytes);
    // A copy no program opened goes at once, with its folder, when `folder` does.
    if (!platform::platformChannel<platform::UrlOpener>().openUrl(QUrl::fromLocalFile(path)))
        return std::nullopt;
    folder.setAutoRemove(false);
    _temporanei().aperti.insert(path, {kit::AnimationDriver::instance().now(), folder.path()});
    return path;
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<> eliminaTemporaneo(QString path) {
    QHash<QString, Aperto>& aperti = _temporanei().aperti;
    const std::optional<Aperto> aperto =
        aperti.contains(path) ? std::optional(aperti.value(path)) : std::nullopt;
    if (aperto && QFile::exists(path)) {
        Attesa apertura(aperto->apertoAlle + kOpenGraceMs - kit::AnimationDriver::instance().now());
        co_await apertura;
    }
    for (int attempt = 1; !_elimina(path) && attempt < kDeleteAttempts; ++attempt) {
        Attesa pausa(kDeleteRetryMs);
        co_await pausa;
    }
    if (aperto) {
        _temporanei().aperti.remove(path);
        // Only an emptied folder goes; one whose file could not be deleted stays with it.
        QDir().rmdir(aperto->cartella);
    }
}
#pragma GCC diagnostic pop

}  // namespace vellutara
