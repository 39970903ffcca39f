#pragma once

// The one in-window layer that popovers, tooltips, menus, dialogs and toasts float in, above
// every page, instead of separate top-level windows (translucent top-levels misrender without
// a compositor).

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace vellutara::kit {

class AnimationController;
class OverlayLayer;

// Decides the stacking band and the input rules of an entry.
enum class OverlayKind {
    Popover,  // popovers, menus, tooltips, floating lists: no barrier
    Dialog,   // modal: a barrier blocks pointer and keyboard for everything below it
    Toast,    // always above every other kind
};

// What a placement knows, in layer coordinates: the layer's rectangle, the anchor's (null
// without an anchor) and the size the content asks for.
struct OverlayPlacementInput {
    QRect bounds;
    QRect anchor;
    QSize contentSize;
};

// Where the content goes. Run again whenever the layer resizes, the anchor moves or resizes,
// the content asks for another size, or the entries change.
using OverlayPlacement = std::function<QRect(const OverlayPlacementInput&)>;

struct OverlayOptions {
    // Whose scoped values the entry keeps, as they are at opening, and whose provider scope its
    // content finds; the anchor when not given.
    QWidget* opener = nullptr;
    // The entry follows it and is removed when it is destroyed or hidden.
    QWidget* anchor = nullptr;
    // Default: centred in the layer at the content's size.
    OverlayPlacement placement;
    // False: the pointer passes through the content to what lies below (tooltips).
    bool acceptsInput = true;
    // Popovers: outsidePressed() on every press outside the content and the anchor; the press
    // still reaches what lies below.
    bool watchOutsidePress = false;
    // Dialogs: painted over the whole layer behind the content, at the barrier opacity.
    QColor barrierColor = Qt::transparent;
};

// One entry of the layer: hosts its content over the whole layer, keeps the scoped values of its
// opener and, for dialogs, is the barrier. The layer owns it; hold it in a QPointer.
class OverlayEntry : public QWidget {
    Q_OBJECT
public:
    ~OverlayEntry() override;

    OverlayKind kind() const { return kind_; }
    QWidget* content() const { return content_; }
    QWidget* anchor() const { return anchor_; }
    // The anchor's rectangle in layer coordinates; null without an anchor.
    QRect anchorRect() const;
    bool isModal() const { return kind_ == OverlayKind::Dialog; }
    // Leaving: no longer takes input nor blocks anything, still drawn until removed.
    bool isClosing() const { return state_ != State::Open; }

    // Gone at once: hidden now, deleted later, removed() emitted.
    void remove();
    // Leaves now and is removed when `exit` comes to rest at 0, so its exit animation can play.
    void removeAfter(AnimationController* exit);
    // Top of its band (toasts stay above the others).
    void bringToFront();
    // Runs the placement again.
    void relayout();
    // The barrier colour's share, 0 to 1 (a dialog fades its scrim with it).
    void setBarrierOpacity(double opacity);
    double barrierOpacity() const { return barrierOpacity_; }

Q_SIGNALS:
    // A press outside the content: on the barrier of a dialog (eaten there), or anywhere but
    // the content and the anchor for a popover watching outside presses (not eaten).
    void outsidePressed();
    void removed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class OverlayLayer;
    enum class State { Open, Closing, Removed };

    OverlayEntry(OverlayLayer* layer, OverlayKind kind, QWidget* content, OverlayOptions options);
    bool wantsPointerAt(const QPoint& layerPoint) const;
    bool cycleFocus(bool next);
    void watchAnchorChain();
    void unwatchAnchorChain();

    QPointer<OverlayLayer> layer_;
    OverlayKind kind_;
    QPointer<QWidget> content_;
    QPointer<QWidget> anchor_;
    QList<QPointer<QWidget>> anchorChain_;
    OverlayPlacement placement_;
    bool acceptsInput_;
    bool watchOutsidePress_;
    QColor barrierColor_;
    double barrierOpacity_ = 1.0;
    State state_ = State::Open;
    QPointer<QWidget> focusBefore_;
};

// Covers the whole content of one top-level window, raised above its other children. Hidden
// while it has no entry; where no entry takes the pointer, the pointer reaches the page.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    ~OverlayLayer() override;

    // The layer of `widget`'s window, created on first use.
    static OverlayLayer* of(QWidget* widget);

    // Takes `content` into a new entry on top of its band and shows it.
    OverlayEntry* insert(OverlayKind kind, QWidget* content, OverlayOptions options = {});
    // Bottom to top.
    QList<OverlayEntry*> entries() const { return entries_; }
    // The dialog whose barrier is in force, if any.
    OverlayEntry* activeModal() const;
    // True when input to `widget` is held back by a dialog's barrier.
    bool isBlocked(const QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class OverlayEntry;
    explicit OverlayLayer(QWidget* window);

    void place(OverlayEntry* entry);
    void detach(OverlayEntry* entry);
    void refresh();
    void updateModal();
    void focusInto(OverlayEntry* entry);
    void restoreFocusFrom(OverlayEntry* entry);
    void routePointer(const QPoint& layerPoint);
    void notifyOutsidePress(const QPoint& layerPoint);
    bool filterInput(QObject* receiver, QEvent* event);
    bool blocksReceiver(QObject* receiver) const;

    QPointer<QWidget> window_;
    QList<OverlayEntry*> entries_;
    QPointer<OverlayEntry> modal_;
    QObject* inputFilter_ = nullptr;
    bool filtering_ = false;
    QMetaObject::Connection focusWatch_;
};

}  // namespace vellutara::kit
