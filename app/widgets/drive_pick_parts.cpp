#include "widgets/drive_pick_parts.h"

#include "controls/accessible_role.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_segmented.h"
#include "controls/v_spinner.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vellutara::detail {

using namespace kit::tree;

DrivePickHead makeDrivePickHead(const QString& provider,
                                std::function<void(const QString&)> onChosen) {
    DrivePickHead head;
    head.driveSwitch = new VSegmented({.value = provider,
                                       .options = {{kPickOneDrive, QStringLiteral("OneDrive")},
                                                   {kPickGoogle, QStringLiteral("Google Drive")}},
                                       .switchesView = true});
    head.driveSwitch->setOnChanged(
        [onChosen = std::move(onChosen)](const QVariant& value) { onChosen(value.toString()); });
    head.driveSwitch->hide();
    head.up = new VButton({.keepLabel = true,
                           .label = QStringLiteral("Su"),
                           .icon = lucide::kArrowUp,
                           .variant = VVariant::outline,
                           .size = VSize::sm});
    head.place = new ToneText(drivePlace({}), {.pixelSize = 12,
                                               .maxLines = 1,
                                               .colour = tone::muted,
                                               .wrap = QTextOption::NoWrap,
                                               .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    head.place->setObjectName(QStringLiteral("trail"));
    // Long trails are cut with an ellipsis rather than widening the dialog.
    head.place->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return head;
}

QString drivePlace(const QStringList& names) {
    return (QStringList{QStringLiteral("Drive")} + names).join(QStringLiteral(" / "));
}

DriveListBox::DriveListBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("box"));
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(1, 1, 1, 1);
    content_->setSpacing(0);
}

void DriveListBox::showCentred(QWidget* child) {
    kit::discardItems(content_);
    content_->addWidget(
        Column{padding(16, 0), Spacer(), Align(Qt::AlignCenter, child), Spacer()}.build());
}

void DriveListBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VThemeScope::of(this).border, 1.0));
    painter.drawPath(squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
}

ToneText* driveBoxMessage(const QString& text, std::function<QColor(const VTokens&)> colour) {
    return new ToneText(text, {.pixelSize = 14,
                               .colour = std::move(colour),
                               .alignment = Qt::AlignHCenter | Qt::AlignTop});
}

QWidget* driveBoxSpinner() {
    auto* busy = new VSpinner(20);
    busy->setAccessibleName(QStringLiteral("Caricamento"));
    return busy;
}

kit::LazyList* makeDriveList(const QString& objectName, const QString& accessibleName) {
    auto* list = new kit::LazyList;
    list->setObjectName(objectName);
    list->setAccessibleName(accessibleName);
    setAccessibleRole(list, QAccessible::List);
    list->setFrameShape(QFrame::NoFrame);
    list->viewport()->setAutoFillBackground(false);
    list->setPadding(QMargins(4, 4, 4, 4));
    list->setSpacing(1);
    list->setEstimatedRowHeight(32);
    return list;
}

}  // namespace vellutara::detail
