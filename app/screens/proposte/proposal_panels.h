#pragma once

// The panels of the service's proposals, as the notifications page opens them: the client
// master-data proposal and the payment reminder in the page's module panel, the OneDrive
// organisation, order-mail and receipt proposals as dialogs.
//
//   if (!openProposalPanel(this, notification, [this] { invalidate(); }))
//       openDetail(notification);

#include "models/shared_records.h"

#include <QWidget>

#include <functional>

namespace vellutara {

// Opens the panel the notification's type asks for, from `context` (a widget of the page),
// and gives true; gives false, opening nothing, for a type without a panel. `onChanged` is
// called once after each successful action of the panel (the reminder never calls it).
bool openProposalPanel(QWidget* context, const AppNotification& notification,
                       std::function<void()> onChanged);

}  // namespace vellutara
