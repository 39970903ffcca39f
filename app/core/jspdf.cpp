#include "core/jspdf.h"

#include "core/app_fonts.h"
#include "core/picture_decode.h"
#include "kit/background_pool.h"
#include "models/app_error.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QtConcurrent>
#include <QtEndian>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace vellutara {

namespace {

// The writer's device units: a hundredth of a point, fine enough that positions rounded to
// them stay within 0.004 mm, and large enough that glyph runs are drawn at sizes where the
// font engine does not round their advances (a painter scaled to millimetres draws text at
// pixel sizes near 3 and lands more than a point short over a line).
constexpr int kResolution = 7200;
constexpr double kDevicePerMm = kResolution / 25.4;
constexpr double kDevicePerPoint = kResolution / 72.0;

struct StyleFace {
    const char* style;
    const char* asset;
    QFont::Weight weight;
    bool italic;
};

constexpr std::array<StyleFace, 4> kFaces{{
    {"normal", "Arimo-400-normal.ttf", QFont::Normal, false},
    {"bold", "Arimo-700-normal.ttf", QFont::Bold, false},
    {"italic", "Arimo-400-italic.ttf", QFont::Normal, true},
    {"bolditalic", "Arimo-700-italic.ttf", QFont::Bold, true},
}};

// The family the documents draw with: the bundled Arimo, registered once more under a name of
// its own with the hinting programs taken out of its glyphs (see _unhintedFace), or Arimo itself
// when that cannot be done.
QString& _family() {
    static QString family = QStringLiteral("Arimo");
    return family;
}

QFont _fontOf(const StyleFace& face) {
    QFont font(_family());
    font.setWeight(face.weight);
    font.setItalic(face.italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferMatch));
    return font;
}

int _styleIndex(const QString& style) {
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        if (style == QLatin1String(kFaces[i].style))
            return int(i);
    }
    return 0;
}

// The glyph of one character, its advance and the box its outline covers (y downwards from
// the baseline), in font units.
struct Glyph {
    quint32 index = 0;
    qint64 advance = 0;
    float inkLeft = 0;
    float inkTop = 0;
    float inkRight = 0;
    float inkBottom = 0;
};

// One style's font at its design size (a pixel per font unit), and the glyphs already asked
// for. Widths in font units are whole numbers, so a line's width is the exact sum of its
// characters' and splitting can add them instead of measuring each candidate again.
class StyleMetrics {
public:
    explicit StyleMetrics(const QFont& font) : raw_(QRawFont::fromFont(font)) {
        unitsPerEm_ = raw_.isValid() ? int(raw_.unitsPerEm()) : 0;
        if (unitsPerEm_ > 0)
            raw_.setPixelSize(unitsPerEm_);
    }

    bool valid(const StyleFace& face) const {
        return raw_.isValid() && unitsPerEm_ > 0 && raw_.familyName() == _family() &&
               (raw_.weight() >= QFont::DemiBold) == (face.weight == QFont::Bold) &&
               (raw_.style() != QFont::StyleNormal) == face.italic;
    }
    int unitsPerEm() const { return unitsPerEm_; }

    const Glyph& glyph(char32_t codePoint) {
        if (codePoint < kDirect) {
            Glyph& direct = direct_[codePoint];
            if (!known_[codePoint]) {
                direct = lookUp(codePoint);
                known_[codePoint] = true;
            }
            return direct;
        }
        auto found = others_.constFind(codePoint);
        if (found == others_.constEnd())
            found = others_.insert(codePoint, lookUp(codePoint));
        return *found;
    }

private:
    static constexpr std::size_t kDirect = 0x800;

    Glyph lookUp(char32_t codePoint) const {
        const QString text = QString::fromUcs4(&codePoint, 1);
        const QList<quint32> indexes = raw_.glyphIndexesForString(text);
        Glyph glyph;
        if (!indexes.isEmpty()) {
            glyph.index = indexes.first();
            const QList<QPointF> advances = raw_.advancesForGlyphIndexes(
                QList<quint32>{glyph.index}, QRawFont::UseDesignMetrics);
            if (!advances.isEmpty())
                glyph.advance = qRound64(advances.first().x());
            const QRectF ink = raw_.boundingRect(glyph.index);
            if (!ink.isEmpty()) {
                glyph.inkLeft = float(ink.left());
                glyph.inkTop = float(ink.top());
                glyph.inkRight = float(ink.right());
                glyph.inkBottom = float(ink.bottom());
            }
        }
        return glyph;
    }

    QRawFont raw_;
    int unitsPerEm_ = 0;
    std::array<Glyph, kDirect> direct_{};
    std::array<bool, kDirect> known_{};
    QHash<char32_t, Glyph> others_;
};

