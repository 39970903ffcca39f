/*
 * Keeps one e-mail and password pair in an enciphered file whose key depends on this computer's
 * identifier, so a copy taken elsewhere does not open. The public coroutines work out the path and
 * pass phrase on the calling thread, then leave key derivation and disk access to a single worker
 * and await it. Saving goes from JSON through _encipher() to the file, and loading runs the same
 * steps backwards. The choice never to be asked lives apart, in the platform preferences. Failures
 * end as an empty result or as no change.
 */
#include "core/cred_store.h"

#include "build_config.h"
#include "kit/platform_channels.h"
#include "models/json_decode.h"
#include "models/rec.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <utility>

namespace vellutara {

namespace {

constexpr char _fileName[] = "credenziali.enc";
constexpr char _neverAskKey[] = "vn.cred.mai_chiedere";

// The salted format of `openssl enc`: "Salted__", eight bytes of salt, then the cipher text.
// Key and initialisation vector come from PBKDF2 over SHA-256 at the tool's default count.
constexpr QByteArrayView _saltMagic = "Salted__";
constexpr int _saltLength = 8;
constexpr int _keyLength = 32;
constexpr int _ivLength = 16;
// The count is not stored in the file, so another value here would make the files already saved
// undecipherable.
constexpr int _iterations = 10000;
// A pair of credentials is a few hundred bytes; anything far larger is not our file.
constexpr qint64 _largestFile = 1 << 20;

constexpr auto _ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Set while a Redirect lives. They are read on the calling thread before work is queued, so the
// worker does not touch them.
std::optional<QString> redirectedFolder;
std::optional<QString> redirectedHardwareId;

QString _folder() {
    if (redirectedFolder)
        return *redirectedFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString _filePath() {
    return QDir(_folder()).filePath(QString::fromLatin1(_fileName));
}

// The host name stands in when the system offers no identifier. In that case renaming the computer
// changes the key, and the saved pair can no longer be read.
QString _hardwareId() {
    if (redirectedHardwareId)
        return *redirectedHardwareId;
    const QByteArray machineId = QSysInfo::machineUniqueId();
    if (!machineId.isEmpty())
        return QString::fromLatin1(machineId);
    return QSysInfo::machineHostName();
}

// Built on each use and never kept.
QByteArray _passPhrase() {
    return QByteArray(build::kCredPassphrasePrefix) + _hardwareId().toUtf8();
}

// Key followed by initialisation vector, wiped when it goes.
struct KeyMaterial {
    // One derivation fills all 48 bytes: 0 to 31 are the key, 32 to 47 the initialisation vector.
    unsigned char bytes[_keyLength + _ivLength];
    // OPENSSL_cleanse is used because a plain memset on memory about to go away may be optimised
    // out.
    ~KeyMaterial() { OPENSSL_cleanse(bytes, sizeof bytes); }
    const unsigned char* key() const { return bytes; }
    const unsigned char* iv() const { return bytes + _keyLength; }
};

// The same pass phrase and salt give the same 48 bytes, which is why the file needs to carry only
// the salt.
bool _derive(const QByteArray& passPhrase, const unsigned char* salt, KeyMaterial& out) {
    return PKCS5_PBKDF2_HMAC(passPhrase.constData(), int(passPhrase.size()), salt, _saltLength,
                             _iterations, EVP_sha256(), int(sizeof out.bytes), out.bytes) == 1;
}

std::optional<QByteArray> _aes(bool encipher, const KeyMaterial& material, QByteArrayView in) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, material.key(),
                                      material.iv(), encipher ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes when enciphering, hence the spare block. For 40 bytes of input,
    // the update writes 32 and the final step 16, so the buffer of 56 is cut to 48.
    QByteArray out(in.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(context.get(), outBytes, &written,
                         reinterpret_cast<const unsigned char*>(in.data()), int(in.size())) != 1) {
        return std::nullopt;
    }
    // Deciphering with the wrong pass phrase nearly always fails here, on the padding.
    if (EVP_CipherFinal_ex(context.get(), outBytes + written, &tail) != 1)
        return std::nullopt;
    out.resize(written + tail);
    return out;
}

// What `openssl enc -aes-256-cbc -pbkdf2 -md sha256 -a -A` writes for `plain`.
std::optional<QByteArray> _encipher(const QByteArray& passPhrase, const QByteArray& plain) {
    // A fresh salt for each save, so saving the same pair twice gives different text, under a
    // different key and vector.
    unsigned char salt[_saltLength];
    if (RAND_bytes(salt, _saltLength) != 1)
        return std::nullopt;
    KeyMaterial material;
    if (!_derive(passPhrase, salt, material))
        return std::nullopt;
    const std::optional<QByteArray> cipherText = _aes(true, material, plain);
    if (!cipherText)
        return std::nullopt;
    QByteArray salted = _saltMagic.toByteArray();
    salted.append(reinterpret_cast<const char*>(salt), _saltLength);
    salted.append(*cipherText);
    return salted.toBase64();
}

// The reverse of `_encipher`; nothing for text that is not base64 of a salted cipher text made
// with this pass phrase.
std::optional<QByteArray> _decipher(const QByteArray& passPhrase, const QByteArray& text) {
    // Trimmed first because decoding stops at any character outside the alphabet, and a newline at
    // the end of the file would be one.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& salted = *decoded;
    const qsizetype headerLength = _saltMagic.size() + _saltLength;
    const qsizetype bodyLength = salted.size() - headerLength;
    // The header takes 16 bytes, so 64 decoded bytes leave a body of 48, three whole blocks.
    // Shorter text gives a zero or negative length and is refused here, before the salt is read or
    // the body sliced.
    if (!salted.startsWith(_saltMagic) || bodyLength <= 0 || bodyLength % 16 != 0)
        return std::nullopt;
    KeyMaterial material;
    const auto* salt =
        reinterpret_cast<const unsigned char*>(salted.constData()) + _saltMagic.size();
    if (!_derive(passPhrase, salt, material))
        return std::nullopt;
    return _aes(false, material, QByteArrayView(salted).sliced(headerLength));
}

// An absent or null entry becomes an empty string, which _readFile() then treats as no pair at
// all.
QString _textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return QString();
    return jsonText(*found);
}

std::optional<CredPair> _readFile(const QString& path, const QByteArray& passPhrase) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit shows that a file is too large without reading all
    // of it: 1048576 bytes pass, 1048577 do not.
    const QByteArray text = file.read(_largestFile + 1);
    if (text.size() > _largestFile)
        return std::nullopt;
    const std::optional<QByteArray> plain = _decipher(passPhrase, text);
    if (!plain)
        return std::nullopt;
    // A wrong pass phrase can by chance leave valid padding, so the result still has to prove
    // itself as a JSON object. Text that does not parse becomes a null value and fails the next
    // test.
    const Json object = tryDecodeJson(*plain).value_or(Json());
    if (!object.is_object())
        return std::nullopt;
    CredPair pair{_textOf(object, "e"), _textOf(object, "p")};
    if (pair.email.isEmpty() || pair.password.isEmpty())
        return std::nullopt;
    return pair;
}

