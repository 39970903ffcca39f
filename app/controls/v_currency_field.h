#pragma once

// The euro amount field of the forms: typed with either decimal mark, reported as a number
// on every change, and written back with two decimals when the field is left.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

class VFocusNode;
class VTextController;
class VTextField;

struct VCurrencyFieldOptions {
    // The amount the field opens with; absent: empty.
    std::optional<double> value;
    // Every change of the text, read with parseDecimal: absent when empty or not a number.
    std::function<void(std::optional<double>)> onChanged;
    QString placeholder = QStringLiteral("0,00");
    bool enabled = true;
};

// While it lives the field is the source of truth: the amount given later from outside does
// not change what was typed.
//
//   auto* importo = new VCurrencyField({.value = riga.importo,
//                                       .onChanged = [this](std::optional<double> euro) {
//                                           riga_.importo = euro;
//                                       }});
class VCurrencyField : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 36.0;

    explicit VCurrencyField(VCurrencyFieldOptions options = {}, QWidget* parent = nullptr);
    ~VCurrencyField() override;

    QString text() const;
    VTextField* textField() const { return field_; }
    VTextController* controller() const { return controller_; }
    VFocusNode* focusNode() const { return focusNode_; }

    // What a screen rebuilding the field passes: the callback, placeholder and enabled state
    // take effect; the amount does not replace the text.
    void setOptions(VCurrencyFieldOptions options);

private:
    void report(const QString& text);
    void focusLeft();

    VCurrencyFieldOptions options_;
    VTextController* controller_;
    VFocusNode* focusNode_;
    VTextField* field_;
};

}  // namespace vellutara
