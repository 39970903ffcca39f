#pragma once

// Checks that what a page shows fits where it is drawn: no control runs out of the widget
// that holds it (and so is cut at that widget's edge), and no button or badge is given less
// width than its own text needs. For the page tour and the suites of single screens.

#include <QString>
#include <QStringList>

class QWidget;

namespace vellutara::test {

// Each shown widget under `root` (itself included) whose box runs past its shown parent's.
// The content of a scroll area may run past its viewport along an axis it scrolls on; along
// an axis it cannot scroll it may not.
QStringList overflowFaults(const QWidget* root);

// Each shown button (not in its icon-only phone form) or badge under `root` narrower or lower
// than it asks to be, so its text is cut.
QStringList squeezedFaults(const QWidget* root);

// Both of the above, joined for a failure message; empty when everything fits.
QString fitFault(const QWidget* root);

// How a widget is named in the messages: its class, and its object name, accessible name or
// text when it has one.
QString describeWidget(const QWidget* widget);

}  // namespace vellutara::test
