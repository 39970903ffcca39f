#pragma once

// PDF documents a hostile sender writes: page trees that never end, a page that unpacks to a
// gigabyte, the same page encrypted with RC4 or AES; and the small writer they are made with
// (sample_pdf.h uses it too). Header-only, so the benchmarks make the same bytes the suites do.

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace vellutara::test::hostile_pdf {

// The objects numbered from 1 in order, a cross-reference table that finds each, and a trailer
// whose root is object 1, with the entries `extra` besides.
inline QByteArray ofObjects(const QList<QByteArray>& objects, const QByteArray& extra = {}) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    const QByteArray size = QByteArray::number(objects.size() + 1);
    pdf += "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + size + " /Root 1 0 R " + extra + ">>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline const QByteArray kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
inline const QByteArray kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

// The root of the page tree is its own child.
inline QByteArray selfChild() {
    return ofObjects({kCatalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
}

// Two inner nodes, each the other's child.
inline QByteArray mutualKids() {
    return ofObjects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
}

// A chain of `levels` inner nodes ending in one page.
inline QByteArray deepTree(int levels) {
    QList<QByteArray> objects{kCatalog};
    for (int level = 0; level < levels; ++level) {
        const int self = level + 2;
        objects << "<< /Type /Pages /Kids [" + QByteArray::number(self + 1) + " 0 R] /Count 1 >>";
    }
    objects << "<< /Type /Page /Parent " + QByteArray::number(levels + 1) +
                   " 0 R /MediaBox [0 0 200 200] >>";
    return ofObjects(objects);
}

// `bytes` of `fill`, deflated without holding them: zlib's run-length strategy packs a long
// run a thousandfold.
inline QByteArray deflatedRun(qint64 bytes, char fill) {
    const QByteArray chunk(1 << 20, fill);
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE);
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = bytes; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            const qint64 take = std::min<qint64>(left, chunk.size());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
            z.avail_in = uInt(take);
            left -= take;
        }
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = deflate(&z, Z_FINISH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    deflateEnd(&z);
    return out;
}

// One page whose drawing is `unpacked` bytes of blanks, sent deflated.
inline QByteArray pageUnpackingTo(qint64 unpacked) {
    const QByteArray packed = deflatedRun(unpacked, ' ');
    return ofObjects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                      "<< /Length " + QByteArray::number(packed.size()) +
                          " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"});
}

namespace detail {

inline QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    unsigned char state[256];
    for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(state[i], state[j]);
    }
    QByteArray out = data;
    for (qsizetype k = 0, i = 0, j = 0; k < out.size(); ++k) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        out[k] = char(static_cast<unsigned char>(out[k]) ^ state[(state[i] + state[j]) & 0xFF]);
    }
    return out;
}

inline QByteArray md5(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

inline QByteArray padded(const QByteArray& password) {
    static const QByteArray kPadding =
        QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    return (password + kPadding).left(32);
}

// RC4 with the key, then with its bytes XORed with 1 … 19.
inline QByteArray rc4Twenty(const QByteArray& key, QByteArray data) {
    for (int round = 0; round < 20; ++round) {
        QByteArray turned = key;
        for (char& c : turned) c = char(c ^ round);
        data = rc4(turned, data);
    }
    return data;
}

}  // namespace detail

// How the standard security handler encrypts: 128-bit RC4 (revision 3), AES-128 (revision 4)
// or AES-256 (revision 6).
enum class Cipher { rc4, aes128, aes256 };

// Each cipher with the name a test row gives it.
inline constexpr std::pair<const char*, Cipher> kCiphers[] = {
    {"RC4", Cipher::rc4}, {"AES-128", Cipher::aes128}, {"AES-256", Cipher::aes256}};

