/*
 * Stores each secret as its own sealed file, named by a hash of its key. Writing prepares the
 * folder, seals the value with AES-256-GCM and replaces the file in one step; reading loads the
 * file and authenticates it before returning plain text. Both share one cipher key, derived on
 * first use from the identity given at construction and wiped on destruction. Unreadable or
 * unwritable files throw, while a file that does not authenticate reads as if it were absent.
 */
#include "secure_storage_plugin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <unistd.h>

#include <memory>
#include <mutex>

namespace vellutara::host {

namespace {

// A file: magic and format version, nonce, tag, cipher text. The magic and the key's name are
// authenticated too, so a file moved under another key's name does not open either.
constexpr char kMagic[] = "VSS1";
constexpr int kMagicSize = 4;
// Must stay a multiple of four, because _seal fills the nonce with whole 32-bit words: 12 / 4 = 3.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;
// Salt and info both feed the derivation, so changing either yields another key and files already
// written stop opening.
constexpr char kSalt[] = "it.vellutara.desktop/secure_storage";
constexpr char kInfo[] = "AES-256-GCM key, format 1";

constexpr QFile::Permissions kFolderPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFilePermissions = QFile::ReadOwner | QFile::WriteOwner;

using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* _bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* _bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

// HKDF with SHA-256 stretches the identity into 32 bytes. It is deterministic: the same identity
// gives the same key on every run, which is why the key itself is never stored.
QByteArray _deriveKey(const QByteArray& identity) {
    PkeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), &EVP_PKEY_CTX_free);
    const QByteArray salt(kSalt);
    const QByteArray info(kInfo);
    QByteArray key(kKeySize, '\0');
    // Passed in as the buffer's capacity and overwritten with the length produced, hence the
    // comparison at the end of the chain.
    size_t keySize = key.size();
    const bool derived =
        context && EVP_PKEY_derive_init(context.get()) > 0 &&
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_salt(context.get(), _bytes(salt), int(salt.size())) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), _bytes(identity), int(identity.size())) > 0 &&
        EVP_PKEY_CTX_add1_hkdf_info(context.get(), _bytes(info), int(info.size())) > 0 &&
        EVP_PKEY_derive(context.get(), _bytes(key), &keySize) > 0 && keySize == kKeySize;
    if (!derived)
        throw platform::PlatformError("Derivazione della chiave non riuscita");
    return key;
}

QByteArray _associatedData(const QString& name) {
    return QByteArray(kMagic, kMagicSize) + name.toUtf8();
}

// Returns magic, nonce, tag and cipher text joined in the order _open slices them. GCM adds no
// padding, so a 10-byte value makes a file of 4 + 12 + 16 + 10 = 42 bytes.
QByteArray _seal(const QByteArray& key, const QString& name, const QByteArray& plain) {
    QByteArray nonce(kNonceSize, '\0');
    // A new random nonce for each call, even when the same name is rewritten: repeating one under
    // the same key would break GCM's secrecy and authentication.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()),
                                          kNonceSize / int(sizeof(quint32)));
    const QByteArray associated = _associatedData(name);
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    // The order matters: the nonce length is set before the nonce, associated data (null output)
    // goes in before the plain text, and the tag exists only after the final step. The first
    // failing call stops the chain.
    const bool sealed =
        context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) > 0 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, _bytes(key), _bytes(nonce)) > 0 &&
        EVP_EncryptUpdate(context.get(), nullptr, &written, _bytes(associated),
                          int(associated.size())) > 0 &&
        EVP_EncryptUpdate(context.get(), _bytes(cipher), &written, _bytes(plain),
                          int(plain.size())) > 0 &&
        EVP_EncryptFinal_ex(context.get(), _bytes(cipher) + written, &finalWritten) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, _bytes(tag)) > 0;
    if (!sealed)
        throw platform::PlatformError("Cifratura non riuscita");
    return QByteArray(kMagic, kMagicSize) + nonce + tag + cipher;
}

