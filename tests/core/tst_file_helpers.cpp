/*
 * Drives the helpers that save, print, open and later delete documents, against a fake platform
 * whose file panels, print service and URL opener record what they are asked and answer as the
 * test has set them. Before every test and data row, init builds a fresh platform and a fresh
 * folder, while the temporary directory that receives opened copies is shared by the whole run.
 * Tests of delayed deletion move a manual clock in steps instead of waiting. Failed writes come
 * from a real limit on file size, so the helpers' own error paths run, not a simulation of them.
 */
#include "core/file_helpers.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>

using namespace vellutara;
using kit::AnimationDriver;
using test::runTask;
using Types = std::vector<platform::FilePanels::TypeGroup>;

namespace {

// The disk fills up under the writer: while this lives, a write that takes any file past
// `bytes` fails (EFBIG), as it does when the space runs out halfway through.
class DiskFullAfter {
public:
    // The limit and the signal handler belong to the whole process, so an instance should live
    // just for the call under test. Its state is saved first because the destructor puts back
    // exactly what was there.
    explicit DiskFullAfter(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write return an error instead, so this has to come before the limit is lowered.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowering the soft limit alone leaves the hard one untouched, which is what allows an
        // ordinary user to raise the soft limit again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFullAfter() {
        // The limit goes back up before the handler returns, so there is no moment when a large
        // write could meet the low limit with the default, fatal signal action.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the saved state a second time, possibly in the middle of another
    // instance's life.
    DiskFullAfter(const DiskFullAfter&) = delete;
    DiskFullAfter& operator=(const DiskFullAfter&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// At 65536 bytes this is 64 times the 1024-byte limit the tests set, so a write of it cannot fit.
const QByteArray kBig(64 * 1024, 'x');

// A file that cannot be opened reads as empty, just like an empty file. Comparisons therefore use
// contents that are not empty, so that a missing file fails them.
QByteArray _read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this function and not from the calling test: a failure here is
// recorded, but the caller carries on. The file is closed on return, so the bytes are on disk when
// the test goes on.
void _write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray _twoPagePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    painter.fillRect(0, 0, writer.width(), writer.height(), Qt::red);
    writer.newPage();
    painter.fillRect(0, 0, writer.width(), writer.height(), Qt::blue);
    // Ending the painter makes the writer finish the document in the buffer. Returned earlier, the
    // bytes would be a PDF without its closing part.
    painter.end();
    return bytes;
}

// On Unix, Qt reports the owner's rights and those of the current user as separate flags, so both
// sets appear here. The comparison is for equality: one bit for the group or for others makes it
// fail.
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

}  // namespace

class TestFileHelpers : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so copies left by one test are still there for the next.
    // Checks that search it must look for particular names and not expect it to be empty.
    QTemporaryDir tmp_;
    std::unique_ptr<test::FakePlatform> platform_;
    std::unique_ptr<QTemporaryDir> dir_;

private Q_SLOTS:
    void initTestCase() {
        // The user's temporary directory is one the test owns, so it can look inside.
        QVERIFY(tmp_.isValid());
        // This must precede the first call to a helper that opens a document, or the private
        // folder would be made in the real temporary directory.
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        // Qt gives the temporary path with links resolved, so the expected side is made canonical
        // too. Later tests compare folder paths with tempPath as plain strings and rely on this.
        QCOMPARE(QDir::tempPath(), QDir(tmp_.path()).canonicalPath());
    }

