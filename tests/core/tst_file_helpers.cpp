#include "core/file_helpers.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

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
    explicit DiskFullAfter(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFullAfter() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    DiskFullAfter(const DiskFullAfter&) = delete;
    DiskFullAfter& operator=(const DiskFullAfter&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

const QByteArray kBig(64 * 1024, 'x');

QByteArray _read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    painter.end();
    return bytes;
}

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

}  // namespace

class TestFileHelpers : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;
    std::unique_ptr<test::FakePlatform> platform_;
    std::unique_ptr<QTemporaryDir> dir_;

private Q_SLOTS:
    void initTestCase() {
        // The user's temporary directory is one the test owns, so it can look inside.
        QVERIFY(tmp_.isValid());
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        QCOMPARE(QDir::tempPath(), QDir(tmp_.path()).canonicalPath());
    }

    void init() {
        AnimationDriver::instance().setManualClock(true);
        platform_ = std::make_unique<test::FakePlatform>();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void cleanup() { platform_.reset(); }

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
                                  << "bozza." << Types{};
        QTest::newRow("document number") << "Fattura 12/2026.pdf"
                                         << "Fattura 12_2026.pdf" << pdf;
    }

    void saveOffersOneTypeAfterTheExtension() {
        QFETCH(QString, name);
        QFETCH(QString, suggested);
        QFETCH(Types, types);
        const QString target = dir_->filePath(QStringLiteral("scelto"));
        platform_->filePanels->savePath = target;

        const std::optional<QString> saved =
            runTask(salvaFile(name, QByteArrayLiteral("%PDF-1.4 contenuto")));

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
            DiskFullAfter full(1024);
            QVERIFY_THROWS_EXCEPTION(AppError,
                                     runTask(salvaFile(QStringLiteral("Fattura.pdf"), kBig)));
        }
        QCOMPARE(_read(target), QByteArrayLiteral("vecchio"));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Fattura.pdf"});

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
        QVERIFY(runTask(stampaPdf(QStringLiteral("Fattura 12/2026"), pdf)));
        QCOMPARE(platform_->printing->printed.size(), size_t(1));
        QCOMPARE(platform_->printing->printed.front().jobName, QStringLiteral("Fattura 12/2026"));
        QCOMPARE(platform_->printing->printed.front().pdf, pdf);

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
        QTest::newRow("climbing out") << "../../.bashrc"
                                      << "vellutara_.._.._.bashrc";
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

    void aRefusedOpenLeavesTheFileAndAFailedWriteOpensNothing() {
        platform_->urlOpener->systemAccepts = false;
        QCOMPARE(apriConAppPredefinita(QStringLiteral("Fattura.pdf"), QByteArrayLiteral("pdf")),
                 std::nullopt);
        QCOMPARE(platform_->urlOpener->opened.size(), 1);
        QCOMPARE(_read(platform_->urlOpener->opened.front().toLocalFile()),
                 QByteArrayLiteral("pdf"));

        platform_->urlOpener->systemAccepts = true;
        {
            DiskFullAfter full(1024);
            QVERIFY_THROWS_EXCEPTION(FileError,
                                     apriConAppPredefinita(QStringLiteral("Grande.pdf"), kBig));
        }
        QCOMPARE(platform_->urlOpener->opened.size(), 1);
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
        AnimationDriver::instance().advance(49'984);
        QVERIFY(!deleting.isReady());
        AnimationDriver::instance().advance(16);
        QVERIFY(deleting.isReady());
        runTask(std::move(deleting));
        QVERIFY(QFileInfo(path).isDir());
    }

    void aFileLetGoBetweenAttemptsIsDeletedOnTheNext() {
        const QString path = dir_->filePath(QStringLiteral("tenuto.pdf"));
        QVERIFY(QDir().mkpath(path));

        QCoro::Task<> deleting = eliminaTemporaneo(path);
        AnimationDriver::instance().advance(15'000);  // the second attempt has failed too
        QVERIFY(QDir().rmdir(path));
        _write(path, QByteArrayLiteral("pdf"));

        AnimationDriver::instance().advance(4984);
        QVERIFY(QFile::exists(path));
        AnimationDriver::instance().advance(16);
        QVERIFY(!QFile::exists(path));
        QVERIFY(deleting.isReady());
    }
};

QTEST_MAIN(TestFileHelpers)
#include "tst_file_helpers.moc"