quint16 _u16(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

quint32 _u32(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

void _put16(QByteArray& bytes, quint16 value) {
    char out[2];
    qToBigEndian(value, out);
    bytes.append(out, 2);
}

void _put32(QByteArray& bytes, quint32 value) {
    char out[4];
    qToBigEndian(value, out);
    bytes.append(out, 4);
}

void _set16(QByteArray& bytes, qsizetype at, quint16 value) {
    qToBigEndian(value, bytes.data() + at);
}

void _set32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToBigEndian(value, bytes.data() + at);
}

quint32 _checksum(const QByteArray& table) {
    QByteArray padded = table;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype at = 0; at < padded.size(); at += 4) sum += _u32(padded, at);
    return sum;
}

// One glyph's outline without its hinting program; empty when the glyph cannot be read.
std::optional<QByteArray> _unhintedGlyph(const QByteArray& glyph) {
    if (glyph.isEmpty())
        return glyph;
    if (glyph.size() < 10)
        return std::nullopt;
    const auto contours = qint16(_u16(glyph, 0));
    if (contours >= 0) {
        const qsizetype lengthAt = 10 + 2 * qsizetype(contours);
        if (lengthAt + 2 > glyph.size())
            return std::nullopt;
        const qsizetype rest = lengthAt + 2 + _u16(glyph, lengthAt);
        if (rest > glyph.size())
            return std::nullopt;
        QByteArray out = glyph.first(lengthAt);
        _put16(out, 0);
        out.append(glyph.sliced(rest));
        return out;
    }
    // A composite: its components, then the program when a component says so.
    constexpr quint16 kWordArguments = 0x0001;
    constexpr quint16 kScale = 0x0008;
    constexpr quint16 kMoreComponents = 0x0020;
    constexpr quint16 kXYScale = 0x0040;
    constexpr quint16 kTwoByTwo = 0x0080;
    constexpr quint16 kInstructions = 0x0100;
    QByteArray out = glyph;
    qsizetype at = 10;
    for (;;) {
        if (at + 4 > glyph.size())
            return std::nullopt;
        const quint16 flags = _u16(glyph, at);
        _set16(out, at, flags & ~kInstructions);
        at += 4 + ((flags & kWordArguments) ? 4 : 2);
        at += (flags & kScale) ? 2 : (flags & kXYScale) ? 4 : (flags & kTwoByTwo) ? 8 : 0;
        if (at > glyph.size())
            return std::nullopt;
        if (!(flags & kMoreComponents))
            break;
    }
    out.truncate(at);
    return out;
}

// The cmap with one more subtable, a plain array from code point to glyph over the range the
// face's own (format 4) subtable covers; empty when there is no such subtable to read, or
// already a full Unicode one. The writer finds the character of each glyph it embeds by asking
// the face for the glyph of every one of the 65 536 code points of the BMP, per face and per
// document: a search through the face's 210 ranges each time, a lookup in the array.
QByteArray _cmapWithArray(const QByteArray& cmap) {
    if (cmap.size() < 4)
        return {};
    const quint16 count = _u16(cmap, 2);
    if (4 + qsizetype(count) * 8 > cmap.size())
        return {};
    qsizetype format4 = -1;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 4 + qsizetype(i) * 8;
        const quint16 platform = _u16(cmap, record);
        const quint16 encoding = _u16(cmap, record + 2);
        const quint32 offset = _u32(cmap, record + 4);
        if ((platform == 3 && encoding == 10) || (platform == 0 && encoding >= 4))
            return {};
        if (platform == 3 && encoding == 1 && qsizetype(offset) + 14 <= cmap.size() &&
            _u16(cmap, offset) == 4)
            format4 = offset;
    }
    if (format4 < 0)
        return {};
    const qsizetype segments = _u16(cmap, format4 + 6) / 2;
    const qsizetype ends = format4 + 14;
    const qsizetype starts = ends + segments * 2 + 2;
    const qsizetype deltas = starts + segments * 2;
    const qsizetype rangeOffsets = deltas + segments * 2;
    if (segments == 0 || rangeOffsets + segments * 2 > cmap.size())
        return {};
    std::vector<quint16> glyphs(0x10000, 0);
    quint32 first = 0xFFFF;
    quint32 last = 0;
    for (qsizetype i = 0; i < segments; ++i) {
        const quint32 end = _u16(cmap, ends + i * 2);
        const quint32 start = _u16(cmap, starts + i * 2);
        const quint16 delta = _u16(cmap, deltas + i * 2);
        const qsizetype rangeAt = rangeOffsets + i * 2;
        const quint16 rangeOffset = _u16(cmap, rangeAt);
        for (quint32 c = start; c <= end && c < 0xFFFF; ++c) {
            quint16 glyph = 0;
            if (rangeOffset == 0) {
                glyph = quint16(c + delta);
            } else {
                const qsizetype at = rangeAt + rangeOffset + qsizetype(c - start) * 2;
                if (at + 2 > cmap.size())
                    return {};
                glyph = _u16(cmap, at);
                if (glyph != 0)
                    glyph = quint16(glyph + delta);
            }
            if (glyph != 0) {
                glyphs[c] = glyph;
                first = qMin(first, c);
                last = qMax(last, c);
            }
        }
    }
    if (first > last)
        return {};
    QByteArray array;
    _put16(array, 10);
    _put16(array, 0);
    _put32(array, 20 + (last - first + 1) * 2);
    _put32(array, 0);
    _put32(array, first);
    _put32(array, last - first + 1);
    const qsizetype header = array.size();
    array.resize(header + qsizetype(last - first + 1) * 2);
    char* entry = array.data() + header;
    for (quint32 c = first; c <= last; ++c, entry += 2) qToBigEndian(glyphs[c], entry);

    // The old records, their subtables moved on by the new record, and the new one, in the
    // order of platform and encoding.
    std::vector<std::tuple<quint16, quint16, quint32>> records;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 4 + qsizetype(i) * 8;
        records.emplace_back(_u16(cmap, record), _u16(cmap, record + 2),
                             _u32(cmap, record + 4) + 8);
    }
    records.emplace_back(3, 10, quint32(cmap.size() + 8));
    std::sort(records.begin(), records.end());
    QByteArray out;
    _put16(out, 0);
    _put16(out, quint16(records.size()));
    for (const auto& [platform, encoding, offset] : records) {
        _put16(out, platform);
        _put16(out, encoding);
        _put32(out, offset);
    }
    out.append(cmap.sliced(4 + qsizetype(count) * 8));
    out.append(array);
    return out;
}

