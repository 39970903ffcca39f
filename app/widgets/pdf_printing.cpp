/*
 * Awaits the print task and turns an AppError into a toast.
 */
#include "widgets/pdf_printing.h"

#include "controls/toast.h"
#include "core/file_helpers.h"

#include <QPointer>

namespace vellutara {

QCoro::Task<> stampaPdf(QWidget* context, QString name, QByteArray pdf) {
    // The widget may be deleted while the coroutine waits, hence the guarded pointer.
    const QPointer<QWidget> self(context);
    try {
        QCoro::Task<bool> printing = stampaPdf(std::move(name), std::move(pdf));
        co_await std::move(printing);
    } catch (const AppError& error) {
        if (self)
            toast(self, error.message(), {.error = true});
    }
}

}  // namespace vellutara
