/*
 * Draws one row of a drive listing and passes its taps and button presses to the callbacks it was
 * given. The row is reusable: the constructor wires the signals once, show() swaps an item in, and
 * painting and presses then read item_ at the moment of use. The buttons are child widgets, while
 * the frame, picture, size and name are painted in paintRow(). Two animations drive it: hover_
 * tints the frame's fill, and fade_ raises the row's opacity when show() asks for it.
 */
#include "screens/drive/drive_item_row.h"

#include "controls/accessible_role.h"
#include "controls/lucide_icon.h"
#include "controls/v_icon_button.h"
#include "core/cached_picture.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "screens/drive/drive_colours.h"
#include "screens/drive/drive_format.h"
#include "screens/drive/drive_thumbnails.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr double kFrameRadius = 10.0;

// The row's frame and hover fill, shared by every row of a listing.
QPixmap framePixmap(QSize size, qreal ratio, const QColor& border, const QColor& fill) {
    // A fully transparent fill is keyed as 0, so resting rows of one size and border share a
    // picture; a hover step with another alpha gets its own key.
    const QString key = QStringLiteral("drive-row-frame:%1:%2")
                            .arg(border.rgba())
                            .arg(fill.alpha() > 0 ? fill.rgba() : 0);
    return cachedPicture(key, size, ratio, [&](QPainter& painter) {
        // Half a pixel in, the 1-wide pen fills whole units: a stroke centred on 0.5 spans 0 to 1.
        // Centred on 0, its outer half would be cut off.
        const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
        if (fill.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, kFrameRadius, kFrameRadius);
        }
        painter.setPen(QPen(border, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kFrameRadius, kFrameRadius);
    });
}

VIconButton* rowButton(char32_t icon, const QString& tooltip) {
    auto* button = new VIconButton({.icon = icon,
                                    .tooltip = tooltip,
                                    .size = DriveItemRow::kButtonSide,
                                    .iconSize = 15,
                                    .color = drive_colour::muted});
    button->setAccessibleName(tooltip);
    return button;
}

}  // namespace

DriveItemRow::DriveItemRow(DriveThumbnails* thumbnails, DriveRowActions actions, QWidget* parent)
    : Hoverable(parent),
      thumbnails_(thumbnails),
      actions_(std::move(actions)),
      download_(rowButton(lucide::kDownload, QStringLiteral("Scarica"))),
      rename_(rowButton(lucide::kPencil, QStringLiteral("Rinomina"))),
      bin_(rowButton(lucide::kTrash2, QStringLiteral("Sposta nel cestino"))),
      hover_(new kit::AnimationController(kHoverMs, this)) {
    setAccessibleRole(this, QAccessible::ListItem);
    setBuilder([this](QPainter& painter, Hoverable&, bool, bool) { paintRow(painter); });
    // The callbacks read item_ when they fire, so a recycled row acts on the item it shows now.
    // bin_ gets its handler later, in setDeleting(), which show() calls.
    setOnTap([this] {
        if (actions_.open)
            actions_.open(item_);
    });
    download_->setOnPressed([this] {
        if (actions_.download)
            actions_.download(item_);
    });
    rename_->setOnPressed([this] {
        if (actions_.rename)
            actions_.rename(item_);
    });
    // The layout holds only the buttons; the Spacer keeps the left part free for what paintRow()
    // draws.
    Row{padding(kPaddingX, 0, kPaddingX - 4, 0),
        spacing(2),
        Spacer(),
        Align(Qt::AlignVCenter, download_),
        Align(Qt::AlignVCenter, rename_),
        Align(Qt::AlignVCenter, bin_)}
        .applyTo(this);
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            hover_->forward();
        else
            hover_->reverse();
    });
    if (thumbnails_) {
        // The signal may concern another row's picture, so only a row whose item has this address
        // repaints.
        connect(thumbnails_, &DriveThumbnails::settled, this, [this](const QString& url) {
            if (item_.thumbUrl && *item_.thumbUrl == url)
                update();
        });
    }
}

DriveItemRow::~DriveItemRow() = default;

void DriveItemRow::show(const DItem& item, bool deleting, bool fadeIn) {
    item_ = item;
    setAccessibleName(item.name);
    setAccessibleDescription(formatSize(item.size));
    download_->setVisible(!item.isFolder);
    setDeleting(deleting);
    if (fadeIn) {
        // Dropping the old spring restarts the fade from 0 when the row is reused midway, and ends
        // its connections.
        delete fade_;
        fade_ = new SpringValue(0.0, VSpring::smooth, this);
        connect(fade_, &SpringValue::valueChanged, this, [this] { applyOpacity(); });
        connect(fade_, &SpringValue::settled, this, [this] { applyOpacity(); });
        fade_->setTarget(1.0);
    } else if (fade_ && fade_->isMoving()) {
        // A recycled row shows an item already seen at once.
        delete fade_;
        fade_ = nullptr;
    }
    // Applied before the next paint, so a row about to fade in starts at opacity 0 instead of
    // flashing at full strength.
    applyOpacity();
    update();
}

