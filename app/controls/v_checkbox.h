#pragma once

// The check box of forms and lists: a rounded square that fills with `primary` and shows a
// white check mark growing in with the bouncy spring. Offered to the assistant as a "check",
// named by the UiFieldLabel around it.

#include "controls/hoverable.h"
#include "core/ui_fields.h"

#include <functional>

namespace vellutara {

class SpringValue;

struct VCheckboxOptions {
    bool value = false;
    // Called with the opposite of `value` on a tap; the screen then sets it.
    std::function<void(bool)> onChanged;
    double size = 18.0;
};

//   auto* fatto = new VCheckbox({.value = voce.fatto});
//   fatto->setOnChanged([fatto](bool value) { fatto->setValue(value); });
//   UiFieldLabel::set(riga, QStringLiteral("Documento ricevuto"));
//
// Keyboard: it takes the focus by Tab and Space toggles it.
class VCheckbox : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kRadius = 6.0;
    static constexpr double kMarkShare = 0.62;
    static constexpr double kPressedScale = 0.9;

    explicit VCheckbox(VCheckboxOptions options = {}, QWidget* parent = nullptr);
    ~VCheckbox() override;

    bool value() const { return options_.value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);

    // The check spring's value v: it passes 1 on the way in (the mark overshoots).
    double checkValue() const;
    // The mark's scale now: 0.6 + 0.4 v.
    double markScale() const;

    bool isRegistered() const { return field_.isRegistered(); }
    int fieldId() const { return field_.id(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void toggle();

    VCheckboxOptions options_;
    SpringValue* check_;
    UiField field_;
};

}  // namespace vellutara
