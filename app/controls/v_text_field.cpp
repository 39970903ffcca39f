/*
 * Wraps one Qt editor, a QLineEdit for a single line or a QTextEdit for several, in a themed box.
 * The controller holds the text and selection: typing passes through the formatters into it and on
 * to onChanged, while a change made from code returns through its changed signal and is copied
 * into the editor. syncing_ is raised during these copies so the two directions do not answer each
 * other. The focus node watches the editor and drives the border, the ring and the blinking
 * cursor. Controller and focus node must exist before the editor is built.
 */
#include "controls/v_text_field.h"

#include "controls/field_box_look.h"
#include "controls/mix.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/scoped_value.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QTextBlock>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr char16_t kObscuringCharacter = u'\u2022';
// Of each blink period: shown, fading out, hidden, fading in.
constexpr int kCursorShownMs = 500;
// The fade counts twice in a blink, so the phases add up to 500 + 150 + 200 + 150 = 1000 ms.
// cursorOpacity wraps time at kCursorPeriodMs, which has to equal that sum or the last fade is cut
// short or runs past full opacity.
constexpr int kCursorFadeMs = 150;
constexpr int kCursorHiddenMs = 200;
constexpr double kSelectionOpacity = 0.25;

// The editors draw their own cursor (in `primary`, rounded, fading) in place of the style's,
// and hide passwords behind "•".
class EditorStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return kObscuringCharacter;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// One style shared by the single-line editors, made on first use. QWidget::setStyle does not take
// ownership, so the application object is its parent; the QPointer turns null when that parent
// deletes it, and a later call then makes a new one.
QStyle* editorStyle() {
    static QPointer<EditorStyle> style;
    if (!style) {
        style = new EditorStyle;
        style->setParent(qApp);
    }
    return style;
}

// The left edge of `line` is the centre of the bar and its width is ignored, so callers pass
// rectangles of zero width. The opacity multiplies what the painter already has instead of
// replacing it.
void paintCursor(QPainter& painter, const QRectF& line, const QColor& colour, double opacity) {
    if (opacity <= 0.0)
        return;
    const QRectF bar(line.left() - VTextField::kCursorWidth / 2.0, line.top(),
                     VTextField::kCursorWidth, line.height());
    QPainterPath path;
    path.addRoundedRect(bar, VTextField::kCursorRadius, VTextField::kCursorRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(path, colour);
    painter.restore();
}

}  // namespace

// ---- VTextController ----

VTextController::VTextController(const QString& text, QObject* parent)
    : QObject(parent),
      text_(text),
      selectionStart_(int(text.size())),
      selectionEnd_(int(text.size())) {}

// Puts the cursor at the end, so setting the same text again still emits when the cursor was
// elsewhere or something was selected. Text and selection are both updated before the one signal,
// so listeners see them agree.
void VTextController::setText(const QString& text) {
    const int end = int(text.size());
    if (text == text_ && selectionStart_ == end && selectionEnd_ == end)
        return;
    text_ = text;
    selectionStart_ = end;
    selectionEnd_ = end;
    Q_EMIT changed();
}

// Positions outside the text are pulled in: with three characters, (-1, 9) becomes (0, 3). The
// start is the anchor and the end is the cursor, and they are not sorted, so a selection made
// backwards keeps its direction.
void VTextController::setSelection(int start, int end) {
    const int size = int(text_.size());
    start = std::clamp(start, 0, size);
    end = std::clamp(end, 0, size);
    if (start == selectionStart_ && end == selectionEnd_)
        return;
    selectionStart_ = start;
    selectionEnd_ = end;
    Q_EMIT changed();
}

// ---- VFocusNode ----

VFocusNode::VFocusNode(QObject* parent) : QObject(parent) {}

VFocusNode::~VFocusNode() {
    if (target_)
        target_->removeEventFilter(this);
}

// Moves the event filter from the former editor to the new one. Null just ends the watch, without
// touching the flag or emitting.
void VFocusNode::attach(QWidget* target) {
    if (target_)
        target_->removeEventFilter(this);
    target_ = target;
    if (target_) {
        target_->installEventFilter(this);
        // The new target may have had the focus before the filter was installed, in which case no
        // FocusIn would come to report it.
        setFocusFlag(target_->hasFocus());
    }
}

// Does not set the flag itself: that changes when the FocusIn event passes through eventFilter, so
// focusChanged reports focus that has really moved. Before an editor is attached the request is
// dropped.
void VFocusNode::requestFocus() {
    if (target_)
        target_->setFocus(Qt::OtherFocusReason);
}

