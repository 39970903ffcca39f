/*
 * Runs the updater against real folders, processes and loopback downloads, and reads the outcome
 * from the disk. An install fetches the archive, checks its digest, unpacks it beside the old
 * folder, starts a swap script and calls quit; the script then waits until app_ has ended. So a
 * test of the swap calls endApp() first and then looks at which program was started. Refusals are
 * caught as exceptions, after which verifyUntouched() looks for traces. The folders, the service
 * and the environment variables TMPDIR and PATH are set up before each test and put back after it.
 */
#include "core/api_client.h"
#include "core/update_installer.h"
#include "fake_channels.h"
#include "release_archive.h"
#include "service_fixture.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

const QString kIntegrity = QStringLiteral("Il file scaricato non è integro: riprova.");
constexpr int kScriptWaitMs = 15'000;

// Hidden is needed because the staging folders begin with a dot; without it one left behind would
// go unseen.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

}  // namespace

// The installer against a fake install folder "Vellutara" (a program that records which
// version ran, a version file, the marker) under a parent whose name holds a quote and
// blanks, with the archive served by the stand-in service and the download folder in a
// private temporary folder of the suite.
class TestInstaller : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> base_;
    std::unique_ptr<test::ServiceFixture> service_;
    std::shared_ptr<QByteArray> served_;
    std::shared_ptr<int> status_;
    QString parent_;
    QString install_;
    QString temp_;
    QByteArray previousPath_;
    QByteArray previousTemp_;
    // The process the swap waits for, standing in for the application.
    std::unique_ptr<QProcess> app_;
    int quits_ = 0;

    UpdateInstaller installer() {
        UpdateInstaller::Options options;
        options.allowLoopbackHttp = true;
        options.quitDelayMs = 0;
        options.quit = [this] {
            ++quits_;
        };
        return UpdateInstaller(target(), options);
    }
    // The process id is read at the moment of the call, so app_ has to be running then: QProcess
    // gives 0 otherwise, and the swap would get no process to wait for.
    UpdateInstaller::Target target() const {
        return {install_, QStringLiteral("vellutara"), app_->processId()};
    }
    // Sets what the route sends and returns the release that points at it. The digest is the
    // caller's, so a test can pass one that does not fit the bytes.
    AppRelease serve(const QByteArray& archive, const QString& sha256) {
        *served_ = archive;
        return {QStringLiteral("1.0.5"),
                {},
                false,
                service_->url("/download/Vellutara-1.0.5.zip").toString(),
                sha256};
    }
    // Kept directly under base_, outside parent_ and temp_, whose contents are compared exactly.
    QString releaseArchive(const QByteArray& version) {
        return base_->filePath(QStringLiteral("release-") + QString::fromUtf8(version) +
                               QStringLiteral(".zip"));
    }
    // cat ends when its input closes, and the swap goes ahead from there. A QVERIFY that fails in
    // a helper returns from the helper, not from the test that called it.
    void endApp() {
        app_->closeWriteChannel();
        QVERIFY(app_->waitForFinished(kScriptWaitMs));
    }
    // Waits until the program in the install folder has been started by the script.
    QByteArray startedVersion() {
        const QString started = install_ + QStringLiteral("/started");
        // Waits for content and not just for the file, which the shell creates before printf fills
        // it. A timeout is not reported here: the result is then empty and the caller's comparison
        // fails.
        waitUntil([&] { return !test::readFile(started).isEmpty(); }, kScriptWaitMs);
        return test::readFile(started);
    }
    // The install as it was: old version, nothing left beside it or in the temporary folder.
    void verifyUntouched() {
        QCOMPARE(test::readFile(install_ + QStringLiteral("/version.txt")), QByteArray("vecchia"));
        // Staging folders and the set-aside old install both live beside the install, so this one
        // list shows either if it stays behind.
        QCOMPARE(entries(parent_), QStringList{QStringLiteral("Vellutara")});
        QCOMPARE(entries(temp_), QStringList());
    }
    // Returns the message of the AppError, or an empty string when the install went through, which
    // then fails the caller's comparison with a real message.
    QString failureOf(const AppRelease& release) {
        UpdateInstaller updater = installer();
        try {
            runTask(updater.install(release, {}), kScriptWaitMs);
        } catch (const AppError& error) {
            return error.message();
        }
        return {};
    }

