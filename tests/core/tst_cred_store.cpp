/*
 * Checks the store that keeps one e-mail and password pair in an encrypted file, and the "never
 * ask" choice kept in the preferences. Each test works in its own temporary folder with a fixed
 * hardware id, both imposed through CredStore::Redirect, and drives the asynchronous calls to
 * their end with runTask. The file format is checked in both directions against the openssl tool.
 * Most of the remaining tests cover failure: a damaged file, another computer, a blocked folder or
 * a failing preferences store must give no value or the default.
 */
#include "build_config.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace vellutara;
using test::runTask;

namespace {

const QString kOpenssl = QStringLiteral("/usr/bin/openssl");
const QString kThisComputer = QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4");

// The pass phrase joins a fixed prefix and the hardware id, which ties a file to one computer:
// with another id the derived key no longer fits.
QByteArray passPhraseFor(const QString& hardwareId) {
    return QByteArray(build::kCredPassphrasePrefix) + hardwareId.toUtf8();
}

// Runs the Debian tool the way the file format is defined by; nothing when it fails.
std::optional<QByteArray> runOpenssl(const QStringList& extra, const QByteArray& input) {
    QProcess tool;
    // These options spell out the format: AES-256 in CBC mode, a key derived by PBKDF2 with 10000
    // rounds of SHA-256, and base64 (-a) on a single line (-A). The caller adds -d to decrypt;
    // with nothing added the tool encrypts.
    QStringList arguments{
        QStringLiteral("enc"),
        QStringLiteral("-aes-256-cbc"),
        QStringLiteral("-pbkdf2"),
        QStringLiteral("-iter"),
        QStringLiteral("10000"),
        QStringLiteral("-md"),
        QStringLiteral("sha256"),
        QStringLiteral("-a"),
        QStringLiteral("-A"),
        QStringLiteral("-pass"),
        QStringLiteral("pass:") + QString::fromUtf8(passPhraseFor(kThisComputer))};
    arguments << extra;
    tool.start(kOpenssl, arguments);
    if (!tool.waitForStarted())
        return std::nullopt;
    tool.write(input);
    // The tool reads its input to the end, so without closing the channel it would go on waiting
    // for more.
    tool.closeWriteChannel();
    // A timeout, a crash and a non-zero exit code all count as failure, so partial output is never
    // handed on.
    if (!tool.waitForFinished() || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        return std::nullopt;
    }
    return tool.readAllStandardOutput();
}

// Kept as a plain enum because the data table stores it as an int, and the switch in
// damagedFilesReadNothing compares that int with the names directly.
enum Damage {
    Emptied,
    CutInHalf,
    LastBlockMissing,
    CharacterChanged,
    NotBase64,
    NoSaltHeader,
    HeaderOnly,
};

int fileMode(const QString& path) {
    struct stat info {};
    // A file that cannot be examined gives -1, which equals no real mode, so the comparisons in
    // the tests fail instead of passing by chance.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

}  // namespace

class TestCredStore : public QObject {
    Q_OBJECT

private:
    QString folder() const { return dir_->filePath(QStringLiteral("Vellutara")); }
    QString filePath() const { return folder() + QStringLiteral("/credenziali.enc"); }

    // A missing or unreadable file gives empty content.
    QByteArray fileContent() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFile(const QByteArray& content) const {
        // Tests that never save have no folder yet, so it is made here. The file object closes at
        // the end of the function, which puts the content on disk before load() runs.
        QDir().mkpath(folder());
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    std::optional<CredPair> load() { return runTask(CredStore::load()); }
    void save(const QString& email, const QString& password) {
        runTask(CredStore::save(email, password));
    }

    // redirect_ points into the folder owned by dir_, so it is declared after it and goes away
    // before it, here as well as in cleanup().
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CredStore::Redirect> redirect_;

private Q_SLOTS:
    // A new folder for every test and data row, so no file from an earlier one can be read by
    // mistake.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The folder does not exist yet, as on a first run.
        redirect_ = std::make_unique<CredStore::Redirect>(folder(), kThisComputer);
    }

