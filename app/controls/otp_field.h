#pragma once

// The entry of a one-time code: a strip of separate boxes, one per digit, over one hidden text
// field, so typing, pasting and deleting behave as in any text field. Digits only, at most
// `length` of them; the text lives in the page's controller.

#include "kit/animation_driver.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace vellutara {

class VTextController;

struct OtpFieldOptions {
    // The page's controller; the field never deletes it.
    VTextController* controller = nullptr;
    // After every change of the text, with the whole text.
    std::function<void(const QString&)> onChanged;
    int length = 6;
};

//   auto* code = new OtpField({.controller = code_,
//                              .onChanged = [this](const QString& text) {
//                                  if (text.size() == 6) submitCode();
//                              }});
class OtpField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 36;
    static constexpr double kRadius = 11.0;
    static constexpr int kLookMs = 120;
    static constexpr int kBlinkMs = 1000;
    static constexpr int kCaretHeight = 16;
    static constexpr int kDigitSize = 14;
    // Room around the strip for the active box's glow.
    static constexpr int kGlowRoom = 4;

    explicit OtpField(OtpFieldOptions options, QWidget* parent = nullptr);
    ~OtpField() override;

    static QString accessibleLabel() { return QStringLiteral("Codice di verifica a 6 cifre"); }

    VTextController* controller() const { return controller_; }
    int length() const { return length_; }
    // The hidden field that takes the keys.
    QLineEdit* editor() const;
    bool hasInputFocus() const;
    // The box of the next digit while the field has the focus; -1 without focus.
    int activeBox() const;
    // Where box `index` is drawn, in this widget.
    QRectF boxRect(int index) const;
    // How far box `index` has moved to its active look (0..1).
    double activeLook(int index) const;
    // The caret of the active box is in the shown half of its blink.
    bool caretShown() const;
    // The colour box `index`'s border is drawn in now.
    QColor borderColor(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class HiddenEditor;

    void edited(const QString& typed);
    void syncFromController();
    void refreshLook();
    void paintBox(QPainter& painter, int index, const QString& text) const;

    VTextController* controller_;
    std::function<void(const QString&)> onChanged_;
    int length_;
    HiddenEditor* editor_;
    QList<kit::AnimationController*> looks_;
    kit::AnimationController* blink_;
    int shownActive_ = -1;
    bool caretPhase_ = true;
    bool focusedOnce_ = false;
};

}  // namespace vellutara
