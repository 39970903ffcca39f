/*
 * Builds the chat composer: a field that grows with its text, a sliding row of pending
 * attachments, a mode chip, a model menu and one round button that either sends or stops. bind()
 * finds the provider container, subscribes to the chat state and runs sync(), which copies that
 * state into the widgets; taps and keys go to the controller, and their effect comes back through
 * the state. The text is mirrored both ways between the editor and the controller's input, with a
 * flag that breaks the loop. syncHeight() sets the heights of the field and the attachment row,
 * and is driven by text, layout, resize and animation signals. Until bind() has found a container,
 * sync() and the key shortcuts do nothing.
 */
#include "chat/chat_input.h"

#include "chat/attach_picker.h"
#include "chat/chat_attachments.h"
#include "chat/chat_controller.h"
#include "controls/lucide_glyph.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/tone_text.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_spinner.h"
#include "controls/v_tooltip.h"
#include "controls/wrap_layout.h"
#include "core/box_shadow.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "widgets/drive_attach_picker.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

const QString kDefaultMode = QStringLiteral("default");
const QString kPlanMode = QStringLiteral("plan");
const QString kAcceptEditsMode = QStringLiteral("acceptEdits");

constexpr int kTextSize = 14;
constexpr int kFieldPaddingX = 14;
constexpr int kFieldPaddingTop = 12;
constexpr int kFieldPaddingBottom = 4;
constexpr double kBoxRadius = 20.0;
// Room round the box for its focus glow.
constexpr int kGlowRoom = 4;
constexpr int kChipHeight = 28;
constexpr int kAttachmentChipIcon = 14;
constexpr int kAttachDiameter = 32;
constexpr int kChipControlHeight = 30;
constexpr double kEighthTurn = 45.0;
constexpr double kHalfTurn = 180.0;
constexpr double kSendGlyph = 17.0;
constexpr double kStopGlyph = 13.0;

// Folds an unknown or empty mode into the default, so the accent test in sync() and the table in
// modeLook() agree on what counts as default.
QString modeKey(const QString& mode) {
    return mode == kPlanMode || mode == kAcceptEditsMode ? mode : kDefaultMode;
}

// The field's pixel line height.
int lineHeightOf(const QFont& font) {
    // Line spacing includes the leading between lines. lineCount() divides by this value and
    // syncHeight() multiplies by it, so both must keep using the same measure.
    return QFontMetrics(font).lineSpacing();
}

