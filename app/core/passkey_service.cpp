/*
 * Nothing is awaited, and the result is a fixed sentence, never an empty optional.
 */
#include "core/passkey_service.h"

namespace vellutara {

QCoro::Task<std::optional<QString>> PasskeyService::accedi() {
    co_return QStringLiteral(
        "Le passkey su Linux non sono ancora disponibili in questa versione: accedi con email e "
        "password.");
}

}  // namespace vellutara
