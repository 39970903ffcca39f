/*
 * Draws a strip of digit boxes and leaves the text handling to an invisible line edit laid over
 * them. User edits arrive through textEdited, are reduced to digits, written to the controller and
 * then handed to the callback. A change made in the controller comes back through its changed
 * signal and reaches the editor only when the two differ. Both paths, like a gain or loss of
 * focus, end in refreshLook, which steers one animation per box and restarts the caret's blink.
 * Painting reads the editor's text and those animation values.
 */
#include "controls/otp_field.h"

#include "controls/accessible_role.h"
#include "controls/fixed_colours.h"
#include "controls/mix.h"
#include "controls/v_text_field.h"
#include "core/box_shadow.h"
#include "core/theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vellutara {
namespace {

// Keeps ASCII digits only, where QChar::isDigit would also let through digits of other scripts. A
// pasted "123 456" becomes "123456", and text without digits gives an empty string.
QString _digitsOf(const QString& text) {
    QString digits;
    for (const QChar character : text) {
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9'))
            digits.append(character);
    }
    return digits;
}

// A rectangle with its own radius on each side's corners: the strip rounds only its ends.
QPainterPath _boxPath(const QRectF& rect, double leftRadius, double rightRadius) {
    // Runs clockwise from the top left. arcTo counts its angles counter-clockwise from three
    // o'clock, so each corner sweeps -90. A radius of 0 skips the arc, and the straight lines meet
    // in a square corner.
    QPainterPath path;
    const double l = leftRadius;
    const double r = rightRadius;
    path.moveTo(rect.left() + l, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    if (r > 0)
        path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - r);
    if (r > 0)
        path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.left() + l, rect.bottom());
    if (l > 0)
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * l, 2 * l, 2 * l), 270, -90);
    path.lineTo(rect.left(), rect.top() + l);
    if (l > 0)
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * l, 2 * l), 180, -90);
    path.closeSubpath();
    return path;
}

// The same outline without its left side, for a box whose neighbour's right side serves.
QPainterPath _openLeftPath(const QRectF& rect, double rightRadius) {
    // Left open on purpose, with no closeSubpath, so stroking it draws nothing on the left. It
    // suits a pen only, since a fill would close it.
    QPainterPath path;
    const double r = rightRadius;
    path.moveTo(rect.left(), rect.top());
    path.lineTo(rect.right() - r, rect.top());
    if (r > 0)
        path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - r);
    if (r > 0)
        path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.left(), rect.bottom());
    return path;
}

}  // namespace

// The text field under the boxes: it takes keys, paste and the focus, and draws nothing.
class OtpField::HiddenEditor : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // The widget stays shown with an empty paint, because a hidden widget could not hold the
    // focus.
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* event) override {
        // A tap on any box only gives the focus: the next digit always goes at the end.
        setFocus(Qt::MouseFocusReason);
        event->accept();
    }
    // Double clicks and drags would select text in the editor, and with nothing drawn the user
    // could not see that the next key replaces it.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
};

OtpField::OtpField(OtpFieldOptions options, QWidget* parent)
    : QWidget(parent),
      controller_(options.controller),
      onChanged_(std::move(options.onChanged)),
      length_(std::max(1, options.length)) {
    // Checked before anything else, as the lines below read the controller's text and connect to
    // it.
    if (!controller_)
        throw std::invalid_argument("OtpField needs the page's controller");
    setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(accessibleLabel());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The strip itself refuses the focus, so Tab stops once, on the editor.
    setFocusPolicy(Qt::NoFocus);

    editor_ = new HiddenEditor(this);
    editor_->setFrame(false);
    editor_->setAccessibleName(accessibleLabel());
    editor_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    editor_->setContextMenuPolicy(Qt::NoContextMenu);
    editor_->setText(_digitsOf(controller_->text()).left(length_));
    editor_->setCursor(Qt::IBeamCursor);
    editor_->installEventFilter(this);
    // textEdited fires for the user's edits and not for setText, so text written by
    // syncFromController does not come back into edited.
    connect(editor_, &QLineEdit::textEdited, this, &OtpField::edited);
    connect(controller_, &VTextController::changed, this, &OtpField::syncFromController);

    for (int index = 0; index < length_; ++index) {
        auto* look = new kit::AnimationController(kLookMs, this);
        connect(look, &kit::AnimationController::valueChanged, this, [this] { update(); });
        looks_.append(look);
    }
    blink_ = new kit::AnimationController(kBlinkMs, this);
    connect(blink_, &kit::AnimationController::valueChanged, this, [this](double value) {
        // The animation reports far more often than the caret changes, so a repaint is asked for
        // only when the phase flips, and only while a box is active.
        const bool phase = value < 0.5;
        if (phase == caretPhase_)
            return;
        caretPhase_ = phase;
        if (activeBox() >= 0)
            update();
    });
    // Repeats for the life of the field: shown during the first half of every second.
    connect(blink_, &kit::AnimationController::completed, this, [this] { blink_->forward(0.0); });
    blink_->forward(0.0);
}

