#pragma once

// The small records of the server state that every signed-in page shares: notifications and
// their type descriptions, the assistant's conversations, custom modules, the sidebar order,
// the e-invoicing intermediary's credit and storage quotas. Each reads one element of the
// service's answer; what is required and what falls back is said field by field.

#include "models/answer_print.h"
#include "models/rec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

// Epoch seconds or milliseconds, told apart by size (from 100 000 000 000 on, milliseconds),
// as a local date and time; seconds beyond the range of milliseconds stop at its ends.
QDateTime epochTime(qint64 epoch);

// A notification's payload, held as its JSON text: a user may have a hundred thousand
// notifications, and a tree per payload costs several times its text and a deep copy each
// time a list of them is handed on. The object is read back when a row is drawn or opened.
class NotificationPayload {
public:
    NotificationPayload() = default;
    // From the payload object; anything else is kept as an empty object.
    NotificationPayload(const Json& object);  // NOLINT(google-explicit-constructor)

    // The object, read again from its text on every call.
    Json json() const;
    // Its "mailId" in its text form, nothing when absent or null: the mail pages look for it
    // among every mail notification, too often to read each payload again.
    const std::optional<QString>& mailId() const { return mailId_; }
    bool operator==(const NotificationPayload&) const = default;

private:
    // Empty for the empty object.
    QByteArray text_;
    std::optional<QString> mailId_;
};

// One notification of the service.
struct AppNotification {
    qint64 id = 0;
    QString type;
    QString category;  // "mail", "gestione", "errore", ...
    NotificationPayload payload;
    QDateTime createdAt;              // local time; the epoch when absent
    std::optional<QDateTime> readAt;  // nothing while unread

    // One element of "notifications": "id" is required (a DataError without it).
    static AppNotification fromJson(const Json& object);
    // The notifications under "notifications" of an answer's JSON text, read without a tree
    // of the whole answer when the text has the plain shape; otherwise through the tree,
    // which raises the DataError telling what is wrong. Null gives none.
    static std::vector<AppNotification> listOf(const QByteArray& text);
    // The same from an answer already decoded.
    static std::vector<AppNotification> listOf(const Json& answer);
    bool operator==(const AppNotification&) const = default;
};

// Notifications as the providers hand them on: one list shared by every holder, so the bells,
// the page and its cards hold one copy of a hundred thousand notifications between them, and
// handing the list on costs a count. A part of it (a category, the unread mails) shares the
// list too, keeping only where its notifications stand. The last holder on the window's thread
// has the list freed on the background pool.
class NotificationList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AppNotification;
        using difference_type = std::ptrdiff_t;
        using pointer = const AppNotification*;
        using reference = const AppNotification&;

        const_iterator() = default;
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class NotificationList;
        const_iterator(const NotificationList* list, std::size_t index)
            : list_(list), index_(index) {}
        const NotificationList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    NotificationList() = default;
    // Takes the notifications over, in their order.
    NotificationList(std::vector<AppNotification> notifications);  // NOLINT(*-explicit-*)
    // The same, read from an answer whose text `answer` prints.
    NotificationList(std::vector<AppNotification> notifications, AnswerPrint answer);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const AppNotification& operator[](std::size_t index) const;
    const AppNotification& front() const { return (*this)[0]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The notifications `keep` takes, in list order, sharing this list.
    template <class Keep>
    NotificationList where(Keep keep) const;
    // The same notifications of the same list, not merely equal ones: nothing to draw again.
    // Lists are not compared otherwise: a new list is drawn again, which costs less than
    // comparing a hundred thousand notifications one by one.
    bool sameAs(const NotificationList& other) const {
        return all_ == other.all_ && picked_ == other.picked_;
    }
    // The print of the answer the whole list was read from; nothing for a part, or for a list
    // made otherwise.
    const std::optional<AnswerPrint>& answer() const { return answer_; }

private:
    std::shared_ptr<const std::vector<AppNotification>> all_;
    // Where this part's notifications stand in `all_`; null for all of them.
    std::shared_ptr<const std::vector<quint32>> picked_;
    std::optional<AnswerPrint> answer_;
};

template <class Keep>
NotificationList NotificationList::where(Keep keep) const {
    std::vector<quint32> picked;
    for (std::size_t index = 0; index < size(); ++index) {
        if (keep((*this)[index]))
            picked.push_back(picked_ ? (*picked_)[index] : quint32(index));
    }
    NotificationList part;
    part.all_ = all_;
    part.picked_ = std::make_shared<const std::vector<quint32>>(std::move(picked));
    return part;
}

// How a notification type is shown: its label and the name of its icon.
struct NotifTypeMeta {
    QString label;
    QString icon;

    // One value of "typeMeta"; without "label" the type's own key labels it.
    static NotifTypeMeta fromJson(const QString& key, const Json& object);
    bool operator==(const NotifTypeMeta&) const = default;
};

// One conversation with the assistant, as the sidebar lists it.
struct ChatConversation {
    QString id;
    QString title;

    // "_id" (or "id") in its text form, "title"; both empty when absent.
    static ChatConversation fromJson(const Json& object);
    bool operator==(const ChatConversation&) const = default;
};

// A custom module the company has switched on.
struct CustomModuleInstance {
    qint64 id = 0;
    QString label;

    // "id" is required; the label is "label", else "module_name", else empty.
    static CustomModuleInstance fromJson(const Json& object);
    bool operator==(const CustomModuleInstance&) const = default;
};

// The user's choice for one sidebar entry; `key` is the entry's route.
struct SidebarNavPref {
    QString key;
    QString label;
    bool visible = true;
    qint64 order = 0;

    // Hidden only when "visible" is false; absent or null count as visible.
    static SidebarNavPref fromJson(const Json& object);
    bool operator==(const SidebarNavPref&) const = default;
};

// The credit left with the e-invoicing intermediary Openapi. A "credito" that is neither a
// number nor null is a DataError: the top bar then says the credit is unknown instead of
// offering to connect a credit that is there.
struct OpenapiCredito {
    bool configurato = false;
    std::optional<double> credito;
    std::optional<QString> errore;

    static OpenapiCredito fromJson(const Json& object);
    bool operator==(const OpenapiCredito&) const = default;
};

// Storage in use and available, in bytes as the service reports them.
struct Usage {
    double used = 0;
    double total = 0;

    // "used" and "total", both required numbers.
    static Usage fromJson(const Json& object);
    bool operator==(const Usage&) const = default;
};

}  // namespace vellutara
