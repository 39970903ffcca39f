#pragma once

// Input a person typed and has not saved yet, and the one question put before anything leaves
// it behind: a page holding such input gives it a guard, and whatever would leave that page (the
// router's navigation, the window's close) asks the guards of its window first.
//
//   new kit::LeaveGuard(this, {.unsaved = [this] { return dirty(); },
//                              .ask = [this] { return askBeforeLeaving(); }});
//   kit::LeaveGuard::whenLeft(window(), [this] { reallyGo(); });
//
// A save under way is input too: the save holds a SaveInFlight for its whole length, and
// leaving its part of the window waits for it to end before any question is put.
//
//   QCoro::Task<> Form::save() {
//       const kit::SaveInFlight saving(this);
//       ...
//   }

#include <QList>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace vellutara::kit {

// A save under way, from its first request to its last answer. The save's coroutine holds it
// by value, so it lasts as long as the save, also when the page that began it has gone (a save
// once begun goes on to its end). While it lasts, leaving the part of the window it began in,
// and closing that window, wait for it.
class SaveInFlight {
public:
    explicit SaveInFlight(QWidget* holder);
    ~SaveInFlight();
    SaveInFlight(const SaveInFlight&) = delete;
    SaveInFlight& operator=(const SaveInFlight&) = delete;

    // Where the save tells how it ended: its page while that lasts, then the place its window
    // gave for it (LeaveGuard::setSaveWait); null when there is neither.
    QWidget* reportTo() const;

private:
    friend class LeaveGuard;
    QPointer<QWidget> holder_;
    QPointer<QWidget> window_;
};

// How the wait for saves under way ended.
enum class SaveWaitEnd { ended, stay, leaveAnyway };

struct SaveWaitRequest {
    // Inside the window's theme, for the wait's own dialog.
    QWidget* context = nullptr;
    // Whether the saves waited for are still under way.
    std::function<bool()> saving;
    // Whether the way of leaving that waits is the window's close, which may go without them
    // after a while.
    std::function<bool()> closingWindow;
};

// Tells when a save begins or ends.
class SavesInFlight : public QObject {
    Q_OBJECT
public:
    static SavesInFlight& instance();
Q_SIGNALS:
    void changed();
};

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
    // As whenLeft, for the window's close: a wait for saves under way may offer to close
    // without them.
    static void whenWindowClosed(QWidget* window, std::function<void()> proceed);

    // Whether a save begun in `window` is under way, its page gone or not.
    static bool anySaving(const QWidget* window);
    // Whether a save begun by `area` or inside it is under way.
    static bool anySavingWithin(const QWidget* area);

    using SaveWait = std::function<QCoro::Task<SaveWaitEnd>(SaveWaitRequest)>;
    // What `window` shows while leaving waits for its saves, opened from `context`, which is
    // also where a save whose page has gone tells how it ended. Without one, leaving waits
    // with nothing on show.
    static void setSaveWait(QWidget* window, QWidget* context, SaveWait wait);

private:
    static QCoro::Task<bool> askOne(LeaveGuard* guard);
    static void whenLeftAs(QWidget* window, std::function<void()> proceed, bool closing);

    QPointer<QWidget> holder_;
    Hooks hooks_;
};

}  // namespace vellutara::kit