// A round button whose glyph turns while its menu is open.
class TurningButton : public Hoverable {
public:
    // The turn is given in degrees at the fully open position; the spring runs from 0 to 1 and
    // scales it. Both springs repaint the button on each value change, so setting a target is
    // enough to animate it.
    TurningButton(char32_t icon, double turnDegrees, QString label, QWidget* parent = nullptr)
        : Hoverable(parent),
          icon_(icon),
          degrees_(turnDegrees),
          hover_(new HoverSpring(VSpring::snappy, this)),
          turn_(new SpringValue(0.0, VSpring::snappy, this)) {
        setAccessibleName(label);
        connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
        connect(hover_, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
        connect(turn_, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // Moves only the target; the angle follows as the spring settles, and turn() reports where it
    // is at the moment.
    void setOpen(bool open) { turn_->setTarget(open ? 1.0 : 0.0); }
    double turn() const { return turn_->value(); }
    QSize sizeHint() const override { return {kAttachDiameter, kAttachDiameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the one-pixel outline inside the widget: at 32 wide the
        // circle spans 0.5 to 31.5, and its pen covers 0 to 32.
        const QRectF circle(0.5, 0.5, width() - 1.0, height() - 1.0);
        QColor fill = tokens.accent;
        // A spring can run past its target, so the value is clamped before it scales the alpha,
        // which must stay within 0 and 1.
        fill.setAlphaF(float(fill.alphaF() * std::clamp(hover_->value(), 0.0, 1.0)));
        painter.setBrush(fill);
        painter.setPen(QPen(tokens.controlBorder(), 1.0));
        painter.drawEllipse(circle);
        // The origin moves to the centre before the rotation, so the glyph turns on the spot. With
        // 45 degrees the plus ends up as a cross when the menu is open.
        painter.translate(circle.center());
        painter.rotate(degrees_ * turn_->value());
        paintLucide(painter, QRectF(-8, -8, 16, 16), icon_, 16, tokens.foreground);
    }

private:
    char32_t icon_;
    double degrees_;
    HoverSpring* hover_;
    SpringValue* turn_;
};

// A pill of the controls row: an icon and an optional label, cut beyond `maxLabel`, and an
// optional trailing glyph that turns while its menu is open.
class ChipButton : public Hoverable {
public:
    explicit ChipButton(QWidget* parent = nullptr)
        : Hoverable(parent),
          hover_(new HoverSpring(VSpring::snappy, this)),
          turn_(new SpringValue(0.0, VSpring::snappy, this)) {
        connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
        connect(hover_, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
        connect(turn_, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    }

    // A zero for `icon` or `trailing` means no glyph, and its room is left out too. The width
    // depends on these values, so the layout is told as well as the painter.
    void setLook(char32_t icon, QString label, bool accented, char32_t trailing, int maxLabel) {
        icon_ = icon;
        label_ = std::move(label);
        accented_ = accented;
        trailing_ = trailing;
        maxLabel_ = maxLabel;
        // The name keeps the full label even when the label is cut or not shown, so an icon-only
        // chip can still be identified by assistive tools.
        setAccessibleName(label_);
        updateGeometry();
        update();
    }
    void setOpen(bool open) { turn_->setTarget(open ? 1.0 : 0.0); }
    // Hides the label without forgetting it: label() still returns it, and turning this back on
    // needs no new setLook().
    void setShowsLabel(bool shows) {
        showsLabel_ = shows;
        updateGeometry();
        update();
    }
    const QString& label() const { return label_; }
    // An empty label counts as not shown, so no gap is reserved or painted for it.
    bool showsLabel() const { return showsLabel_ && !label_.isEmpty(); }

    // Adds up the same pieces that paintEvent() walks through, so a change to one needs the same
    // change in the other. An icon with a 50-pixel label gives 20 + 14 + 6 + 50 = 90; the icon
    // alone gives 34; a 100-pixel label with a trailing glyph and no icon gives 20 + 100 + 6 + 12
    // = 138.
    QSize sizeHint() const override {
        int width = 2 * kPadding;
        if (icon_ != 0)
            width += kIcon;
        if (showsLabel())
            width += (icon_ != 0 ? kGap : 0) + labelWidth();
        if (trailing_ != 0)
            width += kGap + kTrailing;
        return {width, kChipControlHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = pill.height() / 2.0;
        const double lit = std::clamp(hover_->value(), 0.0, 1.0);
        // An accented chip keeps a visible fill that goes from 0.45 to 0.70 with the hover. A
        // plain one starts fully transparent and fades in up to the accent's own alpha.
        QColor fill = accented_ ? withOpacity(tokens.accent, 0.45 + 0.25 * lit) : tokens.accent;
        if (!accented_)
            fill.setAlphaF(float(fill.alphaF() * lit));
        painter.setBrush(fill);
        QColor border = accented_ ? tokens.accentForeground : tokens.controlBorder();
        if (accented_)
            border.setAlphaF(0.45f);
        painter.setPen(QPen(border, 1.0));
        painter.drawRoundedRect(pill, radius, radius);

        const QColor ink = accented_ ? tokens.accentForeground : tokens.mutedForeground;
        // `x` is the running left edge; each piece advances it by the width that sizeHint()
        // counted for it.
        double x = kPadding;
        const double middle = height() / 2.0;
        if (icon_ != 0) {
            paintLucide(painter, QRectF(x, middle - kIcon / 2.0, kIcon, kIcon), icon_, kIcon, ink);
            x += kIcon;
        }
        if (showsLabel()) {
            if (icon_ != 0)
                x += kGap;
            // Must be the font labelWidth() measures with, or the text would be cut too early or
            // run into the trailing glyph.
            const QFont font = interFont(12, QFont::Medium);
            painter.setFont(font);
            painter.setPen(accented_ ? tokens.accentForeground : tokens.foreground);
            // The room is the label's full width unless `maxLabel_` caps it, so the ellipsis
            // appears only on labels longer than the cap.
            const int room = labelWidth();
            painter.drawText(QRectF(x, 0, room, height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             kit::elidedLine(QFontMetricsF(font), label_, Qt::ElideRight, room));
            x += room;
        }
        if (trailing_ != 0) {
            x += kGap;
            // The translation and rotation are confined to the trailing glyph, which turns half a
            // circle about its own centre: a chevron pointing up ends pointing down.
            painter.save();
            painter.translate(x + kTrailing / 2.0, middle);
            painter.rotate(kHalfTurn * turn_->value());
            paintLucide(painter, QRectF(-kTrailing / 2.0, -kTrailing / 2.0, kTrailing, kTrailing),
                        trailing_, kTrailing, tokens.mutedForeground);
            painter.restore();
        }
    }

private:
    static constexpr int kPadding = 10;
    static constexpr int kIcon = 14;
    static constexpr int kTrailing = 12;
    static constexpr int kGap = 6;

    int labelWidth() const {
        const double wanted = QFontMetricsF(interFont(12, QFont::Medium)).horizontalAdvance(label_);
        // Rounds up so a label that fits is not cut for a fraction of a pixel: 61.2 becomes 62,
        // then the cap applies.
        return std::min(int(std::ceil(wanted)), maxLabel_);
    }

    char32_t icon_ = 0;
    QString label_;
    bool accented_ = false;
    char32_t trailing_ = 0;
    int maxLabel_ = 240;
    bool showsLabel_ = true;
    HoverSpring* hover_;
    SpringValue* turn_;
};

// The rounded box round the field and the controls; its border and glow light up while the
// field has the focus.
class ComposerBox : public QWidget {
public:
    using QWidget::QWidget;
    void setFocused(bool focused) {
        // Focus events may repeat the same state; only a real change repaints.
        if (focused_ == focused)
            return;
        focused_ = focused;
        update();
    }
    bool focused() const { return focused_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painted box is inset by the same `kGlowRoom` that the composer's layout uses as
        // padding, so the children lie inside the outline and the shadow has space round it.
        const QRectF box = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
        if (focused_) {
            paintBoxShadow(painter, box, kBoxRadius,
                           {withOpacity(tokens.ring, 0.22), QPointF(0, 0), 8.0, 1.0},
                           ShadowCorners::Squircle);
        } else {
            paintBoxShadow(painter, box, kBoxRadius,
                           {withOpacity(QColor(Qt::black), tokens.isDark ? 0.25 : 0.06),
                            QPointF(0, 2), 8.0, 0.0},
                           ShadowCorners::Squircle);
        }
        // The inset by half a pixel keeps the outline's stroke on the box's edge instead of
        // straddling it.
        const QPainterPath outline = squircle(box.adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius);
        painter.fillPath(outline, tokens.popover);
        painter.setPen(QPen(focused_ ? withOpacity(tokens.ring, 0.7) : tokens.controlBorder(),
                            focused_ ? 1.5 : 1.0));
        painter.drawPath(outline);
    }

private:
    bool focused_ = false;
};

// One pending attachment: its icon, its label cut beyond 220 pixels, and its close button.
QWidget* chip(const QString& label, std::function<void()> onRemove) {
    // The pieces are created without a parent; the row layout applied to `body` takes them in, and
    // the caller places `body` in a layout of its own.
    auto* text = new ToneText(label, {.pixelSize = 12,
                                      .weight = QFont::Medium,
                                      .maxLines = 1,
                                      .wrap = QTextOption::NoWrap,
                                      .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    text->setMaximumWidth(ChatInput::kChipLabelWidth);
    text->setObjectName(QStringLiteral("chipLabel"));
    auto* close = new VIconButton({.icon = lucide::kX,
                                   .onPressed = std::move(onRemove),
                                   .tooltip = QStringLiteral("Rimuovi"),
                                   .size = 18,
                                   .iconSize = 12});
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("chip"));
    body->setAccessibleName(label);
    body->setFixedHeight(kChipHeight);
    Row{padding(8, 0, 4, 0), spacing(6),
        Align(Qt::AlignVCenter,
              new LucideGlyph(lucide::kPaperclip, kAttachmentChipIcon, tone::muted)),
        Align(Qt::AlignVCenter, text), Align(Qt::AlignVCenter, close)}
        .applyTo(body);
    body->setAttribute(Qt::WA_StyledBackground, false);
    // The chip's pill is painted by a filter on itself, so it needs no class of its own.
    class ChipFill : public QObject {
    public:
        using QObject::QObject;
        // Painting on the widget from here is allowed because its paint event is being delivered.
        // Returning false lets the event continue to the widget; the child widgets are painted
        // afterwards, on top of the pill.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                auto* widget = static_cast<QWidget*>(watched);
                const VTokens& tokens = VThemeScope::of(widget);
                QPainter painter(widget);
                painter.setRenderHint(QPainter::Antialiasing);
                const QRectF pill = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                painter.setBrush(tokens.muted);
                painter.setPen(QPen(tokens.border, 1.0));
                painter.drawRoundedRect(pill, 9, 9);
            }
            return false;
        }
    };
    // The filter is a child of the body it watches, so the two are destroyed together.
    body->installEventFilter(new ChipFill(body));
    return body;
}

}  // namespace

// ---- ChatInputEditor ---------------------------------------------------------------------

ChatInputEditor::ChatInputEditor(KeyHandler onKey, QWidget* parent)
    : QTextEdit(parent), onKey_(std::move(onKey)) {
    // Pasted or typed content stays plain, which matches the controller side, where only
    // toPlainText() is passed on.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Breaks inside a word when it is wider than the field. The horizontal bar is off, so an
    // unbroken long string would otherwise run out of sight.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves to the next control instead of inserting a tab character.
    setTabChangesFocus(true);
    // Without a margin the document's height is that of its lines alone, which lineCount() relies
    // on when it divides by the line height.
    document()->setDocumentMargin(0);
    // Neither the viewport nor the frame fills its background, so the fill of the box behind shows
    // through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFont(interFont(kTextSize));
}

// Counts lines as wrapped on screen, not paragraphs. With a line height of 17, a document 51
// pixels high gives 3; rounding absorbs fractional heights, and the floor of 1 covers an empty or
// not yet laid out document.
int ChatInputEditor::lineCount() const {
    const double height = document()->documentLayout()->documentSize().height();
    return std::max(1, int(std::lround(height / lineHeightOf(font()))));
}

// The hint doubles as the accessible description. The viewport is updated rather than the widget,
// since a text edit draws its contents there.
void ChatInputEditor::setHint(const QString& hint) {
    if (hint_ == hint)
        return;
    hint_ = hint;
    setAccessibleDescription(hint);
    viewport()->update();
}

QString ChatInputEditor::hint() const {
    return hint_;
}

void ChatInputEditor::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    if (hint_.isEmpty() || !document()->isEmpty())
        return;
    // While a composition is under way the document is still empty; its text is drawn.
    if (!textCursor().block().layout()->preeditAreaText().isEmpty())
        return;
    // The painter opens on the viewport, after the base class has finished with it, so the hint is
    // drawn over the empty field.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    const int margin = int(document()->documentMargin());
    const QRect room = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    // The hint stays on one line and is shortened to the field's width, so it never asks for more
    // height than an empty field has.
    painter.drawText(room, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                     kit::elidedLine(fontMetrics(), hint_, Qt::ElideRight, room.width()));
}

void ChatInputEditor::keyPressEvent(QKeyEvent* event) {
    // The handler sees the key before the editor does. Returning true consumes it; false lets it
    // act as ordinary typing, which is how a line break gets in when Enter is not set to send.
    if (onKey_ && onKey_(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// Decides what the editor accepts at all: content without a text form, such as a bare image, is
// refused before insertion is tried.
bool ChatInputEditor::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void ChatInputEditor::insertFromMimeData(const QMimeData* source) {
    // Only the text of what is pasted: files and images are attached through the menu.
    if (source->hasText())
        textCursor().insertText(source->text());
}

// Files dragged from elsewhere carry their addresses; none is taken.
void ChatInputEditor::dragEnterEvent(QDragEnterEvent* event) {
    // The test on addresses comes before the editor's own handling, because a drag of files can
    // carry text as well and would otherwise drop its paths into the message.
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void ChatInputEditor::dragMoveEvent(QDragMoveEvent* event) {
    // The check is repeated on each move, as the base class could accept the drag here even though
    // entry was refused.
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void ChatInputEditor::dropEvent(QDropEvent* event) {
    // Last of the three checks: a drop with addresses is left unaccepted and the document stays as
    // it was.
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QTextEdit::dropEvent(event);
}

// ---- ChatSendButton ----------------------------------------------------------------------

ChatSendButton::ChatSendButton(QWidget* parent)
    : Hoverable(parent),
      fade_(new SpringValue(0.0, VSpring::snappy, this)),
      scale_(new SpringValue(1.0, VSpring::snappy, this)) {
    setAccessibleName(QStringLiteral("Invia"));
    connect(fade_, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(scale_, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Pressed wins over hovered, since a pressed button is normally hovered too. Both signals run
    // the same function, so releasing while still over the button returns to the hovered size, not
    // to 1.0.
    const auto rescale = [this] {
        scale_->setTarget(isPressed() ? kPressedScale : isHovered() ? kHoveredScale : 1.0);
    };
    connect(this, &Hoverable::hoveredChanged, this, rescale);
    connect(this, &Hoverable::pressedChanged, this, rescale);
    // Starts inert: there is no action until the first set() supplies one.
    setInteractive(false);
}

ChatSendButton::~ChatSendButton() = default;

// Called on each sync(), so it may well repeat the same values. The action, the name and the
// enabled state change at once; only the look crosses over gradually through the fade spring.
void ChatSendButton::set(bool stop, bool enabled, std::function<void()> onTap) {
    stop_ = stop;
    enabled_ = enabled;
    fade_->setTarget(stop ? 1.0 : 0.0);
    // A disabled button drops its old action, so a tap cannot run the one left from an earlier
    // state.
    setOnTap(enabled ? std::move(onTap) : std::function<void()>());
    setInteractive(enabled);
    setAccessibleName(stop ? QStringLiteral("Interrompi") : QStringLiteral("Invia"));
    update();
}

// 0 is the send form and 1 the stop form. The clamp keeps spring overshoot out of the painter's
// opacity and out of the tests that choose which forms to draw.
double ChatSendButton::stopValue() const {
    return std::clamp(fade_->value(), 0.0, 1.0);
}

double ChatSendButton::scale() const {
    return scale_->value();
}

QSize ChatSendButton::sizeHint() const {
    // Room for the glow and the hover growth round the circle.
    return {kDiameter + 8, kDiameter + 8};
}

void ChatSendButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // With the origin at the centre, scaling grows the circle evenly in place, and the circle
    // itself can be written as minus to plus half its diameter.
    painter.translate(centre);
    painter.scale(scale_->value(), scale_->value());
    const QRectF circle(-kDiameter / 2.0, -kDiameter / 2.0, kDiameter, kDiameter);
    const double stop = stopValue();

    // The send form: the accent gradient with its glow when there is something to send, the
    // muted fill when not.
    if (stop < 1.0) {
        // The two forms cross-fade: at a stop value of 0.25 the send form is drawn at 0.75 and the
        // stop form over it at 0.25. Saving and restoring keeps this opacity from carrying into
        // the second form.
        painter.save();
        painter.setOpacity(1.0 - stop);
        if (enabled_) {
            const QColor glow = withOpacity(
                tokens.buttonGradient.isEmpty() ? tokens.primary : tokens.buttonGradient.last(),
                0.35);
            paintBoxShadow(painter, circle, kDiameter / 2.0, {glow, QPointF(0, 3), 12.0, 0.0});
            QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
            const QList<qreal> stops = tokens.buttonStops();
            // The loop is bounded by the colours, not the stops; value() returns 0 for a missing
            // stop instead of reading out of range.
            for (qsizetype i = 0; i < tokens.buttonGradient.size(); ++i)
                gradient.setColorAt(stops.value(i), tokens.buttonGradient.at(i));
            painter.setBrush(tokens.buttonGradient.isEmpty() ? QBrush(tokens.primary)
                                                             : QBrush(gradient));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(circle);
            paintLucide(painter, circle, lucide::kArrowUp, kSendGlyph, tokens.primaryForeground);
        } else {
            painter.setBrush(tokens.muted);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(circle);
            paintLucide(painter, circle, lucide::kArrowUp, kSendGlyph, tokens.mutedForeground);
        }
        painter.restore();
    }
    // The stop form: a fill in the text colour with a smaller square glyph.
    if (stop > 0.0) {
        painter.setOpacity(stop);
        painter.setBrush(tokens.foreground);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(circle);
        paintLucide(painter, circle, lucide::kSquare, kStopGlyph, tokens.background);
    }
}

// ---- ChatInput ---------------------------------------------------------------------------

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that members have types local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct ChatInput::Private {
    // Null until bind() succeeds, and not owned here. Once set it is not replaced, even if the
    // widget later moves under another parent.
    kit::ProviderContainer* container = nullptr;
    kit::ProviderSubscription<ChatState> subscription;
    // The state as of the last sync(); the model menu and the attachment row are built from it.
    ChatState state;
    PhoneObserver* phone = nullptr;

    ToneText* notice = nullptr;
    QWidget* noticeRow = nullptr;
    ComposerBox* box = nullptr;
    QWidget* rowHost = nullptr;
    QWidget* rowContent = nullptr;
    QVBoxLayout* rowLayout = nullptr;
    kit::AnimationController* rowMotion = nullptr;
    // The labels of the chips now in the row. They outlast the attachments while the row closes
    // and are cleared when it has shut.
    QStringList chipLabels;
    // Where the row is heading, not where it is: it turns false as soon as closing starts, while
    // the content is still visible.
    bool rowWanted = false;
    ChatInputEditor* editor = nullptr;
    VPopover* attachMenu = nullptr;
    // Set by the popover's trigger builder, as is `modelChip`, not directly by the constructor.
    TurningButton* attachButton = nullptr;
    ChipButton* modeChip = nullptr;
    VTooltip* modeTip = nullptr;
    VPopover* modelMenu = nullptr;
    ChipButton* modelChip = nullptr;
    ChatSendButton* send = nullptr;
    // True while the controller's text is being written into the editor, so the resulting change
    // signal does not send it back.
    bool syncingText = false;
    // Limits the automatic focus to the first time the composer is shown.
    bool shownOnce = false;

    // Null before binding. Callers ask again at the moment of use, so handlers connected in the
    // constructor work once the container is found.
    ChatController* controller() const {
        return container ? &container->notifier(chatControllerProvider) : nullptr;
    }
};
#pragma GCC diagnostic pop

namespace {

// How the mode chip shows each permission mode; a mode not in the table shows as the default.
struct ModeLook {
    QString label;
    QString tooltip;
    char32_t icon;
};

// The looks are built on first use and live until the program ends, so the returned reference
// stays valid for any caller.
const ModeLook& modeLook(const QString& mode) {
    static const ModeLook plan{
        QStringLiteral("Pianifica"),
        QStringLiteral("Modalità pianificazione: prima propone un piano, senza eseguire"),
        lucide::kFileText};
    static const ModeLook acceptEdits{QStringLiteral("Accetta modifiche"),
                                      QStringLiteral("Accetta in automatico le modifiche proposte"),
                                      lucide::kPencil};
    static const ModeLook normal{QStringLiteral("Normale"),
                                 QStringLiteral("Modalità normale: la chat agisce e ti risponde"),
                                 lucide::kMessageSquare};
    const QString key = modeKey(mode);
    if (key == kPlanMode)
        return plan;
    return key == kAcceptEditsMode ? acceptEdits : normal;
}

}  // namespace

QString ChatInput::modeLabelOf(const QString& mode) {
    return modeLook(mode).label;
}

QString ChatInput::modeTooltipOf(const QString& mode) {
    return modeLook(mode).tooltip;
}

char32_t ChatInput::modeIconOf(const QString& mode) {
    return modeLook(mode).icon;
}

QString ChatInput::queueNoticeFor(int queued) {
    // Zero or a negative count gives an empty string, which sync() takes as the signal to hide the
    // notice row.
    if (queued <= 0)
        return QString();
    return countPhrase(queued,
                       QStringLiteral("%1 messaggio in coda — parte appena questo turno finisce"),
                       QStringLiteral("%1 messaggi in coda — partiranno in ordine"));
}

ChatInput::ChatInput(bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact), d(std::make_unique<Private>()) {
    setAccessibleName(QStringLiteral("Scrivi un messaggio"));
    d->phone = new PhoneObserver(this);
    // Crossing the phone limit changes whether the mode chip shows its label and how wide the
    // model label may be, so a full sync is needed.
    connect(d->phone, &PhoneObserver::phoneChanged, this, [this] { sync(); });

    d->notice = new ToneText(QString(), {.pixelSize = 12, .colour = tone::muted});
    d->notice->setObjectName(QStringLiteral("queueNotice"));

    // The attachment row slides open and shut by its height.
    d->rowContent = new QWidget;
    d->rowLayout = new QVBoxLayout(d->rowContent);
    d->rowLayout->setContentsMargins(kFieldPaddingX - 4, 10, kFieldPaddingX - 4, 0);
    d->rowLayout->setSpacing(6);
    d->rowHost = new QWidget;
    d->rowHost->setObjectName(QStringLiteral("attachments"));
    auto* hostLayout = new QVBoxLayout(d->rowHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(d->rowContent, 0, Qt::AlignTop);
    // Starts shut and hidden, in step with an animation that has not run yet.
    d->rowHost->setFixedHeight(0);
    d->rowHost->hide();
    // The host reports changes of width, which can rewrap the chips; the content reports changes
    // of its own layout. Both lead to a new height in eventFilter().
    d->rowHost->installEventFilter(this);
    d->rowContent->installEventFilter(this);
    d->rowMotion = new kit::AnimationController(kAttachmentRowMs, this);
    d->rowMotion->setCurve(QEasingCurve::OutCubic);
    // Each animation step recomputes the row's height; the controller itself only supplies the
    // fraction.
    connect(d->rowMotion, &kit::AnimationController::valueChanged, this, [this] { syncHeight(); });
    // The content is discarded only when closing has finished. Removing it earlier would leave an
    // empty row sliding shut.
    connect(d->rowMotion, &kit::AnimationController::dismissed, this, [this] {
        d->rowHost->hide();
        kit::discardItems(d->rowLayout);
        d->chipLabels.clear();
    });

    d->editor = new ChatInputEditor([this](QKeyEvent* event) { return handleKey(event); });
    d->editor->setObjectName(QStringLiteral("field"));
    // The hint under the empty text changes with the mode and the queue: it stays the
    // description, and the field keeps one name.
    d->editor->setAccessibleName(QStringLiteral("Messaggio"));
    d->editor->installEventFilter(this);
    connect(d->editor, &QTextEdit::textChanged, this, [this] {
        // Text the user typed goes to the controller; text that came from the controller does not
        // go back. The height and the button are refreshed in both cases.
        if (!d->syncingText) {
            if (ChatController* chat = d->controller())
                chat->input().setText(d->editor->toPlainText());
        }
        syncHeight();
        sync();
    });
    // The height can change without any edit, for example when a narrower field wraps its text
    // onto more lines.
    connect(d->editor->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { syncHeight(); });

    d->attachMenu = new VPopover(
        [this](VPopoverState& menu) -> QWidget* {
            d->attachButton =
                new TurningButton(lucide::kPlus, kEighthTurn, QStringLiteral("Allega"));
            d->attachButton->setOnTap([&menu] { menu.toggle(); });
            // The button is both the connection's context and a captured copy, so the connection
            // ends with that button and does not depend on the field in Private.
            connect(&menu, &VPopoverState::openChanged, d->attachButton,
                    [button = d->attachButton](bool open) { button->setOpen(open); });
            return d->attachButton;
        },
        [this](std::function<void()> close) -> QWidget* {
            // Closes the panel first and then runs the action. `close` and `action` are captured
            // by value because the item outlives this builder call.
            const auto item = [close](const char* label, char32_t icon,
                                      std::function<void()> action) {
                return new VMenuItem(
                    {.label = QString::fromUtf8(label), .icon = icon, .onTap = [close, action] {
                         close();
                         action();
                     }});
            };
            // The actions run after close() has been called, so they check that the composer still
            // exists before starting a picker on it.
            const QPointer<ChatInput> self(this);
            return Column{item("File dal computer", lucide::kMonitor,
                               [self] {
                                   if (self) {
                                       // A QCoro task starts running at the call and carries on
                                       // after its handle is dropped, so nothing waits here. The
                                       // named variable only marks the result as left on purpose.
                                       QCoro::Task<> picking = self->pickLocal();
                                       Q_UNUSED(picking);
                                   }
                               }),
                          item("Da Drive", lucide::kCloud,
                               [self] {
                                   if (self) {
                                       QCoro::Task<> picking = self->pickDrive();
                                       Q_UNUSED(picking);
                                   }
                               }),
                          item("Una mail", lucide::kMail,
                               [self] {
                                   if (self) {
                                       QCoro::Task<> picking = self->pickMail();
                                       Q_UNUSED(picking);
                                   }
                               })}
                .build();
        },
        {.side = PopSide::top, .align = PopAlign::start, .width = 220.0});

    d->modeChip = new ChipButton;
    d->modeChip->setObjectName(QStringLiteral("mode"));
    d->modeChip->setOnTap([this] {
        // The chip does not change its own look: the controller moves to the next mode and sync()
        // redraws from the resulting state.
        if (ChatController* chat = d->controller())
            chat->nextPermissionMode();
    });
    d->modeTip = new VTooltip(modeTooltipOf(kDefaultMode), d->modeChip);

    d->modelMenu = new VPopover(
        [this](VPopoverState& menu) -> QWidget* {
            d->modelChip = new ChipButton;
            d->modelChip->setObjectName(QStringLiteral("model"));
            d->modelChip->setOnTap([&menu] { menu.toggle(); });
            connect(&menu, &VPopoverState::openChanged, d->modelChip,
                    [chip = d->modelChip](bool open) { chip->setOpen(open); });
            return d->modelChip;
        },
        [this](std::function<void()> close) -> QWidget* {
            std::vector<kit::Node> items{new VMenuLabel(QStringLiteral("Modello"))};
            // Works on a copy, so the list being walked and the selected key belong to the same
            // moment.
            const ChatState state = d->state;
            for (const ChatModel& model : state.models()) {
                items.push_back(new VMenuItem({.label = model.label,
                                               .onTap =
                                                   [this, close, key = model.key] {
                                                       close();
                                                       if (ChatController* chat = d->controller())
                                                           chat->setModel(key);
                                                   },
                                               .selected = model.key == state.model,
                                               .checkable = true}));
            }
            return Column(std::move(items)).build();
        },
        {.side = PopSide::top,
         .align = PopAlign::end,
         .width = 260.0,
         .maxHeight = kModelMenuMaxHeight});

    d->send = new ChatSendButton;
    d->send->setObjectName(QStringLiteral("send"));

    d->box = new ComposerBox;
    d->box->setObjectName(QStringLiteral("composer"));
    // The outer padding matches the inset ComposerBox paints with. The spacer pushes the model
    // menu and the send button to the right, with the attach button and the mode chip on the left.
    Column{padding(kGlowRoom, kGlowRoom, kGlowRoom, kGlowRoom), d->rowHost,
           Column{padding(kFieldPaddingX, kFieldPaddingTop, kFieldPaddingX, kFieldPaddingBottom),
                  d->editor},
           Row{padding(8, 2, 6, 4), spacing(6), Align(Qt::AlignVCenter, d->attachMenu),
               Align(Qt::AlignVCenter, d->modeChip), Spacer(),
               Align(Qt::AlignVCenter, d->modelMenu), Align(Qt::AlignVCenter, d->send)}}
        .applyTo(d->box);

    d->noticeRow = Row{padding(12, 0, 12, 0), d->notice}.build();
    d->noticeRow->hide();
    Column{spacing(4), d->noticeRow, d->box}.applyTo(this);

    // Reruns the restyling when the theme tokens change, since the editor takes its colours from a
    // palette and not from its own paint code.
    VThemeScope::watch(d->editor, [this] { restyleEditor(); });

    syncHeight();
    // May find no scope yet, if the composer is built before it is placed. A change of parent and
    // the first showing try again.
    bind();
}

ChatInput::~ChatInput() = default;

ChatInputEditor* ChatInput::editor() const {
    return d->editor;
}

ChatSendButton* ChatInput::sendButton() const {
    return d->send;
}

VPopover* ChatInput::attachMenu() const {
    return d->attachMenu;
}

VPopover* ChatInput::modelMenu() const {
    return d->modelMenu;
}

Hoverable* ChatInput::modeChip() const {
    return d->modeChip;
}

QString ChatInput::modeLabel() const {
    // Reports what is on screen: empty when the chip shows only its icon, as in compact form or on
    // a phone.
    return d->modeChip->showsLabel() ? d->modeChip->label() : QString();
}

QString ChatInput::modelLabel() const {
    return d->modelChip ? d->modelChip->label() : QString();
}

QString ChatInput::queueNotice() const {
    // Asks for the row's own hidden flag rather than its visibility, so the answer is right even
    // while the whole composer is not shown.
    return d->noticeRow->isHidden() ? QString() : d->notice->text();
}

QString ChatInput::placeholder() const {
    return d->editor->hint();
}

int ChatInput::maxLines() const {
    return compact_ ? kMaxLinesCompact : kMaxLines;
}

double ChatInput::attachmentRowValue() const {
    return d->rowMotion->value();
}

QStringList ChatInput::chipLabels() const {
    return d->chipLabels;
}

bool ChatInput::isFocusHighlighted() const {
    return d->box->focused();
}

// The controller is found through the widget's scope, which it may only reach once placed.
void ChatInput::bind() {
    // Makes the repeated calls from the constructor, event() and showEvent() harmless: only the
    // first to find a container subscribes and connects.
    if (d->container)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    d->container = container;
    d->subscription = container->watch(chatControllerProvider, [this] { sync(); });
    ChatInputText& input = container->notifier(chatControllerProvider).input();
    connect(&input, &ChatInputText::textChanged, this, [this](const QString& text) {
        // Typing comes back here as an echo with equal text and must not rewrite the field:
        // setPlainText() resets the cursor and the undo history. Only a real difference, such as
        // the controller changing the text itself, goes through.
        if (text != d->editor->toPlainText()) {
            d->syncingText = true;
            d->editor->setPlainText(text);
            // setPlainText() leaves the cursor at the start; moving it to the end lets the user go
            // on writing after the text.
            d->editor->moveCursor(QTextCursor::End);
            d->syncingText = false;
            syncHeight();
        }
        sync();
    });
    // A composer bound later than the controller's text was written takes that text over; on a
    // difference the controller's side wins.
    if (input.text() != d->editor->toPlainText()) {
        d->syncingText = true;
        d->editor->setPlainText(input.text());
        d->editor->moveCursor(QTextCursor::End);
        d->syncingText = false;
    }
    sync();
}

bool ChatInput::event(QEvent* event) {
    // A new parent may bring a provider scope within reach, so binding is tried on each change of
    // parent.
    if (event->type() == QEvent::ParentChange)
        bind();
    return QWidget::event(event);
}

// The field's colours come from the tokens of the scope it is shown under.
void ChatInput::restyleEditor() {
    ChatInputEditor* editor = d->editor;
    const VTokens& tokens = VThemeScope::of(editor);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, tokens.foreground);
    palette.setColor(QPalette::PlaceholderText, tokens.mutedForeground);
    // The base colour is transparent for the same reason the backgrounds are off: the box behind
    // paints the fill.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, withOpacity(tokens.ring, 0.3));
    palette.setColor(QPalette::HighlightedText, tokens.foreground);
    editor->setPalette(palette);
    editor->viewport()->update();
}

void ChatInput::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // By now the widget has its place in the tree, so the scope can be found and the tokens read
    // are those it is shown under.
    bind();
    restyleEditor();
    // Focus is taken once. Later showings, such as returning to the page, leave it where the user
    // put it.
    if (!d->shownOnce) {
        d->shownOnce = true;
        d->editor->setFocus(Qt::OtherFocusReason);
    }
    syncHeight();
}

bool ChatInput::eventFilter(QObject* watched, QEvent* event) {
    // The row follows its content's height at the width it is given.
    if ((watched == d->rowHost && event->type() == QEvent::Resize) ||
        (watched == d->rowContent && event->type() == QEvent::LayoutRequest))
        syncHeight();
    // The box lights up from the editor's actual focus rather than the event type. A resize
    // matters because a new width can wrap the text onto a different number of lines.
    if (watched == d->editor) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            d->box->setFocused(d->editor->hasFocus());
        else if (event->type() == QEvent::Resize)
            syncHeight();
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatInput::handleKey(QKeyEvent* event) {
    // Repeats of a held key are not treated as shortcuts, so holding Enter calls send() once and
    // holding the mode shortcut moves on by one mode.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return false;
    ChatController* chat = d->controller();
    if (!chat)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Tested before the state is read, since changing mode depends on nothing in it and works
    // while a reply is running.
    if (event->key() == Qt::Key_M && shift && modifiers.testFlag(Qt::ControlModifier)) {
        chat->nextPermissionMode();
        return true;
    }
    // Read now: the state may have changed since the last redraw.
    const ChatState state = d->subscription.read();
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed only when there is something to stop; otherwise it goes on to the
        // editor.
        if (!state.isLoading)
            return false;
        QCoro::Task<> stopping = chat->abort();
        Q_UNUSED(stopping);
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With `enterSends` on, Enter sends and Shift+Enter breaks the line; with it off, the two
        // swap. The case that does not send returns false, so the editor inserts the break.
        const bool sends = state.enterSends ? !shift : shift;
        if (!sends)
            return false;
        QCoro::Task<> sending = chat->send();
        Q_UNUSED(sending);
        return true;
    }
    return false;
}

// Redraws the composer from the current state. It runs on state changes, on each edit and on phone
// changes, so it has to be repeatable without side effects on the controller.
void ChatInput::sync() {
    if (!d->container)
        return;
    const ChatState state = d->subscription.read();
    // Kept before anything else is done, because syncAttachments() at the end and the model menu
    // read this copy.
    d->state = state;
    const bool phone = d->phone->isPhone();

    const QString notice = queueNoticeFor(state.queued);
    d->notice->setText(notice);
    d->noticeRow->setVisible(!notice.isEmpty());

    // Needs both the loading flag and a request id. While loading has no id yet, the button does
    // not offer to stop and the hint stays the usual one.
    const bool running = state.isLoading && state.requestId.has_value();
    d->editor->setHint(
        running ? QStringLiteral("Sto ancora rispondendo — scrivi pure, parte appena finisco…")
                : QStringLiteral("Scrivi un messaggio..."));

    const QString mode = modeKey(state.permissionMode);
    const bool accented = mode != kDefaultMode;
    d->modeChip->setLook(modeIconOf(mode), modeLabelOf(mode), accented, 0, 200);
    d->modeChip->setShowsLabel(!compact_ && !phone);
    d->modeTip->setMessage(modeTooltipOf(mode));
    d->modeChip->setAccessibleName(modeLabelOf(mode));
    d->modeChip->setAccessibleDescription(modeTooltipOf(mode));

    // Stays in place when no model in the list matches the state's key, for instance while the
    // list is empty.
    QString modelLabel = QStringLiteral("Modello predefinito");
    for (const ChatModel& model : state.models()) {
        if (model.key == state.model)
            modelLabel = model.label;
    }
    // The chip is made by the popover's builder, hence the check. It has no icon, only a label and
    // the chevron, and the phone limit takes precedence over the compact one.
    if (d->modelChip)
        d->modelChip->setLook(0, modelLabel, false, lucide::kChevronUp,
                              phone      ? kModelLabelPhone
                              : compact_ ? kModelLabelCompact
                                         : kModelLabelWide);

    // Spaces and line breaks alone do not count as a message; an attachment without text does.
    const bool hasContent =
        !d->editor->toPlainText().trimmed().isEmpty() || !state.attachments.isEmpty();
    ChatController* chat = d->controller();
    // Content wins over a running reply: text typed meanwhile gives the send form, so it can be
    // queued, and the stop form appears only when the composer is empty. With neither content nor
    // a reply the button is disabled.
    if (hasContent) {
        d->send->set(false, true, [chat] {
            QCoro::Task<> sending = chat->send();
            Q_UNUSED(sending);
        });
    } else if (running) {
        d->send->set(true, true, [chat] {
            QCoro::Task<> stopping = chat->abort();
            Q_UNUSED(stopping);
        });
    } else {
        d->send->set(false, false, {});
    }

    syncAttachments();
}

void ChatInput::syncAttachments() {
    const ChatState& state = d->state;
    // An upload under way or a failed one opens the row even when there is no attachment to show.
    const bool wanted = !state.attachments.isEmpty() || state.uploading || state.uploadError;
    if (!wanted) {
        // The last content stays while the row closes over it.
        if (d->rowWanted) {
            d->rowWanted = false;
            d->rowMotion->reverse();
        }
        return;
    }
    // The row is rebuilt from the state each time rather than patched, so order and labels cannot
    // drift from it.
    kit::discardItems(d->rowLayout);
    d->chipLabels.clear();
    auto* chips = new QWidget;
    auto* flow = new WrapLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const ChatAttachmentPtr& attachment : state.attachments) {
        // An attachment that is neither a mail nor a local file keeps an empty label but still
        // gets its chip, so it can be removed.
        QString label;
        if (const auto* mail = dynamic_cast<const MailAttachment*>(attachment.get()))
            label = mail->subject;
        else if (const auto* local = dynamic_cast<const LocalAttachment*>(attachment.get()))
            label = local->name;
        d->chipLabels << label;
        const QPointer<ChatInput> self(this);
        // Removal goes by the attachment's id, not its position, so it stays right if others were
        // removed or added in between.
        flow->addWidget(chip(label, [self, id = attachment->id] {
            if (self && self->d->controller())
                self->d->controller()->removeAttachment(id);
        }));
    }
    if (state.uploading) {
        auto* spinner = new VSpinner(12);
        spinner->setAccessibleName(QStringLiteral("Carico il file…"));
        auto* busy = Row{spacing(6), Align(Qt::AlignVCenter, spinner),
                         Align(Qt::AlignVCenter, new ToneText(QStringLiteral("Carico il file…"),
                                                              {.pixelSize = 12,
                                                               .maxLines = 1,
                                                               .colour = tone::muted,
                                                               .wrap = QTextOption::NoWrap}))}
                         .build();
        // As tall as a chip, so the row keeps its line height when the spinner gives way to the
        // finished attachment.
        busy->setFixedHeight(kChipHeight);
        flow->addWidget(busy);
    }
    // Shown at once, not on the layout's next turn, so the row is measured with them.
    if (!state.attachments.isEmpty() || state.uploading) {
        d->rowLayout->addWidget(chips);
        chips->show();
    } else {
        // With only an error to show, the container is empty and no layout has taken it, so it
        // must be deleted here.
        delete chips;
    }
    if (state.uploadError) {
        auto* error =
            new ToneText(*state.uploadError, {.pixelSize = 12, .colour = tone::destructive});
        error->setObjectName(QStringLiteral("uploadError"));
        d->rowLayout->addWidget(error);
        error->show();
    }
    d->rowHost->show();
    // Slides open only when the row was not already wanted; while it is open, later syncs just
    // change its content and height.
    if (!d->rowWanted) {
        d->rowWanted = true;
        d->rowMotion->forward();
    }
    syncHeight();
}

// Safe to call from the very resizes it causes: the results depend on widths, content and the
// animation, so a second pass sets the same heights and nothing more is triggered.
void ChatInput::syncHeight() {
    // The field: one line at first, growing with its text up to its limit, then scrolling.
    const int lines = std::clamp(d->editor->lineCount(), 1, maxLines());
    const int lineHeight = lineHeightOf(d->editor->font());
    // Three lines of 17 pixels give 53, two of them spare. Past the limit the height stays at
    // maxLines() lines.
    d->editor->setFixedHeight(lines * lineHeight + 2);
    // The bar is allowed only beyond the limit. Below it a bar could flash up during growth and
    // take width, which would wrap the text again.
    d->editor->setVerticalScrollBarPolicy(
        d->editor->lineCount() > maxLines() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The attachment row: its content's height, times how far it has opened.
    const int width = std::max(0, d->rowHost->width());
    QLayout* layout = d->rowContent->layout();
    // Wrapping chips need more height when the width is small, so the height is asked for at the
    // given width. Before the first layout the width is 0 and the plain size hint stands in.
    const int natural = layout->hasHeightForWidth() && width > 0
                            ? layout->totalHeightForWidth(width)
                            : d->rowContent->sizeHint().height();
    // A content of 80 pixels with the curve at 0.5 gives 40; at 0 the row has no height, whatever
    // it holds.
    d->rowHost->setFixedHeight(int(std::lround(natural * d->rowMotion->curvedValue())));
}

QCoro::Task<> ChatInput::pickLocal() {
    // The controller lives for the whole process: files chosen after the composer has gone
    // still go to it.
    ChatController* chat = d->controller();
    if (!chat)
        co_return;
    platform::FilePanels::OpenOptions options;
    options.multiple = true;
    QStringList paths;
    try {
        platform::FilePanels& panels = platform::platformChannel<platform::FilePanels>();
        QCoro::Task<QStringList> chosen = panels.openFiles(std::move(options));
        paths = co_await std::move(chosen);
    } catch (const std::exception&) {
        co_return;
    }
    if (paths.isEmpty())
        co_return;
    QList<ChatUploadFile> files;
    QStringList unread;
    // Each file is read on its own, so one that fails adds its message to `unread` and does not
    // hold back the others.
    for (const QString& path : std::as_const(paths)) {
        LocalUpload read = readLocalUpload(path);
        if (read.file)
            files << std::move(*read.file);
        else
            unread << read.failure;
    }
    // Called even when no file could be read, so that the failures still reach the controller.
    QCoro::Task<> uploading = chat->uploadLocal(std::move(files), std::move(unread));
    co_await std::move(uploading);
}

QCoro::Task<> ChatInput::pickDrive() {
    // As in pickLocal(), the controller is taken before the wait and nothing of the composer is
    // used after it.
    ChatController* chat = d->controller();
    if (!chat)
        co_return;
    QCoro::Task<std::optional<DriveAttachResult>> picking =
        showDriveAttachPicker(this, 0, /*forChat=*/true);
    const std::optional<DriveAttachResult> picked = co_await std::move(picking);
    // No result and a result without files both end here without an upload.
    if (!picked || picked->files.isEmpty())
        co_return;
    QList<ChatUploadFile> files;
    for (const DriveAttachFile& file : picked->files)
        files << ChatUploadFile{file.bytes, file.name};
    // Drive files arrive with their bytes already loaded, so they take the same upload path as
    // local ones, with no list of failures.
    QCoro::Task<> uploading = chat->uploadLocal(std::move(files));
    co_await std::move(uploading);
}

QCoro::Task<> ChatInput::pickMail() {
    // Gets no result back: unlike the other two pickers, nothing is handed to the controller here
    // once it ends.
    QCoro::Task<> picking = showAttachPicker(this, QStringLiteral("mail"));
    co_await std::move(picking);
}

}  // namespace vellutara
