#pragma once

// The labelled button of every screen: six looks (VVariant), four sizes (VSize), an optional
// leading icon, a busy state with a spinner, hover and press springs, and a compact phone
// form that shows the icon alone with the label as tooltip. A button with a plain-text label
// and an action offers itself to the assistant, unless it is destructive.

#include "controls/hoverable.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"

#include <QColor>

#include <functional>
#include <memory>

class QTextDocument;

namespace vellutara {

class HoverSpring;
class PhoneObserver;
class SpringValue;
class VButtonChrome;
class VTooltip;
struct VTokens;

enum class VVariant { primary, destructive, outline, secondary, ghost, link };

enum class VSize { normal, sm, lg, icon };

// Pixel sizes of one button size; the phone values apply below the phone breakpoint.
struct VButtonMetrics {
    int height;
    int paddingWithLeading;  // left and right, with an icon or spinner
    int padding;             // left and right, without
    int gap;                 // between the icon and the label
    int labelSize;           // pixel size of the label
    // `icon` buttons are square.
    bool square;
};

VButtonMetrics vButtonMetrics(VSize size, bool phone);

struct VButtonOptions {
    // Keeps the label on phones, where the button would otherwise show its icon alone.
    bool keepLabel = false;
    // Absent: the button is disabled (dimmed, no hover, no taps, not offered).
    std::function<void()> onPressed;
    // The label as plain text: shown, offered to the assistant, the tooltip when collapsed.
    QString label;
    // A label with styling, as Qt rich text, used when `label` is empty: shown only (not
    // offered; collapsed, the tooltip is empty). Written by code, never service text.
    QString richLabel;
    // Lucide code point drawn before the label; 0 for none.
    char32_t icon = 0;
    VVariant variant = VVariant::primary;
    VSize size = VSize::normal;
    // Shows a spinner in the icon's place and ignores presses.
    bool loading = false;
    // Fills the width it is offered instead of hugging its content.
    bool expand = false;
    // The colour of the icon, spinner and label, read from the tokens at each paint, in place
    // of the variant's (a ghost button drawn in `destructive`).
    std::function<QColor(const VTokens&)> contentColor;
    // False keeps the button out of the assistant's registry for its whole life (account
    // security forms).
    bool offered = true;
};

// As a screen writes it:
//
//   auto* save = new VButton({.onPressed = [this] { salva(); },
//                             .label = QStringLiteral("Salva"),
//                             .icon = lucide::kSmartphone,
//                             .variant = VVariant::primary,
//                             .size = VSize::normal});
//   ...
//   save->setLoading(true);  // while the request runs
//
// Keyboard: it takes the focus by Tab only (a click leaves the focus where it is), shows the
// focus ring while the keyboard is in use, and Space or Enter presses it.
class VButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kDisabledOpacity = 0.45;
    static constexpr double kPressShrink = 0.04;
    static constexpr int kLeadingBox = 16;
    static constexpr double kSpinnerRadius = 7.0;

    explicit VButton(VButtonOptions options = {}, QWidget* parent = nullptr);
    ~VButton() override;

    const VButtonOptions& options() const { return options_; }
    void setOnPressed(std::function<void()> onPressed);
    void setLabel(const QString& label);
    void setRichLabel(const QString& richLabel);
    void setIcon(char32_t icon);
    void setVariant(VVariant variant);
    void setSize(VSize size);
    void setLoading(bool loading);
    void setExpand(bool expand);
    void setKeepLabel(bool keepLabel);

    // The phone form: size `icon`, no label, the label as tooltip below, not offered.
    bool isCollapsed() const { return collapsed_; }
    // The size drawn: `icon` while collapsed.
    VSize drawnSize() const;
    VButtonMetrics metrics() const;
    // Registered with the assistant's registry (which still hides dangerous labels).
    bool isOffered() const { return field_.isRegistered(); }
    int fieldId() const { return field_.id(); }
    // The collapsed form's tooltip, else null.
    VTooltip* tooltip() const { return tooltip_; }

    double hoverValue() const;
    double pressValue() const;
    // 1, or 0.45 for a button without an action that is not busy.
    double drawOpacity() const;
    // Focused from the keyboard: the ring is drawn.
    bool showsFocusRing() const { return hasFocus() && focusRing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class VButtonChrome;

    void refresh();
    void updateRegistration();
    void updateSpinner();
    void runPressed();
    bool hasTextLabel() const;
    bool hasLeading() const;
    double labelWidth() const;
    QFont labelFont() const;
    QTextDocument* richDocument() const;
    QColor contentColor(const VTokens& tokens) const;
    // The pill and the transform of the press, shared by the button and its chrome.
    QTransform pressTransform() const;
    void paintBehind(QPainter& painter) const;
    // The pill and its content, at rest or at this point of the hover.
    void paintFace(QPainter& painter, const VTokens& tokens, double hover) const;
    // What a picture of the face at rest depends on, or empty while it moves or spins.
    QString faceKey(const VTokens& tokens, double hover) const;
    void paintFocusRing(QPainter& painter) const;

    VButtonOptions options_;
    PhoneObserver* phone_;
    HoverSpring* hover_;
    SpringValue* press_;
    VButtonChrome* chrome_;
    VTooltip* tooltip_ = nullptr;
    UiField field_;
    kit::Ticker spinner_;
    int spinnerStep_ = -1;
    bool collapsed_ = false;
    bool keyHeld_ = false;
    bool focusRing_ = false;
    mutable std::unique_ptr<QTextDocument> rich_;
};

}  // namespace vellutara
