#pragma once

// PDF documents a hostile sender writes: page trees that never end and a page that unpacks to a
// gigabyte; and the small writer they are made with (sample_pdf.h uses it too). Header-only, so
// the benchmarks make the same bytes the suites do.

#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <algorithm>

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

}  // namespace vellutara::test::hostile_pdf
