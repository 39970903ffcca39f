#pragma once

// One notification as a popover lists it, and the texts of a mail notification's row.

#include "controls/hoverable.h"
#include "models/shared_records.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

// What a mail notification's row shows.
struct MailRowText {
    QString sender;
    QString subject;
    std::optional<QString> preview;
    QString initials;
};
MailRowText mailRowText(const AppNotification& notification);

// The unread mail notifications not opened during this run, in the given order.
NotificationList unreadMails(const NotificationList& mails, const QSet<QString>& readMailIds);

// One notification in a popover.
class NotifRow : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kLeading = 36;

    NotifRow(const AppNotification& notification, std::function<void()> onTap, QWidget* leading,
             const QString& title, const QString& body, std::optional<QString> preview,
             QWidget* parent = nullptr);

    const AppNotification& notification() const { return notification_; }
    bool isUnread() const { return !notification_.readAt; }
    QString title() const;
    QString body() const;
    // None when the row has no preview line.
    std::optional<QString> preview() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppNotification notification_;
    class ToneText* title_;
    class ToneText* body_;
    class ToneText* preview_ = nullptr;
};

namespace detail {

// The row's leading circle: the initials, or the icon when there is one.
QWidget* leadingCircle(QString initials, char32_t icon);

}  // namespace detail

}  // namespace vellutara