// Clears the press handler while a deletion runs or when no bin callback was given, which is why
// the handler set below can call actions_.bin unchecked. The button itself stays in place.
void DriveItemRow::setDeleting(bool deleting) {
    if (deleting || !actions_.bin) {
        bin_->setOnPressed({});
        return;
    }
    bin_->setOnPressed([this] { actions_.bin(item_); });
}

double DriveItemRow::opacity() const {
    return fade_ ? std::clamp(fade_->value(), 0.0, 1.0) : 1.0;
}

bool DriveItemRow::isFading() const {
    return fade_ && fade_->isMoving();
}

bool DriveItemRow::showsFailedThumbnail() const {
    return item_.thumbUrl && thumbnails_ && thumbnails_->failed(*item_.thumbUrl);
}

void DriveItemRow::applyOpacity() {
    // The effect costs an off-screen pass per paint, so it is there only while the row fades.
    const double shown = opacity();
    if (shown >= 1.0) {
        if (effect_)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect_) {
        effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect_);
    }
    effect_->setOpacity(shown);
}

QSize DriveItemRow::sizeHint() const {
    return {kPaddingX * 2 + kIconSide + 200, kHeight};
}

QSize DriveItemRow::minimumSizeHint() const {
    return {kPaddingX * 2 + kIconSide, kHeight};
}

void DriveItemRow::paintRow(QPainter& painter) {
    const VTokens& tokens = VThemeX::v(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = drive_colour::rowHover(tokens);
    // Hover progress scales the tint: an alpha of 0.5 at progress 0.4 gives 0.2.
    fill.setAlphaF(float(fill.alphaF() * hover_->value()));
    painter.drawPixmap(0, 0,
                       framePixmap(size(), painter.device()->devicePixelRatioF(),
                                   drive_colour::frame(tokens), fill));

    const QRectF leading(kPaddingX, (height() - kIconSide) / 2.0, kIconSide, kIconSide);
    paintLeading(painter, leading);

    // The texts end where the first shown button starts.
    int right = width() - kPaddingX;
    // A folder hides its download button, so its texts reach up to rename_. isHidden() reads the
    // button's own state; isVisible() would also be false under a hidden parent.
    for (const VIconButton* button : {download_, rename_, bin_}) {
        if (!button->isHidden()) {
            right = button->x() - kGap;
            break;
        }
    }
    int textLeft = int(leading.right()) + kGap;
    const QString size = formatSize(item_.size);
    if (!size.isEmpty()) {
        const QFont sizeFont = interFont(kSizeTextSize);
        // Rounded up so the text is not cut: an advance of 41.3 takes 42 pixels. With right at 400
        // the size fills 358 to 400, and the name ends kGap before 358.
        const int sizeWidth = int(std::ceil(QFontMetricsF(sizeFont).horizontalAdvance(size)));
        painter.setFont(sizeFont);
        painter.setPen(drive_colour::muted(tokens));
        painter.drawText(QRect(right - sizeWidth, 0, sizeWidth, height()),
                         Qt::AlignRight | Qt::AlignVCenter, size);
        right -= sizeWidth + kGap;
    }
    const QFont nameFont = interFont(kNameSize);
    painter.setFont(nameFont);
    painter.setPen(drive_colour::text(tokens));
    const int nameWidth = std::max(0, right - textLeft);
    // Eliding is redone only when the name or its width changes, not on each hover or fade
    // repaint. Anything else that comes to affect the text must join this check.
    if (elidedWidth_ != nameWidth || elidedFrom_ != item_.name) {
        elidedFrom_ = item_.name;
        elidedWidth_ = nameWidth;
        elided_ = kit::elidedLine(QFontMetricsF(nameFont), item_.name, Qt::ElideRight, nameWidth);
    }
    painter.drawText(QRect(textLeft, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     elided_);
}

void DriveItemRow::paintLeading(QPainter& painter, const QRectF& box) {
    const VTokens& tokens = VThemeX::v(this);
    // A OneDrive folder may come with a picture of what it holds; it is shown like a file's.
    if (item_.thumbUrl && thumbnails_) {
        // Asked for here: a row is painted only while it is in view.
        if (const QImage* image = thumbnails_->image(*item_.thumbUrl)) {
            QPainterPath clip;
            clip.addRoundedRect(box, kThumbRadius, kThumbRadius);
            // Save and restore keep the rounded clip to the picture; otherwise the texts
            // paintRow() draws next would be clipped away.
            painter.save();
            painter.setClipPath(clip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(box, *image);
            painter.restore();
            return;
        }
        // Neither an image nor a failure means the picture is still awaited; the settled signal
        // brings the repaint. A failed one falls through to the icon.
        if (!thumbnails_->failed(*item_.thumbUrl)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(drive_colour::thumbPlaceholder(tokens));
            painter.drawRoundedRect(box, kThumbRadius, kThumbRadius);
            return;
        }
    }
    // A folder whose picture failed still reads as a folder.
    if (item_.isFolder)
        paintLucide(painter, box, lucide::kFolder, kIconSide - 2, drive_colour::primary(tokens));
    else
        paintLucide(painter, box, lucide::kFile, kIconSide - 2, drive_colour::muted(tokens));
}

}  // namespace vellutara
