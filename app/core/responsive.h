#pragma once

// The phone rule of the design system: below 600 logical pixels of window width controls
// take their compact form, and toolbar rows stack into columns. (The application shell
// switches to its phone shell at its own breakpoint of 768.)

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace vellutara {

inline constexpr int kPhoneBreakpoint = 600;

constexpr bool isPhoneWidth(double logicalWidth) {
    return logicalWidth < kPhoneBreakpoint;
}

// Whether the window holding `widget` is narrower than the breakpoint; false without one.
bool isPhone(const QWidget* widget);

// Tells a widget when its window crosses the breakpoint, so it can take its other form
// live. Lives as a child of the widget and follows it into whatever window it is put in.
class PhoneObserver : public QObject {
    Q_OBJECT
public:
    explicit PhoneObserver(QWidget* widget);

    bool isPhone() const { return phone_; }

Q_SIGNALS:
    void phoneChanged(bool phone);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    void check();

    QWidget* widget_;
    QPointer<QWidget> window_;
    bool phone_;
};

// A toolbar row that stacks itself on phones and lays itself out as the row again at 600
// pixels and wider. Stacked, each wide child (one the row gave a stretch factor) takes a
// line of its own, 5 pixels apart, preceded by its label in an 84-pixel box when `labels`
// has a non-empty text at its index; 8 pixels below, the fixed children share one
// right-aligned line that scrolls sideways when too wide, starting at its right end.
// Gaps and stretches of the row are left out of the stacked form; the fixed line keeps the
// spacing of the row.
class PhoneStack : public QWidget {
    Q_OBJECT
public:
    ~PhoneStack() override;

    bool isStacked() const { return stacked_; }

private:
    friend QWidget* phoneStack(QWidget* row, const QStringList& labels);
    // Takes over `row`, whose layout phoneStack() has checked to be a horizontal box.
    PhoneStack(QWidget* row, const QStringList& labels, QWidget* parent);

    struct Child {
        QPointer<QWidget> widget;
        int index;  // in the row's layout
        int stretch;
        Qt::Alignment alignment;
    };

    void arrange(bool phone);
    void stack();
    void unstack();

    QWidget* row_;
    QBoxLayout* rowLayout_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    std::vector<Child> children_;      // in row order
    std::vector<QWidget*> wideLines_;  // per wide child: its labelled line, or null
    QWidget* fixedLine_ = nullptr;
    QBoxLayout* fixedLayout_ = nullptr;
    PhoneObserver* observer_;
    bool stacked_ = false;
};

// The phone form of a toolbar row: a PhoneStack in place of `row`, or `row` itself when it
// is not laid out as a horizontal box or holds nothing but spaces. A nested layout in the
// row counts as one fixed child.
QWidget* phoneStack(QWidget* row, const QStringList& labels = {});

}  // namespace vellutara
