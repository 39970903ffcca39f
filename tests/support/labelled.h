#pragma once

// Finding a control the way a person does: by the label they read on it (a button's text, the
// caption over a form field) or, for a control without visible text, by the name a screen
// reader says.

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_form_field.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <initializer_list>

namespace vellutara::test {

// The label a person knows `control` by.
inline QString labelOf(const QWidget* control) {
    if (const auto* button = qobject_cast<const VButton*>(control))
        return button->options().label;
    if (const auto* field = qobject_cast<const VFormField*>(control))
        return field->label();
    return control->accessibleName();
}

// The first control of kind T on show in `root` known by `label`, or null.
template <class T = QWidget>
T* labelled(const QWidget* root, const QString& label) {
    if (!root)
        return nullptr;
    for (T* control : root->findChildren<T*>()) {
        if (control->isVisible() && labelOf(control) == label)
            return control;
    }
    return nullptr;
}

// The first control of kind T on show in `root` known by one of `labels`, or null: a button
// whose text changes with the step it is in.
template <class T = QWidget>
T* labelled(const QWidget* root, std::initializer_list<QString> labels) {
    for (const QString& label : labels) {
        if (T* control = labelled<T>(root, label))
            return control;
    }
    return nullptr;
}

// Every text a person reads in `root`, in labels and in toned texts alike.
inline QStringList textsIn(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
    for (const ToneText* text : root->findChildren<ToneText*>()) texts << text->text();
    return texts;
}

}  // namespace vellutara::test
