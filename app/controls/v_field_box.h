#pragma once

// A box that looks like a field but shows a value chosen elsewhere (a date, a client picked in
// a list): the field box, brightening under the pointer, holding a text and a trailing icon;
// a tap opens the chooser. Not offered to the assistant.

#include "controls/hoverable.h"

#include <functional>

namespace vellutara {

class HoverSpring;
class PhoneObserver;

struct VFieldBoxOptions {
    // Takes the room left of the icon; the box takes it over.
    QWidget* text = nullptr;
    // After the text, 8 pixels from it; the box takes it over.
    QWidget* icon = nullptr;
    // The least height; 36 becomes 44 on a phone.
    double height = 36.0;
    std::function<void()> onTap;
};

//   auto* data = new VFieldBox({.text = new QLabel(dataIt(scadenza)),
//                               .icon = calendarIcon,
//                               .onTap = [this] { scegliData(); }});
class VFieldBox : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 12;
    static constexpr int kIconGap = 8;

    explicit VFieldBox(VFieldBoxOptions options = {}, QWidget* parent = nullptr);
    ~VFieldBox() override;

    const VFieldBoxOptions& options() const { return options_; }
    double hoverValue() const;
    double boxHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VFieldBoxOptions options_;
    PhoneObserver* phone_;
    HoverSpring* hover_;
};

}  // namespace vellutara
