#pragma once

// The hostile pictures the drive's suites and the drive browser's bench put on the stand-in's
// OneDrive. Header only: the bench borrows it without linking more of the test support.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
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

// A PNG of 8 × 8 pixels whose header, its checksum mended, claims `claimed`.
inline QByteArray pngClaiming(QSize claimed) {
    QByteArray bytes = plainPng(QSize(8, 8), QColor(200, 40, 40));
    // The IHDR chunk: its type at 12, width at 16, height at 20, its CRC after 17 bytes.
    qToBigEndian(quint32(claimed.width()), bytes.data() + 16);
    qToBigEndian(quint32(claimed.height()), bytes.data() + 20);
    quint32 crc = 0xffffffff;
    for (const char c : bytes.mid(12, 17)) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    qToBigEndian(~crc, bytes.data() + 29);
    return bytes;
}

}  // namespace vellutara::test
