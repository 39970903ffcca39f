#pragma once

// A picture drawn once per key, size and pixel ratio and kept in the process's picture cache:
// the frame every row of a list shares, which costs more to trace than the rest of a row.

#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace vellutara {

// `draw` paints on a transparent picture of `size` (in logical pixels), antialiased, only when
// the cache holds none for `key` at that size and ratio.
QPixmap cachedPicture(const QString& key, QSize size, qreal ratio,
                      const std::function<void(QPainter&)>& draw);

}  // namespace vellutara