namespace detail {

// AES with a 16- or 32-byte key, in CBC mode from `iv` (PKCS #5 padding when `pad`), or on one
// block in ECB mode when `iv` is empty.
inline QByteArray aes(const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                      bool pad) {
    const bool wide = key.size() == 32;
    const EVP_CIPHER* cipher = iv.isEmpty() ? (wide ? EVP_aes_256_ecb() : EVP_aes_128_ecb())
                                            : (wide ? EVP_aes_256_cbc() : EVP_aes_128_cbc());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(
        context, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_CIPHER_CTX_set_padding(context, pad ? 1 : 0);
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int last = 0;
    EVP_EncryptUpdate(context, o, &written,
                      reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    EVP_EncryptFinal_ex(context, o + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.truncate(written + last);
    return out;
}

inline QByteArray sha(int bits, const QByteArray& data) {
    return QCryptographicHash::hash(data, bits == 256   ? QCryptographicHash::Sha256
                                          : bits == 384 ? QCryptographicHash::Sha384
                                                        : QCryptographicHash::Sha512);
}

// Revision 6's hash of a password: SHA-256 of it with its salt (and, for the owner, the user's
// entry), then rounds of AES-128 over 64 copies, each round's SHA-2 chosen by its output, for
// at least 64 rounds and until the last output's last byte is no more than the round - 32.
inline QByteArray hardenedHash(const QByteArray& password, const QByteArray& salt,
                               const QByteArray& userEntry) {
    QByteArray k = sha(256, password + salt + userEntry);
    QByteArray e;
    for (int round = 0; round < 64 || static_cast<unsigned char>(e.back()) > round - 32; ++round) {
        const QByteArray k1 = (password + k + userEntry).repeated(64);
        e = aes(k.left(16), k.mid(16, 16), k1, false);
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
        k = sha(256 + 128 * (sum % 3), e);
    }
    return k.left(32);
}

inline QByteArray littleEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// The file key and the /Encrypt dictionary of a document with the user password `user` and
// the owner password "proprietario".
struct Sealing {
    QByteArray key;
    QByteArray dictionary;
};

inline Sealing sealing(Cipher cipher, const QByteArray& user, const QByteArray& id,
                       qint32 permissions) {
    const QByteArray ownerPassword = "proprietario";
    const QByteArray p = littleEndian(quint32(permissions), 4);
    const QByteArray common = " /P " + QByteArray::number(permissions);
    if (cipher == Cipher::aes256) {
        // Salts and the key itself are random in a writer; fixed here, so the bytes repeat.
        const QByteArray key = sha(256, "chiave del documento");
        const QByteArray salts = sha(256, "sale");
        const QByteArray userEntry =
            hardenedHash(user, salts.left(8), {}) + salts.left(8) + salts.mid(8, 8);
        const QByteArray zeroIv(16, '\0');
        const QByteArray userHash = hardenedHash(user, salts.mid(8, 8), {});
        const QByteArray userKey = aes(userHash, zeroIv, key, false);
        const QByteArray ownerEntry =
            hardenedHash(ownerPassword, salts.mid(16, 8), userEntry) + salts.mid(16, 16);
        const QByteArray ownerKey =
            aes(hardenedHash(ownerPassword, salts.mid(24, 8), userEntry), zeroIv, key, false);
        const QByteArray perms =
            aes(key, {}, p + QByteArray(4, char(0xFF)) + "Tadb" + "vell", false);
        return {key,
                "<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /CFM /AESV3 "
                "/AuthEvent /DocOpen /Length 32 >> >> /StmF /StdCF /StrF /StdCF" +
                    common + " /O <" + ownerEntry.toHex() + "> /U <" + userEntry.toHex() +
                    "> /OE <" + ownerKey.toHex() + "> /UE <" + userKey.toHex() + "> /Perms <" +
                    perms.toHex() + "> >>"};
    }
    QByteArray ownerHash = md5(padded(ownerPassword));
    for (int i = 0; i < 50; ++i) ownerHash = md5(ownerHash);
    const QByteArray owner = rc4Twenty(ownerHash, padded(user));
    QByteArray key = md5(padded(user) + owner + p + id);
    for (int i = 0; i < 50; ++i) key = md5(key);
    const QByteArray userEntry = rc4Twenty(key, md5(padded({}) + id)) + QByteArray(16, '\0');
    const QByteArray entries =
        common + " /O <" + owner.toHex() + "> /U <" + userEntry.toHex() + "> >>";
    if (cipher == Cipher::rc4)
        return {key, "<< /Filter /Standard /V 2 /R 3 /Length 128" + entries};
    return {key,
            "<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 "
            "/AuthEvent /DocOpen /Length 16 >> >> /StmF /StdCF /StrF /StdCF" +
                entries};
}

// The stream of object `number` encrypted with the file key.
inline QByteArray sealedStream(Cipher cipher, const QByteArray& key, qsizetype number,
                               const QByteArray& data) {
    const QByteArray iv = md5(QByteArray::number(number));
    if (cipher == Cipher::aes256)
        return iv + aes(key, iv, data, true);
    QByteArray objectKey = key + littleEndian(quint32(number), 3) + QByteArray(2, '\0');
    if (cipher == Cipher::aes128)
        objectKey += "sAlT";
    objectKey = md5(objectKey).left(16);
    return cipher == Cipher::rc4 ? rc4(objectKey, data) : iv + aes(objectKey, iv, data, true);
}

}  // namespace detail

// `objects` encrypted by the standard security handler with `cipher`: the streams are
// encrypted, the user password is `user` (empty: it opens without asking), the owner's is not
// empty.
inline QByteArray encrypted(const QList<QByteArray>& objects, const QByteArray& user,
                            Cipher cipher = Cipher::rc4) {
    using namespace detail;
    const QByteArray id = md5("vellutara");
    const Sealing seal = sealing(cipher, user, id, -4);
    QList<QByteArray> sealed;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QByteArray& object = objects[i];
        const qsizetype begin = object.indexOf("stream\n");
        const qsizetype end = object.lastIndexOf("\nendstream");
        if (begin < 0 || end < begin) {
            sealed << object;
            continue;
        }
        const qsizetype start = begin + 7;
        const QByteArray stream =
            sealedStream(cipher, seal.key, i + 1, object.mid(start, end - start));
        // The stream's length is the one the file holds: AES adds its IV and padding.
        QByteArray head = object.left(start);
        const qsizetype length = head.indexOf("/Length ");
        if (length >= 0) {
            qsizetype digits = length + 8;
            while (digits < head.size() && std::isdigit(static_cast<unsigned char>(head[digits])))
                ++digits;
            head.replace(length + 8, digits - length - 8, QByteArray::number(stream.size()));
        }
        sealed << head + stream + object.mid(end);
    }
    const qsizetype encryptNumber = objects.size() + 1;
    sealed << seal.dictionary;
    return ofObjects(sealed, "/Encrypt " + QByteArray::number(encryptNumber) + " 0 R /ID [<" +
                                 id.toHex() + "> <" + id.toHex() + ">] ");
}

// One page whose drawing unpacks to `unpacked` bytes of blanks, behind encryption with an
// empty user password.
inline QByteArray encryptedPageUnpackingTo(qint64 unpacked, const QByteArray& user = {},
                                           Cipher cipher = Cipher::rc4) {
    const QByteArray packed = deflatedRun(unpacked, ' ');
    return encrypted({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                      "<< /Length " + QByteArray::number(packed.size()) +
                          " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"},
                     user, cipher);
}

// One page, its top half red and its bottom half yellow, behind encryption with an empty user
// password: what a reader draws shows whether it decrypted the drawing.
inline QByteArray encryptedColouredPage(Cipher cipher) {
    const QByteArray drawing = "1 0 0 rg 0 100 200 100 re f 1 1 0 rg 0 0 200 100 re f";
    return encrypted({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                      "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" +
                          drawing + "\nendstream"},
                     {}, cipher);
}

}  // namespace vellutara::test::hostile_pdf
