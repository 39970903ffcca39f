/*
 * Draws one notification as a row of fixed height: checkbox, icon, texts and two buttons that fade
 * in under the pointer. The constructor builds the widgets once and bind fills them, so the same
 * row can be given another notification later; the callbacks read notification_ when they fire and
 * act on the one bound last. All the content sits in face_, which the row places by hand so that
 * it can slide. The entrance_ spring drives the face's opacity and offset, and hover_ drives the
 * opacity and visibility of the buttons.
 */
#include "screens/notifiche/notifica_row.h"

#include "controls/accessible_role.h"
#include "controls/hoverable.h"
#include "controls/lucide_icon.h"
#include "controls/tone_text.h"
#include "controls/v_checkbox.h"
#include "controls/v_icon_button.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "layout/nav_items.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kRadius = 12.0;
constexpr int kDot = 6;

// The row's own surface: the card fill while unread, the category's hairline always.
class RowFace : public QWidget {
public:
    // Keeps a pointer to the row and asks it for its state at each paint, so after a change of
    // notification an update() is enough.
    explicit RowFace(const NotificaRow* row) : row_(row) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeX::v(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, because a pen one pixel wide is centred on its path: in a
        // width of 100 the outline runs from 0.5 to 99.5 and its stroke fills the outer pixels
        // without being cut.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(
            QPen(withOpacity(notificheCategory(row_->notification().category).colour, 0.25), 1.0));
        // A read row gets no fill, so what lies behind it shows through.
        painter.setBrush(row_->isUnread() ? QBrush(tokens.card) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    const NotificaRow* row_;
};

// The type's icon in a circle of the category's colour.
class IconCircle : public QWidget {
public:
    IconCircle() { setFixedSize(NotificaRow::kIconCircle, NotificaRow::kIconCircle); }
    // Sets what is painted and has nothing to do with visibility; it hides QWidget::show for this
    // type. As icon_ is kept as a plain QWidget, bind has to cast before calling it.
    void show(QColor colour, char32_t icon) {
        colour_ = colour;
        icon_ = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The circle takes a tenth of the colour's strength, while the glyph over it has the
        // colour as given.
        painter.setBrush(withOpacity(colour_, 0.10));
        painter.drawEllipse(rect());
        paintLucide(painter, rect(), icon_, 14, colour_);
    }

private:
    QColor colour_;
    char32_t icon_ = 0;
};

// Only paints itself; whether it is seen is decided in bind by the unread state.
class UnreadDot : public QWidget {
public:
    UnreadDot() { setFixedSize(kDot, kDot); }
    void setColour(QColor colour) {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(rect());
    }

private:
    QColor colour_;
};

// Starts with no text; bind fills it in.
ToneText* oneLine(double size, QFont::Weight weight,
                  std::function<QColor(const VTokens&)> colour = {}) {
    auto* text = new ToneText(QString(), {.pixelSize = size,
                                          .weight = weight,
                                          .maxLines = 1,
                                          .colour = std::move(colour),
                                          .wrap = QTextOption::NoWrap});
    return text;
}

QColor rowMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

}  // namespace

