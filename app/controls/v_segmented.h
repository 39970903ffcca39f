#pragma once

// A row of mutually exclusive segments (filters, views) on a tinted track, with a thumb that
// slides under the chosen one. Not offered to the assistant.

#include "controls/hoverable.h"

#include <QList>
#include <QVariant>

#include <functional>

namespace vellutara {

namespace kit {
class AnimationController;
}

struct VSegment {
    QVariant value;
    QString label;
};

struct VSegmentedOptions {
    // A value that is no segment's selects the first.
    QVariant value;
    // In the order of the segments.
    QList<VSegment> options;
    // Called with the tapped segment's value, the chosen one's too; the screen then sets it.
    std::function<void(const QVariant&)> onChanged;
    // The segments switch the page between views: screen readers hear tabs, the chosen one
    // selected. Otherwise they choose a value and are heard as radio buttons, one checked.
    bool switchesView = false;
};

//   auto* filtro = new VSegmented({.value = QStringLiteral("tutti"),
//                                  .options = {{QStringLiteral("tutti"), QStringLiteral("Tutti")},
//                                              {QStringLiteral("non_lette"),
//                                               QStringLiteral("Non lette")}}});
//   filtro->setOnChanged([filtro](const QVariant& value) { filtro->setValue(value); });
//
// In a row with room to spare it is as wide as its labels ask; given a fixed width (a layout
// cell, setFixedWidth) it shares that width among its segments.
class VSegmented : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    static constexpr int kInset = 3;
    static constexpr int kLabelRoom = 28;
    static constexpr int kTextSize = 13;
    static constexpr double kTrackRadius = 13.0;
    static constexpr double kThumbRadius = 10.0;
    static constexpr int kSlideMs = 240;

    explicit VSegmented(VSegmentedOptions options = {}, QWidget* parent = nullptr);
    ~VSegmented() override;

    const VSegmentedOptions& options() const { return options_; }
    void setValue(const QVariant& value);
    void setOptions(QList<VSegment> options);
    void setOnChanged(std::function<void(const QVariant&)> onChanged);

    int selectedIndex() const;
    // Where the thumb is drawn now, in segments from the first (fractional while sliding).
    double thumbPosition() const;
    QList<Hoverable*> segments() const { return segments_; }
    // The thumb's rectangle now.
    QRectF thumbRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeSegments();
    double segmentWidth() const;

    VSegmentedOptions options_;
    QList<Hoverable*> segments_;
    kit::AnimationController* slide_;
    double from_ = 0.0;
    double to_ = 0.0;
};

}  // namespace vellutara
