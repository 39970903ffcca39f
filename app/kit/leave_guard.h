#pragma once

// Input a person typed and has not saved yet, and the one question put before anything leaves
// it behind: a page holding such input gives it a guard, and whatever would leave that page (the
// router's navigation, the window's close) asks the guards of its window first.
//
//   new kit::LeaveGuard(this, {.unsaved = [this] { return dirty(); },
//                              .ask = [this] { return askBeforeLeaving(); }});
//   kit::LeaveGuard::whenLeft(window(), [this] { reallyGo(); });

#include <QList>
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

    // For hooks that need the guard itself.
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    QWidget* holder() const;
    bool holdsUnsaved() const;

    // Whether a guard of `window` holds unsaved input now.
    static bool anyUnsaved(const QWidget* window);
    // Whether a guard whose holder is `area` or lies inside it holds unsaved input now.
    static bool anyUnsavedWithin(const QWidget* area);
    // The guards whose holder is `area` or lies inside it, holding input or not.
    static QList<LeaveGuard*> within(const QWidget* area);
    // Runs `proceed` once every guard of `window` holding unsaved input has let it go, one
    // question at a time: at once when none holds any, never when the person stays. While a
    // question is on show, a later call takes the place of the waiting one, so the last way of
    // leaving asked for is the one taken.
    static void whenLeft(QWidget* window, std::function<void()> proceed);
    // As whenLeft, asking only the guards of `area` and what lies inside it: what closes a
    // dialog or a panel and leaves the page under it. A way of leaving the whole window asked
    // for while this question is on show takes its place and asks the rest of the window too.
    static void whenLeftWithin(QWidget* area, std::function<void()> proceed);

private:
    static QCoro::Task<bool> askOne(LeaveGuard* guard);

    QPointer<QWidget> holder_;
    Hooks hooks_;
};

}  // namespace vellutara::kit