OtpField::~OtpField() = default;

QLineEdit* OtpField::editor() const {
    return editor_;
}

bool OtpField::hasInputFocus() const {
    return editor_->hasFocus();
}

int OtpField::activeBox() const {
    if (!hasInputFocus())
        return -1;
    // With six boxes, three digits make box 3 active. Six digits would give 6, so the clamp keeps
    // the last box, 5, active on a full code. The constructor holds the length at 1 or more, which
    // keeps the upper bound from going below 0.
    return std::clamp(int(editor_->text().size()), 0, length_ - 1);
}

QRectF OtpField::boxRect(int index) const {
    // Boxes touch each other: box 2 starts at 4 + 2 * 36 = 76. For six boxes sizeHint gives 224 by
    // 44, the glow's room counted on both sides.
    return QRectF(kGlowRoom + index * kBoxSize, kGlowRoom, kBoxSize, kBoxSize);
}

double OtpField::activeLook(int index) const {
    return index >= 0 && index < looks_.size() ? looks_[index]->value() : 0.0;
}

bool OtpField::caretShown() const {
    return caretPhase_;
}

QColor OtpField::borderColor(int index) const {
    const VTokens& tokens = VThemeX::v(const_cast<OtpField*>(this));
    return mix(tokens.input, tokens.ring, activeLook(index));
}

QSize OtpField::sizeHint() const {
    return {length_ * kBoxSize + 2 * kGlowRoom, kBoxSize + 2 * kGlowRoom};
}

void OtpField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The editor spans all the boxes, so a click on any of them lands on it.
    editor_->setGeometry(boxRect(0).united(boxRect(length_ - 1)).toRect());
    // Only the first show takes the focus; a page hidden and shown again leaves it where it is.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        editor_->setFocus(Qt::OtherFocusReason);
    }
    refreshLook();
}

bool OtpField::eventFilter(QObject* watched, QEvent* event) {
    // Qt moves the focus before it sends these, so hasFocus() already tells the new state.
    if (watched == editor_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshLook();
    return QWidget::eventFilter(watched, event);
}

void OtpField::edited(const QString& typed) {
    const QString before = controller_->text();
    QString digits = _digitsOf(typed);
    if (digits.size() > length_) {
        // A full code refuses what comes next; a shorter one keeps the first digits pasted.
        digits = before.size() >= length_ ? before : digits.left(length_);
    }
    // Typing a letter after "12" gives "12a" here, and the editor is put back to "12". The blocker
    // keeps the editor's own signals silent meanwhile. The text then equals the controller's, so
    // the method returns below without calling the page.
    if (digits != typed) {
        const QSignalBlocker quiet(editor_);
        editor_->setText(digits);
    }
    refreshLook();
    if (digits == before)
        return;
    // The editor already holds these digits, so a changed signal from here finds nothing to write
    // in syncFromController.
    controller_->setText(digits);
    // The page may submit the code and close the page here: nothing after it.
    if (onChanged_)
        onChanged_(digits);
}

void OtpField::syncFromController() {
    const QString text = _digitsOf(controller_->text()).left(length_);
    // QLineEdit::setText moves the cursor to the end and clears the undo history, so it is skipped
    // when the text is already the same.
    if (editor_->text() != text)
        editor_->setText(text);
    refreshLook();
}

void OtpField::refreshLook() {
    const int active = activeBox();
    // Going from five digits to six leaves box 5 active, so no animation restarts, but the update
    // at the end is still needed to draw the new digit.
    if (active != shownActive_) {
        shownActive_ = active;
        using Status = kit::AnimationController::Status;
        for (int index = 0; index < looks_.size(); ++index) {
            kit::AnimationController* look = looks_[index];
            const Status status = look->status();
            // Only a box not yet at its target look, nor heading there, is started. When the
            // active box goes from 2 to 3, box 3 runs forward and box 2 back, while boxes at rest
            // are left alone.
            if (index == active && status != Status::Forward && status != Status::Completed)
                look->forward();
            else if (index != active && status != Status::Reverse && status != Status::Dismissed)
                look->reverse();
        }
        // The caret starts in its shown half whenever it moves.
        blink_->forward(0.0);
        caretPhase_ = true;
    }
    update();
}

void OtpField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QString text = editor_->text();
    // Painted left to right, so a box lies over whatever its left neighbour's shadow or glow
    // spills onto it.
    for (int index = 0; index < length_; ++index) paintBox(painter, index, text);
}

