#pragma once

// Dialogs: modal entries of the window's overlay layer over a scrim, with the tokens of the
// opener fixed at opening, two frames of nothing then a 300 ms entry, a 180 ms exit, and a
// result the caller awaits (showVDialog, showVFull, showVConfirm, confirmDialog); and the two
// frames dialogs are drawn in (VDialogFrame, VFullScreenFrame).

#include "kit/animation_driver.h"

#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vellutara {

class GlassSurface;

namespace kit {
class OverlayEntry;
}
class ToneText;
class VIconButton;
class VButton;

namespace dialog_detail {
// What a dialog answered, and who waits for it. Shared, so the answer reaches the caller even
// when the dialog is gone by the time the caller resumes.
struct Outcome {
    QVariant result;
    bool done = false;
    std::coroutine_handle<> waiting;
};

// Lives in the waiting coroutine's frame: when that frame is destroyed unresumed, nothing may
// resume it any more.
struct OutcomeAwaiter {
    std::shared_ptr<Outcome> outcome;
    std::coroutine_handle<> suspended;
    OutcomeAwaiter(std::shared_ptr<Outcome> shared) : outcome(std::move(shared)) {}
    ~OutcomeAwaiter() {
        if (suspended && outcome->waiting == suspended)
            outcome->waiting = {};
    }
    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept {
        suspended = handle;
        outcome->waiting = handle;
    }
    QVariant await_resume() const { return outcome->result; }
};
}  // namespace dialog_detail

// One open dialog: what its content pops it with, and its motion. The "navigator" a dialog's
// controls close it through.
class VDialogRoute : public QObject {
    Q_OBJECT
public:
    static constexpr int kEntryMs = 300;
    static constexpr int kExitMs = 180;
    static constexpr int kEntryDelayFrames = 2;

    ~VDialogRoute() override;

    // The dialog around `inside`, or null when it stands in none.
    static VDialogRoute* of(const QWidget* inside);

    // Closes the dialog with `result` (invalid: no result); later pops do nothing.
    void pop(const QVariant& result = {});
    // What the close buttons do: once the leave guards inside the dialog let it go (its typed
    // input saved or dropped by choice, kit/leave_guard.h), pop with no result. A dialog with
    // nothing typed closes at once.
    void close();
    // What the scrim and Escape do: close() when the dialog is dismissible.
    void dismiss();

    bool isOpen() const { return !popped_; }
    bool isBarrierDismissible() const { return barrierDismissible_; }
    kit::OverlayEntry* overlayEntry() const;
    // The centred page holding the content, under the captured tokens.
    QWidget* page() const { return page_; }

    // The motion now: the scrim's share, the content's opacity and the eased position (0 for
    // 96.5 % and 12 pixels low, 1 in place).
    double scrimOpacity() const;
    double contentOpacity() const;
    double motion() const;
    bool hasEntryStarted() const;

