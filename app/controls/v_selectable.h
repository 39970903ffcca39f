#pragma once

// Makes a block of text selectable with the mouse and copyable, with the App's own context
// menu ("Copia", "Seleziona tutto") instead of Qt's. Qt Widgets cannot carry one selection
// across sibling widgets, so each block (a label, a text view) selects on its own; a part
// that must not be selected (a time under a bubble) is simply not attached.
//
//   auto* text = new QLabel(message);
//   text->setTextFormat(Qt::PlainText);
//   VSelectable::attach(text);
//
//   auto* answer = new SafeHtmlView;
//   VSelectable::attach(answer);
//
// The platform's copy and select-all keys act on the block holding the keyboard focus, which
// it takes when the user selects in it. Desktop selection has no drag handles to hide.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QLabel;
class QTextEdit;
class QWidget;

namespace vellutara {

class VMenuItem;

namespace kit {
class OverlayEntry;
}

class VSelectable : public QObject {
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 190;
    static constexpr double kMenuRadius = 16.0;
    static constexpr int kMenuPadding = 6;
    static constexpr int kMenuTextSize = 14;

    // Makes the widget's text selectable and gives it the menu, once: a second call gives the
    // helper already attached. The helper lives as long as the widget.
    static VSelectable* attach(QLabel* label);
    static VSelectable* attach(QTextEdit* edit);
    // The helper attached to `widget`, or null.
    static VSelectable* of(const QWidget* widget);

    QWidget* target() const { return target_; }
    QString selectedText() const;
    bool hasSelection() const;
    // The selection to the clipboard; nothing when there is none.
    void copy();
    // Selects the whole block, not only the paragraph under the pointer.
    void selectAll();

    // Opens the menu with its top-left corner at `point` (in the target's coordinates), in
    // the window's overlay layer; what a secondary click does.
    void openMenu(const QPoint& point);
    void closeMenu();
    bool isMenuOpen() const;
    // The open menu's panel and its rows, for tests and assistive technology; null when closed.
    QWidget* menuPanel() const;
    kit::OverlayEntry* menuEntry() const;
    VMenuItem* copyItem() const;
    VMenuItem* selectAllItem() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VSelectable(QWidget* target, QLabel* label, QTextEdit* edit);

    QPointer<QWidget> target_;
    QPointer<QLabel> label_;
    QPointer<QTextEdit> edit_;
    QPointer<QWidget> entry_;  // a kit::OverlayEntry
    QPointer<QWidget> panel_;
    QPointer<VMenuItem> copyItem_;
    QPointer<VMenuItem> selectAllItem_;
};

}  // namespace vellutara
