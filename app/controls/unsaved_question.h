#pragma once

// The question put before a form's unsaved input is left behind, for a form that has no
// question of its own: "Annulla", "Non salvare" and "Salva", in the frame of every dialog.
//
//   guardUnsavedForm(this, [this] { return typed() != opened_; },
//                    {.title = QStringLiteral("Salvare ...?"), .message = ...},
//                    [this] { return saveBeforeLeaving(); });

#include "kit/leave_guard.h"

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

// What leaving shows while it waits for a save under way (kit::LeaveGuard::setSaveWait): the
// dialog "Salvataggio in corso", closed by itself once the saves have ended, with "Resta qui"
// to give up leaving and, when it is the window that closes and the saves are still under way
// after kQuitAnywayAfterMs, "Chiudi comunque".
inline constexpr int kQuitAnywayAfterMs = 10000;
QCoro::Task<kit::SaveWaitEnd> showSaveWait(kit::SaveWaitRequest request);

// Tells how a save ended in a toast over its page, or over the window once the page has gone.
void tellSaveEnded(const kit::SaveInFlight& save, const QString& message, bool error = false);

}  // namespace vellutara
