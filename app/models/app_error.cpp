/*
 * Builds the errors' texts once, so that what() can return bytes the error owns.
 */
#include "models/app_error.h"

namespace vellutara {

AppError::AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

DataError::DataError(QString detail)
    : AppError(QStringLiteral("Risposta del server non valida.")), detail_(std::move(detail)) {}

}  // namespace vellutara