// The TrueType face with the hinting program of every glyph taken out and its family renamed;
// empty when the file is not a face this can read. The writer embeds each document's glyphs by
// loading them at their design size through the font engine's hinting, which then runs each
// glyph's program for nothing: a document's outlines are placed by our own positions and drawn
// at the reader's resolution. The face's own programs (fpgm, prep) stay, so that the engine
// does not take the face for an unhinted one and hint it automatically instead. The PostScript
// name, which names the face inside the PDF, stays too.
QByteArray _unhintedFace(const QByteArray& face, const QString& family) {
    if (face.size() < 12 || (_u32(face, 0) != 0x00010000 && _u32(face, 0) != 0x74727565))
        return {};
    const quint16 count = _u16(face, 4);
    if (12 + qsizetype(count) * 16 > face.size())
        return {};
    std::map<quint32, QByteArray> tables;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        const quint32 offset = _u32(face, record + 8);
        const quint32 length = _u32(face, record + 12);
        if (qsizetype(offset) + qsizetype(length) > face.size())
            return {};
        tables[_u32(face, record)] = face.sliced(offset, length);
    }
    constexpr quint32 kGlyf = 0x676C7966, kLoca = 0x6C6F6361, kHead = 0x68656164,
                      kMaxp = 0x6D617870, kName = 0x6E616D65, kPrep = 0x70726570,
                      kDsig = 0x44534947, kCmap = 0x636D6170;
    for (const quint32 tag : {kGlyf, kLoca, kHead, kMaxp, kName}) {
        if (!tables.contains(tag))
            return {};
    }
    QByteArray& head = tables[kHead];
    const QByteArray& maxp = tables[kMaxp];
    if (head.size() < 54 || maxp.size() < 6)
        return {};
    const bool longOffsets = _u16(head, 50) == 1;
    const quint16 glyphs = _u16(maxp, 4);
    const QByteArray& loca = tables[kLoca];
    const QByteArray& glyf = tables[kGlyf];
    if (loca.size() < (qsizetype(glyphs) + 1) * (longOffsets ? 4 : 2))
        return {};
    const auto offsetOf = [&](quint32 glyph) -> qsizetype {
        return longOffsets ? qsizetype(_u32(loca, qsizetype(glyph) * 4))
                           : qsizetype(_u16(loca, qsizetype(glyph) * 2)) * 2;
    };
    QByteArray newGlyf;
    QByteArray newLoca;
    newGlyf.reserve(glyf.size());
    for (quint32 glyph = 0; glyph < glyphs; ++glyph) {
        const qsizetype begin = offsetOf(glyph);
        const qsizetype end = offsetOf(glyph + 1);
        if (begin > end || end > glyf.size())
            return {};
        const std::optional<QByteArray> unhinted = _unhintedGlyph(glyf.sliced(begin, end - begin));
        if (!unhinted)
            return {};
        _put32(newLoca, quint32(newGlyf.size()));
        newGlyf.append(*unhinted);
        newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
    }
    _put32(newLoca, quint32(newGlyf.size()));
    tables[kGlyf] = newGlyf;
    tables[kLoca] = newLoca;
    _set16(head, 50, 1);
    _set32(head, 8, 0);  // checkSumAdjustment, set below

    // The name table again, with the family (and the full name that begins with it) given in
    // the one record every reader takes; the others of those names are dropped.
    const QByteArray& name = tables[kName];
    if (name.size() < 6)
        return {};
    const quint16 records = _u16(name, 2);
    const quint16 stringsAt = _u16(name, 4);
    if (6 + qsizetype(records) * 12 > name.size())
        return {};
    struct Record {
        quint16 platform, encoding, language, id;
        QByteArray text;
    };
    std::vector<Record> kept;
    QString subfamily = QStringLiteral("Regular");
    for (quint16 i = 0; i < records; ++i) {
        const qsizetype at = 6 + qsizetype(i) * 12;
        Record record{
            _u16(name, at), _u16(name, at + 2), _u16(name, at + 4), _u16(name, at + 6), {}};
        const qsizetype textAt = qsizetype(stringsAt) + _u16(name, at + 10);
        const qsizetype length = _u16(name, at + 8);
        if (textAt + length > name.size())
            return {};
        record.text = name.sliced(textAt, length);
        if (record.language >= 0x8000)
            continue;
        if (record.platform == 3 && record.encoding == 1 && record.language == 0x409 &&
            record.id == 2) {
            subfamily.clear();
            for (qsizetype c = 0; c + 1 < record.text.size(); c += 2)
                subfamily.append(QChar(_u16(record.text, c)));
        }
        if (record.id == 1 || record.id == 4 || record.id == 16 || record.id == 17 ||
            record.id == 21 || record.id == 22)
            continue;
        kept.push_back(record);
    }
    const auto utf16be = [](const QString& text) {
        QByteArray out;
        for (const QChar c : text) _put16(out, c.unicode());
        return out;
    };
    kept.push_back(Record{3, 1, 0x409, 1, utf16be(family)});
    kept.push_back(Record{3, 1, 0x409, 4, utf16be(family + QLatin1Char(' ') + subfamily)});
    std::sort(kept.begin(), kept.end(), [](const Record& a, const Record& b) {
        return std::tie(a.platform, a.encoding, a.language, a.id) <
               std::tie(b.platform, b.encoding, b.language, b.id);
    });
    QByteArray newName;
    QByteArray strings;
    _put16(newName, 0);
    _put16(newName, quint16(kept.size()));
    _put16(newName, quint16(6 + kept.size() * 12));
    for (const Record& record : kept) {
        for (const quint16 value : {record.platform, record.encoding, record.language, record.id,
                                    quint16(record.text.size()), quint16(strings.size())})
            _put16(newName, value);
        strings.append(record.text);
    }
    newName.append(strings);
    tables[kName] = newName;
    if (const auto cmap = tables.find(kCmap); cmap != tables.end()) {
        const QByteArray withArray = _cmapWithArray(cmap->second);
        if (!withArray.isEmpty())
            cmap->second = withArray;
    }
    // The program run at every change of size, which the embedding makes for every glyph; and
    // the signature, which no longer matches.
    tables.erase(kPrep);
    tables.erase(kDsig);

    QByteArray out;
    const auto tableCount = quint16(tables.size());
    quint16 power = 1;
    quint16 exponent = 0;
    while (power * 2 <= tableCount) {
        power *= 2;
        ++exponent;
    }
    _put32(out, 0x00010000);
    _put16(out, tableCount);
    _put16(out, quint16(power * 16));
    _put16(out, exponent);
    _put16(out, quint16(tableCount * 16 - power * 16));
    qsizetype offset = 12 + qsizetype(tableCount) * 16;
    qsizetype headAt = 0;
    for (const auto& [tag, table] : tables) {
        if (tag == kHead)
            headAt = offset;
        _put32(out, tag);
        _put32(out, _checksum(table));
        _put32(out, quint32(offset));
        _put32(out, quint32(table.size()));
        offset += table.size() + (4 - table.size() % 4) % 4;
    }
    for (const auto& [tag, table] : tables) {
        out.append(table);
        out.append((4 - table.size() % 4) % 4, '\0');
    }
    _set32(out, headAt + 8, 0xB1B0AFBA - _checksum(out));
    return out;
}