    // Runs before each data row as well as each plain test, so requests recorded by the fakes
    // never add up from one row to the next.
    void init() {
        AnimationDriver::instance().setManualClock(true);
        platform_ = std::make_unique<test::FakePlatform>();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    // Assigning in init would build the new platform before destroying the old one. Resetting here
    // means that two never exist at once, and it happens after a failed test too.
    void cleanup() { platform_.reset(); }

    void namesFromDataAreMadeSafe_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        // One short of the 120 characters a cleaned name may have, so the rows built on it decide
        // what happens to the very last place.
        const QString a119(119, u'a');
        QTest::newRow("ordinary") << "Fattura 12.pdf"
                                  << "Fattura 12.pdf";
        QTest::newRow("accents, ampersand, hash and percent")
            << QStringLiteral("Donà & Figli #3 al 10%.pdf")
            << QStringLiteral("Donà & Figli #3 al 10%.pdf");
        QTest::newRow("document number") << "Fattura 12/2026.pdf"
                                         << "Fattura 12_2026.pdf";
        QTest::newRow("every character Windows and OneDrive refuse") << "a\\b/c:d*e?f\"g<h>i|j.txt"
                                                                     << "a_b_c_d_e_f_g_h_i_j.txt";
        // QStringLiteral takes its length from the literal, so the text goes on after the NUL.
        // Built from a plain C string it would end at "a" and the row would test nothing.
        QTest::newRow("NUL and C0 controls")
            << QStringLiteral("a\0b\nc\td\x1f.pdf") << "a_b_c_d_.pdf";
        QTest::newRow("DEL and C1 controls")
            << QStringLiteral("a\u007fb\u0085c\u009fd") << "a_b_c_d";
        // The override makes the rest display from right to left, so this program would read as
        // "Fatturaexe.pdf". With an underscore in its place the real ending shows.
        QTest::newRow("direction override hiding the extension")
            << QStringLiteral("Fattura\u202efdp.exe") << "Fattura_fdp.exe";
        QTest::newRow("direction isolate") << QStringLiteral("a\u2066b\u2069") << "a_b_";
        // Half a pair is not valid UTF-16 and becomes an underscore, while the next row shows that
        // a complete pair is left as it is.
        QTest::newRow("lone surrogate") << QString(QChar(0xd83d)) + QLatin1Char('x') << "_x";
        QTest::newRow("whole surrogate pair")
            << QStringLiteral("\U0001F3D7 Cantiere") << QStringLiteral("\U0001F3D7 Cantiere");
        QTest::newRow("dot") << "."
                             << "senza nome";
        QTest::newRow("dot dot") << ".."
                                 << "senza nome";
        QTest::newRow("empty") << ""
                               << "senza nome";
        // The no-break space counts as a blank. Once the ends are stripped nothing is left, and
        // the fallback name steps in.
        QTest::newRow("blanks and dots only") << QStringLiteral(" .\u00a0. ") << "senza nome";
        // Replaced characters are not stripped afterwards: two slashes give two underscores, which
        // already make a name, so the fallback is not used.
        QTest::newRow("slashes only") << "//"
                                      << "__";
        QTest::newRow("leading and trailing blanks and dots") << " ..Fattura 12.pdf. . "
                                                              << "Fattura 12.pdf";
        QTest::newRow("hidden file") << ".bashrc"
                                     << "bashrc";
        QTest::newRow("wide blanks") << QStringLiteral("\u3000Fattura\u00a0") << "Fattura";
        // Slashes turn into underscores, giving ".._.._.bashrc", and the leading dots then go,
        // which leaves "_.._.bashrc". The inner dots are harmless to the path because no separator
        // remains.
        QTest::newRow("climbing out") << "../../.bashrc"
                                      << "_.._.bashrc";
        // Windows reserves these names in any letter case and with any extension. The underscore
        // goes after the part before the first dot, so the extension survives and the result no
        // longer matches when cleaned again.
        QTest::newRow("device") << "CON"
                                << "CON_";
        QTest::newRow("device with extension") << "con.pdf"
                                               << "con_.pdf";
        QTest::newRow("device with two extensions") << "Aux.tar.gz"
                                                    << "Aux_.tar.gz";
        // The blank before the dot does not hide the device name, yet it is kept: the underscore
        // is added after it.
        QTest::newRow("device before a blank") << "NUL .txt"
                                               << "NUL _.txt";
        QTest::newRow("numbered device") << "COM1.txt"
                                         << "COM1_.txt";
        QTest::newRow("printer port") << "lpt9"
                                      << "lpt9_";
        QTest::newRow("superscript port")
            << QStringLiteral("COM\u00b2.log") << QStringLiteral("COM\u00b2_.log");
        QTest::newRow("console input") << "CONIN$"
                                       << "CONIN$_";
        QTest::newRow("not a device: longer") << "CONTO.pdf"
                                              << "CONTO.pdf";
        QTest::newRow("not a device: two digits") << "COM10.pdf"
                                                  << "COM10.pdf";
        QTest::newRow("folder settings") << "Desktop.ini"
                                         << "Desktop_.ini";
        QTest::newRow("OneDrive system name") << "_vti_"
                                              << "_vti__";
        QTest::newRow("Office lock file") << "~$Offerta.docx"
                                          << "_$Offerta.docx";
        // The stem gives way, not the extension: 116 letters and the four characters of ".pdf"
        // make 120.
        QTest::newRow("long: the extension stays") << QString(130, u'a') + QStringLiteral(".pdf")
                                                   << QString(116, u'a') + QStringLiteral(".pdf");
        QTest::newRow("long, no extension") << QString(130, u'a') << QString(120, u'a');
        QTest::newRow("long: prose after the last dot is no extension")
            << QString(100, u'a') + QStringLiteral(". Seconda parte della descrizione")
            << QString(100, u'a') + QStringLiteral(". Seconda parte dell");
        // Cutting at 120 would keep 119 letters and the blank. The end is stripped after the cut,
        // so 119 remain; otherwise cleaning the result again would change it.
        QTest::newRow("long: the cut leaves no trailing blank")
            << a119 + QLatin1Char(' ') + QString(20, u'b') << a119;
        // There is room for one character after the 119 letters, and the pair fills it although it
        // takes two UTF-16 units.
        QTest::newRow("long: a surrogate pair is one character")
            << a119 + QStringLiteral("\U0001F3D7\U0001F3D7\U0001F3D7")
            << a119 + QStringLiteral("\U0001F3D7");
        // Here the size in UTF-8 decides, not the number of characters. Each accented letter takes
        // three bytes, so 65 of them and ".pdf" make 199, and one more would make 202.
        QTest::newRow("long: a combining sequence stays whole")
            << QStringLiteral("e\u0301").repeated(130) + QStringLiteral(".pdf")
            << QStringLiteral("e\u0301").repeated(65) + QStringLiteral(".pdf");
        // The five code points of one family take 18 bytes. Ten families and ".pdf" come to 184
        // bytes and an eleventh would reach 202, so it is dropped whole and not cut at a joiner.
        QTest::newRow("long: an emoji sequence stays whole")
            << QStringLiteral("\U0001F468\u200d\U0001F469\u200d\U0001F467").repeated(20) +
                   QStringLiteral(".pdf")
            << QStringLiteral("\U0001F468\u200d\U0001F469\u200d\U0001F467").repeated(10) +
                   QStringLiteral(".pdf");
        QTest::newRow("long: three bytes a character")
            << QStringLiteral("\u5de5").repeated(100) << QStringLiteral("\u5de5").repeated(66);
    }

