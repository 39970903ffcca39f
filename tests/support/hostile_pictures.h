#pragma once

// The hostile pictures the drive's suites and the drive browser's bench put on the stand-in's
// OneDrive. Header only: the bench borrows it without linking more of the test support.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtEndian>

namespace vellutara::test {

// About 260 kB of thick strokes over a 4000 × 3000 drawing (an SVG document): over a minute
// of drawing at the size it declares, a second for a few dozen strokes.
inline QByteArray heavyDrawing() {
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='3000'>";
    quint32 seed = 2026;
    const auto next = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(below));
    };
    while (svg.size() < 260 * 1024) {
        svg +=
            "<polyline fill='none' stroke-width='80' stroke-linejoin='round' opacity='0.7' "
            "stroke='#" +
            QByteArray::number(0x100000 + next(0xeffff), 16) + "' points='";
        for (int point = 0; point < 12; ++point)
            svg += QByteArray::number(next(4000)) + ',' + QByteArray::number(next(3000)) + ' ';
        svg += "'/>";
    }
    return svg + "</svg>";
}

// A PNG of one colour.
inline QByteArray plainPng(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The checksum PNG puts after each chunk's type and data.
inline quint32 pngChecksum(QByteArrayView typeAndData) {
    quint32 crc = 0xffffffff;
    for (const char c : typeAndData) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG of 8 × 8 pixels whose header, its checksum mended, claims `claimed`.
inline QByteArray pngClaiming(QSize claimed) {
    QByteArray bytes = plainPng(QSize(8, 8), QColor(200, 40, 40));
    // The IHDR chunk: its type at 12, width at 16, height at 20, its CRC after 17 bytes.
    qToBigEndian(quint32(claimed.width()), bytes.data() + 16);
    qToBigEndian(quint32(claimed.height()), bytes.data() + 20);
    qToBigEndian(pngChecksum(QByteArrayView(bytes).sliced(12, 17)), bytes.data() + 29);
    return bytes;
}

// `png` with `count` packed texts (zTXt) of `unpacked` bytes each after its header: some
// thousand times smaller packed than unpacked.
inline QByteArray pngWithPackedTexts(const QByteArray& png, int count, qsizetype unpacked) {
    // Keyword, its end, the packing method, then the packed text.
    const QByteArray data =
        QByteArray("Comment\0\0", 9) + qCompress(QByteArray(unpacked, 'a'), 9).sliced(4);
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray typeAndData = "zTXt" + data;
    QByteArray checksum(4, '\0');
    qToBigEndian(pngChecksum(typeAndData), checksum.data());
    chunk += typeAndData + checksum;
    // The signature (8 bytes) and the header chunk (25) first.
    return png.first(33) + chunk.repeated(count) + png.sliced(33);
}

// `jpeg` with `count` empty comments after its start.
inline QByteArray jpegWithComments(const QByteArray& jpeg, int count) {
    return jpeg.first(2) + QByteArray::fromHex("FFFE0002").repeated(count) + jpeg.sliced(2);
}

// A progressive JPEG of `side` × `side` pixels of one grey, then `emptyScans` scans that add
// nothing, each a run of empty bands that still sends the decoder over every block of the
// picture: at 4096 pixels and 3 000 scans some 80 kB that take seconds to decode whole.
inline QByteArray progressiveJpegWithEmptyScans(int side, int emptyScans, int grey = 128) {
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(QColor(grey, grey, grey));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    // Its end marker goes after the scans added.
    bytes.chop(2);
    // An AC table of one code, "0", for a run of 2^14 empty blocks and more (symbol 0xE0).
    bytes += QByteArray::fromHex("FFC400141101000000000000000000000000000000E0");
    // Runs of 32 767 blocks (the code, then 14 one bits) until every block is covered.
    const qint64 blocks = qint64((side + 7) / 8) * ((side + 7) / 8);
    QByteArray coded;
    quint32 pending = 0;
    int bits = 0;
    const auto put = [&](quint32 value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            pending = (pending << 1) | ((value >> bit) & 1);
            if (++bits == 8) {
                coded += char(pending);
                // A 0xFF byte of coded data is followed by 0, so it is not read as a marker.
                if (pending == 0xFF)
                    coded += '\0';
                pending = 0;
                bits = 0;
            }
        }
    };
    for (qint64 covered = 0; covered < blocks; covered += 32767) {
        put(0, 1);
        put(0x3FFF, 14);
    }
    if (bits > 0)
        put((1u << (8 - bits)) - 1, 8 - bits);
    // One component (the grey, id 1), AC table 1, bands 1 to 63, no successive approximation.
    const QByteArray scan = QByteArray::fromHex(
                                "FFDA000801010101"
                                "3F00") +
                            coded;
    return bytes + scan.repeated(emptyScans) + QByteArray::fromHex("FFD9");
}

}  // namespace vellutara::test