// Registers the four faces, unhinted, under a family of their own; false, with nothing
// registered, when one of them cannot be.
bool _registerUnhintedFaces(const QString& family) {
    std::vector<QByteArray> faces;
    for (const StyleFace& face : kFaces) {
        QFile file(QStringLiteral(":/assets/fonts/") + QLatin1String(face.asset));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        faces.push_back(_unhintedFace(file.readAll(), family));
        if (faces.back().isEmpty())
            return false;
    }
    for (const QByteArray& face : faces) {
        if (QFontDatabase::addApplicationFontFromData(face) < 0)
            return false;
    }
    return true;
}

// The four styles, registered and measured once for the process: the faces are the App's
// own files, so every document would load the same bytes. Empty when a face is missing.
std::vector<StyleMetrics>& _metrics() {
    static std::vector<StyleMetrics> metrics = [] {
        std::vector<StyleMetrics> loaded;
        registerDocumentFonts();
        const QString unhinted = QStringLiteral("Arimo Documenti");
        if (_registerUnhintedFaces(unhinted))
            _family() = unhinted;
        for (const StyleFace& face : kFaces) {
            if (!QFile::exists(QStringLiteral(":/assets/fonts/") + QLatin1String(face.asset)))
                return std::vector<StyleMetrics>();
            loaded.emplace_back(_fontOf(face));
            if (!loaded.back().valid(face))
                return std::vector<StyleMetrics>();
        }
        return loaded;
    }();
    return metrics;
}

