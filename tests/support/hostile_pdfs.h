#pragma once

// PDF documents a hostile sender writes: page trees that never end, a page that unpacks to a
// gigabyte, the same page encrypted; and the small writer they are made with (sample_pdf.h uses it
// too). Header-only, so the benchmarks make the same bytes the suites do.

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <zlib.h>

#include <algorithm>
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

// `objects` encrypted with 128-bit RC4 by the standard security handler (revision 3): the
// streams are encrypted, the user password is `user` (empty: it opens without asking).
inline QByteArray encrypted(const QList<QByteArray>& objects, const QByteArray& user) {
    using namespace detail;
    const QByteArray id = md5("vellutara");
    const qint32 permissions = -4;
    QByteArray ownerHash = md5(padded("proprietario"));
    for (int i = 0; i < 50; ++i) ownerHash = md5(ownerHash);
    const QByteArray owner = rc4Twenty(ownerHash, padded(user));
    QByteArray permissionBytes;
    for (int i = 0; i < 4; ++i) permissionBytes += char((quint32(permissions) >> (8 * i)) & 0xFF);
    QByteArray key = md5(padded(user) + owner + permissionBytes + id);
    for (int i = 0; i < 50; ++i) key = md5(key);
    const QByteArray userEntry = rc4Twenty(key, md5(padded({}) + id)) + QByteArray(16, '\0');

    QList<QByteArray> sealed;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QByteArray& object = objects[i];
        const qsizetype begin = object.indexOf("stream\n");
        const qsizetype end = object.lastIndexOf("\nendstream");
        if (begin < 0 || end < begin) {
            sealed << object;
            continue;
        }
        QByteArray objectKey = key + char((i + 1) & 0xFF) + char(((i + 1) >> 8) & 0xFF) +
                               char(((i + 1) >> 16) & 0xFF) + QByteArray(2, '\0');
        objectKey = md5(objectKey).left(16);
        const qsizetype start = begin + 7;
        sealed << object.left(start) + rc4(objectKey, object.mid(start, end - start)) +
                      object.mid(end);
    }
    const qsizetype encryptNumber = objects.size() + 1;
    sealed << "<< /Filter /Standard /V 2 /R 3 /Length 128 /P " + QByteArray::number(permissions) +
                  " /O <" + owner.toHex() + "> /U <" + userEntry.toHex() + "> >>";
    return ofObjects(sealed, "/Encrypt " + QByteArray::number(encryptNumber) + " 0 R /ID [<" +
                                 id.toHex() + "> <" + id.toHex() + ">] ");
}

// One page whose drawing unpacks to `unpacked` bytes of blanks, behind encryption with an
// empty user password.
inline QByteArray encryptedPageUnpackingTo(qint64 unpacked, const QByteArray& user = {}) {
    const QByteArray packed = deflatedRun(unpacked, ' ');
    return encrypted({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                      "<< /Length " + QByteArray::number(packed.size()) +
                          " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"},
                     user);
}

}  // namespace vellutara::test::hostile_pdf
