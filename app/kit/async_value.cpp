/*
 * Gets display text out of a stored exception by rethrowing it and catching it by type.
 */
#include "kit/async_value.h"

namespace vellutara::kit {

QString errorMessageOf(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so null gives an empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("Si è verificato un errore imprevisto.");
    }
}

}  // namespace vellutara::kit