void VFocusNode::unfocus() {
    if (target_ && target_->hasFocus())
        target_->clearFocus();
}

void VFocusNode::setFocusFlag(bool focus) {
    if (focus == focus_)
        return;
    focus_ = focus;
    Q_EMIT focusChanged(focus_);
}

// Listens without consuming: the base returns false, so the editor still handles its own focus
// event afterwards.
bool VFocusNode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        if (event->type() == QEvent::FocusIn)
            setFocusFlag(true);
        else if (event->type() == QEvent::FocusOut)
            setFocusFlag(false);
    }
    return QObject::eventFilter(watched, event);
}

// ---- the editors ----

class VTextField::LineEditor final : public QLineEdit {
public:
    explicit LineEditor(VTextField* field) : QLineEdit(field), field_(field) {}

    // The cursor's line in this editor's coordinates.
    QRectF cursorLine() const {
        // For a box at left 20, top 8 and height 21 the result is x 25, top 8 and height 20.
        const QRect box = cursorRect();
        // The control's rectangle sits 5 pixels left of the cursor and one below its line.
        return QRectF(box.left() + 5, box.top(), 0, box.height() - 1);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The text goes first so that the cursor lies over it. With a selection the highlight
        // takes the cursor's place.
        QLineEdit::paintEvent(event);
        if (!hasFocus() || hasSelectedText())
            return;
        QPainter painter(this);
        paintCursor(painter, cursorLine(), VThemeScope::of(field_).primary,
                    field_->cursorOpacity());
    }

private:
    VTextField* field_;
};

// The field grows with this editor's text up to its line limit, so there are no scroll bars;
// longer text still scrolls to follow the cursor. The padding is in the viewport margins, outside
// the document, and so is not counted by lineCount.
class VTextField::TextEditor final : public QTextEdit {
public:
    explicit TextEditor(VTextField* field) : QTextEdit(field), field_(field) {
        setCursorWidth(0);
        setFrameShape(QFrame::NoFrame);
        setAcceptRichText(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With any margin here the document's height would no longer be a whole number of lines,
        // and lineCount divides by the line height.
        document()->setDocumentMargin(0);
        setViewportMargins(kPaddingX, kMultiLinePaddingY, kPaddingX, kMultiLinePaddingY);
        viewport()->setAutoFillBackground(false);
        connect(document(), &QTextDocument::contentsChange, this, [this] { fixLineHeight(); });
    }

    // Counts lines after wrapping, from the height of the layout. The 0.01 absorbs rounding: a
    // height of 60.1 gives 3.005 - 0.01, which still rounds up to 3 and not 4. An empty document
    // counts as one line.
    int lineCount() const {
        const double height = document()->documentLayout()->documentSize().height();
        return std::max(1, int(std::ceil(height / kLineHeight - 0.01)));
    }

    // Every line of every paragraph is 20 pixels high.
    void fixLineHeight() {
        // Setting a block format changes the document, which calls this method again through
        // contentsChange; the flag ends that inner call at once.
        if (fixing_)
            return;
        fixing_ = true;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            // Paragraphs that already have the height are left alone, so ordinary typing adds no
            // format change to the undo history.
            if (format.lineHeightType() == QTextBlockFormat::FixedHeight &&
                format.lineHeight() == kLineHeight) {
                continue;
            }
            format.setLineHeight(kLineHeight, QTextBlockFormat::FixedHeight);
            QTextCursor cursor(block);
            // Part of the edit that made the paragraph: one undo step for both.
            cursor.joinPreviousEditBlock();
            cursor.setBlockFormat(format);
            cursor.endEditBlock();
        }
        fixing_ = false;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QTextEdit::paintEvent(event);
        if (!hasFocus() || textCursor().hasSelection())
            return;
        // QTextEdit draws its text on the viewport, and cursorRect is in the viewport's
        // coordinates.
        QPainter painter(viewport());
        const QRect box = cursorRect();
        paintCursor(painter, QRectF(box.left(), box.top(), 0, box.height()),
                    VThemeScope::of(field_).primary, field_->cursorOpacity());
    }

private:
    VTextField* field_;
    bool fixing_ = false;
};

// ---- VTextField ----

