#pragma once

// The on/off switch of settings: the platform's switch (a pill track with a round white thumb
// that slides across, the track turning `primary` when on), drawn at 85% of its size. Offered
// to the assistant as a "check", named by the UiFieldLabel around it.

#include "controls/hoverable.h"
#include "core/ui_fields.h"

#include <functional>

namespace vellutara {

class SpringValue;

struct VSwitchOptions {
    bool value = false;
    // Called with the opposite of `value` on a tap; the screen then sets it. Absent: the
    // switch is drawn faded and takes no taps, as the platform's does.
    std::function<void(bool)> onChanged;
};

//   auto* sidebar = new VSwitch({.value = aperta});
//   sidebar->setOnChanged([sidebar](bool on) { sidebar->setValue(on); });
//
// Keyboard: it takes the focus by Tab and Space toggles it.
class VSwitch : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kWidth = 59.0;
    static constexpr double kHeight = 39.0;
    static constexpr double kTrackWidth = 51.0;
    static constexpr double kTrackHeight = 31.0;
    static constexpr double kThumbRadius = 14.0;
    static constexpr double kScale = 0.85;
    static constexpr double kDisabledOpacity = 0.5;

    explicit VSwitch(VSwitchOptions options = {}, QWidget* parent = nullptr);
    ~VSwitch() override;

    bool value() const { return options_.value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);

    // The thumb's place: 0 at the off end, 1 at the on end.
    double position() const;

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
    void refresh();

    VSwitchOptions options_;
    SpringValue* position_;
    UiField field_;
};

}  // namespace vellutara