// Any of the actions may be left empty, so each callback tests its own before calling it.
NotificaRow::NotificaRow(NotificaRowActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setAttribute(Qt::WA_Hover);
    face_ = new RowFace(this);
    face_->setParent(this);

    // The box's new value is ignored and only the id is reported. The selected argument of bind is
    // what sets the box.
    checkbox_ = new VCheckbox({.onChanged = [this](bool) {
        if (actions_.toggle)
            actions_.toggle(notification_.id);
    }});
    checkbox_->setAccessibleName(QStringLiteral("Seleziona"));

    auto* circle = new IconCircle;
    icon_ = circle;
    label_ = oneLine(14, QFont::DemiBold);
    label_->setObjectName(QStringLiteral("label"));
    dot_ = new UnreadDot;
    age_ = oneLine(12, QFont::Normal, rowMuted);
    // The age is short and always whole; the label gives way first.
    age_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Cut by its width: the message runs on past the room it has, ending in "…".
    message_ = new ToneText(
        QString(),
        {.pixelSize = 13, .maxLines = 1, .colour = rowMuted, .wrap = QTextOption::NoWrap});
    message_->setObjectName(QStringLiteral("message"));
    message_->setMinimumWidth(0);
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // As wide as its text while there is room, cut with "…" when there is not.
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Qt's layouts take a minimum of 0 as not set and fall back on the minimum size hint. With 1
    // the label may shrink below that hint.
    label_->setMinimumWidth(1);

    // Paints nothing itself and serves as the tap area for icon and texts. The checkbox and the
    // two buttons lie outside it, so pressing them does not open the notification.
    body_ = new Hoverable({.builder = [](QPainter&, Hoverable&, bool, bool) {},
                           .onTap =
                               [this] {
                                   if (actions_.open)
                                       actions_.open(notification_);
                               }});
    setAccessibleRole(body_, QAccessible::Button);
    // The Spacer takes the spare width, so dot and age follow right after the label instead of
    // drifting to the right edge.
    Row{spacing(10), Align(Qt::AlignVCenter, icon_),
        Flex(1, Column{spacing(2),
                       Row{spacing(6), Flex(0, label_), Align(Qt::AlignVCenter, dot_),
                           Align(Qt::AlignVCenter, age_), Spacer()},
                       message_})}
        .applyTo(body_);

    read_ = new VIconButton({.icon = lucide::kCheck,
                             .onPressed =
                                 [this] {
                                     if (actions_.markRead)
                                         actions_.markRead(notification_.id);
                                 },
                             .tooltip = QStringLiteral("Segna come letta"),
                             .size = 28,
                             .iconSize = 15});
    read_->setAccessibleName(QStringLiteral("Segna come letta"));
    delete_ = new VIconButton({.icon = lucide::kTrash2,
                               .onPressed =
                                   [this] {
                                       if (actions_.remove)
                                           actions_.remove(notification_.id);
                                   },
                               .tooltip = QStringLiteral("Elimina"),
                               .size = 28,
                               .iconSize = 15,
                               .destructive = true});
    delete_->setAccessibleName(QStringLiteral("Elimina"));
    // One box around both buttons lets a single effect and a single visibility switch govern them
    // together.
    actionsBox_ =
        Row{spacing(2), Align(Qt::AlignVCenter, read_), Align(Qt::AlignVCenter, delete_)}.build();
    actionsFade_ = new QGraphicsOpacityEffect(actionsBox_);
    actionsFade_->setOpacity(0.0);
    actionsBox_->setGraphicsEffect(actionsFade_);
    // Hidden as well as transparent: at opacity 0 alone the buttons could still be clicked.
    actionsBox_->setVisible(false);
    keepActionsRoom();

    // The layout belongs to the face and not to the row, so everything in it moves when the face
    // slides.
    Row{padding(10, 8, 8, 8), spacing(10), Align(Qt::AlignVCenter, checkbox_), Flex(1, body_),
        Align(Qt::AlignVCenter, actionsBox_)}
        .applyTo(face_);

    // Applies to the face and all it contains; applyEntrance switches it on and off.
    faceOpacity_ = new QGraphicsOpacityEffect(face_);
    face_->setGraphicsEffect(faceOpacity_);

    hover_ = new kit::AnimationController(kHoverFadeMs, this);
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { applyHover(); });

    setFixedHeight(kHeight);
}

NotificaRow::~NotificaRow() = default;

