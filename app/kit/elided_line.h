#pragma once

// One line of text cut to a width with an ellipsis, as QFontMetrics::elidedText does, in time
// bounded by the width rather than by the text. Qt shapes the whole text before it cuts: a
// subject, a file name or a preview of a few megabytes sent by someone else would hold the UI
// thread for seconds at every layout. Every elided line of the App goes through here.
//
//   painter.drawText(box, flags, kit::elidedLine(QFontMetricsF(font), subject, Qt::ElideRight,
//                                                box.width()));

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

namespace vellutara::kit {

QString elidedLine(const QFontMetricsF& metrics, const QString& text, Qt::TextElideMode mode,
                   qreal width, int flags = 0);
QString elidedLine(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
                   int width, int flags = 0);

// The part of `text` that can reach a line `width` pixels wide, with an ellipsis where the
// rest was left out: the text itself when it is short enough.
QString lineReach(const QString& text, Qt::TextElideMode mode, qreal width);

}  // namespace vellutara::kit
