#pragma once

// What a custom-painted widget is, for screen readers: Qt only knows the roles of its own
// controls, so a widget painting itself tells its role here and its text as accessible name.

#include <QAccessible>
#include <QString>

class QWidget;

namespace vellutara {

// Call in the constructor before anything asks for the widget's accessible interface, and
// before setAccessibleName, whose notification already makes Qt create and keep one.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// What a painted text shows, read as its value whenever its accessible name says something else
// (a sender's name under the name "Mittente"): the name alone would leave the text unheard.
void setAccessibleShownText(QWidget* widget, const QString& text);

}  // namespace vellutara