    void namesFromDataAreMadeSafe() {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QCOMPARE(nomePulito(name), cleaned);
        // Cleaning a clean name changes nothing.
        QCOMPARE(nomePulito(cleaned), cleaned);
    }

    // The type offered is built from the cleaned name: its label is the extension in capitals.
    // Without an extension the list is empty, as with "bozza.", which loses its final dot in
    // cleaning.
    void saveOffersOneTypeAfterTheExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<Types>("types");
        const Types pdf{{QStringLiteral("PDF"), {QStringLiteral("pdf")}}};
        QTest::newRow("pdf") << "Fattura 12.pdf"
                             << "Fattura 12.pdf" << pdf;
        QTest::newRow("last dot counts")
            << "archivio.tar.gz"
            << "archivio.tar.gz" << Types{{QStringLiteral("GZ"), {QStringLiteral("gz")}}};
        QTest::newRow("no dot") << "LEGGIMI"
                                << "LEGGIMI" << Types{};
        QTest::newRow("bare dot") << "bozza."
                                  << "bozza" << Types{};
        QTest::newRow("document number") << "Fattura 12/2026.pdf"
                                         << "Fattura 12_2026.pdf" << pdf;
    }

    void saveOffersOneTypeAfterTheExtension() {
        QFETCH(QString, name);
        QFETCH(QString, suggested);
        QFETCH(Types, types);
        // The chosen name differs from the suggested one and has no extension, so the test shows
        // that the bytes go exactly where the panel answered, with nothing appended.
        const QString target = dir_->filePath(QStringLiteral("scelto"));
        platform_->filePanels->savePath = target;

        const std::optional<QString> saved =
            runTask(salvaFile(name, QByteArrayLiteral("%PDF-1.4 contenuto")));

        // QCOMPARE leaves the test on failure, so front() is not reached when no request was made.
        QCOMPARE(platform_->filePanels->saveRequests.size(), size_t(1));
        const auto& request = platform_->filePanels->saveRequests.front();
        QCOMPARE(request.suggestedName, suggested);
        QVERIFY(request.types == types);
        QCOMPARE(saved, std::optional(target));
        QCOMPARE(_read(target), QByteArrayLiteral("%PDF-1.4 contenuto"));
    }

