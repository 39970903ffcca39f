#pragma once

// The small pieces of the drive browser: a crumb of the folder trail, the storage bar of the
// header, and the line that leads to the connectors page.

#include "controls/hoverable.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace vellutara {

class SpringValue;
struct VTokens;
namespace kit {
class AnimationController;
}

// A pill with a folder's name that goes to that folder. The current folder's pill, and any
// pill under the pointer, are filled; a strong or current one is written in semibold.
class DriveCrumbPill : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 140;
    static constexpr int kTextSize = 13;
    static constexpr int kHeight = 26;
    static constexpr int kPaddingX = 8;

    DriveCrumbPill(const QString& label, bool strong, bool current, std::function<void()> onTap,
                   QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    bool isStrong() const { return strong_; }
    bool isCurrent() const { return current_; }
    // 0 without fill, 1 filled (while the fill fades, between the two).
    double fillValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void paintCrumb(QPainter& painter);

    QString label_;
    bool strong_;
    bool current_;
    kit::AnimationController* fill_;
};

// Storage used of a drive: beside a 96 × 6 bar that fills from the left ("12,3 GB di 15,0 GB"),
// or the used amount alone when the total is not known ("1,5 GB usati").
class DriveQuotaBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 96;
    static constexpr int kBarHeight = 6;
    static constexpr int kGap = 8;
    static constexpr int kTextSize = 12;
    // From this share on the fill turns to the danger colour.
    static constexpr double kFullFrom = 0.9;

    DriveQuotaBar(double used, double total, QWidget* parent = nullptr);

    QString text() const { return text_; }
    double used() const { return used_; }
    double total() const { return total_; }
    bool hasBar() const { return total_ > 0; }
    // used / total kept between 0 and 1; 0 without a bar.
    double fraction() const;
    bool isFull() const { return hasBar() && fraction() >= kFullFrom; }
    // The share drawn now, growing to fraction().
    double shownFraction() const;
    QColor fillColour(const VTokens& tokens) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double used_;
    double total_;
    QString text_;
    SpringValue* grow_;
};

// "Gestisci gli account collegati da Connettori.", the word a link to the connectors page.
class DriveConnettoriLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTextSize = 12;

    explicit DriveConnettoriLine(std::function<void()> onLink, QWidget* parent = nullptr);

    Hoverable* link() const { return link_; }

private:
    Hoverable* link_;
};

}  // namespace vellutara
