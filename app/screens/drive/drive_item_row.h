#pragma once

// One file or folder of the drive browser's listing: a framed row that opens the item when
// tapped, with its picture or icon, its name and size, and the buttons to save a file to disk,
// rename the item and move it to the bin. Rows are recycled by the list as it scrolls; each
// item fades in the first time a row shows it.

#include "controls/hoverable.h"
#include "core/drive_api.h"

#include <QPointer>

#include <functional>

class QGraphicsOpacityEffect;

namespace vellutara {

class DriveThumbnails;
class SpringValue;
class VIconButton;
namespace kit {
class AnimationController;
}

struct DriveRowActions {
    std::function<void(const DItem&)> open;
    std::function<void(const DItem&)> download;
    std::function<void(const DItem&)> rename;
    std::function<void(const DItem&)> bin;
};

class DriveItemRow : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kPaddingX = 12;
    static constexpr int kIconSide = 20;
    static constexpr double kThumbRadius = 4.0;
    static constexpr int kGap = 10;
    static constexpr int kHoverMs = 140;
    static constexpr int kNameSize = 14;
    static constexpr int kSizeTextSize = 12;
    static constexpr double kButtonSide = 30.0;

    DriveItemRow(DriveThumbnails* thumbnails, DriveRowActions actions, QWidget* parent = nullptr);
    ~DriveItemRow() override;

    // Shows `item`; `fadeIn` plays the entrance (its first showing).
    void show(const DItem& item, bool deleting, bool fadeIn);
    void setDeleting(bool deleting);

    const DItem& item() const { return item_; }
    VIconButton* downloadButton() const { return download_; }
    VIconButton* renameButton() const { return rename_; }
    VIconButton* binButton() const { return bin_; }
    // The row's opacity now: below 1 while it fades in.
    double opacity() const;
    bool isFading() const;
    // Whether the picture spot shows the file icon because the picture failed.
    bool showsFailedThumbnail() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void paintRow(QPainter& painter);
    void paintLeading(QPainter& painter, const QRectF& box);
    void applyOpacity();

    DriveThumbnails* thumbnails_;
    DriveRowActions actions_;
    DItem item_;
    VIconButton* download_;
    VIconButton* rename_;
    VIconButton* bin_;
    kit::AnimationController* hover_;
    SpringValue* fade_ = nullptr;
    // The name as last cut to fit, and what it was cut from.
    QString elided_;
    QString elidedFrom_;
    int elidedWidth_ = -1;
    QPointer<QGraphicsOpacityEffect> effect_;
};

}  // namespace vellutara
