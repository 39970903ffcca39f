/*
 * Yields a variable only while VN_TEST is exactly "1"; one set but empty still counts as given.
 */
#include "core/test_env.h"

#include <QtGlobal>

namespace vellutara {

std::optional<QString> testEnv(const char* name) {
    if (qEnvironmentVariable("VN_TEST") != QLatin1String("1"))
        return std::nullopt;
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

}  // namespace vellutara