    void cleanup() {
        redirect_.reset();
        dir_.reset();
    }

    void roundTripKeepsThePairExactly_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "mario.rossi@edilrossi.it"
                               << "Cantiere2024";
        // Backslashes are written without raw strings: moc misreads a backslash inside one.
        QTest::newRow("quotes and escapes") << "o'neil@impresa.it"
                                            << "pa\"ss'wo\\rd\\n{\"e\":\"x\"}";
        QTest::newRow("accents and other scripts")
            << QStringLiteral("perù.età@città.it") << QStringLiteral("àèìòù€ Ωμέγα Пароль 密码 🔑");
        // Runs over many cipher blocks and ends in a character of two UTF-8 bytes, so a cut at the
        // end would show.
        QTest::newRow("long") << "lunga@impresa.it" << QString(4000, QLatin1Char('x')) + "£";
        QTest::newRow("blanks kept") << " a@b.it "
                                     << "  due spazi  ";
    }

    void roundTripKeepsThePairExactly() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        save(email, password);

        // One line of base64 in the tool's salted format, with nothing of the pair in clear.
        const QByteArray content = fileContent();
        // Only ten characters are fixed: they carry 60 of the header's 64 bits, and the eleventh
        // already mixes in bits of the random salt.
        QVERIFY(content.startsWith("U2FsdGVkX1"));  // "Salted__"
        QVERIFY(!content.contains('\n'));
        QVERIFY(QByteArray::fromBase64Encoding(content, QByteArray::AbortOnBase64DecodingErrors));
        QVERIFY(!content.contains(email.toUtf8()));

