#pragma once

// The question put before a form's unsaved input is left behind, for a form that has no
// question of its own: "Annulla", "Non salvare" and "Salva", in the frame of every dialog.
//
//   guardUnsavedForm(this, [this] { return typed() != opened_; },
//                    {.title = QStringLiteral("Salvare ...?"), .message = ...},
//                    [this] { return saveBeforeLeaving(); });

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace vellutara {

class VDialogRoute;

struct UnsavedQuestion {
    QString title;
    QString message;
    // The answers, in their order: stay, leave without saving, save and leave.
    QString stay = QStringLiteral("Annulla");
    QString leave = QStringLiteral("Non salvare");
    QString save = QStringLiteral("Salva");
};

// Opens the question without waiting for it; its answers pop "stay", "leave" and "save".
VDialogRoute* openUnsavedQuestion(QWidget* context, UnsavedQuestion question);

// True when the form may be left: "Non salvare", or "Salva" and `save` answered true. "Annulla",
// the close button and the scrim keep it.
QCoro::Task<bool> askBeforeLeaving(QWidget* context, UnsavedQuestion question,
                                   std::function<QCoro::Task<bool>()> save);

// Gives `form` a leave guard (kit/leave_guard.h) that holds while `changed` says so, and puts
// `question` with askBeforeLeaving. A form in a dialog holds nothing once its dialog closes, and
// its dialog closes when it is left without saving.
void guardUnsavedForm(QWidget* form, std::function<bool()> changed, UnsavedQuestion question,
                      std::function<QCoro::Task<bool>()> save);

}  // namespace vellutara