// Calls `visit` with each character of the text as a code point; a lone surrogate is passed
// as it is (it has no glyph).
template <class Visit>
void _forEachCodePoint(QStringView text, Visit&& visit) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t codePoint = text[i].unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        visit(codePoint);
    }
}

QColor _colour(int red, int green, int blue) {
    return QColor(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255));
}

QPen _pen(const QColor& colour, double lineWidthMm) {
    return QPen(colour, lineWidthMm * kDevicePerMm, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// Whole device units (under 0.004 mm away) are written as short whole numbers.
QPointF _device(const QPointF& point) {
    return QPointF(std::round(point.x() * kDevicePerMm), std::round(point.y() * kDevicePerMm));
}

QRectF _device(const QRectF& box) {
    return QRectF(_device(box.topLeft()), _device(box.bottomRight()));
}

// Draws recorded pages into a writer. Fonts are taken from the font database on the thread
// that replays, since a font engine belongs to the thread that made it.
//
// The writer puts down its whole graphics state again whenever the painter's pen or brush
// changes, and opens a text object, with its own state, for every run it is given; a table
// that alternates a line of text and a rule row after row would pay for both on every row. So
// the replay keeps the pen and brush it last set, and holds lines of text back, gathered by
// style, size and colour, until a shape, an image or a line of another kind would land on
// their ink: what overlaps keeps its recorded order, what does not is drawn in fewer runs.
class Replay {
public:
    void page(QPainter& painter, const std::vector<PdfOp>& ops) {
        for (const PdfOp& op : ops) {
            if (const auto* text = std::get_if<PdfTextOp>(&op)) {
                if (text->glyphs.isEmpty())
                    continue;
                std::size_t own = held_.size();
                for (std::size_t i = 0; i < held_.size(); ++i) {
                    const PdfTextOp& first = *held_[i].front();
                    if (first.style == text->style && first.fontSize == text->fontSize &&
                        first.color == text->color)
                        own = i;
                }
                if (lands(text->ink, own)) {
                    flush(painter);
                    own = 0;
                }
                if (own == held_.size())
                    held_.emplace_back();
                held_[own].push_back(text);
                hold(text->ink, own);
                continue;
            }
            const QRectF extent = std::visit([](const auto& each) { return extentOf(each); }, op);
            if (lands(extent, held_.size()))
                flush(painter);
            std::visit([&](const auto& each) { draw(painter, each); }, op);
        }
        flush(painter);
    }

private:
    // Held lines are found by bands of the page, so that a shape is checked against the few
    // lines near it, not against every line of the page. Bands past the page's edges take
    // what lies beyond them.
    static constexpr double kBandHeight = 5;  // mm
    static constexpr int kBands = 64;
    // Shapes that only touch are kept in order too: the edge pixel is shared.
    static constexpr double kTouch = 0.05;  // mm

    struct Inked {
        std::size_t held;
        QRectF ink;
    };

    static int bandOf(double y) {
        const double band = std::floor(y / kBandHeight);
        if (!(band >= 0))  // NaN too
            return 0;
        return band >= kBands ? kBands - 1 : int(band);
    }

    void hold(const QRectF& ink, std::size_t held) {
        if (ink.isNull())
            return;
        for (int band = bandOf(ink.top()); band <= bandOf(ink.bottom()); ++band)
            bands_[std::size_t(band)].push_back(Inked{held, ink});
    }

    // Whether the box lands on a held line other than those of held_[own].
    bool lands(const QRectF& box, std::size_t own) const {
        if (held_.empty() || box.isNull())
            return false;
        const QRectF near = box.adjusted(-kTouch, -kTouch, kTouch, kTouch);
        for (int band = bandOf(near.top()); band <= bandOf(near.bottom()); ++band) {
            for (const Inked& inked : bands_[std::size_t(band)]) {
                if (inked.held != own && inked.ink.intersects(near))
                    return true;
            }
        }
        return false;
    }

    void flush(QPainter& painter) {
        for (const auto& lines : held_) drawText(painter, lines);
        held_.clear();
        for (auto& band : bands_) band.clear();
    }

    static QRectF extentOf(const PdfTextOp& op) { return op.ink; }
    static QRectF extentOf(const PdfRectOp& op) {
        const double half = op.stroke ? qAbs(op.lineWidth) / 2 : 0;
        return op.box.normalized().adjusted(-half, -half, half, half);
    }
    static QRectF extentOf(const PdfLineOp& op) {
        const double half = qAbs(op.lineWidth) / 2;
        return QRectF(op.from, op.to).normalized().adjusted(-half, -half, half, half);
    }
    static QRectF extentOf(const PdfImageOp& op) { return op.box.normalized(); }

    // Lines all of one style, size and colour. Each glyph stands at its line's left edge plus
    // its pen position, rounded to a device unit (under 0.002 mm): positions never drift,
    // since they are not summed from rounded advances.
    void drawText(QPainter& painter, const std::vector<const PdfTextOp*>& lines) {
        const PdfTextOp& first = *lines.front();
        const Sized& font = fontFor(first.style, first.fontSize);
        glyphs_.clear();
        positions_.clear();
        for (const PdfTextOp* op : lines) {
            const double left = op->x * kDevicePerMm;
            const double baseline = std::round(op->y * kDevicePerMm);
            for (const PdfTextOp::Glyph& glyph : op->glyphs) {
                glyphs_.append(glyph.index);
                positions_.append(
                    QPointF(std::round(left + double(glyph.offset) * font.unitToDevice), baseline));
            }
        }
        QGlyphRun run;
        run.setRawFont(font.raw);
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        setPen(painter, QPen(first.color));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    void draw(QPainter&, const PdfTextOp&) {}
    void draw(QPainter& painter, const PdfRectOp& op) {
        setBrush(painter, op.fill ? QBrush(op.fillColor) : QBrush(Qt::NoBrush));
        setPen(painter, op.stroke ? _pen(op.strokeColor, op.lineWidth) : QPen(Qt::NoPen));
        painter.drawRect(_device(op.box));
    }
    void draw(QPainter& painter, const PdfLineOp& op) {
        setPen(painter, _pen(op.color, op.lineWidth));
        painter.drawLine(_device(op.from), _device(op.to));
    }
    void draw(QPainter& painter, const PdfImageOp& op) {
        painter.drawImage(_device(op.box), op.image);
    }

    // The painter compares a new brush with its own by identity only, and any change makes
    // the writer put down the whole state again.
    void setBrush(QPainter& painter, const QBrush& brush) {
        if (brush == brush_)
            return;
        brush_ = brush;
        painter.setBrush(brush);
    }
    void setPen(QPainter& painter, const QPen& pen) {
        if (pen == pen_)
            return;
        pen_ = pen;
        painter.setPen(pen);
    }

    struct Sized {
        QRawFont raw;
        // Font units to device units.
        double unitToDevice = 0;
    };

    const Sized& fontFor(const QString& style, double points) {
        if (last_ != nullptr && lastStyle_ == style && lastPoints_ == points)
            return *last_;
        const auto key = std::make_pair(style, points);
        auto found = sized_.find(key);
        if (found == sized_.end()) {
            auto base = designFonts_.find(style);
            if (base == designFonts_.end()) {
                QRawFont raw = QRawFont::fromFont(_fontOf(kFaces[std::size_t(_styleIndex(style))]));
                base = designFonts_.emplace(style, raw).first;
            }
            Sized sized{base->second, points * kDevicePerPoint / base->second.unitsPerEm()};
            sized.raw.setPixelSize(points * kDevicePerPoint);
            found = sized_.emplace(key, sized).first;
        }
        last_ = &found->second;
        lastStyle_ = style;
        lastPoints_ = points;
        return *last_;
    }

    std::map<QString, QRawFont> designFonts_;
    std::map<std::pair<QString, double>, Sized> sized_;
    const Sized* last_ = nullptr;
    QString lastStyle_;
    double lastPoints_ = 0;
    // What the painter was last given: a fresh painter's own.
    QPen pen_;
    QBrush brush_;
    // Lines not drawn yet, gathered by style, size and colour, each in recorded order.
    std::vector<std::vector<const PdfTextOp*>> held_;
    std::array<std::vector<Inked>, kBands> bands_;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

// The bytes of the last document written, to size the next one's buffer: a document grows
// its buffer a little at a time otherwise.
std::atomic<qsizetype> _lastSize{0};

// `pageOps(i)` gives the operations of page i of `count`.
template <class PageOps>
QByteArray _serialise(std::size_t count, PageOps&& pageOps, bool landscape) {
    QByteArray bytes;
    bytes.reserve(qMax<qsizetype>(64 * 1024, _lastSize.load(std::memory_order_relaxed)));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        Replay replay;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                writer.newPage();
            replay.page(painter, pageOps(i));
        }
        painter.end();
    }
    _lastSize.store(bytes.size(), std::memory_order_relaxed);
    return bytes;
}

}  // namespace

QImage decodeOutsideImage(const QByteArray& bytes) {
    return decodePicture(bytes, {.maxBytes = qint64(kImageAllocationLimitMb) << 20,
                                 .allowVector = true,
                                 .maxVectorSide = 1024})
        .image;
}

const QStringList JsPdf::kStyles{QStringLiteral("normal"), QStringLiteral("bold"),
                                 QStringLiteral("italic"), QStringLiteral("bolditalic")};

JsPdf::JsPdf(bool landscape)
    : pageWidth_(landscape ? 297 : 210), pageHeight_(landscape ? 210 : 297) {}

JsPdf::~JsPdf() = default;

QString JsPdf::fontFamily() {
    return _metrics().empty() ? QString() : _family();
}

std::unique_ptr<JsPdf> JsPdf::createNow(bool landscape) {
    if (_metrics().empty())
        throw AppError(QStringLiteral("Impossibile caricare i caratteri del documento."));
    std::unique_ptr<JsPdf> pdf(new JsPdf(landscape));
    pdf->addPage();
    return pdf;
}

QCoro::Task<std::unique_ptr<JsPdf>> JsPdf::create(bool landscape) {
    co_return createNow(landscape);
}

void JsPdf::addPage() {
    pages_.emplace_back();
    currentPage_ = int(pages_.size()) - 1;
}

void JsPdf::setPage(int page) {
    currentPage_ = qBound(0, page - 1, int(pages_.size()) - 1);
}

void JsPdf::setFont(const QString& style) {
    styleIndex_ = std::size_t(_styleIndex(style));
    style_ = QLatin1String(kFaces[styleIndex_].style) == style ? style : QStringLiteral("normal");
}

void JsPdf::setFontSize(double points) {
    fontSize_ = points;
}

void JsPdf::setTextColor(int red, int green, int blue) {
    textColor_ = _colour(red, green, blue);
}

void JsPdf::setFillColor(int red, int green, int blue) {
    fillColor_ = _colour(red, green, blue);
}

void JsPdf::setDrawColor(int red, int green, int blue) {
    drawColor_ = _colour(red, green, blue);
}

void JsPdf::setLineWidth(double millimetres) {
    lineWidth_ = millimetres;
}

qint64 JsPdf::units(QStringView text) const {
    StyleMetrics& metrics = _metrics()[styleIndex_];
    qint64 total = 0;
    _forEachCodePoint(text, [&](char32_t codePoint) { total += metrics.glyph(codePoint).advance; });
    return total;
}

double JsPdf::millimetres(qint64 units) const {
    const int unitsPerEm = _metrics()[styleIndex_].unitsPerEm();
    return double(units) / unitsPerEm * fontSize_ / kPdfPointsPerMm;
}

double JsPdf::getTextWidth(const QString& text) const {
    return millimetres(units(text));
}

void JsPdf::textLine(const QString& line, double x, double y, TextAlign align) {
    StyleMetrics& metrics = _metrics()[styleIndex_];
    PdfTextOp op{.text = line, .style = style_, .fontSize = fontSize_, .color = textColor_};
    op.glyphs.reserve(line.size());
    qint64 pen = 0;
    float inkLeft = 0;
    float inkTop = 0;
    float inkRight = 0;
    float inkBottom = 0;
    bool inked = false;
    _forEachCodePoint(line, [&](char32_t codePoint) {
        const Glyph& glyph = metrics.glyph(codePoint);
        if (glyph.inkRight > glyph.inkLeft) {
            op.glyphs.append(PdfTextOp::Glyph{glyph.index, pen});
            const auto at = float(pen);
            inkLeft = inked ? qMin(inkLeft, at + glyph.inkLeft) : at + glyph.inkLeft;
            inkRight = inked ? qMax(inkRight, at + glyph.inkRight) : at + glyph.inkRight;
            inkTop = inked ? qMin(inkTop, glyph.inkTop) : glyph.inkTop;
            inkBottom = inked ? qMax(inkBottom, glyph.inkBottom) : glyph.inkBottom;
            inked = true;
        }
        pen += glyph.advance;
    });
    op.width = millimetres(pen);
    op.x = align == TextAlign::center  ? x - op.width / 2
           : align == TextAlign::right ? x - op.width
                                       : x;
    op.y = y;
    if (inked) {
        const double mm = millimetres(1);
        op.ink = QRectF(QPointF(op.x + inkLeft * mm, y + inkTop * mm),
                        QPointF(op.x + inkRight * mm, y + inkBottom * mm));
    }
    page().ops.emplace_back(std::move(op));
}

void JsPdf::text(const QStringList& lines, double x, double y, TextAlign align) {
    const double step = fontSize_ * 1.15 / kPdfPointsPerMm;
    for (qsizetype i = 0; i < lines.size(); ++i) textLine(lines[i], x, y + double(i) * step, align);
}

void JsPdf::text(const QString& line, double x, double y, TextAlign align) {
    textLine(line, x, y, align);
}

void JsPdf::text(double value, double x, double y, TextAlign align) {
    text(QString::number(value, 'g', QLocale::FloatingPointShortest), x, y, align);
}

void JsPdf::rect(double x, double y, double w, double h, const QString& style) {
    const bool fill = style.contains(QLatin1Char('F'));
    const bool drawn = style.contains(QLatin1Char('D')) || style == QStringLiteral("S");
    PdfRectOp op{.box = QRectF(x, y, w, h), .lineWidth = lineWidth_};
    Page& current = page();
    if (fill) {
        op.fill = true;
        op.fillColor = fillColor_;
    }
    if (drawn) {
        op.stroke = true;
        op.strokeColor = drawColor_;
        current.lastStroke = drawColor_;
    } else if (!fill) {
        op.stroke = true;
        op.strokeColor = current.lastStroke;
    }
    current.ops.emplace_back(std::move(op));
}

void JsPdf::line(double x1, double y1, double x2, double y2) {
    Page& current = page();
    current.lastStroke = drawColor_;
    current.ops.emplace_back(PdfLineOp{QPointF(x1, y1), QPointF(x2, y2), drawColor_, lineWidth_});
}

void JsPdf::addImage(const QImage& image, double x, double y, double w, double h) {
    if (image.isNull())
        throw AppError(QStringLiteral("Immagine non leggibile."));
    page().ops.emplace_back(PdfImageOp{image, QRectF(x, y, w, h)});
}

QStringList JsPdf::fillLines(const QStringList& words, double maxWidth) const {
    QStringList lines;
    const qint64 space = units(QStringLiteral(" "));
    QString current;
    qint64 currentUnits = 0;
    for (const QString& word : words) {
        const qint64 wordUnits = units(word);
        if (current.isEmpty()) {
            current = word;
            currentUnits = wordUnits;
            continue;
        }
        const qint64 candidate = currentUnits + space + wordUnits;
        if (millimetres(candidate) > maxWidth) {
            lines.append(current);
            current = word;
            currentUnits = wordUnits;
        } else {
            current += QLatin1Char(' ') + word;
            currentUnits = candidate;
        }
    }
    lines.append(current);
    return lines;
}

// The same filling as fillLines, on the words of text[begin, end) as they stand in the text:
// a line of words joined by single spaces is the stretch of the text from its first word to
// its last, so no word is copied.
void JsPdf::fillParagraph(const QString& text, qsizetype begin, qsizetype end, double maxWidth,
                          QStringList& lines) const {
    const qint64 space = units(u" ");
    const QStringView view(text);
    qsizetype lineBegin = begin;
    qsizetype lineEnd = begin;
    qint64 lineUnits = 0;
    for (qsizetype wordBegin = begin;;) {
        qsizetype wordEnd = wordBegin;
        while (wordEnd < end && view[wordEnd] != QLatin1Char(' ')) ++wordEnd;
        const qint64 wordUnits = units(view.sliced(wordBegin, wordEnd - wordBegin));
        if (lineEnd == lineBegin) {
            lineBegin = wordBegin;
            lineEnd = wordEnd;
            lineUnits = wordUnits;
        } else if (const qint64 candidate = lineUnits + space + wordUnits;
                   millimetres(candidate) > maxWidth) {
            lines.append(text.sliced(lineBegin, lineEnd - lineBegin));
            lineBegin = wordBegin;
            lineEnd = wordEnd;
            lineUnits = wordUnits;
        } else {
            lineEnd = wordEnd;
            lineUnits = candidate;
        }
        if (wordEnd == end)
            break;
        wordBegin = wordEnd + 1;
    }
    lines.append(text.sliced(lineBegin, lineEnd - lineBegin));
}

QStringList JsPdf::splitTextToSize(const QString& text, double maxWidth) const {
    QStringList lines;
    for (qsizetype begin = 0;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), begin);
        if (end < 0)
            end = text.size();
        fillParagraph(text, begin, end, maxWidth, lines);
        if (end == text.size())
            break;
        begin = end + 1;
    }
    return lines;
}