std::optional<QByteArray> _open(const QByteArray& key, const QString& name,
                                const QByteArray& sealed) {
    constexpr int kHeaderSize = kMagicSize + kNonceSize + kTagSize;
    // The size check lets the slices below assume a complete header. A file of exactly 32 bytes
    // passes and stands for an empty value.
    if (sealed.size() < kHeaderSize || !sealed.startsWith(QByteArray(kMagic, kMagicSize))) {
        return std::nullopt;
    }
    QByteArray nonce = sealed.mid(kMagicSize, kNonceSize);
    QByteArray tag = sealed.mid(kMagicSize + kNonceSize, kTagSize);
    const QByteArray cipher = sealed.mid(kHeaderSize);
    const QByteArray associated = _associatedData(name);
    QByteArray plain(cipher.size(), '\0');

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    // Decryption fills the plain buffer before anything is verified; the tag is compared only in
    // the final call, so it must be set before that and the buffer must not be used until it
    // succeeds.
    const bool opened =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) > 0 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, _bytes(key), _bytes(nonce)) > 0 &&
        EVP_DecryptUpdate(context.get(), nullptr, &written, _bytes(associated),
                          int(associated.size())) > 0 &&
        EVP_DecryptUpdate(context.get(), _bytes(plain), &written, _bytes(cipher),
                          int(cipher.size())) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, _bytes(tag)) > 0 &&
        EVP_DecryptFinal_ex(context.get(), _bytes(plain) + written, &finalWritten) > 0;
    // Wipes the unverified plain text. A wrong key, another name and altered bytes all end here
    // and look alike to the caller.
    if (!opened) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    return plain;
}

}  // namespace

void SecureStoragePlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<SecureStoragePlugin>());
}

QString SecureStoragePlugin::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/secure_storage");
}

QByteArray SecureStoragePlugin::localIdentity() {
    QByteArray machine;
    QFile machineId(QStringLiteral("/etc/machine-id"));
    // Trimming drops the file's trailing newline. The result must be the same from run to run,
    // since a different identity derives a different key; user 1000 on machine "abc" gives "abc",
    // a newline, then "1000".
    if (machineId.open(QIODevice::ReadOnly))
        machine = machineId.readAll().trimmed();
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    return machine + '\n' + QByteArray::number(qulonglong(::getuid()));
}

SecureStoragePlugin::SecureStoragePlugin(QString folder, const QByteArray& identity)
    : folder_(std::move(folder)), identity_(identity) {}

// Does nothing when no secret was ever opened or sealed, as the key is then still empty.
SecureStoragePlugin::~SecureStoragePlugin() {
    OPENSSL_cleanse(cipherKey_.data(), size_t(cipherKey_.size()));
}

// OpenSSL sets itself up on its first call (its configuration, its providers: megabytes of its
// pages brought in), and a start with no saved secret never needs it: the key is derived when a
// secret is first opened or sealed.
const QByteArray& SecureStoragePlugin::cipherKey() const {
    // Concurrent first callers wait for a single derivation. If it throws, the flag stays unset
    // and the next call tries again.
    std::call_once(keyDerived_, [this] { cipherKey_ = _deriveKey(identity_); });
    return cipherKey_;
}

// Hashing gives a fixed 64-digit hexadecimal name, so slashes or very long keys cannot affect the
// path.
QString SecureStoragePlugin::filePath(const QString& key) const {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return folder_ + u'/' + QString::fromLatin1(digest.toHex());
}

std::optional<QByteArray> SecureStoragePlugin::read(const QString& key) const {
    QFile file(filePath(key));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::PlatformError("Archivio sicuro illeggibile: " +
                                      file.errorString().toStdString());
    }
    return _open(cipherKey(), key, file.readAll());
}

// The folder must exist first, because QSaveFile creates its temporary file beside the target.
void SecureStoragePlugin::write(const QString& key, const QByteArray& value) {
    ensureFolder();
    const QByteArray sealed = _seal(cipherKey(), key, value);
    QSaveFile file(filePath(key));
    // Permissions are narrowed before any secret byte is written. Until commit renames the
    // temporary file into place, an earlier value stays intact, so a failure at any step loses
    // nothing.
    const bool saved = file.open(QIODevice::WriteOnly) && file.setPermissions(kFilePermissions) &&
                       file.write(sealed) == sealed.size() && file.commit();
    if (!saved) {
        throw platform::PlatformError("Archivio sicuro non scrivibile: " +
                                      file.errorString().toStdString());
    }
}

// Removing a key that has no file is not an error.
void SecureStoragePlugin::remove(const QString& key) {
    QFile file(filePath(key));
    if (file.exists() && !file.remove()) {
        throw platform::PlatformError("Archivio sicuro: impossibile cancellare: " +
                                      file.errorString().toStdString());
    }
}

void SecureStoragePlugin::ensureFolder() const {
    const QDir folder(folder_);
    // Missing parents get default permissions; only the last folder is created private.
    // Permissions are set again on an existing folder too, so each write restores them if they
    // were loosened.
    const bool ready = (folder.exists() || (QDir().mkpath(QFileInfo(folder_).path()) &&
                                            QDir().mkdir(folder_, kFolderPermissions))) &&
                       QFile::setPermissions(folder_, kFolderPermissions);
    if (!ready) {
        throw platform::PlatformError("Archivio sicuro: impossibile creare la cartella " +
                                      folder_.toStdString());
    }
}

}  // namespace vellutara::host