VTextField::VTextField(VTextFieldOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      phone_(new PhoneObserver(this)),
      focus_(new HoverSpring(VSpring::snappy, this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // With a fixed vertical policy a layout gives the field the height of sizeHint, so each change
    // of height must go through updateGeometry, as updateHeight does.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    everSecret_ = options_.obscure;

    // A controller passed in stays the caller's and brings its own text, and initialValue is then
    // ignored. Otherwise the field makes one and owns it as its parent.
    if (options_.controller) {
        controller_ = options_.controller;
    } else {
        controller_ = new VTextController(options_.initialValue, this);
        ownController_ = true;
    }
    if (options_.focusNode) {
        focusNode_ = options_.focusNode;
    } else {
        focusNode_ = new VFocusNode(this);
        ownFocusNode_ = true;
    }

    // Runs before the signals below are connected: attaching the focus node may emit focusChanged,
    // and buildEditor reads the resulting state into focused_ itself.
    buildEditor();
    setGraphicsEffect(new FieldBoxChrome(this, [this] {
        const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
        FieldBoxLook look{.radius = options_.radius, .opacity = drawOpacity()};
        look.shadows.append(fieldHairline());
        if (tokens)
            look.shadows.append(fieldFocusRing(*tokens, std::clamp(focus_->value(), 0.0, 1.0)));
        return look;
    }));

    connect(controller_, &VTextController::changed, this, [this] { syncFromController(); });
    connect(focusNode_, &VFocusNode::focusChanged, this, [this](bool focused) {
        focused_ = focused;
        // The spring is a hover spring put to use for focus: "hovered" means focused here.
        focus_->setHovered(focused);
        restartCursor();
        update();
    });
    // The spring's value feeds two drawings, the border in paintEvent and the focus ring in the
    // graphics effect, so both have to be refreshed.
    connect(focus_, &SpringValue::valueChanged, this, [this] {
        update();
        if (auto* effect = graphicsEffect())
            effect->update();
    });
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { updateHeight(); });
    followTokens(this, [this](const VTokens&) { restyle(); });

    QWidget::setEnabled(options_.enabled);
    updateRegistration();
    updateHeight();
}

VTextField::~VTextField() {
    // A focus node the screen gave outlives the field: it no longer watches the editor.
    if (!ownFocusNode_ && focusNode_)
        focusNode_->attach(nullptr);
}

// buildEditor sets one of the two pointers and leaves the other null. Before it has run the result
// is null, which is why several callers test it.
QWidget* VTextField::editor() const {
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(lines_);
}

// An unset maxLines compares unequal to 1 and so means several lines without a limit. Hidden text
// needs QLineEdit's password mode, so obscure wins over maxLines.
bool VTextField::isMultiLine() const {
    return options_.maxLines != 1 && !options_.obscure;
}

void VTextField::buildEditor() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Beside several lines the icons stay at the top, level with the first line, instead of
    // drifting down as the text grows.
    const Qt::Alignment across = isMultiLine() ? Qt::AlignTop : Qt::AlignVCenter;
    if (options_.prefixIcon) {
        row->addSpacing(kPrefixRoom);
        row->addWidget(options_.prefixIcon, 0, across);
    }

    QWidget* editor;
    if (isMultiLine()) {
        lines_ = new TextEditor(this);
        lines_->setPlaceholderText(options_.placeholder);
        // Filled before textChanged is connected, so the starting text is not taken for an edit by
        // the user.
        lines_->setPlainText(controller_->text());
        lines_->fixLineHeight();
        lines_->setAlignment(options_.textAlign);
        lines_->setInputMethodHints(options_.keyboardType.value_or(Qt::ImhMultiLine));
        // Unlike QLineEdit::textEdited, this signal also fires when code sets the text, hence the
        // test of syncing_. It fires for format changes too, and userEdited then finds the text
        // unchanged and stops.
        connect(lines_, &QTextEdit::textChanged, this, [this] {
            if (!syncing_)
                userEdited(lines_->toPlainText());
        });
        connect(lines_, &QTextEdit::cursorPositionChanged, this, [this] {
            restartCursor();
            if (syncing_)
                return;
            // Anchor first, then position, the order syncFromController uses to restore them. The
            // flag keeps the controller's signal from setting this same cursor again.
            const QTextCursor cursor = lines_->textCursor();
            syncing_ = true;
            controller_->setSelection(cursor.anchor(), cursor.position());
            syncing_ = false;
        });
        // Wrapping can change the number of lines without any edit, for example when the field
        // gets narrower, so the height follows the layout and not the text.
        connect(lines_->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateHeight(); });
        editor = lines_;
    } else {
        line_ = new LineEditor(this);
        line_->setFrame(false);
        line_->setStyle(editorStyle());
        line_->setPlaceholderText(options_.placeholder);
        line_->setText(controller_->text());
        // The controller's cursor, not the end that setText leaves: a screen may ask for a
        // long text to be shown from its start.
        line_->setCursorPosition(controller_->selectionEnd());
        line_->setAlignment(options_.textAlign | Qt::AlignVCenter);
        line_->setEchoMode(options_.obscure ? QLineEdit::Password : QLineEdit::Normal);
        line_->setInputMethodHints(options_.keyboardType.value_or(Qt::ImhNone));
        connect(line_, &QLineEdit::textEdited, this,
                [this](const QString& text) { userEdited(text); });
        const auto pushSelection = [this] {
            restartCursor();
            // Positions are meaningful just when both sides hold the same text. While they differ
            // nothing is sent, and userEdited passes the cursor on once it has stored the new
            // text.
            if (syncing_ || line_->text() != controller_->text())
                return;
            syncing_ = true;
            if (line_->hasSelectedText()) {
                // With "cd" selected in "abcdef" the start is 2 and the length 2, so the
                // controller gets (2, 4).
                const int start = line_->selectionStart();
                controller_->setSelection(start, start + int(line_->selectedText().size()));
            } else {
                controller_->setSelection(line_->cursorPosition(), line_->cursorPosition());
            }
            syncing_ = false;
        };
        connect(line_, &QLineEdit::cursorPositionChanged, this, pushSelection);
        connect(line_, &QLineEdit::selectionChanged, this, pushSelection);
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            // A copy: submitting may close the page that holds this field.
            const auto submit = options_.onSubmitted;
            if (submit)
                submit(text());
        });
        editor = line_;
    }
    editor->setFont(interFont(kTextSize));
    editor->setAutoFillBackground(false);
    row->addWidget(editor, 1);
    if (options_.suffix)
        row->addWidget(options_.suffix, 0, across);
    // Giving the focus to the field hands it to the editor inside, which is also the widget the
    // focus node watches.
    setFocusProxy(editor);
    focusNode_->attach(editor);
    focused_ = focusNode_->hasFocus();
    accessibleLabel_ = options_.placeholder;
    editor->setAccessibleName(accessibleLabel_);
}

