#pragma once

// Where a notification leads: the table from a notification's type and payload to the page
// that deals with it, and the readers of payload members the bells share.

#include "models/shared_records.h"

#include <QString>

#include <optional>

namespace vellutara {

// The deep-link path of a notification.
QString _target(const AppNotification& notification);

namespace detail {

// The member's text when it is a string.
std::optional<QString> textAt(const Json& payload, const char* key);
// Whether the member is there and not null.
bool hasValue(const Json& payload, const char* key);
bool isNumber(const Json& payload, const char* key);

}  // namespace detail

}  // namespace vellutara
