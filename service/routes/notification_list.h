#pragma once

// The notifications the stand-in keeps, shared by the list routes and the bells' routes: one
// list in the "notifications" area, to which the proposals area's own notifications are added
// the first time it is read, so every route sees and changes the same entries.
//
// An entry with a "user_id" belongs to that user alone; one without it to every user, as the
// first demo entries were written.

#include "service_context.h"

#include <QDateTime>

#include <optional>

namespace vellutara::service::notification_list {

// The demo's proposals were made for the owner's firm.
inline constexpr qint64 kProposalsUser = 1;

inline Json& all(ServiceContext& context) {
    Json& area = context.store.area(QStringLiteral("notifications"));
    if (!area.contains("notifications") || !area["notifications"].is_array())
        area["notifications"] = Json::array();
    Json& list = area["notifications"];
    if (area.value("proposalsMerged", false) || !context.store.hasArea(QStringLiteral("proposals")))
        return list;
    const Json& proposals = context.store.area(QStringLiteral("proposals"));
    const auto found = proposals.find("notifications");
    if (found != proposals.end() && found->is_array()) {
        for (const Json& entry : *found) {
            if (!entry.is_object())
                continue;
            const Json id = entry.value("id", Json());
            const bool known = std::any_of(list.begin(), list.end(), [&id](const Json& own) {
                return own.value("id", Json()) == id;
            });
            if (known)
                continue;
            Json added = entry;
            if (!added.contains("user_id"))
                added["user_id"] = kProposalsUser;
            list.push_back(std::move(added));
        }
    }
    // A new key can move the area's entries (an ordered object is a vector): look the list up
    // again rather than hand out the reference taken before.
    area["proposalsMerged"] = true;
    context.store.changed();
    return area["notifications"];
}

// The signed-in user's id, or nothing without a session.
inline std::optional<qint64> userOf(ServiceContext& context, const HttpRequest& request) {
    const Session* session = context.sessions.find(request);
    if (!session)
        return std::nullopt;
    return session->data.value("user_id", qint64(0));
}

inline bool belongsTo(const Json& notification, qint64 user) {
    const Json& owner = notification.value("user_id", Json());
    return !owner.is_number_integer() || owner.get<qint64>() == user;
}

inline void markRead(Json& notification) {
    if (notification.value("read_at", Json()).is_null())
        notification["read_at"] = QDateTime::currentMSecsSinceEpoch();
}

}  // namespace vellutara::service::notification_list