// Can be called again for the same notification, to refresh its data, or for another one. With
// enter the row fades and slides in; without it, a newly bound notification appears in place.
void NotificaRow::bind(const AppNotification& notification, const NotificheCategory& category,
                       const std::optional<NotifTypeMeta>& meta, bool selected, bool enter) {
    // Must be worked out before notification_ is overwritten on the next line. On the first call
    // entrance_ is null, so the result is false whatever the ids are.
    const bool same = notification_.id == notification.id && entrance_;
    notification_ = notification;
    category_ = category;
    const QString label = meta ? meta->label : notification.type;
    label_->setText(label);
    body_->setAccessibleName(label);
    // With the label in the name, a screen reader can tell the checkboxes of different rows apart.
    checkbox_->setAccessibleName(QStringLiteral("Seleziona ") + label);
    age_->setText(QStringLiteral("· ") + agoIt(notification.createdAt));
    message_->setText(notificaSummary(notification));
    static_cast<IconCircle*>(icon_)->show(
        category.colour, notificationIcon(meta ? std::optional(meta->icon) : std::nullopt));
    static_cast<UnreadDot*>(dot_)->setColour(category.colour);
    dot_->setVisible(isUnread());
    read_->setVisible(isUnread());
    checkbox_->setValue(selected);

    // Binding the same notification again without enter keeps the current spring, so a refresh in
    // the middle of an entrance does not cut it short.
    if (!same || enter) {
        // Begins at 0 for an entrance, or at 1 when the row is to be in place at once. The old
        // spring is destroyed by the assignment, and its connection goes with it.
        entrance_ = std::make_unique<SpringValue>(enter ? 0.0 : 1.0, VSpring::smooth);
        connect(entrance_.get(), &SpringValue::valueChanged, this, [this] { applyEntrance(); });
        if (enter)
            entrance_->setTarget(1.0);
    }
    // Called directly because the opacity also depends on the read state, which may have changed
    // while the spring did not move.
    applyEntrance();
    // The face reads the category and the unread state only when it paints, so it has to be told
    // to paint again.
    face_->update();
}

QString NotificaRow::label() const {
    return label_->text();
}

QString NotificaRow::summary() const {
    return message_->text();
}

// Null for a read notification, matching bind, which hides the button in that case.
VIconButton* NotificaRow::readButton() const {
    return isUnread() ? read_ : nullptr;
}

// Before the first bind there is no spring and the row counts as fully in place; a resize may ask
// for the value that early.
double NotificaRow::entrance() const {
    return entrance_ ? entrance_->value() : 1.0;
}

// Clamped so that a spring value outside 0 to 1 cannot give an invalid opacity. A read row is
// dimmed on top of that: halfway through its entrance it has 0.5 times kReadOpacity.
double NotificaRow::contentOpacity() const {
    return std::clamp(entrance(), 0.0, 1.0) * (isUnread() ? 1.0 : kReadOpacity);
}

double NotificaRow::slide() const {
    return (1.0 - entrance()) * -double(kSlide);
}

double NotificaRow::actionsOpacity() const {
    return hover_->value();
}

// The row has no layout of its own, so the width comes from the face. The height is the fixed one
// set in the constructor.
QSize NotificaRow::sizeHint() const {
    return QSize(face_->sizeHint().width(), kHeight);
}

void NotificaRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_->forward();
    // Does not wait for the first change of value: applyHover also shows the box while the
    // animation is running, even at 0.
    applyHover();
}

void NotificaRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The changes of value on the way back reach applyHover through the connection made in the
    // constructor.
    hover_->reverse();
}

void NotificaRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepActionsRoom();
    // No layout manages the face, so without this call it would keep its old size when the row
    // changes.
    placeFace();
}

void NotificaRow::keepActionsRoom() {
    // On a wide row their room is kept while hidden, so the text does not jump under the
    // pointer; a narrow one (a phone, with no pointer to hover) gives the room to the text.
    QSizePolicy policy = actionsBox_->sizePolicy();
    const bool keep = width() >= kActionsRoomFrom;
    // Setting a size policy makes Qt lay out again. As each resize comes through here, that is
    // done only when the row crosses kActionsRoomFrom.
    if (policy.retainSizeWhenHidden() == keep)
        return;
    policy.setRetainSizeWhenHidden(keep);
    actionsBox_->setSizePolicy(policy);
}

void NotificaRow::applyEntrance() {
    const double opacity = contentOpacity();
    // An effect draws through an offscreen pixmap: only rows that are see-through pay for it.
    faceOpacity_->setEnabled(opacity < 1.0);
    faceOpacity_->setOpacity(opacity);
    placeFace();
}

void NotificaRow::applyHover() {
    const double value = hover_->value();
    actionsFade_->setOpacity(value);
    // The box is hidden only at 0 with no animation running, so it stays visible throughout the
    // fade.
    actionsBox_->setVisible(value > 0.0 || hover_->isAnimating());
}

void NotificaRow::placeFace() {
    // Only the top moves, rounded to whole pixels: a slide of -7.6 puts it at -8. The part above
    // the row's edge is clipped, as Qt clips a child to its parent.
    face_->setGeometry(0, int(std::lround(slide())), width(), height());
}

}  // namespace vellutara
