#pragma once

// The drop-down choice of forms: a field-like box showing the chosen item's label (or the
// placeholder) with an up-and-down chevron, whose list opens in a VPopover below it. It is
// offered to the assistant as a "select" with its options while it is enabled.

#include "controls/hoverable.h"
#include "core/ui_fields.h"

#include <QList>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

namespace vellutara {

namespace kit {
class LazyList;
}

class HoverSpring;
class PhoneObserver;
class VMenuItem;
class VPopoverState;

struct VSelectItem {
    QVariant value;
    QString label;
};

struct VSelectOptions {
    // The chosen value; one that no item has (or none) shows the placeholder.
    QVariant value;
    QList<VSelectItem> items;
    // Called with the value chosen by the user or the assistant; the screen then sets it.
    std::function<void(const QVariant&)> onChanged;
    // Shown while nothing is chosen; the select's label for the assistant.
    QString placeholder;
    // 36 becomes 44 on a phone.
    double height = 36.0;
    bool enabled = true;
    double menuMaxHeight = 320.0;
    // Absent: the menu is as wide as the select.
    std::optional<double> menuWidth;
};

// As a screen writes it:
//
//   auto* pagamento = new VSelect({.value = 1,
//                                  .items = {{1, QStringLiteral("Bonifico")},
//                                            {2, QStringLiteral("Contanti")}},
//                                  .placeholder = QStringLiteral("Pagamento")});
//   pagamento->setOnChanged([pagamento](const QVariant& value) {
//       pagamento->setValue(value);
//   });
//
// A disabled select (or one without onChanged) does not open and is drawn at half opacity; a
// disabled one is not offered to the assistant either, and its action does nothing.
// Keyboard: it takes the focus by Tab; Space, Enter or the arrows open the list at the chosen
// item. The list builds its items as they come into view: a firm's clients run to thousands.
class VSelect : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kPaddingLeft = 12;
    static constexpr int kPaddingRight = 8;
    static constexpr int kChevronGap = 6;
    static constexpr int kChevronSize = 13;
    static constexpr int kTextSize = 14;
    static constexpr int kMenuPadding = 6;

    explicit VSelect(VSelectOptions options = {}, QWidget* parent = nullptr);
    ~VSelect() override;

    const VSelectOptions& options() const { return options_; }
    void setValue(const QVariant& value);
    void setItems(QList<VSelectItem> items);
    void setOnChanged(std::function<void(const QVariant&)> onChanged);
    void setPlaceholder(const QString& placeholder);
    void setSelectEnabled(bool enabled);

    // The last item whose value equals `value`; -1 for none.
    int selectedIndex() const;
    // Its label, or an empty text.
    QString selectedLabel() const;
    // Enabled and with onChanged: it opens, at full opacity.
    bool isSelectActive() const;
    double drawOpacity() const;
    double hoverValue() const;
    double boxHeight() const;

    VPopoverState& popover() const { return *popover_; }
    bool isOpen() const;
    // The menu's items built while it is open (those in view and a view's height either
    // side), in order.
    QList<VMenuItem*> menuItems() const;
    // The open list, or null.
    kit::LazyList* menuList() const;

    bool isRegistered() const { return field_.isRegistered(); }
    int fieldId() const { return field_.id(); }
    // What the assistant's setting does: the first item whose value written as text is
    // `text` is chosen; nothing else happens.
    void chooseByText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildMenu(std::function<void()> close);
    void refresh();
    void updateRegistration();
    void choose(const QVariant& value);
    QList<UiOption> uiOptions() const;
    QString accessibleLabel() const;

    VSelectOptions options_;
    PhoneObserver* phone_;
    HoverSpring* hover_;
    VPopoverState* popover_;
    QPointer<kit::LazyList> menuList_;
    // The widest label's advance, measured once per set of items.
    mutable std::optional<double> widest_;
    UiField field_;
};

}  // namespace vellutara
