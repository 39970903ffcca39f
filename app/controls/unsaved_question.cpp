/*
 * Asks what to do with unsaved changes, and holds a departure back while saves are still running.
 * A leave guard on the form opens the question, awaits the answer, runs the save if that was
 * chosen, and closes the form's own dialog once leaving is agreed. The wait for running saves is a
 * second dialog, ended by a button or by the news that nothing is being saved any more. Both
 * dialogs answer with a short word popped from their route, which the awaiting coroutine turns
 * into a result, so the words must match at both ends.
 */
#include "controls/unsaved_question.h"

#include "controls/common_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_spinner.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/clock_timer.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"

#include <QPointer>

namespace vellutara {

using namespace kit::tree;

namespace {

constexpr double kUnsavedQuestionWidth = 480.0;

// The wording follows what will close once the saves end: the window, or only the page.
QString saveWaitText(bool closingWindow) {
    return closingWindow ? QStringLiteral(
                               "Un salvataggio è in corso: la finestra si chiuderà "
                               "appena sarà finito.")
                         : QStringLiteral(
                               "Un salvataggio è in corso: la pagina si chiuderà "
                               "appena sarà finito.");
}

QString saveLateText() {
    return QStringLiteral(
        "Il servizio non ha ancora risposto. Se chiudi ora, quello che stavi "
        "salvando potrebbe andare perso.");
}

// The colour is a function of the theme's tokens rather than a fixed value, and the accessible
// name repeats the text shown.
ToneText* mutedText(const QString& text) {
    auto* label =
        new ToneText(text, {.pixelSize = text_size::kSmall, .colour = [](const VTokens& t) {
                                return t.mutedForeground;
                            }});
    label->setAccessibleName(text);
    return label;
}

// After a while the window's close may go without the saves, whose answer may never come; a
// page left waits as long as they take, since it can be stayed on.
class SaveWaitClock : public QObject {
public:
    SaveWaitClock(QObject* dialog, QWidget* late, QWidget* quit, std::function<bool()> closing)
        : QObject(dialog), late_(late), quit_(quit), closing_(std::move(closing)) {
        arm();
    }

private:
    // One wait of kQuitAnywayAfterMs; offerQuit decides whether another follows.
    void arm() {
        timer_.start(kQuitAnywayAfterMs, [this] { offerQuit(); });
    }
    // With no `closing_`, or while it answers false, nothing is offered and the wait starts over,
    // so a page left that turns into a window closing still gets its offer at the next round. Once
    // the offer is made the timer is not armed again.
    void offerQuit() {
        if (!closing_ || !closing_()) {
            arm();
            return;
        }
        if (late_)
            late_->show();
        if (quit_)
            quit_->show();
    }

