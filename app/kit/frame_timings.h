#pragma once

// Frame timings of one window for the scripted performance tours: FrameTimings measures each
// frame the window draws, FrameStats sums a stretch of them into one line of the tour's file.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vellutara {

// The frames of one stretch of a tour.
struct FrameStats {
    // A frame is slow when either of its times is above this.
    static constexpr double kSlowMs = 16.7;

    int frames = 0;
    int slow = 0;
    double buildSum = 0.0;
    double rasterSum = 0.0;
    double buildMax = 0.0;
    double rasterMax = 0.0;

    void add(double buildMs, double rasterMs);
    // "frames=… slow=… avgBuild=…ms avgRaster=…ms maxBuild=… maxRaster=…"; the means
    // are 0 without frames.
    QString summary() const;
};

// Appends one line to a file, creating it when missing. A tour that cannot write its file
// goes on without reporting it.
void appendTimingLine(const QString& filePath, const QString& line);

// " longestTask=63.4ms (<what it was>)": the longest task of the UI thread since the previous
// call, while the stall watch is on; empty otherwise.
QString longestTaskText();

// Measures the frames of the window that `anchor` is in (looked up anew for every event, so
// the anchor may move into its window later). A widget App has no build and raster phases of
// its own; their nearest counterparts are measured instead, through an event filter on the
// application that times the handling of two posted events:
// - build: the LayoutRequest events of the window's widgets since the previous frame (the
//   layouts being worked out again after a change of the tree);
// - raster: the window's UpdateRequest, in which the dirty widgets paint into the backing
//   store and the store is flushed to the screen. Each UpdateRequest is one frame.
class FrameTimings : public QObject {
    Q_OBJECT
public:
    using OnFrame = std::function<void(double buildMs, double rasterMs)>;

    FrameTimings(QWidget* anchor, OnFrame onFrame, QObject* parent = nullptr);
    ~FrameTimings() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double timedDispatch(QObject* watched, QEvent* event);

    QPointer<QWidget> anchor_;
    OnFrame onFrame_;
    double pendingBuildMs_ = 0.0;
    bool dispatching_ = false;
};

}  // namespace vellutara
