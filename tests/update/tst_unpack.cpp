/*
 * Runs the updater's unpack step on zip archives built on the spot and checks what lands on disk.
 * One group of cases unpacks good archives, written by the suite's own helper or by the system's
 * zip program, and compares modes, contents and links. The other feeds in entries that point
 * outside the folder, clash with each other or are damaged, and expects one fixed refusal message.
 * The cases share a temporary folder, but each gets an archive path and a staging folder of its
 * own, set up before it runs.
 */
#include "core/update_installer.h"
#include "models/app_error.h"
#include "release_archive.h"
#include "suite_main.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::ZipEntry;
using test::zipFolder;
using test::zipLink;

namespace {

const QString kRefused = QStringLiteral("L’archivio dell’aggiornamento non è valido.");

// The permission bits of `path` as a Unix mode. Qt's flags have their own layout, so each one is
// mapped to its octal bit: read, write and execute for the owner plus read and execute for group
// and others add up to 0755. QFileInfo follows links, so a link gives its target's mode.
int unixMode(const QString& path) {
    const QFile::Permissions permissions = QFileInfo(path).permissions();
    const std::pair<QFile::Permission, int> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01}};
    int mode = 0;
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// Unpacks and returns the message of the AppError thrown, or an empty string when nothing was
// thrown, so an archive accepted by mistake fails the comparison with kRefused. Other exception
// types pass through.
QString unpackFailure(const QString& archive, const QString& folder) {
    try {
        UpdateInstaller::unpack(archive, folder);
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

}  // namespace

class TestUnpack : public QObject {
    Q_OBJECT

    // One folder for the suite, so the data tables can name paths in it; each case unpacks
    // into a fresh staging folder beside the shared "outside" one, which must stay empty.
    QTemporaryDir base_;
    // Built from base_, so it must stay declared after it: members are initialised in the order of
    // declaration.
    QString outside_ = base_.filePath(QStringLiteral("outside"));
    QString archive_;
    QString staging_;
    int case_ = 0;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(base_.isValid());
        QVERIFY(QDir().mkpath(outside_));
    }
    // Qt Test calls this before every test function and again before every data row, so a row
    // never meets the files of the one before. The first run gets update-1.zip and staging-1.
    void init() {
        ++case_;
        archive_ = base_.filePath(QStringLiteral("update-%1.zip").arg(case_));
        staging_ = base_.filePath(QStringLiteral("staging-%1").arg(case_));
        QVERIFY(QDir().mkpath(staging_));
    }

    void keepsTheTreeModesAndInnerLinks() {
        // The modes carry the file type above the permission bits: 0100755 is a regular file with
        // 0755, 040555 a folder with 0555. "Vellutara/dati/" has no entry of its own, so unpacking
        // has to create it for nota.txt.
        test::writeZip(archive_,
                       {zipFolder(QStringLiteral("Vellutara/")),
                        {QStringLiteral("Vellutara/vellutara"), "#!/bin/sh\n", 0100755},
                        {QStringLiteral("Vellutara/dati/nota.txt"), "riservata", 0100600},
                        {QStringLiteral("Vellutara/libApp.so.1"), "ELF"},
                        zipLink(QStringLiteral("Vellutara/libApp.so"), "libApp.so.1"),
                        zipLink(QStringLiteral("Vellutara/collegamento"), "dati/nota.txt"),
                        {QStringLiteral("Vellutara/sola-lettura/"), {}, 040555},
                        {QStringLiteral("Vellutara/sola-lettura/leggimi"), "testo"}});
        UpdateInstaller::unpack(archive_, staging_);

        const QString root = staging_ + QStringLiteral("/Vellutara");
        const QFileInfo program(root + QStringLiteral("/vellutara"));
        QVERIFY(program.isFile());
        QCOMPARE(unixMode(program.filePath()), 0755);
        const QFileInfo note(root + QStringLiteral("/dati/nota.txt"));
        QCOMPARE(test::readFile(note.filePath()), QByteArray("riservata"));
        QCOMPARE(unixMode(note.filePath()), 0600);

        const QFileInfo link(root + QStringLiteral("/libApp.so"));
        QVERIFY(link.isSymLink());
        // symLinkTarget() gives an absolute path even though the link holds the relative
        // "libApp.so.1".
        QCOMPARE(link.symLinkTarget(), root + QStringLiteral("/libApp.so.1"));
        QCOMPARE(test::readFile(root + QStringLiteral("/collegamento")), QByteArray("riservata"));

        // A read-only folder is still filled, then gets its own mode.
        const QFileInfo readOnly(root + QStringLiteral("/sola-lettura"));
        QCOMPARE(unixMode(readOnly.filePath()), 0555);
        QCOMPARE(test::readFile(readOnly.filePath() + QStringLiteral("/leggimi")),
                 QByteArray("testo"));
        // Writable again, so the temporary folder can be removed.
        QFile::setPermissions(readOnly.filePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A release is zipped from the installed folder with Info-ZIP ("zip -ry"): its modes and
    // links come back as they were.
    void readsWhatTheZipToolWrites() {
        const QString zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
        if (zipTool.isEmpty())
            QSKIP("no zip program on this machine");
        const QString stage = staging_ + QStringLiteral("-stage");
        test::writeFile(stage + QStringLiteral("/Vellutara/vellutara"), "#!/bin/sh\n",
                        test::kExecutable);
        test::writeFile(stage + QStringLiteral("/Vellutara/libApp.so.1"), "ELF");
        // The target is stored as given, so the link is relative and still resolves once unpacked
        // elsewhere.
        QVERIFY(QFile::link(QStringLiteral("libApp.so.1"),
                            stage + QStringLiteral("/Vellutara/libApp.so")));
        QProcess zip;
        zip.setWorkingDirectory(stage);
        // -r descends into the folder and -y stores links as links instead of copying their
        // targets. Running inside `stage` makes the entry names start at "Vellutara/".
        zip.start(zipTool, {QStringLiteral("-qry"), archive_, QStringLiteral("Vellutara")});
        QVERIFY(zip.waitForFinished());
        QCOMPARE(zip.exitCode(), 0);

        UpdateInstaller::unpack(archive_, staging_);
        const QString root = staging_ + QStringLiteral("/Vellutara");
        QCOMPARE(unixMode(root + QStringLiteral("/vellutara")), 0755);
        const QFileInfo link(root + QStringLiteral("/libApp.so"));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), root + QStringLiteral("/libApp.so.1"));
    }

    // Nothing an archive holds may reach outside the folder it is unpacked in.
    void refusesWhatWouldLeaveTheFolder_data() {
        QTest::addColumn<QList<ZipEntry>>("entries");
        // From staging-1 this resolves to "outside" beside it, the folder checked after each row.
        const QString evil = QStringLiteral("../outside/evil");
        QTest::newRow("parent in the name") << QList<ZipEntry>{{evil, "x"}};
        QTest::newRow("parent after a folder")
            << QList<ZipEntry>{{QStringLiteral("Vellutara/../../outside/evil"), "x"}};
        QTest::newRow("absolute name")
            << QList<ZipEntry>{{outside_ + QStringLiteral("/evil"), "x"}};
        QTest::newRow("link to an absolute path")
            << QList<ZipEntry>{zipLink(QStringLiteral("Vellutara/evil"), outside_.toUtf8())};
        QTest::newRow("link upwards")
            << QList<ZipEntry>{zipLink(QStringLiteral("Vellutara/evil"), "../../outside")};
        // The target starts with a plain folder name, so looking only for a leading ".." would
        // miss it. From Vellutara it enters sub, then climbs to Vellutara, the staging folder and
        // the base, and ends in "outside".
        QTest::newRow("link that climbs after a folder")
            << QList<ZipEntry>{zipFolder(QStringLiteral("Vellutara/sub/")),
                               zipLink(QStringLiteral("Vellutara/evil"), "sub/../../../outside")};
        // The link itself stays inside; the clash is the second entry, which has the link's name
        // and could be written through it.
        QTest::newRow("file written over a link")
            << QList<ZipEntry>{zipLink(QStringLiteral("Vellutara/evil"), "altro"),
                               {QStringLiteral("Vellutara/evil"), "x"}};
        QTest::newRow("the same file twice")
            << QList<ZipEntry>{{QStringLiteral("Vellutara/vellutara"), "uno"},
                               {QStringLiteral("Vellutara/vellutara"), "due"}};
    }
    void refusesWhatWouldLeaveTheFolder() {
        QFETCH(QList<ZipEntry>, entries);
        test::writeZip(archive_, entries);
        QCOMPARE(unpackFailure(archive_, staging_), kRefused);
        // QDir::System makes the listing include broken links too, which would otherwise go
        // unnoticed.
        QCOMPARE(QDir(outside_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
    }

    void refusesDamagedArchives() {
        test::writeFile(archive_, "PK\x03\x04 questo non è un archivio");
        QCOMPARE(unpackFailure(archive_, staging_), kRefused);

        // One byte changed inside an entry's data: its checksum no longer holds.
        QByteArray bytes = test::writeRelease(archive_, "nuova");
        // XOR with a nonzero value changes the byte whatever it held.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
        test::writeFile(archive_, bytes);
        // A second folder, so that this refusal can't come from anything the first attempt left in
        // staging_.
        const QString damaged = staging_ + QStringLiteral("-damaged");
        QVERIFY(QDir().mkpath(damaged));
        QCOMPARE(unpackFailure(archive_, damaged), kRefused);
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestUnpack)
#include "tst_unpack.moc"
