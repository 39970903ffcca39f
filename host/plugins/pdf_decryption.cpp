/*
 * Finds the file key of an encrypted PDF that opens with an empty password, and decrypts its
 * streams with it. withoutPassword picks the cipher from the stream method and the key derivation
 * from the revision: MD5 and RC4 for 2 to 4, SHA-2 and AES for 5 and 6. Either derivation tries
 * the empty user password, then the empty owner password, and returns a key just when the
 * document's own entries confirm it. stream() then uses that key, mixed with the object's number
 * and generation except under AES-256.
 */
#include "pdf_decryption.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vellutara::host {

namespace {

// What a password shorter than 32 bytes is padded with.
constexpr std::array<unsigned char, 32> kPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

QByteArray padding() {
    return QByteArray(reinterpret_cast<const char*>(kPadding.data()), int(kPadding.size()));
}

QByteArray md5(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// RC4 is gone from OpenSSL's default provider; it is a few lines.
QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    // An empty key would make the index below a division by zero.
    if (key.isEmpty())
        return data;
    std::array<unsigned char, 256> state{};
    for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(state[i], state[j]);
    }
    // RC4 XORs a keystream over the data, so the same call both encrypts and decrypts.
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype k = 0, i = 0, j = 0; k < data.size(); ++k) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        out[k] = char(static_cast<unsigned char>(data[k]) ^ state[(state[i] + state[j]) & 0xFF]);
    }
    return out;
}

