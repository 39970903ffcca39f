#include "controls/unsaved_question.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/leave_guard.h"

#include <QPointer>

namespace vellutara {

namespace {

constexpr double kUnsavedQuestionWidth = 480.0;

// A form in a dialog left without saving goes with its dialog, rather than staying open over
// the page that follows.
QCoro::Task<bool> askThenCloseDialog(QPointer<QWidget> form, UnsavedQuestion question,
                                     std::function<QCoro::Task<bool>()> save) {
    QCoro::Task<bool> asking = askBeforeLeaving(form, std::move(question), std::move(save));
    const bool leave = co_await std::move(asking);
    if (VDialogRoute* route = form && leave ? VDialogRoute::of(form) : nullptr;
        route && route->isOpen())
        route->pop();
    co_return leave;
}

}  // namespace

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

QCoro::Task<bool> askBeforeLeaving(QWidget* context, UnsavedQuestion question,
                                   std::function<QCoro::Task<bool>()> save) {
    VDialogRoute* route = openUnsavedQuestion(context, std::move(question));
    // A named awaiter: GCC 12 destroys class temporaries of a co_await expression twice.
    dialog_detail::OutcomeAwaiter awaiter = route->operator co_await();
    const QVariant result = co_await awaiter;
    const QString answer = result.toString();
    if (answer == u"leave")
        co_return true;
    if (answer != u"save" || !save)
        co_return false;
    QCoro::Task<bool> saving = save();
    co_return co_await std::move(saving);
}

void guardUnsavedForm(QWidget* form, std::function<bool()> changed, UnsavedQuestion question,
                      std::function<QCoro::Task<bool>()> save) {
    new kit::LeaveGuard(form, {.unsaved =
                                   [form, changed = std::move(changed)] {
                                       const VDialogRoute* route = VDialogRoute::of(form);
                                       return (!route || route->isOpen()) && changed();
                                   },
                               .ask =
                                   [form, question = std::move(question), save = std::move(save)] {
                                       return askThenCloseDialog(form, question, save);
                                   }});
}

}  // namespace vellutara
