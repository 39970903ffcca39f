#pragma once

// Input a person typed and has not saved yet, and the one question put before anything leaves
// it behind: a page holding such input gives it a guard, and whatever would leave that page (the
// router's navigation, the window's close) asks the guards of its window first.
//
//   new kit::LeaveGuard(this, {.unsaved = [this] { return dirty(); },
//                              .ask = [this] { return askBeforeLeaving(); }});
//   kit::LeaveGuard::whenLeft(window(), [this] { reallyGo(); });

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace vellutara::kit {

class LeaveGuard : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Whether the holder has input that leaving it now would lose.
        std::function<bool()> unsaved;
        // Puts the question to the person: true when the holder may be left (its input saved,
        // or dropped by choice), false when they stay.
        std::function<QCoro::Task<bool>()> ask;
    };

    // A child of `holder`, ending with it; it counts only while `holder` is shown.
    LeaveGuard(QWidget* holder, Hooks hooks);
    ~LeaveGuard() override;

    QWidget* holder() const;
    bool holdsUnsaved() const;

    // Whether a guard of `window` holds unsaved input now.
    static bool anyUnsaved(const QWidget* window);
    // Runs `proceed` once every guard of `window` holding unsaved input has let it go, one
    // question at a time: at once when none holds any, never when the person stays. While a
    // question is on show, a later call takes the place of the waiting one, so the last way of
    // leaving asked for is the one taken.
    static void whenLeft(QWidget* window, std::function<void()> proceed);

private:
    QPointer<QWidget> holder_;
    Hooks hooks_;
};

}  // namespace vellutara::kit
