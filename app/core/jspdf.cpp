#include "core/jspdf.h"

#include "core/app_fonts.h"
#include "kit/background_pool.h"
#include "models/app_error.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <array>
#include <cmath>
#include <map>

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

QFont _fontOf(const StyleFace& face) {
    QFont font(QStringLiteral("Arimo"));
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

// The glyph of one character and its advance in font units.
struct Glyph {
    quint32 index = 0;
    qint64 advance = 0;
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
        return raw_.isValid() && unitsPerEm_ > 0 && raw_.familyName() == QStringLiteral("Arimo") &&
               (raw_.weight() >= QFont::DemiBold) == (face.weight == QFont::Bold) &&
               (raw_.style() != QFont::StyleNormal) == face.italic;
    }
    int unitsPerEm() const { return unitsPerEm_; }

    Glyph glyph(char32_t codePoint) {
        if (codePoint < kDirect) {
            Glyph& direct = direct_[codePoint];
            if (!known_[codePoint]) {
                direct = lookUp(codePoint);
                known_[codePoint] = true;
            }
            return direct;
        }
        const auto found = others_.constFind(codePoint);
        if (found != others_.constEnd())
            return *found;
        const Glyph glyph = lookUp(codePoint);
        others_.insert(codePoint, glyph);
        return glyph;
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
        }
        return glyph;
    }

    QRawFont raw_;
    int unitsPerEm_ = 0;
    std::array<Glyph, kDirect> direct_{};
    std::array<bool, kDirect> known_{};
    QHash<char32_t, Glyph> others_;
};

// The four styles, registered and measured once for the process: the faces are the App's
// own files, so every document would load the same bytes. Empty when a face is missing.
std::vector<StyleMetrics>& _metrics() {
    static std::vector<StyleMetrics> metrics = [] {
        std::vector<StyleMetrics> loaded;
        registerDocumentFonts();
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

QRectF _device(const QRectF& box) {
    return QRectF(box.x() * kDevicePerMm, box.y() * kDevicePerMm, box.width() * kDevicePerMm,
                  box.height() * kDevicePerMm);
}

// Draws recorded pages into a writer. Fonts are taken from the font database on the thread
// that replays, since a font engine belongs to the thread that made it.
class Replay {
public:
    void page(QPainter& painter, const std::vector<PdfOp>& ops) {
        for (const PdfOp& op : ops) std::visit([&](const auto& each) { draw(painter, each); }, op);
    }

private:
    void draw(QPainter& painter, const PdfTextOp& op) {
        if (op.glyphs.isEmpty())
            return;
        const QRawFont& font = fontFor(op.style, op.fontSize);
        const double unitToDevice = op.fontSize * kDevicePerPoint / unitsPerEm_.value(op.style);
        const double left = op.x * kDevicePerMm;
        const double baseline = op.y * kDevicePerMm;
        QList<QPointF> positions;
        positions.reserve(op.offsets.size());
        for (const qint64 offset : op.offsets)
            positions.append(QPointF(left + double(offset) * unitToDevice, baseline));
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(op.glyphs);
        run.setPositions(positions);
        painter.setPen(op.color);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    void draw(QPainter& painter, const PdfRectOp& op) {
        painter.setBrush(op.fill ? QBrush(op.fillColor) : QBrush(Qt::NoBrush));
        painter.setPen(op.stroke ? _pen(op.strokeColor, op.lineWidth) : QPen(Qt::NoPen));
        painter.drawRect(_device(op.box));
    }
    void draw(QPainter& painter, const PdfLineOp& op) {
        painter.setPen(_pen(op.color, op.lineWidth));
        painter.drawLine(QPointF(op.from.x() * kDevicePerMm, op.from.y() * kDevicePerMm),
                         QPointF(op.to.x() * kDevicePerMm, op.to.y() * kDevicePerMm));
    }
    void draw(QPainter& painter, const PdfImageOp& op) {
        painter.drawImage(_device(op.box), op.image);
    }

    const QRawFont& fontFor(const QString& style, double points) {
        const auto key = std::make_pair(style, points);
        auto found = sized_.find(key);
        if (found != sized_.end())
            return found->second;
        auto base = designFonts_.find(style);
        if (base == designFonts_.end()) {
            QRawFont raw = QRawFont::fromFont(_fontOf(kFaces[std::size_t(_styleIndex(style))]));
            unitsPerEm_.insert(style, int(raw.unitsPerEm()));
            base = designFonts_.emplace(style, raw).first;
        }
        QRawFont sized = base->second;
        sized.setPixelSize(points * kDevicePerPoint);
        return sized_.emplace(key, sized).first->second;
    }

    std::map<QString, QRawFont> designFonts_;
    QHash<QString, int> unitsPerEm_;
    std::map<std::pair<QString, double>, QRawFont> sized_;
};

QByteArray _serialise(const std::vector<std::vector<PdfOp>>& pages, bool landscape) {
    QByteArray bytes;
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
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            replay.page(painter, pages[i]);
        }
        painter.end();
    }
    return bytes;
}

}  // namespace

QImage decodeOutsideImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMb);
    return reader.read();
}

const QStringList JsPdf::kStyles{QStringLiteral("normal"), QStringLiteral("bold"),
                                 QStringLiteral("italic"), QStringLiteral("bolditalic")};

JsPdf::JsPdf(bool landscape)
    : pageWidth_(landscape ? 297 : 210), pageHeight_(landscape ? 210 : 297) {}

JsPdf::~JsPdf() = default;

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
    style_ = kStyles.contains(style) ? style : QStringLiteral("normal");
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

qint64 JsPdf::units(const QString& text) const {
    StyleMetrics& metrics = _metrics()[std::size_t(_styleIndex(style_))];
    qint64 total = 0;
    _forEachCodePoint(text, [&](char32_t codePoint) { total += metrics.glyph(codePoint).advance; });
    return total;
}

double JsPdf::millimetres(qint64 units) const {
    const int unitsPerEm = _metrics()[std::size_t(_styleIndex(style_))].unitsPerEm();
    return double(units) / unitsPerEm * fontSize_ / kPdfPointsPerMm;
}

double JsPdf::getTextWidth(const QString& text) const {
    return millimetres(units(text));
}

void JsPdf::text(const QStringList& lines, double x, double y, TextAlign align) {
    const double size = fontSize_;
    const double step = size * 1.15 / kPdfPointsPerMm;
    StyleMetrics& metrics = _metrics()[std::size_t(_styleIndex(style_))];
    for (qsizetype i = 0; i < lines.size(); ++i) {
        PdfTextOp op{.text = lines[i], .style = style_, .fontSize = size, .color = textColor_};
        qint64 pen = 0;
        _forEachCodePoint(lines[i], [&](char32_t codePoint) {
            const Glyph glyph = metrics.glyph(codePoint);
            op.glyphs.append(glyph.index);
            op.offsets.append(pen);
            pen += glyph.advance;
        });
        op.width = millimetres(pen);
        op.x = align == TextAlign::center  ? x - op.width / 2
               : align == TextAlign::right ? x - op.width
                                           : x;
        op.y = y + double(i) * step;
        page().ops.emplace_back(std::move(op));
    }
}

void JsPdf::text(const QString& line, double x, double y, TextAlign align) {
    text(QStringList{line}, x, y, align);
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

void JsPdf::addImage(const QByteArray& bytes, double x, double y, double w, double h) {
    const QImage image = decodeOutsideImage(bytes);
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

QStringList JsPdf::splitTextToSize(const QString& text, double maxWidth) const {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        lines += fillLines(paragraph.split(QLatin1Char(' ')), maxWidth);
    return lines;
}

const std::vector<PdfOp>& JsPdf::operations(int pageIndex) const {
    return pages_.at(std::size_t(pageIndex)).ops;
}

QByteArray JsPdf::outputNow() const {
    std::vector<std::vector<PdfOp>> pages;
    pages.reserve(pages_.size());
    for (const Page& each : pages_) pages.push_back(each.ops);
    return _serialise(pages, pageWidth_ > pageHeight_);
}

QFuture<QByteArray> JsPdf::serialiseInBackground() const {
    // The pages are copied (the images are shared, not duplicated), so the document may go on
    // changing, or end, while its bytes are written.
    auto pages = std::make_shared<std::vector<std::vector<PdfOp>>>();
    pages->reserve(pages_.size());
    for (const Page& each : pages_) pages->push_back(each.ops);
    const bool landscape = pageWidth_ > pageHeight_;
    return QtConcurrent::run(&kit::backgroundPool(),
                             [pages, landscape] { return _serialise(*pages, landscape); });
}

QCoro::Task<QByteArray> JsPdf::output() const {
    QFuture<QByteArray> writing = serialiseInBackground();
    co_return co_await writing;
}

}  // namespace vellutara