void VTextField::restyle() {
    const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
    QWidget* edit = editor();
    if (!tokens || !edit)
        return;
    QPalette palette = edit->palette();
    // Disabled gets the same colours as the other groups because the dimming comes from
    // drawOpacity; a paler palette would fade the text twice. Base and Window are transparent so
    // that the box painted by the field shows through.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, tokens->foreground);
        palette.setColor(group, QPalette::PlaceholderText,
                         withOpacity(tokens->mutedForeground, kPlaceholderOpacity));
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Highlight,
                         withOpacity(tokens->primary, kSelectionOpacity));
        palette.setColor(group, QPalette::HighlightedText, tokens->foreground);
    }
    edit->setPalette(palette);
    if (lines_)
        lines_->viewport()->setPalette(palette);
}

QString VTextField::text() const {
    return controller_->text();
}

void VTextField::setPlaceholder(const QString& placeholder) {
    if (placeholder == options_.placeholder)
        return;
    // Compared before the old placeholder is overwritten: the accessible name follows the
    // placeholder as long as the two are equal, and a label set separately is kept.
    const bool labelFollows = accessibleLabel_ == options_.placeholder;
    options_.placeholder = placeholder;
    if (line_)
        line_->setPlaceholderText(placeholder);
    if (lines_)
        lines_->setPlaceholderText(placeholder);
    if (labelFollows)
        setAccessibleLabel(placeholder);
    updateRegistration();
}

void VTextField::setObscure(bool obscure) {
    if (!line_ || obscure == options_.obscure)
        return;
    options_.obscure = obscure;
    // Once a password, always a password: showing it does not offer it to the assistant.
    everSecret_ = everSecret_ || obscure;
    line_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    updateRegistration();
}

void VTextField::setOnChanged(std::function<void(const QString&)> onChanged) {
    options_.onChanged = std::move(onChanged);
}

void VTextField::setOnSubmitted(std::function<void(const QString&)> onSubmitted) {
    options_.onSubmitted = std::move(onSubmitted);
}

void VTextField::setAccessibleLabel(const QString& label) {
    accessibleLabel_ = label;
    if (QWidget* edit = editor())
        edit->setAccessibleName(label);
}

double VTextField::focusValue() const {
    return focus_->value();
}

double VTextField::boxHeight() const {
    return fieldBoxHeight(options_.height, phone_->isPhone());
}

