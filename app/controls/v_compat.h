#pragma once

// Drop-in controls shaped like a common outlined, filled and text button, drop-down,
// form-field and alert-dialog set, drawn with the system's own controls: the invoice screens
// are written against them. Only VIconButtonW, VListRow and VDivider have a look of their own.

#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

class HoverSpring;

// The text element the compatibility controls take where a label is expected: plain text, or
// rich text (Qt rich text written by code), which has no plain string to offer.
struct VTextElement {
    VTextElement() = default;
    VTextElement(QString text) : plain(std::move(text)) {}
    VTextElement(const char* text) : plain(QString::fromUtf8(text)) {}
    static VTextElement rich(QString html) {
        VTextElement element;
        element.richText = std::move(html);
        element.isRich = true;
        return element;
    }

    // The plain string: the text of a plain element, empty for a rich one.
    QString plainString() const { return isRich ? QString() : plain; }

    QString plain;
    QString richText;
    bool isRich = false;
};

struct VCompatButtonOptions {
    // Absent: the button is disabled, as VButton.
    std::function<void()> onPressed;
    VTextElement child;
    // Lucide code point; 0 for none.
    char32_t icon = 0;
};

// A VButton in the outline look, small.
class VOutlineButton : public VButton {
public:
    explicit VOutlineButton(VCompatButtonOptions options, QWidget* parent = nullptr);
};

// A VButton in the primary look, normal size.
class VFilledButton : public VButton {
public:
    explicit VFilledButton(VCompatButtonOptions options, QWidget* parent = nullptr);
};

// A VButton in the ghost look, normal size.
class VTextButton : public VButton {
public:
    explicit VTextButton(VCompatButtonOptions options, QWidget* parent = nullptr);
};

// One choice of a VSelectField. T must travel in a QVariant.
template <class T>
struct VDropdownItem {
    T value;
    VTextElement child;
};

template <class T>
struct VSelectFieldOptions {
    std::optional<T> value;
    QList<VDropdownItem<T>> items;
    // Absent: the field cannot be opened and is drawn at half opacity.
    std::function<void(const T&)> onChanged;
    // Absent: 320.
    std::optional<double> menuMaxHeight;
    // Its plain string is the placeholder (and the label for the assistant).
    std::optional<VTextElement> hint;
};

// A VSelect over the items, 36 high, its menu as wide as the field.
//
//   auto* giorni = new VSelectField(VSelectFieldOptions<int>{
//       .value = 30,
//       .items = {{30, "30 giorni"}, {60, "60 giorni"}},
//       .onChanged = [this](const int& days) { setGiorni(days); },
//       .hint = VTextElement("Scadenza")});
class VSelectField : public VSelect {
public:
    template <class T>
    explicit VSelectField(VSelectFieldOptions<T> options, QWidget* parent = nullptr)
        : VSelect(selectOptions(std::move(options)), parent) {}

private:
    template <class T>
    static VSelectOptions selectOptions(VSelectFieldOptions<T> options) {
        VSelectOptions select;
        if (options.value)
            select.value = QVariant::fromValue(*options.value);
        for (const VDropdownItem<T>& item : std::as_const(options.items))
            select.items.append({QVariant::fromValue(item.value), item.child.plainString()});
        if (options.onChanged) {
            select.onChanged = [onChanged = std::move(options.onChanged)](const QVariant& v) {
                if (v.canConvert<T>())
                    onChanged(v.value<T>());
            };
        }
        select.placeholder = options.hint ? options.hint->plainString() : QString();
        select.height = 36.0;
        select.enabled = true;
        select.menuMaxHeight = options.menuMaxHeight.value_or(320.0);
        return select;
    }
};

// The decoration of a VTextFormField: its placeholder.
struct VInputDec {
    QString hintText;
};

struct VTextFormFieldOptions {
    QString initialValue;
    bool enabled = true;
    std::function<void(const QString&)> onChanged;
    VInputDec decoration;
    std::optional<int> maxLines = 1;
    std::optional<int> minLines;
    Qt::Alignment textAlign = Qt::AlignLeft;
    QList<VTextInputFormatter> inputFormatters;
    // At most this many characters (as the user sees them), typed or pasted.
    std::optional<int> maxLength;
    double height = 36.0;
};

