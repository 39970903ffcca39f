/*
 * Times a window's frames by handing certain events on itself, and turns the figures into text.
 * The event filter adds up layout time in pendingBuildMs_ until the window's next update request
 * closes the frame, then passes both times to onFrame_. FrameStats keeps only running sums and
 * maxima, from which summary() works out the means.
 */
#include "kit/frame_timings.h"

#include "kit/stall_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>

namespace vellutara {

void FrameStats::add(double buildMs, double rasterMs) {
    ++frames;
    buildSum += buildMs;
    rasterSum += rasterMs;
    buildMax = qMax(buildMax, buildMs);
    rasterMax = qMax(rasterMax, rasterMs);
    // Counts a frame once even when both times are over: 20 ms and 18 ms add one. Exactly 16.7 is
    // not slow.
    if (buildMs > kSlowMs || rasterMs > kSlowMs)
        ++slow;
}

QString FrameStats::summary() const {
    const double avgBuild = frames > 0 ? buildSum / frames : 0.0;
    const double avgRaster = frames > 0 ? rasterSum / frames : 0.0;
    static const QString form = QStringLiteral("frames=%1 slow=%2 avgBuild=%3ms avgRaster=%4ms") +
                                QStringLiteral(" maxBuild=%5 maxRaster=%6");
    return form.arg(frames).arg(slow).arg(
        QString::number(avgBuild, 'f', 2), QString::number(avgRaster, 'f', 2),
        QString::number(buildMax, 'f', 1), QString::number(rasterMax, 'f', 1));
}

void appendTimingLine(const QString& filePath, const QString& line) {
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(line.toUtf8());
}

QString longestTaskText() {
    if (!kit::StallWatch::isOn())
        return {};
    const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
    if (!longest)
        return {};
    return QStringLiteral(" longestTask=") + QString::number(longest->ms, 'f', 1) +
           QStringLiteral("ms (") + longest->what + QLatin1Char(')');
}

FrameTimings::FrameTimings(QWidget* anchor, OnFrame onFrame, QObject* parent)
    : QObject(parent), anchor_(anchor), onFrame_(std::move(onFrame)) {
    QCoreApplication::instance()->installEventFilter(this);
}

FrameTimings::~FrameTimings() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool FrameTimings::eventFilter(QObject* watched, QEvent* event) {
    // Events sent while one is being timed belong to that one.
    if (dispatching_ || !anchor_ || !watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::LayoutRequest && type != QEvent::UpdateRequest)
        return false;
    QWidget* window = anchor_->window();
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::LayoutRequest) {
        if (widget->window() != window)
            return false;
        // Several widgets may lay out before one paint: 2 ms and 3 ms give the next frame a build
        // time of 5 ms.
        pendingBuildMs_ += timedDispatch(watched, event);
        return true;
    }
    if (widget != window)
        return false;
    const double rasterMs = timedDispatch(watched, event);
    // Emptied before the callback runs, so that layout work timed from here on counts towards the
    // next frame.
    const double buildMs = std::exchange(pendingBuildMs_, 0.0);
    onFrame_(buildMs, rasterMs);
    return true;
}

// A filter sees an event only before it is handled; to time the handling, the filter hands
// the event on itself and tells the application it is done.
double FrameTimings::timedDispatch(QObject* watched, QEvent* event) {
    QElapsedTimer clock;
    clock.start();
    // sendEvent() passes through this same filter again; the flag makes that second pass return
    // false, so the event reaches its widget instead of being timed in an endless recursion.
    dispatching_ = true;
    QCoreApplication::sendEvent(watched, event);
    dispatching_ = false;
    return clock.nsecsElapsed() / 1.0e6;
}

}  // namespace vellutara
