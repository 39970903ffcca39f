#pragma once

// One notification in a category card: selection box, the type's icon, label, unread dot and
// age over the message, and the two actions that show while the pointer is over the row. The
// row can be bound to another notification, so a long list reuses the rows in view.

#include "models/shared_records.h"
#include "screens/notifiche/notifiche_categories.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;

namespace vellutara {

class Hoverable;
class SpringValue;
class ToneText;
class VCheckbox;
class VIconButton;

namespace kit {
class AnimationController;
}

struct NotificaRowActions {
    std::function<void(qint64 id)> toggle;
    std::function<void(const AppNotification&)> open;
    std::function<void(qint64 id)> markRead;
    std::function<void(qint64 id)> remove;
};

class NotificaRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 62;
    // From this width a row keeps the room of its hover buttons while they are hidden.
    static constexpr int kActionsRoomFrom = 420;
    static constexpr int kIconCircle = 28;
    static constexpr int kSlide = 8;
    static constexpr int kHoverFadeMs = 150;
    static constexpr double kReadOpacity = 0.55;

    explicit NotificaRow(NotificaRowActions actions, QWidget* parent = nullptr);
    ~NotificaRow() override;

    // Shows `notification`; `enter` plays the entrance (its first appearance in the card).
    void bind(const AppNotification& notification, const NotificheCategory& category,
              const std::optional<NotifTypeMeta>& meta, bool selected, bool enter);

    const AppNotification& notification() const { return notification_; }
    bool isUnread() const { return !notification_.readAt.has_value(); }
    QString label() const;
    QString summary() const;

    VCheckbox* checkbox() const { return checkbox_; }
    Hoverable* body() const { return body_; }
    // Null for a read notification.
    VIconButton* readButton() const;
    VIconButton* deleteButton() const { return delete_; }

    // The entrance's progress v, 0 to 1 (it may pass 1 on the way).
    double entrance() const;
    // v clamped, times 0.55 for a read notification.
    double contentOpacity() const;
    // How far the content sits above its place: (1 − v) × −8.
    double slide() const;
    // The hover actions' opacity, 0 to 1.
    double actionsOpacity() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyEntrance();
    void applyHover();
    void placeFace();
    void keepActionsRoom();

    NotificaRowActions actions_;
    AppNotification notification_;
    NotificheCategory category_;
    QString iconName_;

    QWidget* face_;
    VCheckbox* checkbox_;
    Hoverable* body_;
    QWidget* icon_;
    ToneText* label_;
    QWidget* dot_;
    ToneText* age_;
    ToneText* message_;
    QWidget* actionsBox_;
    VIconButton* read_;
    VIconButton* delete_;
    QGraphicsOpacityEffect* faceOpacity_;
    QGraphicsOpacityEffect* actionsFade_;
    kit::AnimationController* hover_;
    std::unique_ptr<SpringValue> entrance_;
};

}  // namespace vellutara