QMargins VTextField::innerPadding() const {
    if (isMultiLine())
        return {kPaddingX, kMultiLinePaddingY, kPaddingX, kMultiLinePaddingY};
    // Centres one line of 20 pixels in the box: a height of 45 leaves 12.5, cut to 12 above and
    // below. A box lower than the line gets no padding instead of a negative one.
    const int vertical = std::max(0, int((boxHeight() - kLineHeight) / 2.0));
    return {kPaddingX, vertical, kPaddingX, vertical};
}

double VTextField::drawOpacity() const {
    return isEnabled() ? 1.0 : kDimmedOpacity;
}

// With both limits the field grows between them: for 2 and 5, one line takes the room of 2 and
// seven take that of 5. With maxLines alone the height is fixed at that many lines; without it the
// field grows freely from minLines or 1. minLines must not exceed maxLines, since std::clamp
// requires ordered bounds.
int VTextField::multiLineHeight() const {
    int lines = lines_ ? lines_->lineCount() : 1;
    if (options_.maxLines) {
        lines = options_.minLines ? std::clamp(lines, *options_.minLines, *options_.maxLines)
                                  : *options_.maxLines;
    } else {
        lines = std::max(lines, options_.minLines.value_or(1));
    }
    return 2 * kMultiLinePaddingY + lines * kLineHeight;
}

void VTextField::updateHeight() {
    // The single line's padding depends on the box height, which differs on phones, so it is set
    // anew here. The multi-line editor keeps the margins from its constructor.
    if (line_) {
        const QMargins padding = innerPadding();
        line_->setTextMargins(padding.left(), padding.top(), padding.right(), padding.bottom());
    }
    updateGeometry();
    update();
}

QSize VTextField::sizeHint() const {
    int width = editor()->sizeHint().width();
    if (options_.prefixIcon)
        width += kPrefixRoom + options_.prefixIcon->sizeHint().width();
    if (options_.suffix)
        width += options_.suffix->sizeHint().width();
    int height = int(std::ceil(boxHeight()));
    // The normal box height is the floor, so a field of few lines is not lower than a single-line
    // one.
    if (isMultiLine())
        height = std::max(height, multiLineHeight());
    return {width, height};
}

QSize VTextField::minimumSizeHint() const {
    return {2 * kPaddingX, sizeHint().height()};
}

// At 575 ms into a blink the cursor is 75 ms into fading out, 1 - 75/150 = 0.5; at 925 ms it is 75
// ms into fading in, again 0.5. Without focus, or disabled, it is hidden.
double VTextField::cursorOpacity() const {
    if (!focused_ || !isEnabled())
        return 0.0;
    const qint64 elapsed =
        (kit::AnimationDriver::instance().now() - cursorStart_) % kCursorPeriodMs;
    if (elapsed < kCursorShownMs)
        return 1.0;
    if (elapsed < kCursorShownMs + kCursorFadeMs)
        return 1.0 - double(elapsed - kCursorShownMs) / kCursorFadeMs;
    if (elapsed < kCursorShownMs + kCursorFadeMs + kCursorHiddenMs)
        return 0.0;
    return double(elapsed - kCursorShownMs - kCursorFadeMs - kCursorHiddenMs) / kCursorFadeMs;
}

// Each move of the cursor shows it in full again; while focused it blinks on the App's clock.
void VTextField::restartCursor() {
    auto& driver = kit::AnimationDriver::instance();
    cursorStart_ = driver.now();
    if (QWidget* edit = editor())
        edit->update();
    if (!focused_) {
        cursorTicker_.stop();
        return;
    }
    // A running ticker reads cursorStart_ on each tick, so the new start above is enough to
    // restart the blink.
    if (cursorTicker_.active())
        return;
    // Repaints when the opacity has changed, so the shown and hidden stretches cost no drawing.
    // The start value of -1 is no possible opacity and makes the first tick repaint.
    cursorTicker_ = driver.addTicker([this, shown = -1.0](qint64) mutable {
        const double opacity = cursorOpacity();
        if (opacity == shown)
            return;
        shown = opacity;
        if (lines_)
            lines_->viewport()->update();
        else if (line_)
            line_->update();
    });
}

