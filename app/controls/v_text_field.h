#pragma once

// The text input of every form: one line or several, in the field box that lights its border
// and focus ring while it has the focus; a placeholder that is also its label for the
// assistant; password fields that hide their text and are never offered to the assistant.
// VTextController holds a field's text for the screen, VFocusNode its focus.

#include "core/ui_fields.h"
#include "kit/animation_driver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

class HoverSpring;
class PhoneObserver;

// The text of a field and its selection, shared by the field and the screen that reads or
// sets it; it outlives the field when the screen made it.
class VTextController : public QObject {
    Q_OBJECT
public:
    explicit VTextController(const QString& text = {}, QObject* parent = nullptr);

    QString text() const { return text_; }
    // Replaces the whole text; the cursor goes to its end with nothing selected.
    void setText(const QString& text);
    void clear() { setText(QString()); }

    // The selection as positions in the text; equal when there is only a cursor.
    int selectionStart() const { return selectionStart_; }
    int selectionEnd() const { return selectionEnd_; }
    bool hasSelection() const { return selectionStart_ != selectionEnd_; }
    void setSelection(int start, int end);

Q_SIGNALS:
    // The text or the selection changed.
    void changed();

private:
    QString text_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
};

// Whether a field has the keyboard focus, and a way to give it or take it away.
class VFocusNode : public QObject {
    Q_OBJECT
public:
    explicit VFocusNode(QObject* parent = nullptr);
    ~VFocusNode() override;

    bool hasFocus() const { return focus_; }
    void requestFocus();
    void unfocus();

Q_SIGNALS:
    void focusChanged(bool hasFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class VTextField;
    void attach(QWidget* target);
    void setFocusFlag(bool focus);

    QPointer<QWidget> target_;
    bool focus_ = false;
};

// Shapes the text typed or pasted: takes the text before the edit and the text it would
// become, and gives the text to keep (a length limit, digits only).
using VTextInputFormatter = std::function<QString(const QString& before, const QString& after)>;

struct VTextFieldOptions {
    // The screen's controller; absent: the field makes its own from `initialValue`.
    VTextController* controller = nullptr;
    QString initialValue;
    // Shown while empty; the field's label for the assistant and for screen readers.
    QString placeholder;
    // Hides the text behind "•" (passwords).
    bool obscure = false;
    bool autofocus = false;
    // Enter on a single-line field.
    std::function<void(const QString&)> onSubmitted;
    // Every change made by the user (or the assistant), with the new text.
    std::function<void(const QString&)> onChanged;
    // Drawn after the text; the field takes it over.
    QWidget* suffix = nullptr;
    // Drawn before the text, 10 pixels from the edge; the field takes it over.
    QWidget* prefixIcon = nullptr;
    // The input hints of the keyboard; absent: plain text (several lines when multi-line).
    std::optional<Qt::InputMethodHints> keyboardType;
    bool enabled = true;
    VFocusNode* focusNode = nullptr;
    // 1: one line. Above 1: several lines, as many high unless `minLines` lets the field
    // grow from fewer. Absent: several lines, growing without end.
    std::optional<int> maxLines = 1;
    std::optional<int> minLines;
    Qt::Alignment textAlign = Qt::AlignLeft;
    QList<VTextInputFormatter> inputFormatters;
    // 36 becomes 44 on a phone; a multi-line field grows past it with its lines.
    double height = 36.0;
    double radius = 11.0;
    // False keeps the field out of the assistant's registry for its whole life (account
    // security forms).
    bool offered = true;
};

// As a screen writes it:
//
//   auto* email = new VTextField({.controller = email_,
//                                 .placeholder = QStringLiteral("nome@azienda.it"),
//                                 .onSubmitted = [this](const QString&) { accedi(); },
//                                 .onChanged = [this](const QString&) { clearError(); }});
//
// A password field sets `obscure`; it stays away from the assistant for its whole life, also
// while the screen shows its text in the clear.
class VTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 12;
    static constexpr int kMultiLinePaddingY = 9;
    static constexpr int kLineHeight = 20;
    static constexpr int kPrefixRoom = 10;
    static constexpr int kTextSize = 14;
    static constexpr double kPlaceholderOpacity = 0.85;
    static constexpr double kCursorWidth = 1.5;
    static constexpr double kCursorRadius = 2.0;
    static constexpr int kCursorPeriodMs = 1000;

    explicit VTextField(VTextFieldOptions options = {}, QWidget* parent = nullptr);
    ~VTextField() override;

    const VTextFieldOptions& options() const { return options_; }
    VTextController* controller() const { return controller_; }
    VFocusNode* focusNode() const { return focusNode_; }
    // The line or text editor inside, for focus and screen readers.
    QWidget* editor() const;

    QString text() const;
    void setPlaceholder(const QString& placeholder);
    void setObscure(bool obscure);
    void setOnChanged(std::function<void(const QString&)> onChanged);
    void setOnSubmitted(std::function<void(const QString&)> onSubmitted);
    // The name screen readers hear; the placeholder unless set (a form field sets its label).
    void setAccessibleLabel(const QString& label);

    bool isMultiLine() const;
    bool isFocused() const { return focused_; }
    // The focus spring: 0 without focus, 1 with it.
    double focusValue() const;
    // The height drawn now, before multi-line growth.
    double boxHeight() const;
    // The editable text's padding inside the box.
    QMargins innerPadding() const;
    // 1, or 0.5 while disabled.
    double drawOpacity() const;
    // The cursor's opacity now (it fades as it blinks).
    double cursorOpacity() const;

    // Registered with the assistant's registry (which still hides secret fields).
    bool isRegistered() const { return field_.isRegistered(); }
    int fieldId() const { return field_.id(); }
    // What the assistant's setting does: replaces the whole text, leaves no selection and
    // calls onChanged once.
    void replaceText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class LineEditor;
    class TextEditor;

    void buildEditor();
    void restyle();
    void updateRegistration();
    void updateHeight();
    void syncFromController();
    void userEdited(const QString& text);
    int multiLineHeight() const;
    void restartCursor();

    VTextFieldOptions options_;
    VTextController* controller_ = nullptr;
    bool ownController_ = false;
    VFocusNode* focusNode_ = nullptr;
    bool ownFocusNode_ = false;
    PhoneObserver* phone_;
    HoverSpring* focus_;
    LineEditor* line_ = nullptr;
    TextEditor* lines_ = nullptr;
    UiField field_;
    QString accessibleLabel_;
    bool focused_ = false;
    bool everSecret_ = false;
    bool syncing_ = false;
    bool autofocusDone_ = false;
    qint64 cursorStart_ = 0;
    kit::Ticker cursorTicker_;
};

}  // namespace vellutara
