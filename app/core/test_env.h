#pragma once

// The single gate through which the App reads its test switches ("VN_PHONE", "VN_START",
// "VN_ACTION", "VN_X") from the environment: they count only while "VN_TEST" is "1".

#include <QString>

#include <optional>

namespace vellutara {

// The variable's value when "VN_TEST" is exactly "1"; nothing otherwise. Read anew each call.
std::optional<QString> testEnv(const char* name);

}  // namespace vellutara