void OtpField::paintBox(QPainter& painter, int index, const QString& text) const {
    const VTokens& tokens = VThemeX::v(const_cast<OtpField*>(this));
    const QRectF box = boxRect(index);
    // Both tests hold for a strip of one box, which is then rounded on both sides.
    const double left = index == 0 ? kRadius : 0.0;
    const double right = index == length_ - 1 ? kRadius : 0.0;
    const double look = activeLook(index);
    const bool active = index == activeBox();

    // Shadows: the faint one at rest fades into the ring's glow (spread 3, no blur).
    if (look < 1.0) {
        QColor rest = QColor::fromRgba(fixed::kOtpRestShadow);
        rest.setAlphaF(rest.alphaF() * (1.0 - look));
        paintBoxShadow(painter, box, std::max(left, right),
                       BoxShadow{rest, QPointF(0, 1), 2.0, 0.0});
    }
    if (look > 0.0) {
        QColor glow = tokens.ring;
        // The two effects cross over: at a look of 0.25 the rest shadow keeps 75% of its alpha and
        // the glow has 12.5% of the ring's.
        glow.setAlphaF(glow.alphaF() * 0.5 * look);
        // A rounded corner grows with the spread, 11 to 14, so the glow has an even width around
        // it; square corners stay square. The box itself is cut out, leaving the glow outside it
        // only.
        const QPainterPath outer = _boxPath(box.adjusted(-3, -3, 3, 3), left > 0 ? left + 3 : 0,
                                            right > 0 ? right + 3 : 0);
        painter.fillPath(outer.subtracted(_boxPath(box, left, right)), glow);
    }

    if (tokens.isDark) {
        QColor fill = tokens.input;
        fill.setAlphaF(fill.alphaF() * 0.3);
        painter.fillPath(_boxPath(box, left, right), fill);
    }

    // Half a pixel inwards, the one-pixel pen covers whole pixels: for a box starting at 4 the
    // line is centred on 4.5 and fills 4 to 5.
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(borderColor(index), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The active box draws all four sides, so its whole outline has its own colour. Other boxes
    // after the first rely on the right side of the box before, and their top and bottom lines
    // reach back half a pixel to meet it.
    if (index == 0 || active)
        painter.drawPath(_boxPath(inner, std::max(0.0, left - 0.5), std::max(0.0, right - 0.5)));
    else
        painter.drawPath(_openLeftPath(inner.adjusted(-0.5, 0, 0, 0), std::max(0.0, right - 0.5)));

    // A digit goes before the caret, so the last box of a full code is active but shows no caret.
    if (index < text.size()) {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(kDigitSize);
        painter.setFont(font);
        painter.setPen(tokens.foreground);
        painter.drawText(box, Qt::AlignCenter, text.mid(index, 1));
    } else if (active && caretPhase_) {
        // On whole pixels, so the one-pixel line stays crisp.
        const QRectF caret(std::round(box.center().x() - 0.5),
                           std::round(box.center().y() - kCaretHeight / 2.0), 1.0, kCaretHeight);
        painter.fillRect(caret, tokens.foreground);
    }
}

}  // namespace vellutara
