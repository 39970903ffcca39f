#pragma once

// The chart of a dashboard card: a pie, a smoothed line or bars, painted by us because the
// cards want per-bar colours, rounded bar tops and a line smoothing of their own. The geometry
// it paints is computed apart from the painting, so what it draws can be checked.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

namespace vellutara {

namespace kit {
class AnimationController;
}

struct VTokens;

// The cards' number: Italian thousands and two decimals, with a trailing ",00" dropped
// (1234 → "1.234", 1234.5 → "1.234,50").
QString dashboardFmt(double value);

class DashboardChart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { pie, line, bar };

    struct Entry {
        QString label;
        double value = 0.0;
    };

    struct Sector {
        // Degrees, counter-clockwise from three o'clock, as QPainterPath::arcTo takes them.
        double startAngle = 0.0;
        double spanAngle = 0.0;
        QColor colour;
        // The filled shape, with the gaps to its neighbours already cut out.
        QPainterPath path;
        QPointF labelAt;
        QString label;
    };

    struct Bar {
        QRectF rect;
        QColor colour;
    };

    // Axis labels as drawn: the text and the point it is anchored at (the value labels by
    // their right end, centred on their line; the entry labels by their top centre).
    struct AxisLabel {
        QString text;
        QPointF at;
    };

    static constexpr int kHeight = 220;
    static constexpr double kPieRadius = 80.0;
    static constexpr double kPieGap = 2.0;
    static constexpr double kBarWidth = 18.0;
    static constexpr double kBarRadius = 5.0;
    static constexpr double kLineWidth = 2.5;
    static constexpr double kSmoothness = 0.35;
    static constexpr int kValueBand = 40;
    static constexpr int kLabelBand = 24;
    static constexpr int kLabelGap = 6;
    static constexpr int kAnimationMs = 150;

    DashboardChart(Kind kind, std::vector<Entry> entries, QWidget* parent = nullptr);
    ~DashboardChart() override;

    Kind kind() const { return kind_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // New data moves from the values shown towards these over 150 ms, linearly; entries that
    // are new grow from 0.
    void setEntries(std::vector<Entry> entries);
    // The values drawn now: between the previous and the new ones while animating.
    std::vector<double> shownValues() const;

    // The area inside the value band and the label band (line and bar charts).
    QRectF plotRect() const;
    // The value axis: its ends and the values that get a grid line and a label.
    double axisMin() const;
    double axisMax() const;
    std::vector<double> valueTicks() const;
    std::vector<AxisLabel> valueLabels() const;
    std::vector<AxisLabel> entryLabels() const;

    std::vector<Sector> sectors() const;
    std::vector<Bar> bars() const;
    // The line's points and its curve through them.
    std::vector<QPointF> linePoints() const;
    QPainterPath linePath() const;

    // Entry i's colour: chart colour i modulo the number of chart colours.
    static QColor colourAt(const VTokens& tokens, int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The x of entry i within the plot.
    double xOf(double index) const;
    double yOf(double value) const;
    const VTokens& tokens() const;
    void paintAxes(QPainter& painter, const VTokens& tokens) const;

    Kind kind_;
    std::vector<Entry> entries_;
    std::vector<double> from_;
    kit::AnimationController* motion_;
};

}  // namespace vellutara