    void saveReplacesAnOlderFileAndCancelWritesNothing() {
        const QString target = dir_->filePath(QStringLiteral("Fattura.pdf"));
        _write(target, QByteArrayLiteral("vecchio"));

        // No path from the panel stands for a cancelled dialog. The call then returns nothing, and
        // that is not an error.
        platform_->filePanels->savePath = std::nullopt;
        QCOMPARE(runTask(salvaFile(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("nuovo"))),
                 std::nullopt);
        QCOMPARE(_read(target), QByteArrayLiteral("vecchio"));

        platform_->filePanels->savePath = target;
        QCOMPARE(runTask(salvaFile(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("nuovo"))),
                 std::optional(target));
        QCOMPARE(_read(target), QByteArrayLiteral("nuovo"));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"Fattura.pdf"});
    }

    void aFailedSaveLeavesTheOldFileWhole() {
        const QString target = dir_->filePath(QStringLiteral("Fattura.pdf"));
        _write(target, QByteArrayLiteral("vecchio"));
        platform_->filePanels->savePath = target;
        {
            // The block ends the limit before the results are read, so it covers the save alone
            // and not what the test itself writes.
            DiskFullAfter full(1024);
            QVERIFY_THROWS_EXCEPTION(AppError,
                                     runTask(salvaFile(QStringLiteral("Fattura.pdf"), kBig)));
        }
        QCOMPARE(_read(target), QByteArrayLiteral("vecchio"));
        // Hidden files are listed too, so a half-written temporary file under a dotted name would
        // be noticed beside the old document.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Fattura.pdf"});

        // The folder "manca" does not exist and is not created for the save. The error has to name
        // the file, since its message is what the test can check.
        platform_->filePanels->savePath = dir_->filePath(QStringLiteral("manca/Fattura.pdf"));
        try {
            runTask(salvaFile(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("nuovo")));
            QFAIL("a write into a missing folder succeeded");
        } catch (const FileError& error) {
            QVERIFY(error.message().contains(QStringLiteral("Fattura.pdf")));
        }
    }

    void printHandsTheDocumentToThePrintService() {
        const QByteArray pdf = _twoPagePdf();
        // The job name keeps its slash: it is passed to the print service as it is, without the
        // cleaning that file names get.
        QVERIFY(runTask(stampaPdf(QStringLiteral("Fattura 12/2026"), pdf)));
        QCOMPARE(platform_->printing->printed.size(), size_t(1));
        QCOMPARE(platform_->printing->printed.front().jobName, QStringLiteral("Fattura 12/2026"));
        QCOMPARE(platform_->printing->printed.front().pdf, pdf);

        // A refused job makes the call return false, and the count stays at the one job printed
        // before.
        platform_->printing->printerAccepts = false;
        QVERIFY(!runTask(stampaPdf(QStringLiteral("Preventivo"), pdf)));
        QCOMPARE(platform_->printing->printed.size(), size_t(1));
    }

    void openWritesACleanedNameIntoAPrivateFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "Preventivo 7.pdf"
                               << "vellutara_Preventivo 7.pdf";
        QTest::newRow("slash and colon") << "12/2026: bozza.pdf"
                                         << "vellutara_12_2026_ bozza.pdf";
        QTest::newRow("every reserved character") << "a\\b/c:d*e?f\"g<h>i|j.txt"
                                                  << "vellutara_a_b_c_d_e_f_g_h_i_j.txt";
        // Cleaning comes before the prefix. The name first becomes "_.._.bashrc" and then gains
        // "vellutara_", hence the two underscores; prefixed first, it would have kept its leading
        // dots.
        QTest::newRow("climbing out") << "../../.bashrc"
                                      << "vellutara__.._.bashrc";
    }

    void openWritesACleanedNameIntoAPrivateFolder() {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        const QByteArray bytes = QByteArrayLiteral("contenuto del documento");

        const std::optional<QString> path = apriConAppPredefinita(name, bytes);

        QVERIFY(path);
        const QFileInfo file(*path);
        QCOMPARE(file.fileName(), fileName);
        QCOMPARE(_read(*path), bytes);
        // Comparing the whole list also proves that the document was opened once, and from the
        // very path returned.
        QCOMPARE(platform_->urlOpener->opened, QList<QUrl>{QUrl::fromLocalFile(*path)});
        // Inside the temporary directory: a folder of the process, then one of the document,
        // each open to this user alone.
        const QFileInfo documentFolder(file.absolutePath());
        const QFileInfo processFolder(documentFolder.absolutePath());
        QCOMPARE(processFolder.absolutePath(), QDir::tempPath());
        QVERIFY(processFolder.fileName().startsWith(QStringLiteral("vellutara-")));
        QCOMPARE(processFolder.permissions(), kOwnerOnly);
        QCOMPARE(documentFolder.permissions(), kOwnerOnly);
    }

    // Either the name or the content is enough for a refusal. Rows with no bytes are caught by
    // their last extension, and the last row has no extension, so its bytes must give it away.
    void programsAreNeitherWrittenNorOpened_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Windows program") << "setup.exe" << QByteArray("MZ\x90") << "setup.exe";
        QTest::newRow("launcher") << "Fattura.desktop" << QByteArray("[Desktop Entry]")
                                  << "Fattura.desktop";
        QTest::newRow("script") << "installa.sh" << QByteArray("#!/bin/sh\n") << "installa.sh";
        QTest::newRow("AppImage") << "Visore.AppImage" << QByteArray() << "Visore.AppImage";
        QTest::newRow("a document's extension first")
            << "Fattura.pdf.bat" << QByteArray() << "Fattura.pdf.bat";
        QTest::newRow("extension shown reversed")
            << QStringLiteral("Fattura\u202efdp.exe") << QByteArray() << "Fattura_fdp.exe";
        QTest::newRow("executable without extension")
            << "Fattura" << QByteArray::fromHex("7f454c4602010100000000000000000002003e00")
            << "Fattura";
    }

    void programsAreNeitherWrittenNorOpened() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        try {
            apriConAppPredefinita(name, bytes);
            QFAIL("a program was opened");
        } catch (const FileError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("«%1» non viene aperto da Vellutara perché potrebbe avviare "
                                    "un programma. Se ti fidi di chi lo ha inviato, salvalo e "
                                    "aprilo dalla sua cartella.")
                         .arg(shown));
        }
        QCOMPARE(platform_->urlOpener->opened, QList<QUrl>{});
        // Documents from earlier tests may still lie in the shared directory, so the search goes
        // through all its folders for this row's exact file name.
        QDirIterator written(QDir::tempPath(), QDir::Files, QDirIterator::Subdirectories);
        while (written.hasNext())
            QVERIFY2(QFileInfo(written.next()).fileName() != QStringLiteral("vellutara_") + shown,
                     qPrintable(written.filePath()));
    }

    // Both copies carry the same file name, so it is the separate document folders that keep the
    // second from overwriting the first.
    void twoDocumentsOfTheSameNameKeepTheirOwnFiles() {
        const auto first =
            apriConAppPredefinita(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("prima"));
        const auto second =
            apriConAppPredefinita(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("seconda"));
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        QCOMPARE(QFileInfo(*first).fileName(), QFileInfo(*second).fileName());
        QCOMPARE(_read(*first), QByteArrayLiteral("prima"));
        QCOMPARE(_read(*second), QByteArrayLiteral("seconda"));
    }

    void aRefusedOpenLeavesNothingAndAFailedWriteOpensNothing() {
        platform_->urlOpener->systemAccepts = false;
        QCOMPARE(apriConAppPredefinita(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("pdf")),
                 std::nullopt);
        QCOMPARE(platform_->urlOpener->opened.size(), 1);
        // The call returned no path, but the opener records a request even when it refuses, and
        // that is how the test learns where the copy had been.
        const QFileInfo refused(platform_->urlOpener->opened.front().toLocalFile());
        QCOMPARE(refused.fileName(), QStringLiteral("vellutara_Fattura.pdf"));
        QVERIFY(!refused.exists());
        // The document's folder goes together with the file, so refused documents leave no empty
        // folders behind.
        QVERIFY(!QFileInfo::exists(refused.absolutePath()));

        platform_->urlOpener->systemAccepts = true;
        {
            DiskFullAfter full(1024);
            QVERIFY_THROWS_EXCEPTION(FileError,
                                     apriConAppPredefinita(QStringLiteral("Grande.pdf"), kBig));
        }
        // Still the one request from before: the write fails first, so the opener is never asked
        // about an incomplete file.
        QCOMPARE(platform_->urlOpener->opened.size(), 1);
    }

    // When the application quits, the process's folder goes with every copy still in it, and
    // a document opened afterwards gets a folder of its own again.
    void quittingClearsThePrivateFolder() {
        const auto opened =
            apriConAppPredefinita(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("pdf"));
        QVERIFY(opened);
        const QString processFolder = QFileInfo(QFileInfo(*opened).absolutePath()).absolutePath();
        QVERIFY(QFileInfo(processFolder).fileName().startsWith(QStringLiteral("vellutara-")));

        // Queued, because a quit requested before exec starts has no effect. The timer fires once
        // the event loop runs.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!QFileInfo::exists(*opened));
        QVERIFY(!QFileInfo::exists(processFolder));

        const auto again =
            apriConAppPredefinita(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("pdf"));
        QVERIFY(again);
        QCOMPARE(_read(*again), QByteArrayLiteral("pdf"));
    }

    void deletingWhatIsGoneReturnsAtOnce() {
        QCoro::Task<> deleting = eliminaTemporaneo(dir_->filePath(QStringLiteral("sparito.pdf")));
        QVERIFY(deleting.isReady());
    }

    void anOpenedDocumentIsDeletedOnceTheOtherProgramHadTimeToOpenIt() {
        const auto path =
            apriConAppPredefinita(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("pdf"));
        QVERIFY(path);
        const QString folder = QFileInfo(*path).absolutePath();
        AnimationDriver::instance().advance(4000);

        // The clock stands 4000 ms after the opening. Another 5984 makes 9984 and the file is
        // still there; the last 16 reach 10000 ms, when file and folder both go.
        QCoro::Task<> deleting = eliminaTemporaneo(*path);
        AnimationDriver::instance().advance(5984);
        QVERIFY(QFile::exists(*path));
        QVERIFY(!deleting.isReady());

        AnimationDriver::instance().advance(16);
        QVERIFY(!QFile::exists(*path));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(deleting.isReady());
    }

    void aFileThatCannotBeDeletedIsTriedSixTimesThenLeft() {
        // A directory at the path: every attempt to delete it as a file fails.
        const QString path = dir_->filePath(QStringLiteral("tenuto.pdf"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/dentro")));

        QCoro::Task<> deleting = eliminaTemporaneo(path);
        // Attempts at 0, 10, 20, 30, 40 and 50 seconds fit these figures: 49984 ms is just short
        // of the sixth, and the next 16 ms bring it and the end of the task.
        AnimationDriver::instance().advance(49'984);
        QVERIFY(!deleting.isReady());
        AnimationDriver::instance().advance(16);
        QVERIFY(deleting.isReady());
        runTask(std::move(deleting));
        QVERIFY(QFileInfo(path).isDir());
    }

    void aFileLetGoBetweenAttemptsIsDeletedOnTheNext() {
        const QString path = dir_->filePath(QStringLiteral("tenuto.pdf"));
        // Left empty, unlike in the test before, so that rmdir can remove it and a real file can
        // take its place between two attempts.
        QVERIFY(QDir().mkpath(path));

        QCoro::Task<> deleting = eliminaTemporaneo(path);
        AnimationDriver::instance().advance(15'000);  // the second attempt has failed too
        QVERIFY(QDir().rmdir(path));
        _write(path, QByteArrayLiteral("pdf"));

        // 15000 and 4984 make 19984 ms, just before the third attempt. The file appearing does not
        // trigger a deletion by itself; it waits for the 20000 ms mark.
        AnimationDriver::instance().advance(4984);
        QVERIFY(QFile::exists(path));
        AnimationDriver::instance().advance(16);
        QVERIFY(!QFile::exists(path));
        QVERIFY(deleting.isReady());
    }
};

VELLUTARA_TEST_MAIN(TestFileHelpers)
#include "tst_file_helpers.moc"
