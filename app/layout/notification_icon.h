#pragma once

// The icons of notification types, by the icon name their description gives; the bells and
// the notifications page draw them.

#include <QString>

namespace vellutara {

// "ReceiptText"'s icon, for any name not known.
inline constexpr char32_t kDefaultNotificationIcon = 58796;

// Names are compared exactly, with case.
char32_t notificationIcon(const QString& name);

}  // namespace vellutara