// RC4 once with the key, then nineteen times with the key's bytes XORed with 1 … 19 (or the
// other way round, for undoing).
QByteArray rc4Twenty(const QByteArray& key, QByteArray data, bool reverse) {
    for (int step = 0; step < 20; ++step) {
        // Rounds run 0 to 19, or 19 down to 0 in reverse; round 0 leaves the key unchanged.
        const int round = reverse ? 19 - step : step;
        QByteArray turned = key;
        for (char& c : turned) c = char(c ^ round);
        data = rc4(turned, data);
    }
    return data;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES in CBC mode; `pad` as PKCS #5. What a broken block leaves is dropped, as the library does.
QByteArray aesCbc(const EVP_CIPHER* cipher, bool encrypt, const QByteArray& key,
                  const QByteArray& iv, const QByteArray& data, bool pad) {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        return {};
    EVP_CIPHER_CTX_set_padding(context.get(), pad ? 1 : 0);
    // The cipher can write up to one block more than it was given; the extra 32 bytes leave room
    // for that.
    QByteArray out(data.size() + 32, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(context.get(), o, &written,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         int(data.size())) != 1)
        return {};
    // With padding on, decryption holds back the last block until this call, so a failure here
    // loses that block and keeps what was written before.
    if (EVP_CipherFinal_ex(context.get(), o + written, &last) != 1)
        last = 0;
    out.truncate(written + last);
    return out;
}

// Lowest byte first, higher bytes cut off: 0x010203 in 3 bytes gives 03 02 01.
QByteArray littleEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// --- Revisions 2 to 4 -----------------------------------------------------------------------

int keyBytes(const PdfDecryption::Keys& keys) {
    if (keys.revision == 2)
        return 5;
    if (keys.streamMethod == "AESV2")
        return 16;
    // The result stays between 5 and 16 bytes whatever the document claims: 128 bits give 16, 0
    // gives 5.
    return std::clamp(keys.lengthBits / 8, 5, 16);
}

// The file key from a password already padded to 32 bytes.
QByteArray fileKey(const PdfDecryption::Keys& keys, const QByteArray& padded) {
    const int n = keyBytes(keys);
    // The PDF format fixes the order of these parts; changing it gives another key. Permissions of
    // -4 go in as FC FF FF FF.
    QByteArray input =
        padded + keys.owner.left(32) + littleEndian(quint32(keys.permissions), 4) + keys.firstId;
    if (keys.revision >= 4 && !keys.encryptMetadata)
        input += QByteArray(4, char(0xFF));
    QByteArray hash = md5(input);
    if (keys.revision >= 3) {
        // Each pass hashes the first n bytes of the digest, unlike the owner loop in
        // keyUpToRevision4, which hashes all 16.
        for (int i = 0; i < 50; ++i) hash = md5(hash.left(n));
    }
    return hash.left(n);
}

// Rebuilds the user entry from the candidate key and compares. From revision 3 on, the first 16
// bytes alone are compared, as the rest of the entry is filler.
bool opensAsUser(const PdfDecryption::Keys& keys, const QByteArray& key) {
    if (keys.revision == 2)
        return rc4(key, padding()) == keys.user.left(32);
    const QByteArray check = rc4Twenty(key, md5(padding() + keys.firstId), false);
    return keys.user.size() >= 16 && check == keys.user.left(16);
}

std::optional<QByteArray> keyUpToRevision4(const PdfDecryption::Keys& keys) {
    // An empty user password.
    if (const QByteArray key = fileKey(keys, padding()); opensAsUser(keys, key))
        return key;
    // An empty owner password, which unlocks the user's.
    QByteArray ownerHash = md5(padding());
    if (keys.revision >= 3) {
        for (int i = 0; i < 50; ++i) ownerHash = md5(ownerHash);
    }
    const QByteArray ownerKey = ownerHash.left(keyBytes(keys));
    // Undoing the owner entry yields the user password already padded to 32 bytes, the form
    // fileKey takes. A wrong owner key is caught by the opensAsUser check that follows.
    const QByteArray userPassword = keys.revision == 2
                                        ? rc4(ownerKey, keys.owner.left(32))
                                        : rc4Twenty(ownerKey, keys.owner.left(32), true);
    if (const QByteArray key = fileKey(keys, userPassword); opensAsUser(keys, key))
        return key;
    return std::nullopt;
}

// --- Revisions 5 and 6 ----------------------------------------------------------------------

QByteArray sha(int bits, const QByteArray& data) {
    const QCryptographicHash::Algorithm algorithm = bits == 256   ? QCryptographicHash::Sha256
                                                    : bits == 384 ? QCryptographicHash::Sha384
                                                                  : QCryptographicHash::Sha512;
    return QCryptographicHash::hash(data, algorithm);
}

// The hash of an (empty) password with a salt and, for the owner, the user's entry.
QByteArray passwordHash(int revision, const QByteArray& salt, const QByteArray& userEntry) {
    QByteArray hash = sha(256, salt + userEntry);
    if (revision == 5)
        return hash;
    for (int round = 0;; ++round) {
        QByteArray block;
        // Sixty-four copies make the length a multiple of 16 whatever the hash size, which AES
        // needs with padding off.
        for (int i = 0; i < 64; ++i) block += hash + userEntry;
        const QByteArray encrypted =
            aesCbc(EVP_aes_128_cbc(), true, hash.left(16), hash.mid(16, 16), block, false);
        if (encrypted.size() < 16)
            return {};
        // The sum leaves the same remainder by 3 as the 16 bytes read as one big number, since 256
        // leaves 1. Remainders 0, 1 and 2 choose SHA-256, SHA-384 and SHA-512.
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(encrypted[i]);
        hash = sha(256 + 128 * (sum % 3), encrypted);
        // At least 64 rounds run. After round 63 the last byte must be at most 32, after round 64
        // at most 33, so the rising limit ends the loop by round 286, where it reaches 255.
        if (round >= 63 && static_cast<unsigned char>(encrypted.back()) <= round + 1 - 32)
            break;
    }
    return hash.left(32);
}

std::optional<QByteArray> keyOfRevision6(const PdfDecryption::Keys& keys) {
    if (keys.user.size() < 48)
        return std::nullopt;
    // The entry is a 32-byte hash, an 8-byte salt for checking the password and an 8-byte salt for
    // the key that unwraps the file key. The owner's hashes also take in these 48 user bytes.
    const QByteArray user = keys.user.left(48);
    const QByteArray zeroIv(16, '\0');
    if (passwordHash(keys.revision, user.mid(32, 8), {}) == user.left(32)) {
        return aesCbc(EVP_aes_256_cbc(), false, passwordHash(keys.revision, user.mid(40, 8), {}),
                      zeroIv, keys.userKey.left(32), false);
    }
    const QByteArray owner = keys.owner.left(48);
    if (owner.size() == 48 &&
        passwordHash(keys.revision, owner.mid(32, 8), user) == owner.left(32)) {
        return aesCbc(EVP_aes_256_cbc(), false, passwordHash(keys.revision, owner.mid(40, 8), user),
                      zeroIv, keys.ownerKey.left(32), false);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PdfDecryption> PdfDecryption::withoutPassword(const Keys& keys) {
    if (!keys.standard)
        return std::nullopt;
    Cipher cipher = Cipher::rc4;
    if (keys.streamMethod == "AESV2")
        cipher = Cipher::aes128;
    else if (keys.streamMethod == "AESV3")
        cipher = Cipher::aes256;
    else if (keys.streamMethod == "Identity" || keys.streamMethod == "None")
        cipher = Cipher::none;
    else if (keys.streamMethod != "V2")
        return std::nullopt;
    // Worked out even for Cipher::none, so a document that no empty password opens is refused
    // there too.
    std::optional<QByteArray> key;
    if (keys.revision >= 2 && keys.revision <= 4)
        key = keyUpToRevision4(keys);
    else if (keys.revision == 5 || keys.revision == 6)
        key = keyOfRevision6(keys);
    // A failed unwrapping comes back as an empty array, not as nullopt, so both are tested.
    if (!key || key->isEmpty())
        return std::nullopt;
    return PdfDecryption(cipher, *key);
}

QByteArray PdfDecryption::stream(const QByteArray& data, quint32 number, quint16 generation) const {
    if (cipher_ == Cipher::none)
        return data;
    if (cipher_ == Cipher::aes256) {
        // The first 16 bytes are the initialisation vector; shorter data cannot hold one and gives
        // an empty result.
        return data.size() < 16
                   ? QByteArray()
                   : aesCbc(EVP_aes_256_cbc(), false, key_, data.left(16), data.mid(16), true);
    }
    // Object 10, generation 0 appends 0A 00 00 00 00.
    QByteArray objectKey = key_ + littleEndian(number, 3) + littleEndian(generation, 2);
    if (cipher_ == Cipher::aes128)
        objectKey += "sAlT";
    // A 5-byte file key gives a 10-byte object key; a 16-byte one stays at 16, the length of an
    // MD5 digest.
    objectKey = md5(objectKey).left(std::min<qsizetype>(key_.size() + 5, 16));
    if (cipher_ == Cipher::rc4)
        return rc4(objectKey, data);
    return data.size() < 16
               ? QByteArray()
               : aesCbc(EVP_aes_128_cbc(), false, objectKey, data.left(16), data.mid(16), true);
}

}  // namespace vellutara::host
