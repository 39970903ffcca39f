#pragma once

// The small building blocks the quote editor's cards share: the rounded box of inner rows and
// notices, the labelled block the assistant finds by its label, the notice with its buttons,
// and the number field of quantities, prices, percentages and amounts.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

namespace fixed {
// The amber of the unsaved badge, the read-only notice and a plan that does not cover the
// total; the green of a plan that does.
inline constexpr QRgb kAmbra = 0xFFF59E0B;
inline constexpr QRgb kPianoCoperto = 0xFF059669;
}  // namespace fixed

struct VTokens;
class VTextController;
class VTextField;

// A rounded, bordered box: the fill and the border are the tone at the given opacities (the
// theme's border and a faint fill when no tone is given).
class EditorBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 12.0;

    struct Tone {
        std::function<QColor(const VTokens&)> colour;
        double fill = 0.12;
        double border = 0.45;
    };

    explicit EditorBox(QWidget* child, QMargins padding, std::optional<Tone> tone = {},
                       QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Tone> tone_;
};

// A label (12, muted) 4 px above its control, the block registered under the label for the
// assistant; `width` fixes the width except on a phone.
QWidget* editorField(const QString& label, QWidget* control, std::optional<int> width = {},
                     bool phone = false);

// A notice: the text (13.5) filling the row and the buttons at its right, 8 px apart, on the
// tone at 12 % with a border at 45 % (the theme's primary when no tone is given).
QWidget* editorBanner(const QString& text, const QList<QWidget*>& buttons,
                      std::function<QColor(const VTokens&)> tone = {});

// A single-line, right-aligned number field with a decimal keyboard without sign.
VTextField* editorNumero(VTextController* controller, std::function<void(const QString&)> onChanged,
                         const QString& placeholder = QString());

// A button that keeps its action and takes or drops it as it is enabled: the buttons of the
// design system are disabled by having no action.
template <class Button>
class Abilitato {
public:
    Abilitato() = default;
    Abilitato(Button* button, std::function<void()> action)
        : button_(button), action_(std::move(action)) {}
    Button* button() const { return button_; }
    void set(bool enabled) {
        if (!button_ || bool(button_->options().onPressed) == enabled)
            return;
        button_->setOnPressed(enabled ? action_ : std::function<void()>());
    }

private:
    Button* button_ = nullptr;
    std::function<void()> action_;
};

// A field's text as the form holds it, shown from its start: with the cursor at its end, a
// text longer than its box would show only its tail.
VTextController* editorText(const QString& text, QObject* parent);
// Sets a controller's text only when it differs, so a field being typed in keeps its cursor;
// a text set here comes from the form, not the keyboard, and is shown from its start.
void syncText(VTextController* controller, const QString& text);

}  // namespace vellutara
