#include "core/picture_decode.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QIODevice>
#include <QImageReader>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace vellutara {
namespace {

std::atomic_int gAbandoned{0};
std::atomic_int gStarted{0};
std::atomic_int gStartedOnUiThread{0};

// The raster kinds shown, told by the content. Others Qt could read (TIFF, TGA, ICO, XPM …)
// come from no place of the App and are refused with the rest.
const QList<QByteArray> kRasterFormats{"png", "jpeg", "jpg", "gif", "webp", "bmp"};

// A drawing nests no deeper than this; a document that does is built to cost.
constexpr int kMaxSvgDepth = 256;

// The bytes as the decoder reads them, stopping it once its viewer went away or its time ran
// out: the decoders of PNG and JPEG read as they go, so the stop comes within a few kilobytes.
// A JPEG's decoder takes what a read gives, however short, and a few bytes of its scans can
// cost milliseconds: its reads are kept short so the time is looked at often.
class StoppableBytes : public QIODevice {
public:
    StoppableBytes(const QByteArray& bytes, const std::atomic_bool* cancel, int timeoutMs)
        : bytes_(bytes), cancel_(cancel), deadline_(timeoutMs) {}

    // The most one read gives; 0: what is asked. Only for a decoder that reads again after a
    // short read (libpng's reader of Qt 6.4 would lose the rest of what it asked for).
    void setLongestRead(qint64 bytes) { longestRead_ = bytes; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

    // Why reading stopped, if it did.
    PictureRefusal stopped() const { return stopped_; }
    // Checks the cancel flag and the time now, as a read does.
    bool stopsNow() {
        if (stopped_ != PictureRefusal::none)
            return true;
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            stopped_ = PictureRefusal::cancelled;
        else if (deadline_.hasExpired())
            stopped_ = PictureRefusal::tooSlow;
        return stopped_ != PictureRefusal::none;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (stopsNow())
            return -1;
        const qint64 at = pos();
        if (longestRead_ > 0)
            maxSize = std::min(maxSize, longestRead_);
        const qint64 count = std::clamp<qint64>(bytes_.size() - at, 0, maxSize);
        if (count > 0)
            std::memcpy(data, bytes_.constData() + at, size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& bytes_;
    const std::atomic_bool* cancel_;
    QDeadlineTimer deadline_;
    qint64 longestRead_ = 0;
    PictureRefusal stopped_ = PictureRefusal::none;
};

DecodedPicture refused(PictureRefusal why) {
    if (why == PictureRefusal::cancelled || why == PictureRefusal::tooSlow)
        gAbandoned.fetch_add(1, std::memory_order_relaxed);
    return {QImage(), why};
}

// `size` cut to its centred square when asked, then fitted within `box` (when not empty and
// smaller), never below a pixel.
QSize targetSize(QSize size, const PictureLimits& limits) {
    if (limits.cropSquare) {
        const int side = std::min(size.width(), size.height());
        size = QSize(side, side);
    }
    if (!limits.fitWithin.isEmpty() &&
        (size.width() > limits.fitWithin.width() || size.height() > limits.fitWithin.height()))
        size = size.scaled(limits.fitWithin, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

QRect centredSquare(QSize size) {
    const int side = std::min(size.width(), size.height());
    return QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

bool exceeds(QSize size, qint64 maxBytes) {
    return qint64(size.width()) * size.height() * 4 > maxBytes;
}

// The bytes a JPEG's decoder reads at a time: a few milliseconds of its work at most.
constexpr qint64 kJpegLongestRead = 64;

bool isJpegFrame(uchar marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The 8 × 8 blocks of each component a frame (SOFn) declares, by component id.
void readJpegFrame(const uchar* segment, int length, std::array<qint64, 256>& blocksOf) {
    constexpr int kHeader = 6;
    if (length < kHeader)
        return;
    const qint64 height = qFromBigEndian<quint16>(segment + 1);
    const qint64 width = qFromBigEndian<quint16>(segment + 3);
    const int components = std::min(int(segment[5]), (length - kHeader) / 3);
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < components; ++c) {
        const uchar sampling = segment[kHeader + 3 * c + 1];
        maxH = std::max(maxH, sampling >> 4);
        maxV = std::max(maxV, sampling & 0x0F);
    }
    const auto up = [](qint64 value, qint64 by) {
        return (value + by - 1) / by;
    };
    for (int c = 0; c < components; ++c) {
        const uchar sampling = segment[kHeader + 3 * c + 1];
        const qint64 across = up(up(width * std::max(1, sampling >> 4), maxH), 8);
        const qint64 down = up(up(height * std::max(1, sampling & 0x0F), maxV), 8);
        blocksOf[segment[kHeader + 3 * c]] = across * down;
    }
}

// The bytes of a picture less some of its pieces, copied only once a piece is left out.
class TrimmedBytes {
public:
    explicit TrimmedBytes(const QByteArray& bytes) : bytes_(bytes) {}
    // Leaves out [from, to).
    void leaveOut(qsizetype from, qsizetype to) {
        if (ended_)
            return;
        if (out_.isEmpty())
            out_.reserve(bytes_.size());
        out_ += QByteArrayView(bytes_).sliced(copied_, from - copied_);
        copied_ = to;
    }
    // Leaves out everything from `from` and ends with `ending`.
    void endAt(qsizetype from, QByteArrayView ending) {
        leaveOut(from, bytes_.size());
        out_ += ending;
        ended_ = true;
    }
    // What is left, or nothing when nothing was left out.
    QByteArray result() {
        if (copied_ == 0)
            return {};
        out_ += QByteArrayView(bytes_).sliced(copied_);
        return std::move(out_);
    }

private:
    const QByteArray& bytes_;
    QByteArray out_;
    qsizetype copied_ = 0;
    bool ended_ = false;
};

// Comment and application segments a JPEG may have before the rest are left out: libjpeg
// walks its whole list of those kept to add each one, so tens of thousands of empty comments
// take minutes. A photo has a handful (JFIF, Exif, its colour profile in a few parts).
constexpr int kJpegTextSegments = 32;

PictureTrim trimJpeg(const QByteArray& bytes, qint64 maxBlocks) {
    PictureTrim result;
    TrimmedBytes trimmed(bytes);
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    std::array<qint64, 256> blocksOf{};
    qint64 work = 0;
    int texts = 0;
    qsizetype at = 2;
    // Within a scan's coded data a 0xFF byte is followed by 0 or by a restart marker.
    const auto endsScan = [data](qsizetype index) {
        return data[index] == 0xFF && data[index + 1] != 0x00 &&
               (data[index + 1] < 0xD0 || data[index + 1] > 0xD7);
    };
    while (at < size) {
        // Bytes between segments are skipped as the decoder skips them, and so are fill bytes.
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        const qsizetype start = at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size)
            break;
        const uchar marker = data[at++];
        if (marker == 0xD9)
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (at + 2 > size)
            break;
        const int length = qFromBigEndian<quint16>(data + at);
        if (length < 2 || at + length > size)
            break;
        const uchar* segment = data + at + 2;
        at += length;
        if (isJpegFrame(marker)) {
            readJpegFrame(segment, length - 2, blocksOf);
            continue;
        }
        if (marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF)) {
            if (++texts > kJpegTextSegments) {
                trimmed.leaveOut(start, at);
                ++result.droppedTexts;
            }
            continue;
        }
        if (marker != 0xDA)
            continue;
        const int components = length > 2 ? std::min<int>(segment[0], (length - 3) / 2) : 0;
        for (int c = 0; c < components; ++c) work += blocksOf[segment[1 + 2 * c]];
        ++result.scans;
        // The first scan is always kept: the frame's size, checked before decoding, bounds it.
        if (result.scans == result.keptScans + 1 && (result.keptScans == 0 || work <= maxBlocks))
            ++result.keptScans;
        else if (result.scans == result.keptScans + 1)
            trimmed.endAt(start, "\xFF\xD9");
        while (at + 1 < size && !endsScan(at)) ++at;
    }
    result.bytes = trimmed.result();
    return result;
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A PNG's texts are left out: Qt reads every one, unpacking those packed, into one text that
// grows with each, so a hundred packed texts of a few kilobytes take minutes and gigabytes.
PictureTrim trimPng(const QByteArray& bytes) {
    PictureTrim result;
    TrimmedBytes trimmed(bytes);
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // Length, type, data and checksum.
    constexpr qsizetype kFrame = 12;
    for (qsizetype at = kPngSignature.size(); at + kFrame <= bytes.size();) {
        const qint64 length = qFromBigEndian<quint32>(data + at);
        if (length > bytes.size() - at - kFrame)
            break;
        const QByteArrayView type = QByteArrayView(bytes).sliced(at + 4, 4);
        const qsizetype next = at + kFrame + length;
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            trimmed.leaveOut(at, next);
            ++result.droppedTexts;
        }
        if (type == "IEND")
            break;
        at = next;
    }
    result.bytes = trimmed.result();
    return result;
}

}  // namespace

PictureTrim trimPicture(const QByteArray& bytes, qint64 maxScanBlocks) {
    if (bytes.startsWith(kPngSignature))
        return trimPng(bytes);
    if (bytes.startsWith("\xFF\xD8"))
        return trimJpeg(bytes, maxScanBlocks);
    return {};
}

std::optional<qint64> svgDrawnElements(const QByteArray& bytes, qint64 cap) {
    struct Element {
        QString id;
        qint64 count = 1;
        // The ids its <use>s (its own and its children's) repeat.
        QStringList uses;
    };
    struct Named {
        qint64 count;
        QStringList uses;
    };
    QHash<QString, Named> named;
    std::vector<Element> open(1);
    open.front().count = 0;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (int(open.size()) > kMaxSvgDepth)
                    return std::nullopt;
                // A picture inside the drawing is read by Qt without any of the limits here,
                // and may name a file of this machine.
                if (reader.name() == u"image")
                    return std::nullopt;
                Element element;
                element.id = reader.attributes().value(QLatin1String("id")).toString();
                if (reader.name() == u"use") {
                    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                        if (attribute.name() == u"href" && attribute.value().startsWith(u'#'))
                            element.uses << attribute.value().mid(1).toString();
                    }
                }
                open.push_back(std::move(element));
                break;
            }
            case QXmlStreamReader::EndElement: {
                Element element = std::move(open.back());
                open.pop_back();
                if (!element.id.isEmpty())
                    named.insert(element.id, {element.count, element.uses});
                Element& parent = open.back();
                parent.count += element.count;
                parent.uses += element.uses;
                if (parent.count > cap)
                    return std::nullopt;
                break;
            }
            default:
                break;
        }
    }
    if (reader.hasError() || open.size() != 1)
        return std::nullopt;
    // What an id draws where it is used: its elements and, in turn, what its <use>s repeat.
    // Saturates past the cap; a <use> that reaches itself draws nothing more (Qt stops there).
    QHash<QString, qint64> drawn;
    QSet<QString> visiting;
    std::function<qint64(const QString&)> drawnBy = [&](const QString& id) -> qint64 {
        if (const auto known = drawn.constFind(id); known != drawn.cend())
            return *known;
        const auto found = named.constFind(id);
        if (found == named.cend() || visiting.contains(id))
            return 0;
        visiting.insert(id);
        qint64 total = found->count;
        for (const QString& used : found->uses) {
            total += drawnBy(used);
            if (total > cap)
                break;
        }
        visiting.remove(id);
        total = std::min(total, cap + 1);
        drawn.insert(id, total);
        return total;
    };
    qint64 total = open.front().count;
    for (const QString& used : open.front().uses) {
        total += drawnBy(used);
        if (total > cap)
            return std::nullopt;
    }
    return total;
}

DecodedPicture decodePicture(const QByteArray& bytes, const PictureLimits& limits,
                             const std::atomic_bool* cancel) {
    gStarted.fetch_add(1, std::memory_order_relaxed);
    if (const QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() == app->thread())
        gStartedOnUiThread.fetch_add(1, std::memory_order_relaxed);
    // The decoder of a JPEG cannot be stopped from outside while it works through a scan, and
    // a progressive one goes over the whole picture for each: scans past what a picture may
    // cost are left out before it starts.
    const PictureTrim trim = trimPicture(bytes, limits.maxScanBlocks);
    StoppableBytes device(trim.bytes.isEmpty() ? bytes : trim.bytes, cancel, limits.timeoutMs);
    if (bytes.startsWith("\xFF\xD8"))
        device.setLongestRead(kJpegLongestRead);
    // Unbuffered, so each read of the decoder comes here at the position it asked for.
    if (bytes.isEmpty() || !device.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refused(PictureRefusal::unreadable);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(limits.autoTransform);
    // The decoder's own limit, in megabytes of its own format, backs the check below.
    reader.setAllocationLimit(int(std::max<qint64>(1, limits.maxBytes >> 20)));
    const QByteArray format = reader.format().toLower();
    if (device.stopsNow())
        return refused(device.stopped());
    const bool vector = format == "svg";
    if (vector && !limits.allowVector)
        return refused(PictureRefusal::vector);
    // A compressed drawing could unpack to any size before a check could count it.
    if (!vector && !kRasterFormats.contains(format))
        return refused(format == "svgz" ? PictureRefusal::vector : PictureRefusal::unreadable);

    QSize declared = reader.size();
    if (vector) {
        const std::optional<qint64> elements = svgDrawnElements(bytes, limits.maxVectorElements);
        if (!elements)
            return refused(PictureRefusal::tooComplex);
        // A drawing has no size of its own to keep: it is drawn at the size it is shown.
        if (!declared.isValid() || declared.isEmpty())
            declared = QSize(limits.maxVectorSide, limits.maxVectorSide);
        QSize drawn = targetSize(declared, limits);
        if (drawn.width() > limits.maxVectorSide || drawn.height() > limits.maxVectorSide)
            drawn = drawn.scaled(limits.maxVectorSide, limits.maxVectorSide, Qt::KeepAspectRatio);
        if (exceeds(drawn, limits.maxBytes))
            return refused(PictureRefusal::tooLarge);
        // Drawing cannot be stopped half-way: what it may cost is judged before it starts.
        if (*elements * drawn.width() * drawn.height() > limits.maxVectorWork)
            return refused(PictureRefusal::tooComplex);
        if (limits.cropSquare)
            reader.setClipRect(centredSquare(declared));
        reader.setScaledSize(drawn.expandedTo(QSize(1, 1)));
    } else {
        if (!declared.isValid())
            return refused(PictureRefusal::unreadable);
        if (exceeds(declared, limits.maxBytes) ||
            (limits.maxSide > 0 &&
             (declared.width() > limits.maxSide || declared.height() > limits.maxSide)))
            return refused(PictureRefusal::tooLarge);
        if (limits.cropSquare)
            reader.setClipRect(centredSquare(declared));
        const QSize target = targetSize(declared, limits);
        if (target != (limits.cropSquare ? centredSquare(declared).size() : declared))
            reader.setScaledSize(target);
    }

    QImage image;
    const bool read = reader.read(&image);
    // A decoder that was stopped may still hand back what it had; it is dropped.
    if (device.stopsNow())
        return refused(device.stopped());
    if (!read || image.isNull())
        return refused(PictureRefusal::unreadable);
    if (image.sizeInBytes() > limits.maxBytes)
        return refused(PictureRefusal::tooLarge);
    return {std::move(image), PictureRefusal::none};
}

QString pictureRefusalText(PictureRefusal refusal) {
    const QString lead = QStringLiteral("Impossibile mostrare l’immagine");
    switch (refusal) {
        case PictureRefusal::none:
        case PictureRefusal::cancelled:
            break;
        case PictureRefusal::unreadable:
            return lead + QStringLiteral(": il file non è un’immagine leggibile.");
        case PictureRefusal::vector:
            return lead + QStringLiteral(": il file contiene un disegno SVG, non una foto.");
        case PictureRefusal::tooLarge:
            return lead + QStringLiteral(": è troppo grande.");
        case PictureRefusal::tooComplex:
            return lead + QStringLiteral(": il disegno è troppo complesso.");
        case PictureRefusal::tooSlow:
            return lead + QStringLiteral(": la lettura richiede troppo tempo.");
    }
    return lead + QLatin1Char('.');
}

int abandonedPictureDecodes() {
    return gAbandoned.load(std::memory_order_relaxed);
}

PictureDecodeCounts pictureDecodeCounts() {
    return {gStarted.load(std::memory_order_relaxed),
            gStartedOnUiThread.load(std::memory_order_relaxed)};
}

}  // namespace vellutara
