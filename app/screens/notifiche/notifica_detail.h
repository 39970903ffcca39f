#pragma once

// The dialog of a notification that carries no proposal: what it says, when it came, and what
// can be done with it. An informational one is consumed: leaving it by its buttons or its
// close button deletes it. The dialog shows the notification as it was when opened.

#include "models/shared_records.h"

#include <QString>

#include <functional>

class QWidget;

namespace vellutara {

class VDialogRoute;

struct NotificaDetailActions {
    // Deletes the notification on the service.
    std::function<void()> remove;
    // Replaces the current page with `location`.
    std::function<void(const QString& location)> go;
};

// Opens the dialog over `context`'s window; dismissing it by the scrim only closes it.
void openNotificaDetail(QWidget* context, const AppNotification& notification,
                        const std::optional<NotifTypeMeta>& meta, NotificaDetailActions actions);

// The dialog's content, as the route shows it.
QWidget* buildNotificaDetail(VDialogRoute& route, const AppNotification& notification,
                             const std::optional<NotifTypeMeta>& meta,
                             NotificaDetailActions actions);

}  // namespace vellutara