    // Guarded pointers: either widget may be gone by the time the timer fires.
    QPointer<QWidget> late_;
    QPointer<QWidget> quit_;
    std::function<bool()> closing_;
    kit::ClockTimer timer_;
};

// A form in a dialog left without saving goes with its dialog, rather than staying open over
// the page that follows.
QCoro::Task<bool> askThenCloseDialog(QPointer<QWidget> form, UnsavedQuestion question,
                                     std::function<QCoro::Task<bool>()> save) {
    QCoro::Task<bool> asking = askBeforeLeaving(form, std::move(question), std::move(save));
    const bool leave = co_await std::move(asking);
    // `form` is read again after the wait, since it may have been destroyed while the question was
    // open. A form outside any dialog has no route, and a route already closed is not popped
    // twice.
    if (VDialogRoute* route = form && leave ? VDialogRoute::of(form) : nullptr;
        route && route->isOpen())
        route->pop();
    co_return leave;
}

}  // namespace

// Builds the question with three answers: "stay", "leave" and "save". askBeforeLeaving compares
// against these same words.
VDialogRoute* openUnsavedQuestion(QWidget* context, UnsavedQuestion question) {
    return openVDialog(context, [question = std::move(question)](VDialogRoute& route) {
        const auto answer = [&route](const char* value) {
            return [&route, value] {
                route.pop(QString::fromLatin1(value));
            };
        };
        auto* actions = new DialogActions({new VButton({.onPressed = answer("stay"),
                                                        .label = question.stay,
                                                        .variant = VVariant::outline}),
                                           new VButton({.onPressed = answer("leave"),
                                                        .label = question.leave,
                                                        .variant = VVariant::outline}),
                                           new VButton({.onPressed = answer("save"),
                                                        .label = question.save,
                                                        .variant = VVariant::primary})},
                                          true);
        auto* text = new ToneText(question.message,
                                  {.pixelSize = text_size::kSmall, .colour = [](const VTokens& t) {
                                       return t.mutedForeground;
                                   }});
        text->setAccessibleName(question.message);
        return new VDialogFrame({.title = question.title,
                                 .body = text,
                                 .maxWidth = kUnsavedQuestionWidth,
                                 .actions = actions});
    });
}

// Gives true when the person may leave. "leave" gives true without saving; "save" gives whatever
// `save` reports, so a save that returns false keeps the person where they are.
QCoro::Task<bool> askBeforeLeaving(QWidget* context, UnsavedQuestion question,
                                   std::function<QCoro::Task<bool>()> save) {
    VDialogRoute* route = openUnsavedQuestion(context, std::move(question));
    // A named awaiter: GCC 12 destroys class temporaries of a co_await expression twice.
    dialog_detail::OutcomeAwaiter awaiter = route->operator co_await();
    const QVariant result = co_await awaiter;
    const QString answer = result.toString();
    if (answer == u"leave")
        co_return true;
    // "stay", a dialog closed with any other outcome, and "save" with no `save` function all count
    // as staying, so nothing is lost by default.
    if (answer != u"save" || !save)
        co_return false;
    QCoro::Task<bool> saving = save();
    co_return co_await std::move(saving);
}

namespace {

// Opens the wait, closing by itself with "ended" once the saves are over.
VDialogRoute* openSaveWait(const kit::SaveWaitRequest& request) {
    // Read once, for the wording only; SaveWaitClock asks again at each round, as the answer can
    // change while the dialog is open.
    const bool closing = request.closingWindow && request.closingWindow();
    VDialogRoute* route = openVDialog(request.context, [&](VDialogRoute& dialog) {
        const auto answer = [&dialog](const char* value) {
            return [&dialog, value] {
                dialog.pop(QString::fromLatin1(value));
            };
        };
        auto* late = mutedText(saveLateText());
        // Hidden explicitly, so that showing the dialog does not show it too; it appears with the
        // "quit" button when SaveWaitClock makes its offer.
        late->hide();
        auto* quit = new VButton({.onPressed = answer("quit"),
                                  .label = QStringLiteral("Chiudi comunque"),
                                  .variant = VVariant::destructive});
        quit->hide();
        auto* actions = new DialogActions({new VButton({.onPressed = answer("stay"),
                                                        .label = QStringLiteral("Resta qui"),
                                                        .variant = VVariant::outline}),
                                           quit},
                                          true);
        QWidget* body = Column{spacing(12),
                               Row{spacing(10), Align(Qt::AlignTop, new VSpinner(16.0)),
                                   Flex(1, mutedText(saveWaitText(closing)))},
                               late}
                            .build();
        // Parented to the route, so the clock and its timer go when the route does.
        new SaveWaitClock(&dialog, late, quit, request.closingWindow);
        return new VDialogFrame({.title = QStringLiteral("Salvataggio in corso"),
                                 .body = body,
                                 .maxWidth = kUnsavedQuestionWidth,
                                 .actions = actions});
    });
    // Pops only a route that is still open, so a late signal cannot override an answer already
    // given. `saving` is called without a check and must be set.
    const auto endIfSaved = [route = QPointer<VDialogRoute>(route), saving = request.saving] {
        if (route && route->isOpen() && !saving())
            route->pop(QStringLiteral("ended"));
    };
    // The route is the connection's context, so the connection ends with it. Each change is only a
    // prompt to ask `saving` again: with two saves running, the end of the first leaves the dialog
    // open if `saving` still says true.
    QObject::connect(&kit::SavesInFlight::instance(), &kit::SavesInFlight::changed, route,
                     endIfSaved);
    // The saves may have ended before the connection was made, and no further signal would then
    // come to close the dialog. Connecting first and checking after leaves no gap between the two.
    endIfSaved();
    return route;
}

}  // namespace

QCoro::Task<kit::SaveWaitEnd> showSaveWait(kit::SaveWaitRequest request) {
    VDialogRoute* route = openSaveWait(request);
    // A named awaiter: GCC 12 destroys class temporaries of a co_await expression twice.
    dialog_detail::OutcomeAwaiter awaiter = route->operator co_await();
    const QVariant outcome = co_await awaiter;
    const QString result = outcome.toString();
    if (result == u"ended")
        co_return kit::SaveWaitEnd::ended;
    if (result == u"quit")
        co_return kit::SaveWaitEnd::leaveAnyway;
    // "Resta qui", the close button, Escape and the scrim: the saves go on, the page stays.
    co_return kit::SaveWaitEnd::stay;
}

// The message is dropped when the save has no widget left to report to.
void tellSaveEnded(const kit::SaveInFlight& save, const QString& message, bool error) {
    if (QWidget* place = save.reportTo())
        toast(place, message, {.error = error});
}

// Sets a leave guard on the form. `changed` must be callable; `save` may be empty, in which case
// choosing to save counts as staying.
void guardUnsavedForm(QWidget* form, std::function<bool()> changed, UnsavedQuestion question,
                      std::function<QCoro::Task<bool>()> save) {
    new kit::LeaveGuard(form, {.unsaved =
                                   [form, changed = std::move(changed)] {
                                       // A form on a page has no route, so `changed` alone
                                       // decides. In a dialog already closed the form holds
                                       // nothing, and `changed` is not even called.
                                       const VDialogRoute* route = VDialogRoute::of(form);
                                       return (!route || route->isOpen()) && changed();
                                   },
                               .ask =
                                   [form, question = std::move(question), save = std::move(save)] {
                                       // `question` and `save` are passed as copies, so the guard
                                       // can ask again after a "stay".
                                       return askThenCloseDialog(form, question, save);
                                   }});
}

}  // namespace vellutara