// A VTextField with its own text, radius 11.
//
//   auto* note = new VTextFormField({.initialValue = fattura.note,
//                                    .onChanged = [this](const QString& t) { note_ = t; },
//                                    .decoration = {.hintText = "Note"},
//                                    .maxLength = 200});
class VTextFormField : public VTextField {
public:
    explicit VTextFormField(VTextFormFieldOptions options, QWidget* parent = nullptr);
};

struct VDialogFrameBodyOptions {
    QWidget* title = nullptr;
    QWidget* content = nullptr;
    // Absent: the frame ends with its empty space.
    QWidget* actionRow = nullptr;
    double maxWidth = 520.0;
};

// A VDialogFrame at most `maxWidth` wide with `title` in the title's place.
class VDialogFrameBody : public VDialogFrame {
public:
    explicit VDialogFrameBody(VDialogFrameBodyOptions options, QWidget* parent = nullptr);
};

struct VAlertDialogOptions {
    QWidget* title = nullptr;
    QWidget* content = nullptr;
    QList<QWidget*> actions;
    // A dialog with a wide form may take up to VAlertDialog::kMaxWidth.
    double maxWidth = 520.0;
};

// The alert dialog: its texts default to "Inter" 14 in the foreground colour, the actions sit
// in a row at the end, 8 apart. Shown with showDialog:
//
//   co_await showDialog<bool>(this, [](VDialogRoute& route) {
//       return new VAlertDialog({.title = new QLabel("Nota di credito"),
//                                .content = new QLabel("Emessa."),
//                                .actions = {new VTextButton({.onPressed = [&route] {
//                                    route.pop(true); }, .child = "OK"})}});
//   });
class VAlertDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionGap = 8;
    static constexpr double kMaxWidth = 600.0;

    explicit VAlertDialog(VAlertDialogOptions options, QWidget* parent = nullptr);

    VDialogFrameBody* frame() const { return frame_; }
    // The row of the actions, or null when there are none.
    QWidget* actionRow() const { return actionRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    VDialogFrameBody* frame_;
    QWidget* actionRow_ = nullptr;
};

// showVDialog, dismissible by the scrim.
template <class T>
QCoro::Task<std::optional<T>> showDialog(QWidget* context, VDialogBuilder builder) {
    return showVDialog<T>(context, std::move(builder), true);
}

struct VIconButtonWOptions {
    // Centred as given; the button takes it over.
    QWidget* icon = nullptr;
    // Absent: it looks the same and does nothing when pressed.
    std::function<void()> onPressed;
    // Shown below it; also what screen readers hear.
    QString tooltip;
};

// A 32-pixel round button that tints as the pointer rests on it. Not offered to the assistant.
class VIconButtonW : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kSide = 32;
    static constexpr double kPressedScale = 0.92;

    explicit VIconButtonW(VIconButtonWOptions options, QWidget* parent = nullptr);

    double hoverValue() const;
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HoverSpring* hover_;
    QWidget* icon_;
    QPixmap pressedIcon_;
};

// A pressable surface with no look of its own: `child` as it is, under the hand cursor.
class VInkWell : public Hoverable {
    Q_OBJECT
public:
    explicit VInkWell(QWidget* child, std::function<void()> onTap = {}, QWidget* parent = nullptr);
};

struct VListRowOptions {
    QWidget* leading = nullptr;
    QWidget* title = nullptr;
    // Drawn in mutedForeground, 12 px.
    QWidget* subtitle = nullptr;
    QWidget* trailing = nullptr;
    std::function<void()> onTap;
    bool selected = false;
    // False: no taps, no hover, the arrow cursor; the selected fill stays.
    bool enabled = true;
};

// A row of a picker list: leading element, title over subtitle, trailing element.
//
//   new VListRow({.leading = new LucideGlyph(lucide::kFolder, 16, primaryOf),
//                 .title = new QLabel(cartella),
//                 .onTap = [this] { apri(cartella); }});
class VListRow : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kSelectedOpacity = 0.12;
    static constexpr double kHoverOpacityDark = 0.07;
    static constexpr double kHoverOpacityLight = 0.5;

    explicit VListRow(VListRowOptions options, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    bool isRowEnabled() const { return enabled_; }
    double hoverValue() const;
    // The fill drawn now.
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    HoverSpring* hover_;
    QWidget* subtitle_;
    bool selected_;
    bool enabled_;
};

// A 1-pixel line in the border colour across the width offered.
class VDivider : public QWidget {
    Q_OBJECT
public:
    explicit VDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellutara
