#include "kit/elided_line.h"

#include <algorithm>

namespace vellutara::kit {

namespace {

// Every glyph we draw is at least a pixel wide, so a line never shows more characters than it
// has pixels; the margin keeps marks that take no room of their own from shortening it.
constexpr qsizetype kSpareCharacters = 64;
constexpr qreal kWidestLine = 100'000;

const QChar kEllipsis(0x2026);

// Keeps a character whole where a cut would split a surrogate pair.
qsizetype headEnd(const QString& text, qsizetype end) {
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

qsizetype tailStart(const QString& text, qsizetype start) {
    if (start > 0 && start < text.size() && text.at(start).isLowSurrogate())
        ++start;
    return start;
}

}  // namespace

QString lineReach(const QString& text, Qt::TextElideMode mode, qreal width) {
    const qsizetype room = qsizetype(std::clamp(width, qreal(0), kWidestLine)) + kSpareCharacters;
    if (text.size() <= room)
        return text;
    switch (mode) {
        case Qt::ElideLeft:
            return kEllipsis + text.mid(tailStart(text, text.size() - room));
        case Qt::ElideMiddle: {
            const qsizetype half = room / 2;
            return text.left(headEnd(text, half)) + kEllipsis +
                   text.mid(tailStart(text, text.size() - half));
        }
        case Qt::ElideRight:
        case Qt::ElideNone:
            break;
    }
    return text.left(headEnd(text, room)) + kEllipsis;
}

QString elidedLine(const QFontMetricsF& metrics, const QString& text, Qt::TextElideMode mode,
                   qreal width, int flags) {
    return metrics.elidedText(lineReach(text, mode, width), mode, width, flags);
}

QString elidedLine(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
                   int width, int flags) {
    return metrics.elidedText(lineReach(text, mode, width), mode, width, flags);
}

}  // namespace vellutara::kit
