#pragma once

// The fixture of the control tests: a shown, active window of a given width with a theme
// scope over a page painted in the page colour, a column to put controls in, and the pointer
// moved through the window the way a real one is (hit-tested, with enter and leave).

#include "core/theme.h"
#include "test_wait.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace vellutara::test {

// Painted in the page colour; counts the presses no control took.
class PointerPage : public QWidget {
public:
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), VThemeScope::of(this).background);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

struct PointerWindow {
    explicit PointerWindow(int width = 800, const VTokens& tokens = VTokens::light())
        : scope(tokens) {
        page = new PointerPage;
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addStretch(1);
        scope.setChild(page);
        scope.resize(width, 360);
        scope.show();
        scope.activateWindow();
    }

    bool ready() { return QTest::qWaitForWindowActive(&scope); }

    // Appended to the column, at its natural width unless `alignment` says otherwise.
    template <class Widget>
    Widget* add(Widget* widget, Qt::Alignment alignment = Qt::AlignLeft) {
        layout->insertWidget(layout->count() - 1, widget, 0, alignment);
        settle();
        return widget;
    }

    bool resizeTo(int width) {
        scope.resize(width, 360);
        const bool done = waitUntil([&] { return scope.width() == width; });
        settle();
        return done;
    }

    // Layout requests travel a step per turn of the event loop.
    void settle() { test::settle(0, 3); }

    QImage shot() { return scope.grab().toImage(); }

    VThemeScope scope;
    PointerPage* page;
    QVBoxLayout* layout;
};

inline QPoint inWindow(const QWidget* widget, QPoint point) {
    return widget->mapTo(widget->window(), point);
}

// Where the widget lies in its window.
inline QRect rectInWindow(const QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint()), widget->size()};
}

inline void pointerTo(QWidget* widget, QPoint point) {
    QTest::mouseMove(widget->window()->windowHandle(), inWindow(widget, point));
}

inline void pointerOnto(QWidget* widget) {
    pointerTo(widget, widget->rect().center());
}

// To the window's bottom-left corner, where the tests put nothing.
inline void pointerAway(QWidget* window) {
    QTest::mouseMove(window->windowHandle(), QPoint(2, window->height() - 2));
}

inline void clickThroughWindow(QWidget* widget, QPoint point) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      inWindow(widget, point));
}

inline void clickThroughWindow(QWidget* widget) {
    clickThroughWindow(widget, widget->rect().center());
}

}  // namespace vellutara::test
