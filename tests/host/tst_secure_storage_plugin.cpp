/*
 * Exercises the secret store on real files in a temporary folder: values come back as written, are
 * unreadable on disk, and read as nothing when the file was altered, put under another key's name
 * or opened with another identity. The tests write through the plugin, then inspect or change the
 * file directly and read again, often with a second plugin object so that the answer has to come
 * from disk.
 */
#include "plugins/secure_storage_plugin.h"
#include "suite_main.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/crypto.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using vellutara::host::SecureStoragePlugin;

namespace {

// Same shape as localIdentity() gives: a machine part, a newline, a user number.
const QByteArray kIdentity = QByteArrayLiteral("c0ffee0123456789abcdef0123456789\n1000");
// QByteArrayLiteral takes its length from the array, so the bytes after the zero are kept; a store
// that treated values as C strings would lose them.
const QByteArray kSecret = QByteArrayLiteral("refresh-token:7f3a9c\x00\x01\xff-fine");

// Keeps only the permission bits, so a folder's 040700 becomes 0700. A path that cannot be
// examined gives 0, which none of the tests expects.
unsigned _mode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QByteArray _contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// OpenSSL takes new allocation functions only until it has allocated anything: whether it still
// does tells whether it was ever set up in this process.
bool _cryptographyUntouched() {
    // Returns 1 only if the swap was accepted. The replacements forward to the C library, so
    // OpenSSL goes on working with them afterwards.
    return CRYPTO_set_mem_functions(
               [](size_t size, const char*, int) { return std::malloc(size); },
               [](void* block, size_t size, const char*, int) { return std::realloc(block, size); },
               [](void* block, const char*, int) { std::free(block); }) == 1;
}

// Writes past the plugin. A file that could not be opened keeps its valid content, and the tests
// expecting nullopt then fail.
void _replace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

}  // namespace

class TestSecureStoragePlugin : public QObject {
    Q_OBJECT

private:
    QString folder() const { return dir_.filePath(QStringLiteral("data/secure_storage")); }

    QTemporaryDir dir_;

private Q_SLOTS:
    // Runs before each test and each data row, so none finds another's files.
    void init() { QDir(folder()).removeRecursively(); }

    // First of the suite: nothing before it may have used OpenSSL in this process.
    void noSecretAskedSetsUpNoCryptography() {
        SecureStoragePlugin storage(folder(), kIdentity);
        QCOMPARE(storage.read(QStringLiteral("token")), std::nullopt);
        storage.remove(QStringLiteral("token"));
        // Has to precede the write below, which encrypts.
        QVERIFY(_cryptographyUntouched());

        storage.write(QStringLiteral("token"), kSecret);
        QCOMPARE(SecureStoragePlugin(folder(), kIdentity).read(QStringLiteral("token")), kSecret);
    }

    void valuesRoundTrip() {
        SecureStoragePlugin storage(folder(), kIdentity);
        QCOMPARE(storage.read(QStringLiteral("token")), std::nullopt);

        storage.write(QStringLiteral("token"), kSecret);
        // An empty value is stored, not taken as a removal: it reads back as an empty array, while
        // a missing key reads as nullopt.
        storage.write(QStringLiteral("vuoto"), QByteArray());
        QCOMPARE(storage.read(QStringLiteral("token")), kSecret);
        QCOMPARE(storage.read(QStringLiteral("vuoto")), QByteArray());
        QVERIFY(!_contents(storage.filePath(QStringLiteral("token"))).contains("refresh-token"));

        storage.write(QStringLiteral("token"), QByteArrayLiteral("nuovo"));
        QCOMPARE(SecureStoragePlugin(folder(), kIdentity).read(QStringLiteral("token")),
                 QByteArrayLiteral("nuovo"));

        storage.remove(QStringLiteral("token"));
        storage.remove(QStringLiteral("mai_scritto"));
        QCOMPARE(storage.read(QStringLiteral("token")), std::nullopt);
        QCOMPARE(storage.read(QStringLiteral("vuoto")), QByteArray());
    }

