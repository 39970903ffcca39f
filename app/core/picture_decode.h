#pragma once

// Every picture that comes from outside (a drive's file or thumbnail, a receipt photo, a logo, a
// mail's or a PDF's picture) is decoded here, bounded in memory and in time: the kind is told by
// the content, never by the name; the declared size is checked before a pixel is decoded; a
// vector drawing (SVG) is refused unless the caller takes one, and then only when its document
// is small enough to draw quickly; a decode that runs past its time or is cancelled stops at
// its next read of the bytes and gives nothing.
//
//   auto cancel = std::make_shared<std::atomic_bool>(false);
//   QtConcurrent::run(&kit::backgroundPool(), [bytes, cancel] {
//       return decodePicture(bytes, {.fitWithin = QSize(80, 80)}, cancel.get());
//   });
//   ...
//   cancel->store(true);   // the view went away: the decode ends at its next read

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

namespace vellutara {

// Why a picture was not given.
enum class PictureRefusal {
    none,
    // Not a picture of a kind shown here (or a broken one).
    unreadable,
    // A vector drawing where a photo or a scan is expected.
    vector,
    // Its declared size is past the memory a picture may take.
    tooLarge,
    // A vector drawing with more elements (its repeated parts counted) than may be drawn.
    tooComplex,
    // Its decoding ran past the time allowed.
    tooSlow,
    // Its viewer went away.
    cancelled,
};

struct PictureLimits {
    // The most the decoded picture may take, at four bytes a pixel, before any scaling.
    qint64 maxBytes = qint64(128) << 20;
    // The longest side a picture may declare; 0: any within maxBytes.
    int maxSide = 0;
    // Decoded to fit within this, keeping its proportions, when larger; empty: at its own size.
    QSize fitWithin;
    // Turned as its orientation tag says (a phone's portrait photo).
    bool autoTransform = false;
    // Cut to the centred square first (as a drive row shows its file's picture).
    bool cropSquare = false;
    // SVG is drawn only where a logo may be one; elsewhere it is refused.
    bool allowVector = false;
    // The elements a drawing may have, each <use> counting what it repeats.
    int maxVectorElements = 5000;
    // Elements times the pixels they are drawn on: each element may cover the whole picture,
    // and a thousand thick strokes over 400 × 300 pixels take seconds. Within a fifth of a
    // second's drawing on a busy machine.
    qint64 maxVectorWork = 10'000'000;
    // The longest side a drawing is drawn at when it fits nowhere smaller.
    int maxVectorSide = 2048;
    // Past this the decode stops at its next read and gives nothing.
    int timeoutMs = 5000;
    // The 8 × 8 blocks a JPEG's scans may go over, counted over all of them: a progressive
    // JPEG goes over the whole picture once a scan, some tens of nanoseconds a block, and a
    // photo of 32 megapixels in the usual ten scans over four to seven million blocks. Scans
    // past this are left out.
    qint64 maxScanBlocks = 8'000'000;
};

struct DecodedPicture {
    QImage image;
    PictureRefusal refusal = PictureRefusal::none;
};

// Thread-safe: meant to run on the background pool. `cancel`, when given, is read at every read
// of the bytes; set, the decode stops there.
DecodedPicture decodePicture(const QByteArray& bytes, const PictureLimits& limits,
                             const std::atomic_bool* cancel = nullptr);

// The elements an SVG document draws, each <use> counting the elements it repeats (through
// other <use>s too), counted without drawing; nothing when the document is not well formed,
// nests deeper than a drawing needs, loads pictures of its own, or passes `cap`.
std::optional<qint64> svgDrawnElements(const QByteArray& bytes, qint64 cap);

// The pieces of a picture left out before it is decoded, as decodePicture leaves them out: a
// JPEG's scans past `maxScanBlocks` (see PictureLimits), the first always, so its picture is
// what those scans draw, as a progressive picture is drawn while it arrives; and texts the App
// never shows whose decoders keep them at a cost far beyond their bytes.
struct PictureTrim {
    // A JPEG's scans, and those kept.
    int scans = 0;
    int keptScans = 0;
    // A JPEG's comment and application segments past the first few, a PNG's texts.
    int droppedTexts = 0;
    // The bytes decoded instead; empty when nothing was left out.
    QByteArray bytes;
};
PictureTrim trimPicture(const QByteArray& bytes, qint64 maxScanBlocks);

// "Impossibile mostrare l’immagine: …", said in the picture's place.
QString pictureRefusalText(PictureRefusal refusal);

// Decodes stopped because they were cancelled or ran out of time, since the process started:
// what the benchmarks and tests read to see that a closed view stopped its decode.
int abandonedPictureDecodes();

// Decodes begun since the process started, and how many of them began on the UI thread: what
// the benchmarks and tests read to see that a picture is decoded once, and away from the
// window's thread.
struct PictureDecodeCounts {
    int started = 0;
    int onUiThread = 0;
};
PictureDecodeCounts pictureDecodeCounts();

}  // namespace vellutara