    // Awaited by showVDialog; resumes on the event loop's next turn after the pop.
    dialog_detail::OutcomeAwaiter operator co_await() const { return {outcome_}; }

Q_SIGNALS:
    // Once, on the first pop (or when the dialog goes away unpopped, with no result).
    void finished(const QVariant& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend VDialogRoute* openVDialog(QWidget*, std::function<QWidget*(VDialogRoute&)>, bool);
    explicit VDialogRoute(bool barrierDismissible);
    void startEntry();
    void finish(const QVariant& result);

    bool barrierDismissible_;
    std::shared_ptr<dialog_detail::Outcome> outcome_ = std::make_shared<dialog_detail::Outcome>();
    bool popped_ = false;
    bool finished_ = false;
    QPointer<kit::OverlayEntry> entry_;
    QPointer<QWidget> host_;
    QPointer<QWidget> page_;
    kit::AnimationController* enter_ = nullptr;
    // Owned by the overlay layer: the entry it removes must not own it.
    QPointer<kit::AnimationController> exit_;
    kit::Ticker delay_;
    int framesWaited_ = 0;
};

using VDialogBuilder = std::function<QWidget*(VDialogRoute& route)>;

// Marks a dialog's content as a question put before going on (leave without saving, delete):
// screen readers hear an alert rather than a dialog. Gives `content` back.
QWidget* markAsQuestion(QWidget* content);

// Opens the dialog and gives its route at once; showVDialog awaits its result.
VDialogRoute* openVDialog(QWidget* context, VDialogBuilder builder, bool barrierDismissible = true);

// The value the dialog pops with, or nothing when it is dismissed. T must travel in a QVariant.
//
//   const auto day = co_await showVDialog<QDate>(this, [](VDialogRoute& route) {
//       return new DayPicker([&route](QDate d) { route.pop(d); });
//   });
template <class T>
QCoro::Task<std::optional<T>> showVDialog(QWidget* context, VDialogBuilder builder,
                                          bool barrierDismissible = true) {
    VDialogRoute* route = openVDialog(context, std::move(builder), barrierDismissible);
    // A named awaiter: GCC 12 destroys class temporaries of a co_await expression twice.
    dialog_detail::OutcomeAwaiter awaiter = route->operator co_await();
    const QVariant result = co_await awaiter;
    if (!result.isValid() || !result.canConvert<T>())
        co_return std::nullopt;
    co_return result.value<T>();
}

// Not dismissible by the scrim or Escape.
template <class T>
QCoro::Task<std::optional<T>> showVFull(QWidget* context, VDialogBuilder builder) {
    return showVDialog<T>(context, std::move(builder), false);
}

struct VConfirmOptions {
    bool destructive = false;
    double maxWidth = 380.0;
};

// True only when the confirm button was pressed. The confirm button is never offered to the
// assistant: a confirmation is for the person at the keyboard.
QCoro::Task<bool> showVConfirm(QWidget* context, QString confirmLabel, QString message,
                               QString title, VConfirmOptions options = {});

// The destructive confirmation of a deletion, confirmed by "Elimina".
QCoro::Task<bool> confirmDialog(QWidget* context, QString message, QString title);

// The content of a card dialog: fills the dialog's window and centres `card` in it with
// `kRoom` pixels around it, the whole at most `maxWidth` wide and the window's height − 48
// high. The room is where the card's shadow falls; a press there is a press on the scrim.
//
//   return new DialogCardPage(new MyCard(route), 480);
class DialogCardPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRoom = 16;
    static constexpr int kWindowMargin = 48;

    DialogCardPage(QWidget* card, double maxWidth, QWidget* parent = nullptr);
    QWidget* card() const { return card_; }
    double maxWidth() const { return maxWidth_; }
    // The width of the card with room around it, as laid out (or wished for when unplaced).
    QSize sizeHint() const override;

protected:
    // The card's natural height at `cardWidth`, before the window's limit.
    virtual int cardHeightFor(int cardWidth) const;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void setCard(QWidget* card);

private:
    void placeCard();
    QWidget* card_ = nullptr;
    double maxWidth_;
};

// The glass card of a dialog (radius 26, the dialog fill of its tokens, the floating shadow),
// around `child` with `padding`; `highlight` adds the inset highlight of 0.4 and 0.12.
GlassSurface* dialogGlass(QWidget* child, QMargins padding, bool highlight = true);

struct VDialogFrameOptions {
    QString title;
    // Drawn in the title's place when given.
    QWidget* titleLabel = nullptr;
    QString subtitle;
    QWidget* body = nullptr;
    double maxWidth = 520.0;
    // Absent: the close button pops the dialog with no result.
    std::function<void()> onClose;
    QWidget* actions = nullptr;
};

// The card of an ordinary dialog: header with title, subtitle and close button, the body
// (which shrinks when the window is short), and the action row.
class VDialogFrame : public DialogCardPage {
    Q_OBJECT
public:
    explicit VDialogFrame(VDialogFrameOptions options, QWidget* parent = nullptr);
    VIconButton* closeButton() const { return close_; }
    // A subtitle that fills in once what it names has loaded. A frame made without a subtitle
    // keeps none.
    void setSubtitle(const QString& subtitle);

protected:
    int cardHeightFor(int cardWidth) const override;

private:
    VDialogFrameOptions options_;
    VIconButton* close_;
    ToneText* subtitle_ = nullptr;
};

struct VFullScreenFrameOptions {
    QString title;
    QWidget* body = nullptr;
    QWidget* actions = nullptr;
    double maxWidth = 672.0;
};

// A full-window sheet when shown as a dialog; inside a module page's panel, the panel bar over
// a rounded box. Which one is decided when it is first shown.
class VFullScreenFrame : public QWidget {
    Q_OBJECT
public:
    explicit VFullScreenFrame(VFullScreenFrameOptions options, QWidget* parent = nullptr);
    bool isPanel() const { return built_ && panel_; }
    // "Chiudi": the sheet's ghost button, or the panel bar's back button.
    VButton* closeButton() const { return close_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    VFullScreenFrameOptions options_;
    bool built_ = false;
    bool panel_ = false;
    VButton* close_ = nullptr;
};

}  // namespace vellutara