private Q_SLOTS:
    void init() {
        base_ = std::make_unique<QTemporaryDir>();
        parent_ = base_->filePath(QStringLiteral("l'app di prova"));
        install_ = test::makeInstall(parent_, "vecchia");
        temp_ = base_->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp_));
        previousTemp_ = qgetenv("TMPDIR");
        previousPath_ = qgetenv("PATH");
        // QDir's temporary path follows TMPDIR on Unix, so the download folder is made in temp_,
        // where leftovers can be counted. Set before an updater is created.
        qputenv("TMPDIR", QFile::encodeName(temp_));

        service_ = std::make_unique<test::ServiceFixture>();
        served_ = std::make_shared<QByteArray>();
        status_ = std::make_shared<int>(200);
        service_->service().router().get(
            "/download/:name", [archive = served_, status = status_](const service::HttpRequest&,
                                                                     service::Responder responder) {
                responder.send(*status, *archive, "application/zip");
            });

        app_ = std::make_unique<QProcess>();
        app_->start(QStringLiteral("/bin/cat"), {});
        QVERIFY(app_->waitForStarted());
        quits_ = 0;
    }
    void cleanup() {
        // Tests that never reach the swap still have cat running here. The folders go last, once
        // the process and the service are gone.
        if (app_->state() != QProcess::NotRunning)
            endApp();
        app_.reset();
        service_.reset();
        qputenv("TMPDIR", previousTemp_);
        qputenv("PATH", previousPath_);
        base_.reset();
    }

    void installsTheNewBuildAndStartsIt() {
        const QByteArray archive = test::writeRelease(releaseArchive("nuova"), "nuova");
        // The feed's digest may be in capitals.
        const AppRelease release = serve(archive, test::sha256Hex(archive).toUpper());
        QList<double> progress;
        UpdateInstaller updater = installer();
        runTask(updater.install(release, [&](double fraction) { progress.append(fraction); }),
                kScriptWaitMs);

        QCOMPARE(quits_, 1);
        // The fractions must not fall, must start at 0 or above and end at 1, so all of them lie
        // between 0 and 1.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QVERIFY(progress.first() >= 0);
        // The archive is unpacked, so its download folder is gone already.
        QCOMPARE(entries(temp_), QStringList());
        // Nothing is swapped while the application still runs.
        QCOMPARE(test::readFile(install_ + QStringLiteral("/version.txt")), QByteArray("vecchia"));

        endApp();
        QCOMPARE(startedVersion(), QByteArray("nuova"));
        QCOMPARE(test::readFile(install_ + QStringLiteral("/version.txt")), QByteArray("nuova"));
        QVERIFY(waitUntil([&] { return entries(parent_).size() == 1; }, kScriptWaitMs));
        QCOMPARE(entries(parent_), QStringList{QStringLiteral("Vellutara")});
    }

    // The new folder is refused at the last step: the old install is put back and started.
    void aFailingMoveKeepsTheOldInstall() {
        const QString fakeBin = base_->filePath(QStringLiteral("bin"));
        // This mv fails when its second argument lies in a .vellutara-update- folder, as the new
        // install does, and hands other calls to /bin/mv. Moving the old folder aside and back
        // therefore still works.
        test::writeFile(fakeBin + QStringLiteral("/mv"),
                        "#!/bin/sh\n"
                        "case \"$2\" in *.vellutara-update-*) exit 1;; esac\n"
                        "exec /bin/mv \"$@\"\n",
                        test::kExecutable);
        // Put first and before the install starts, since the script inherits this PATH; the rest
        // stays so that its other commands are found.
        qputenv("PATH", QFile::encodeName(fakeBin) + ':' + previousPath_);

        const QByteArray archive = test::writeRelease(releaseArchive("nuova"), "nuova");
        UpdateInstaller updater = installer();
        runTask(updater.install(serve(archive, test::sha256Hex(archive)), {}), kScriptWaitMs);
        endApp();

        QCOMPARE(startedVersion(), QByteArray("vecchia"));
        QVERIFY(waitUntil([&] { return entries(parent_).size() == 1; }, kScriptWaitMs));
        QCOMPARE(entries(parent_), QStringList{QStringLiteral("Vellutara")});
        QCOMPARE(test::readFile(install_ + QStringLiteral("/version.txt")), QByteArray("vecchia"));
    }

    void aMissingNewFolderNeverRemovesTheOld() {
        const QString staging = parent_ + QStringLiteral("/.vellutara-update-vuota");
        QVERIFY(QDir().mkpath(staging));
        // startSwap is called directly, without download or checks, with a folder that does not
        // exist. It still reports that it started; the old program is then started again and the
        // staging folder cleared.
        QVERIFY(
            UpdateInstaller::startSwap(target(), staging + QStringLiteral("/Vellutara"), staging));
        endApp();
        QCOMPARE(startedVersion(), QByteArray("vecchia"));
        QVERIFY(waitUntil([&] { return entries(parent_).size() == 1; }, kScriptWaitMs));
        QCOMPARE(test::readFile(install_ + QStringLiteral("/version.txt")), QByteArray("vecchia"));
    }

    // A swap cut short after the old folder was set aside finds it again.
    void anInterruptedSwapIsRecovered() {
        // Leaves the state of a swap stopped halfway: no install folder, just the old one under
        // its .previous name. In the end that one has to be gone as well, or entries() would list
        // two.
        QVERIFY(QDir().rename(install_, install_ + QStringLiteral(".previous")));
        const QString staging = parent_ + QStringLiteral("/.vellutara-update-nuova");
        test::makeInstall(staging, "nuova");
        QVERIFY(
            UpdateInstaller::startSwap(target(), staging + QStringLiteral("/Vellutara"), staging));
        endApp();
        QCOMPARE(startedVersion(), QByteArray("nuova"));
        QVERIFY(waitUntil([&] { return entries(parent_).size() == 1; }, kScriptWaitMs));
        QCOMPARE(entries(parent_), QStringList{QStringLiteral("Vellutara")});
    }

    void integrityFailuresChangeNothing_data() {
        QTest::addColumn<QString>("sha256");
        QTest::newRow("digest of other bytes") << test::sha256Hex("altro");
        // The feed lets a release without a digest through, so this refusal is the installer's to
        // make.
        QTest::newRow("no digest") << QString();
    }
    void integrityFailuresChangeNothing() {
        QFETCH(QString, sha256);
        const QByteArray archive = test::writeRelease(releaseArchive("nuova"), "nuova");
        QCOMPARE(failureOf(serve(archive, sha256)), kIntegrity);
        QCOMPARE(quits_, 0);
        verifyUntouched();
    }

    void badArchivesChangeNothing_data() {
        QTest::addColumn<QList<test::ZipEntry>>("entries");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("L’archivio dell’aggiornamento non è valido.");
        const QString noApp =
            QStringLiteral("L’archivio dell’aggiornamento non contiene l’applicazione.");
        QTest::newRow("not a ZIP") << QList<test::ZipEntry>() << invalid;
        // Unpacked in a staging folder under parent_, the second name would resolve to
        // parent_/Vellutara/vellutara, the installed program itself. The first entry has the right
        // place and mode, so the refusal can come from the second alone.
        QTest::newRow("entry outside the staging folder")
            << QList<test::ZipEntry>{{QStringLiteral("Vellutara/vellutara"), "x", 0100755},
                                     {QStringLiteral("../Vellutara/vellutara"), "x", 0100755}}
            << invalid;
        QTest::newRow("program at the top, no install folder")
            << QList<test::ZipEntry>{{QStringLiteral("vellutara"), "x", 0100755}} << noApp;
        QTest::newRow("program not executable")
            << QList<test::ZipEntry>{{QStringLiteral("Vellutara/vellutara"), "x", 0100644}}
            << noApp;
    }
    void badArchivesChangeNothing() {
        QFETCH(QList<test::ZipEntry>, entries);
        QFETCH(QString, message);
        const QString path = releaseArchive("rotta");
        const QByteArray archive = entries.isEmpty() ? QByteArray("PK\x03\x04 non un archivio")
                                                     : test::writeZip(path, entries);
        // The digest fits the bytes in every row, so the integrity check passes and the archive
        // itself is judged.
        QCOMPARE(failureOf(serve(archive, test::sha256Hex(archive))), message);
        QCOMPARE(quits_, 0);
        verifyUntouched();
    }

    void aFailedDownloadChangesNothing() {
        *status_ = 404;
        UpdateInstaller updater = installer();
        // The digest matches the error page's body, so the 404 alone can stop the install.
        const AppRelease release = serve("Non trovato", test::sha256Hex("Non trovato"));
        try {
            runTask(updater.install(release, {}), kScriptWaitMs);
            QFAIL("the download was expected to fail");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional<int>(404));
            QVERIFY(!error.message().startsWith(QStringLiteral("Il file")));
        }
        verifyUntouched();
    }

    void onlyHttpsArchivesAreFetched() {
        UpdateInstaller::Options options;
        options.quit = [this] {
            ++quits_;
        };
        UpdateInstaller updater(target(), options);
        const QByteArray archive = test::writeRelease(releaseArchive("nuova"), "nuova");
        // Loopback over plain http, but without the tests' allowance.
        const AppRelease release = serve(archive, test::sha256Hex(archive));
        QVERIFY_THROWS_EXCEPTION(AppError, runTask(updater.install(release, {})));
        QCOMPARE(quits_, 0);
        verifyUntouched();
    }

    // A copy run from its build tree has no install folder to replace: it only offers the
    // link, and the browser only gets https addresses.
    void aBuildTreeCopyOnlyOpensTheLink() {
        QVERIFY(!canInstallUpdate());
        QVERIFY(!UpdateInstaller::running());
        const QByteArray archive = test::writeRelease(releaseArchive("nuova"), "nuova");
        const AppRelease release = serve(archive, test::sha256Hex(archive));
        QVERIFY_THROWS_EXCEPTION(AppError, runTask(downloadAndInstall(release, {})));
        verifyUntouched();

        test::FakePlatform platform;
        AppRelease secure = release;
        secure.url = QStringLiteral("https://download.example.it/Vellutara-1.0.5.zip");
        openDownloadPage(release);
        openDownloadPage(secure);
        // release.url is plain http on loopback, so just the second of the two calls reaches the
        // opener.
        QCOMPARE(platform.urlOpener->opened, QList<QUrl>{QUrl(secure.url)});
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