    void filesAreNamedByDigestAndPrivate() {
        SecureStoragePlugin storage(folder(), kIdentity);
        // The slash would split the name into folders if the key itself were the file name.
        storage.write(QStringLiteral("utente@example.it/password"), kSecret);

        QCOMPARE(_mode(folder()), 0700u);
        // Hidden files are listed too, so a leftover temporary file with a dot name would break
        // the count of one.
        const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(files[0]).hasMatch());
        QCOMPARE(_mode(QDir(folder()).filePath(files[0])), 0600u);
    }

    void anOpenFolderIsClosedOnWrite() {
        QVERIFY(QDir().mkpath(folder()));
        // Mode 0755 on a folder that already exists: the write has to tighten it, not just create
        // new folders with the right mode.
        QVERIFY(QFile::setPermissions(
            folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        SecureStoragePlugin storage(folder(), kIdentity);
        storage.write(QStringLiteral("token"), kSecret);
        QCOMPARE(_mode(folder()), 0700u);
    }

    void everyWriteHasItsOwnNonce() {
        SecureStoragePlugin storage(folder(), kIdentity);
        const QString path = storage.filePath(QStringLiteral("token"));
        storage.write(QStringLiteral("token"), kSecret);
        const QByteArray first = _contents(path);
        storage.write(QStringLiteral("token"), kSecret);
        const QByteArray second = _contents(path);
        // Equal lengths show that the difference lies in the bytes: with a repeated nonce, the
        // same key and text would encrypt to the same file.
        QCOMPARE(first.size(), second.size());
        QVERIFY(first != second);
        QCOMPARE(storage.read(QStringLiteral("token")), kSecret);
    }

    void aTamperedFileReadsAsNothing_data() {
        QTest::addColumn<int>("offset");  // the byte flipped; -1 cuts the tag short
        QTest::newRow("format mark") << 0;
        QTest::newRow("nonce") << 6;
        QTest::newRow("tag") << 20;
        QTest::newRow("cipher text") << 40;
        QTest::newRow("truncated") << -1;
    }

    void aTamperedFileReadsAsNothing() {
        QFETCH(int, offset);
        SecureStoragePlugin storage(folder(), kIdentity);
        storage.write(QStringLiteral("token"), kSecret);
        const QString path = storage.filePath(QStringLiteral("token"));
        QByteArray bytes = _contents(path);
        if (offset < 0) {
            bytes.truncate(20);
        } else {
            // The row must touch a byte that exists: offset 40 needs a file of at least 41 bytes.
            QVERIFY(offset < bytes.size());
            bytes[offset] = char(bytes[offset] ^ 0x01);
        }
        _replace(path, bytes);
        QCOMPARE(storage.read(QStringLiteral("token")), std::nullopt);
    }

    void aFileUnderAnotherKeysNameReadsAsNothing() {
        SecureStoragePlugin storage(folder(), kIdentity);
        storage.write(QStringLiteral("token"), kSecret);
        storage.write(QStringLiteral("altro"), QByteArrayLiteral("x"));
        // The copied bytes are intact and belong to the same identity; only the key name differs,
        // so that alone must make the read fail.
        _replace(storage.filePath(QStringLiteral("altro")),
                 _contents(storage.filePath(QStringLiteral("token"))));
        QCOMPARE(storage.read(QStringLiteral("altro")), std::nullopt);
    }

    void aCopiedFileDoesNotOpenElsewhere_data() {
        QTest::addColumn<QByteArray>("identity");
        // Each row changes one half of the identity and keeps the other, so neither half can be
        // ignored.
        QTest::newRow("another machine")
            << QByteArrayLiteral("0123456789abcdef0123456789abcdef\n1000");
        QTest::newRow("another user")
            << QByteArrayLiteral("c0ffee0123456789abcdef0123456789\n1001");
    }

    void aCopiedFileDoesNotOpenElsewhere() {
        QFETCH(QByteArray, identity);
        SecureStoragePlugin(folder(), kIdentity).write(QStringLiteral("token"), kSecret);
        QCOMPARE(SecureStoragePlugin(folder(), identity).read(QStringLiteral("token")),
                 std::nullopt);
        // The refused read must have left the file as it was.
        QCOMPARE(SecureStoragePlugin(folder(), kIdentity).read(QStringLiteral("token")), kSecret);
    }

    void localIdentityNamesMachineAndUser() {
        const QByteArray identity = SecureStoragePlugin::localIdentity();
        const QList<QByteArray> parts = identity.split('\n');
        // Exactly two parts also means the machine part carries no newline of its own: one left at
        // its end would give three.
        QCOMPARE(parts.size(), 2);
        QVERIFY(!parts[0].isEmpty());
        QCOMPARE(parts[1], QByteArray::number(qulonglong(::getuid())));
    }
};

VELLUTARA_TEST_MAIN(TestSecureStoragePlugin)
#include "tst_secure_storage_plugin.moc"