void _writeFile(const QString& path, const QByteArray& passPhrase, const QString& email,
                const QString& password) {
    const Json object = {{"e", email.toStdString()}, {"p", password.toStdString()}};
    const std::string plain = object.dump();
    // Enciphering comes before any disk access, so a failure here leaves the earlier file as it
    // was.
    const std::optional<QByteArray> text = _encipher(passPhrase, QByteArray::fromStdString(plain));
    if (!text)
        return;
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Before the first byte, so the pair is never readable by anyone else, even for a moment.
    if (!file.setPermissions(_ownerOnly)) {
        // Nothing has been committed yet, so giving up here keeps the previous file in place.
        file.cancelWriting();
        return;
    }
    file.write(*text);
    file.commit();
}

// One worker, so a save followed by a clear reaches the disk in that order.
QThreadPool& _worker() {
    static QThreadPool pool;
    // A static initialiser runs once, even with several threads arriving together, so the limit of
    // one thread is set before the pool is first handed out.
    static const bool single = (pool.setMaxThreadCount(1), true);
    Q_UNUSED(single);
    return pool;
}

}  // namespace

QCoro::Task<std::optional<CredPair>> CredStore::load() {
    const QString path = _filePath();
    const QByteArray passPhrase = _passPhrase();
    // Loading shares the worker with save() and clear(), so it sees the effect of those queued
    // before it. The lambda holds copies, and a Redirect that ends meanwhile does not change the
    // file being read.
    QFuture<std::optional<CredPair>> reading =
        QtConcurrent::run(&_worker(), [path, passPhrase]() -> std::optional<CredPair> {
            try {
                return _readFile(path, passPhrase);
            } catch (...) {
                return std::nullopt;
            }
        });
    co_return co_await reading;
}

QCoro::Task<> CredStore::save(QString email, QString password) {
    const QString path = _filePath();
    const QByteArray passPhrase = _passPhrase();
    QFuture<void> writing = QtConcurrent::run(&_worker(), [path, passPhrase, email, password] {
        try {
            _writeFile(path, passPhrase, email, password);
        } catch (...) {
        }
    });
    co_await writing;
}

// Removes only the file; the choice kept by setNeverAsk() stays. A missing file counts as already
// cleared.
QCoro::Task<> CredStore::clear() {
    const QString path = _filePath();
    QFuture<void> removing = QtConcurrent::run(&_worker(), [path] {
        if (QFile::exists(path))
            QFile::remove(path);
    });
    co_await removing;
}

// A preference that was never stored reads as false, the same as a failing store.
QCoro::Task<bool> CredStore::neverAsk() {
    try {
        co_return platform::platformChannel<platform::Preferences>()
            .getBool(QString::fromLatin1(_neverAskKey))
            .value_or(false);
    } catch (const platform::PlatformError&) {
        co_return false;
    }
}

QCoro::Task<> CredStore::setNeverAsk(bool never) {
    try {
        platform::platformChannel<platform::Preferences>().setBool(
            QString::fromLatin1(_neverAskKey), never);
    } catch (const platform::PlatformError&) {
    }
    // Nothing is awaited here, but this keyword is what makes the function a coroutine and so
    // gives the caller a finished task.
    co_return;
}

CredStore::Redirect::Redirect(QString folder, QString hardwareId)
    : previousFolder_(std::exchange(redirectedFolder, std::move(folder))),
      previousHardwareId_(std::exchange(redirectedHardwareId, std::move(hardwareId))) {}

// Redirects have to end in the reverse order of their creation, as nested scopes do; otherwise an
// inner one would put back the values of an outer one that is already gone.
CredStore::Redirect::~Redirect() {
    redirectedFolder = std::move(previousFolder_);
    redirectedHardwareId = std::move(previousHardwareId_);
}

// Leaves the remembered previous identifier alone, so the destructor still restores the right one.
// A pair saved before this call does not decipher after it.
void CredStore::Redirect::setHardwareId(QString hardwareId) {
    redirectedHardwareId = std::move(hardwareId);
}

}  // namespace vellutara
