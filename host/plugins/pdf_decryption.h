#pragma once

// The key of a PDF encrypted by the standard security handler that opens without a password
// (its user password, or its owner password, is empty), found as the PDF library finds it, and
// its streams decrypted with it. The look at a document's structure needs the plain streams to
// count what a page unpacks to: encrypted, they are noise that unpacks to nothing.

#include <QByteArray>

#include <optional>

namespace vellutara::host {

class PdfDecryption {
public:
    // What the document's /Encrypt dictionary and first /ID say.
    struct Keys {
        bool standard = false;
        int version = 0;
        int revision = 0;
        int lengthBits = 40;
        qint32 permissions = 0;
        QByteArray owner;
        QByteArray user;
        QByteArray ownerKey;
        QByteArray userKey;
        bool encryptMetadata = true;
        QByteArray firstId;
        // The streams' crypt filter method: "V2", "AESV2", "AESV3", "None" or "Identity".
        QByteArray streamMethod;
    };

    // The key when an empty password opens the document; nothing when a password is needed,
    // or the handler or its method is one the library does not know either.
    static std::optional<PdfDecryption> withoutPassword(const Keys& keys);

    // The stream of object `number` `generation` as written before it was encrypted.
    QByteArray stream(const QByteArray& data, quint32 number, quint16 generation) const;

private:
    enum class Cipher { none, rc4, aes128, aes256 };
    PdfDecryption(Cipher cipher, QByteArray key) : cipher_(cipher), key_(std::move(key)) {}

    Cipher cipher_;
    QByteArray key_;
};

}  // namespace vellutara::host