void VTextField::syncFromController() {
    if (syncing_)
        return;
    syncing_ = true;
    const QString text = controller_->text();
    const int start = controller_->selectionStart();
    const int end = controller_->selectionEnd();
    if (line_) {
        // The text is replaced just when it differs, because setting it clears the editor's undo
        // history. The selection comes after, since setting the text moves the cursor.
        if (line_->text() != text)
            line_->setText(text);
        if (start == end)
            line_->setCursorPosition(end);
        else
            line_->setSelection(start, end - start);
    } else if (lines_) {
        if (lines_->toPlainText() != text) {
            lines_->setPlainText(text);
            lines_->fixLineHeight();
        }
        QTextCursor cursor = lines_->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        lines_->setTextCursor(cursor);
    }
    syncing_ = false;
}

// Formatters run in order, each given the text before the edit and the result of the one before
// it. If they restore the old text, the editor is put back and onChanged is not called.
void VTextField::userEdited(const QString& edited) {
    const QString before = controller_->text();
    QString kept = edited;
    for (const VTextInputFormatter& format : std::as_const(options_.inputFormatters)) {
        if (format)
            kept = format(before, kept);
    }
    syncing_ = true;
    if (kept != edited) {
        // Dropped characters leave the cursor where the kept ones end.
        if (line_) {
            // Typing "a" after "12" gives "12a" with the cursor at 3; a formatter that keeps "12"
            // dropped one character, so the cursor goes to 2.
            const int cursor = line_->cursorPosition() - int(edited.size() - kept.size());
            line_->setText(kept);
            line_->setCursorPosition(std::clamp(cursor, 0, int(kept.size())));
        } else if (lines_) {
            const int cursor = lines_->textCursor().position() - int(edited.size() - kept.size());
            lines_->setPlainText(kept);
            lines_->fixLineHeight();
            QTextCursor moved = lines_->textCursor();
            moved.setPosition(std::clamp(cursor, 0, int(kept.size())));
            lines_->setTextCursor(moved);
        }
    }
    if (kept != before) {
        // setText leaves the controller's cursor at the end, so the editor's real position
        // follows. Listeners may therefore get two signals for one edit, the first with the cursor
        // at the end.
        controller_->setText(kept);
        if (line_) {
            controller_->setSelection(line_->cursorPosition(), line_->cursorPosition());
        } else if (lines_) {
            const QTextCursor cursor = lines_->textCursor();
            controller_->setSelection(cursor.anchor(), cursor.position());
        }
    }
    syncing_ = false;
    if (kept == before)
        return;
    restartCursor();
    // A copy, since the handler may install another one through setOnChanged while it runs. By now
    // the controller holds the new text and syncing_ is down, so changes the handler makes to the
    // controller reach the editor.
    const auto changed = options_.onChanged;
    if (changed)
        changed(kept);
}

void VTextField::replaceText(const QString& text) {
    // The whole text, the cursor at its end, nothing selected or being composed.
    controller_->setText(text);
    if (line_)
        line_->deselect();
    const auto changed = options_.onChanged;
    if (changed)
        changed(text);
}

// Brings the registration in line with the current state, so it has to be called after the
// placeholder, the secrecy or the enabled state changes. A disabled field, or one not offered, is
// withdrawn; an existing registration just gets its label and secrecy renewed.
void VTextField::updateRegistration() {
    if (!isEnabled() || !options_.offered) {
        field_.reset();
        return;
    }
    if (!field_.isRegistered()) {
        field_ = UiField(this, QStringLiteral("text"),
                         {.label = options_.placeholder,
                          .value = [this] { return text(); },
                          .action = [this](const QString& text) { replaceText(text); },
                          .secret = everSecret_});
        return;
    }
    field_.setLabel(options_.placeholder);
    field_.setSecret(everSecret_);
}

void VTextField::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    // The clamp keeps the colour mix between its two ends whatever value the spring returns.
    const double focus = std::clamp(focus_->value(), 0.0, 1.0);
    const QColor border =
        mix(tokens.controlBorder(), withOpacity(tokens.ring, kFieldBorderRingOpacity), focus);
    paintFieldBox(painter, QRectF(rect()), options_.radius, fieldRestingFill(tokens), border);
}

void VTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        updateRegistration();
        // The cursor's opacity depends on the enabled state, so the editor is repainted to show or
        // hide it; the effect is refreshed for the dimming.
        restartCursor();
        if (auto* effect = graphicsEffect())
            effect->update();
        update();
    }
    QWidget::changeEvent(event);
}

void VTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on the first showing alone: a field hidden and shown again does not pull the focus back
    // from where the user has moved it.
    if (options_.autofocus && !autofocusDone_) {
        autofocusDone_ = true;
        focusNode_->requestFocus();
    }
}

}  // namespace vellutara