        const std::optional<CredPair> loaded = load();
        QVERIFY(loaded);
        QCOMPARE(loaded->email, email);
        QCOMPARE(loaded->password, password);
    }

    void eachSaveUsesAFreshSaltAndReplacesThePair() {
        save(QStringLiteral("a@b.it"), QStringLiteral("uno"));
        const QByteArray first = fileContent();
        save(QStringLiteral("a@b.it"), QStringLiteral("uno"));
        // The same pair is saved twice, so only a fresh salt can make the contents differ.
        QVERIFY(fileContent() != first);

        save(QStringLiteral("c@d.it"), QStringLiteral("due"));
        QCOMPARE(load(), (CredPair{QStringLiteral("c@d.it"), QStringLiteral("due")}));
        // Hidden files are listed too, so a temporary file left behind by the replacement would be
        // noticed.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("credenziali.enc")});
    }

    void theFileIsTheOwnersOnly() {
        save(QStringLiteral("a@b.it"), QStringLiteral("segreta"));
        QCOMPARE(fileMode(filePath()), 0600);

        // A file left readable by others is not copied: the replacement is private again.
        const auto readableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // Set explicitly, so the mode is 0644 whatever the umask of the process running the tests.
        QVERIFY(QFile::setPermissions(filePath(), readableByAll));
        QCOMPARE(fileMode(filePath()), 0644);
        save(QStringLiteral("a@b.it"), QStringLiteral("nuova"));
        QCOMPARE(fileMode(filePath()), 0600);
    }

    void anotherComputerReadsNothing() {
        save(QStringLiteral("a@b.it"), QStringLiteral("segreta"));

        redirect_->setHardwareId(QStringLiteral("00000000000000000000000000000000"));
        // Neither a damaged pair nor an error is expected here: a file that cannot be deciphered
        // reads like no file at all.
        QCOMPARE(load(), std::nullopt);

        // Reading elsewhere leaves the file alone for its own computer.
        redirect_->setHardwareId(kThisComputer);
        QCOMPARE(load(), (CredPair{QStringLiteral("a@b.it"), QStringLiteral("segreta")}));
    }

    void damagedFilesReadNothing_data() {
        QTest::addColumn<int>("damage");
        QTest::newRow("empty") << int(Emptied);
        QTest::newRow("cut in half") << int(CutInHalf);
        QTest::newRow("last block missing") << int(LastBlockMissing);
        QTest::newRow("one character changed") << int(CharacterChanged);
        QTest::newRow("not base64") << int(NotBase64);
        QTest::newRow("base64 without the salt header") << int(NoSaltHeader);
        QTest::newRow("header and salt only") << int(HeaderOnly);
    }

    void damagedFilesReadNothing() {
        QFETCH(int, damage);
        save(QStringLiteral("mario.rossi@edilrossi.it"), QStringLiteral("una password lunga"));
        QByteArray content = fileContent();
        // Decoded, the file is 8 bytes of header, 8 of salt and then cipher blocks of 16 bytes;
        // the cases below cut and patch at those positions.
        const QByteArray raw = QByteArray::fromBase64(content);
        switch (damage) {
            case Emptied:
                content.clear();
                break;
            case CutInHalf:
                content.truncate(content.size() / 2);
                break;
            case LastBlockMissing:
                // The last block holds the padding, so what is left ends in the middle of the
                // text.
                content = raw.first(raw.size() - 16).toBase64();
                break;
            case CharacterChanged: {
                // In the first cipher block, so the JSON itself is garbled.
                const qsizetype at = (16 + 4) * 4 / 3;
                // The new character differs from the old one and is still valid base64. In CBC
                // mode the change spoils its own block and some bits of the next, so the padding
                // at the end stays intact and the garbled text itself must be refused.
                content[at] = content[at] == 'A' ? 'B' : 'A';
                break;
            }
            case NotBase64:
                content = "questo non è un file cifrato\n";
                break;
            case NoSaltHeader:
                // The replacement is also 8 bytes long, so salt and cipher blocks keep their
                // places and only the header is wrong.
                content = QByteArray("Pepper__").append(raw.sliced(8)).toBase64();
                break;
            case HeaderOnly:
                // Well formed up to the salt, but with no cipher block to decipher.
                content = raw.first(16).toBase64();
                break;
        }
        writeFile(content);
        QCOMPARE(load(), std::nullopt);
    }

    void noFileReadsNothing() { QCOMPARE(load(), std::nullopt); }

    void clearRemovesTheFile() {
        save(QStringLiteral("a@b.it"), QStringLiteral("segreta"));
        QVERIFY(QFile::exists(filePath()));
        runTask(CredStore::clear());
        QVERIFY(!QFile::exists(filePath()));
        QCOMPARE(load(), std::nullopt);
        // Clearing again, with nothing there, is quiet.
        runTask(CredStore::clear());
    }

    void aClearAfterASaveWins() {
        // The sign-in screen may forget the pair while the prompt's save is still writing.
        QCoro::Task<> saving = CredStore::save(QStringLiteral("a@b.it"), QStringLiteral("x"));
        QCoro::Task<> clearing = CredStore::clear();
        runTask(std::move(saving));
        runTask(std::move(clearing));
        QVERIFY(!QFile::exists(filePath()));
    }

    void aFailedSaveIsQuietAndWritesNothing() {
        // The folder cannot be made: a plain file stands where it should be.
        const QString blocked = dir_->filePath(QStringLiteral("occupato"));
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Takes over from the redirect made in init() for this test only; being a local, it ends
        // before cleanup() resets the outer one.
        CredStore::Redirect elsewhere(blocked + QStringLiteral("/Vellutara"), kThisComputer);

        save(QStringLiteral("a@b.it"), QStringLiteral("segreta"));
        QCOMPARE(load(), std::nullopt);
        // The blocking file must be the only one in the folder, so the failed save left nothing
        // beside it.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"occupato"});
    }

    void neverAskIsKeptInThePreferences() {
        test::FakePlatform platform;
        const QString key = QStringLiteral("vn.cred.mai_chiedere");

        // Nothing is stored yet, and a missing value counts as false.
        QCOMPARE(runTask(CredStore::neverAsk()), false);

        runTask(CredStore::setNeverAsk(true));
        // Looks at the stored value directly, so a change of the key or of its type would fail
        // here even if reading and writing still agreed with each other.
        QCOMPARE(platform.preferences->values.value(key), QVariant(true));
        QCOMPARE(runTask(CredStore::neverAsk()), true);

        runTask(CredStore::setNeverAsk(false));
        QCOMPARE(runTask(CredStore::neverAsk()), false);
    }

    void aFailingPreferencesStoreIsQuiet() {
        test::FakePlatform platform;
        platform.preferences->values.insert(QStringLiteral("vn.cred.mai_chiedere"), true);

        platform.preferences->failReads = true;
        // The stored value is true, so the false seen here is the answer given when reading fails.
        QCOMPARE(runTask(CredStore::neverAsk()), false);

        platform.preferences->failWrites = true;
        runTask(CredStore::setNeverAsk(false));
        // Reads work again, which shows that the failed write left the old value in place and
        // raised nothing.
        platform.preferences->failReads = false;
        QCOMPARE(runTask(CredStore::neverAsk()), true);
    }

    void noPreferencesStoreIsQuiet() {
        // No FakePlatform is made in this test: reading must give the default and writing must
        // finish without an error.
        QCOMPARE(runTask(CredStore::neverAsk()), false);
        runTask(CredStore::setNeverAsk(true));
    }

    void theToolReadsOurFile() {
        if (!QFile::exists(kOpenssl))
            QSKIP("/usr/bin/openssl is not installed");
        const QString password = QStringLiteral("pa\"ss 密码 è");
        save(QStringLiteral("mario.rossi@edilrossi.it"), password);

        const std::optional<QByteArray> plain = runOpenssl({QStringLiteral("-d")}, fileContent());
        QVERIFY(plain);
        // The last argument turns exceptions off: text that is not JSON gives a discarded value,
        // which the next check rejects.
        const auto object = nlohmann::json::parse(plain->toStdString(), nullptr, false);
        QVERIFY(object.is_object());
        // Exactly the two keys e and p, so anything more added to the file would show here.
        QCOMPARE(object.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(object.value("e", "")), "mario.rossi@edilrossi.it");
        QCOMPARE(QString::fromStdString(object.value("p", "")), password);
    }

    void weReadTheToolsFile_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("email");  // empty: nothing is read
        QTest::addColumn<QString>("password");
        QTest::newRow("pair") << QByteArray(R"({"e":"a@b.it","p":"segreta"})") << "a@b.it"
                              << "segreta";
        QTest::newRow("other keys and order")
            << QByteArray("{\"x\":1,\"p\":\"è\\\"\",\"e\":\"a@b.it\"}") << "a@b.it"
            << QStringLiteral("è\"");
        // A number is accepted and read as its text. The rows further down differ: with p missing
        // or null, or e empty, the whole pair is dropped, never half of it.
        QTest::newRow("number as password") << QByteArray(R"({"e":"a@b.it","p":1234})") << "a@b.it"
                                            << "1234";
        QTest::newRow("no p") << QByteArray(R"({"e":"a@b.it"})") << ""
                              << "";
        QTest::newRow("empty e") << QByteArray(R"({"e":"","p":"segreta"})") << ""
                                 << "";
        QTest::newRow("null p") << QByteArray(R"({"e":"a@b.it","p":null})") << ""
                                << "";
        QTest::newRow("a list") << QByteArray(R"(["a@b.it","segreta"])") << ""
                                << "";
        QTest::newRow("not JSON") << QByteArray("a@b.it segreta") << ""
                                  << "";
    }

    void weReadTheToolsFile() {
        if (!QFile::exists(kOpenssl))
            QSKIP("/usr/bin/openssl is not installed");
        QFETCH(QByteArray, plain);
        QFETCH(QString, email);
        QFETCH(QString, password);

        // The file comes from the tool alone, without any save(), so an error made alike in our
        // writing and reading cannot hide.
        const std::optional<QByteArray> enciphered = runOpenssl({}, plain);
        QVERIFY(enciphered);
        // A line break at the end, as an editor would leave, is no damage.
        writeFile(*enciphered + "\n");

        const std::optional<CredPair> loaded = load();
        if (email.isEmpty()) {
            QCOMPARE(loaded, std::nullopt);
        } else {
            QCOMPARE(loaded, (CredPair{email, password}));
        }
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestCredStore)
#include "tst_cred_store.moc"