const std::vector<PdfOp>& JsPdf::operations(int pageIndex) const {
    return pages_.at(std::size_t(pageIndex)).ops;
}

QByteArray JsPdf::outputNow() const {
    // Nothing can change the pages while they are written on this thread: no copy.
    return _serialise(
        pages_.size(), [this](std::size_t i) -> const std::vector<PdfOp>& { return pages_[i].ops; },
        pageWidth_ > pageHeight_);
}

QFuture<QByteArray> JsPdf::serialiseInBackground() const {
    // The pages are copied (the images are shared, not duplicated), so the document may go on
    // changing, or end, while its bytes are written.
    auto pages = std::make_shared<std::vector<std::vector<PdfOp>>>();
    pages->reserve(pages_.size());
    for (const Page& each : pages_) pages->push_back(each.ops);
    const bool landscape = pageWidth_ > pageHeight_;
    return QtConcurrent::run(&kit::backgroundPool(), [pages, landscape] {
        return _serialise(
            pages->size(), [&](std::size_t i) -> const std::vector<PdfOp>& { return (*pages)[i]; },
            landscape);
    });
}

QCoro::Task<QByteArray> JsPdf::output() const {
    QFuture<QByteArray> writing = serialiseInBackground();
    co_return co_await writing;
}

}  // namespace vellutara
