#pragma once

// The registry of labelled controls on screen: what the assistant reads of the open screen and
// how it fills in fields and presses buttons, finding controls by their visible labels.

#include <QList>
#include <QPointer>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

class QWidget;

namespace vellutara {

using Json = nlohmann::ordered_json;

// One choice of a select: the value given to its action and the label shown.
struct UiOption {
    QString value;
    QString label;
};

// One registered control. The registry owns it; its UiField fills it in.
struct UiFieldEntry {
    int id = 0;
    // "button", "text", "select", "check" or "date" ("choice" is understood like "select").
    QString tipo;
    // The control: while it lives, its place on screen decides whether it is offered.
    QPointer<QWidget> context;
    QString baseLabel;
    // Absent: the empty text.
    std::function<QString()> value;
    // Absent: does nothing.
    std::function<void(const QString&)> action;
    QList<UiOption> options;
    // A password or other secret: never offered, whatever its label.
    bool secret = false;

    // The label of the nearest UiFieldLabel around the control when it is not empty, else the
    // control's own.
    QString label() const;
};

// What a control tells the registry about itself. `value` absent reads as the empty text;
// `action` receives the assistant's text ("click" for a button, the option's value for a
// select).
struct UiFieldSpec {
    QString label;
    std::function<QString()> value;
    std::function<void(const QString&)> action;
    QList<UiOption> options;
    // A password field says so here, and stays away from the assistant even while its text is
    // shown in the clear.
    bool secret = false;
};

// A control's registration, for as long as the handle lives: one member of the control.
//
//   VTextField::VTextField(...)
//       : ui_(this, QStringLiteral("text"),
//             {.label = placeholder,
//              .value = [this] { return text(); },
//              .action = [this](const QString& text) { replaceText(text); }}) {}
//
// Later changes of the control's settings go through the setters; the kind stays as
// registered. A default-constructed handle registers nothing (a control that is not offered).
class UiField {
public:
    UiField() = default;
    UiField(QWidget* control, const QString& tipo, UiFieldSpec spec = {});
    ~UiField();

    UiField(UiField&& other) noexcept;
    UiField& operator=(UiField&& other) noexcept;
    UiField(const UiField&) = delete;
    UiField& operator=(const UiField&) = delete;

    // 0 when nothing is registered.
    int id() const;
    bool isRegistered() const { return entry_ != nullptr; }
    // Unregisters now.
    void reset();

    void setLabel(const QString& label);
    void setValue(std::function<QString()> value);
    void setAction(std::function<void(const QString&)> action);
    void setOptions(QList<UiOption> options);
    void setSecret(bool secret);

private:
    UiFieldEntry* entry_ = nullptr;
};

// Names the controls in a widget's subtree (a caption beside a check box, the label of a form
// field). A non-empty name of the nearest one takes the place of the controls' own labels.
// The name stays with the widget's own tree: overlay entries it opens do not inherit it.
class UiFieldLabel {
public:
    static void set(QWidget* scope, const QString& label);
    static void clear(QWidget* scope);
    // The name of the nearest scope at or above `place`, or nothing.
    static std::optional<QString> of(const QWidget* place);
};

// Marks a subtree that is built but not shown to the user (the page under a module's overlay
// panel, a panel kept alive off screen): its controls are not offered to the assistant. A
// hidden mark anywhere above a control hides it; a "not hidden" mark below it does not undo it.
class UiVisibility {
public:
    static void setHidden(QWidget* scope, bool hidden);
    static bool hiddenAt(const QWidget* place);
};

// The registry, one for the process, used only on the UI thread. Controls are offered while
// they are on screen (visible, inside their window and every viewport around them, under no
// hidden UiVisibility), enabled and labelled; buttons whose label names a destructive or
// irreversible action (deleting, sending, paying, leaving, accepting...) never are, nor are
// secret fields and line edits that hide what is typed.
class UiFields {
public:
    // A new entry with the next id (never reused) at the end of the registration order.
    static UiFieldEntry* add(const QString& tipo);
    static void remove(UiFieldEntry* entry);
    // Every registered entry, offered or not, in registration order.
    static QList<const UiFieldEntry*> entries();

    // {"campi": [...], "pulsanti": [...]} of the controls offered now, or nothing when none is.
    static std::optional<Json> snapshot();

    // Carries out one action of the assistant ({"action": "ui.set", "campo": ..., "valore": ...}
    // or {"action": "ui.click", "pulsante": ...}) and gives the report, or nothing when it
    // names no offered control or option. A control's action may throw; that reaches the
    // caller.
    static std::optional<QString> apply(const Json& action);
};

}  // namespace vellutara
