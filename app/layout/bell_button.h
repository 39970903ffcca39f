#pragma once

// The round button of a bell, with its count badge.

#include "controls/hoverable.h"
#include "controls/v_badge_ui.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace vellutara {

class VTooltip;

// The badge's text: none for 0, "99+" from 100 on.
QString bellBadgeText(qint64 count);

// A round 36 × 36 button with a count badge over its top-right corner.
class BellButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kSide = 36;
    static constexpr double kIconSize = 19.2;
    static constexpr int kBadgeOut = 4;

    BellButton(char32_t icon, qint64 count, std::function<void()> onTap, QString tooltip,
               QWidget* parent = nullptr);
    ~BellButton() override;

    void setCount(qint64 count);
    qint64 count() const { return count_; }
    // Shown only while the count is above 0; it lies over the bell, in an ancestor with room.
    VBadgeUi* badge() const { return badge_; }
    VTooltip* tooltip() const { return tooltip_; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBadge();
    void watchAncestors();

    char32_t icon_;
    qint64 count_ = 0;
    QPointer<VBadgeUi> badge_;
    VTooltip* tooltip_;
    QList<QPointer<QWidget>> watched_;
};

}  // namespace vellutara
