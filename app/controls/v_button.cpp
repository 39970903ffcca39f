/*
 * Draws a pill button and runs its action from the pointer, the keyboard or the assistant's field.
 * The options are the source of its state: a setter changes one of them and calls refresh(), which
 * works out everything that depends on them. Painting has two halves: a graphics effect draws the
 * shadow and the focus ring outside the widget, and paintEvent draws the face, from a shared
 * picture at rest and directly while something moves. Hover and press springs feed both halves.
 */
#include "controls/v_button.h"

#include "controls/activity_spinner.h"
#include "controls/fixed_colours.h"
#include "controls/lucide_icon.h"
#include "controls/measured_face.h"
#include "controls/mix.h"
#include "controls/v_tooltip.h"
#include "core/box_shadow.h"
#include "core/cached_picture.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/elided_line.h"
#include "kit/readable_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QHash>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace vellutara {
namespace {

constexpr double kFocusRingGap = 2.0;
constexpr double kFocusRingWidth = 2.0;
constexpr double kInnerEdgeOpacity = 0.16;
constexpr double kButtonGlyphSize = 16.0;

bool isSolid(VVariant variant) {
    return variant == VVariant::primary || variant == VVariant::destructive;
}

QPainterPath pill(const QRectF& rect) {
    QPainterPath path;
    const double radius = rect.height() / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// At rest the glow has opacity 0.30, offset 5 and blur 16. Full hover gives 0.42 and blur 22; a
// full press on top of that gives 0.32 and offset 2, as if the button sank towards the page.
BoxShadow primaryGlow(double hover, double press) {
    return {withOpacity(QColor::fromRgba(fixed::kPrimaryGlow), 0.30 + 0.12 * hover - 0.10 * press),
            QPointF(0.0, 5.0 - 3.0 * press), 16.0 + 6.0 * hover, -5.0};
}

BoxShadow destructiveShadow(const VTokens& tokens) {
    return {withOpacity(tokens.destructive, 0.28), QPointF(0.0, 4.0), 14.0, -5.0};
}

using LabelFace = MeasuredFace;

// One face for each pixel size and underline, shared by all buttons and made at first use. Entries
// are never removed, and a std::map keeps its references valid as it grows, so callers may hold
// the returned one. Nothing locks the map: call this from the GUI thread only.
LabelFace& labelFace(int pixelSize, bool underline) {
    static std::map<std::pair<int, bool>, LabelFace> faces;
    const std::pair key(pixelSize, underline);
    auto found = faces.find(key);
    if (found == faces.end()) {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Medium);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        font.setUnderline(underline);
        found = faces.emplace(key, LabelFace(font)).first;
    }
    return found->second;
}

}  // namespace

// On a phone every size is 8 px taller and its label 1 px larger: a normal button goes from 36 to
// 44 px, with a label of 15 instead of 14.
VButtonMetrics vButtonMetrics(VSize size, bool phone) {
    switch (size) {
        case VSize::sm:
            return {phone ? 38 : 30, 11, 13, 6, phone ? 14 : 13, false};
        case VSize::lg:
            return {phone ? 50 : 42, 18, 24, 8, phone ? 15 : 14, false};
        case VSize::icon:
            return {phone ? 42 : 34, 0, 0, 8, phone ? 15 : 14, true};
        case VSize::normal:
            break;
    }
    return {phone ? 44 : 36, 14, 18, 8, phone ? 15 : 14, false};
}

// Paints what lies outside the button's own rectangle: the shadow of the solid variants
// under it and the focus ring around it. The button paints the rest itself.
class VButtonChrome final : public QGraphicsEffect {
public:
    explicit VButtonChrome(VButton* button) : QGraphicsEffect(button), button_(button) {}

    // Qt limits the effect's drawing to this rectangle, so it covers the ring's outer edge (2 + 2
    // = 4 px) or the shadow, whichever reaches further. It allows for the widest shadow, so
    // hovering needs no new rectangle.
    QRectF boundingRectFor(const QRectF& rect) const override {
        const double reach = std::max(kFocusRingGap + kFocusRingWidth, shadowReach());
        return rect.adjusted(-reach, -reach, reach, reach);
    }

    // To be called when the variant changes: the reach depends on it, and Qt must be told that the
    // rectangle is no longer the same.
    void changed() { updateBoundingRect(); }

    // A graphics effect sends every paint of its widget through a pass of its own, which a
    // row of a long list would pay on each scroll frame. The chrome is on only while it has
    // something to draw outside the pill: the shadow of a solid variant, or the focus ring;
    // and never under another effect, which would keep Qt from drawing the button at all.
    void follow() {
        setEnabled(!underEffect &&
                   (isSolid(button_->options().variant) || button_->showsFocusRing()));
    }

    // Set by showEvent. follow() must run after a change for it to take effect.
    bool underEffect = false;

protected:
    // Both go before the button itself: drawing the source leaves the painter clipped to the
    // button's rectangle. The ring keeps clear of the pill, so nothing covers it.
    void draw(QPainter* painter) override {
        button_->paintBehind(*painter);
        button_->paintFocusRing(*painter);
        drawSource(painter);
    }

private:
    // The widest shadow a state of the variant can throw.
    double shadowReach() const {
        // For the primary glow that is full hover without a press: the blur is then at its
        // largest, 22, and the offset at its largest, 5.
        switch (button_->options().variant) {
            case VVariant::primary:
                return vellutara::shadowReach(primaryGlow(1.0, 0.0));
            case VVariant::destructive:
                // Repeats the numbers of destructiveShadow; change them together, or the effect's
                // rectangle no longer fits the shadow.
                return vellutara::shadowReach({Qt::black, QPointF(0.0, 4.0), 14.0, -5.0});
            default:
                return 0.0;
        }
    }

    VButton* button_;
};

VButton::VButton(VButtonOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      phone_(new PhoneObserver(this)),
      hover_(new HoverSpring(VSpring::snappy, this)),
      press_(new SpringValue(0.0, VSpring::snappy, this)),
      chrome_(new VButtonChrome(this)) {
    // The widget takes ownership of the effect. A widget holds one effect at a time, so setting
    // another on a button would delete this one and leave chrome_ dangling.
    setGraphicsEffect(chrome_);
    chrome_->follow();
    setAttribute(Qt::WA_NoSystemBackground);
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(this, &Hoverable::pressedChanged, press_,
            [this](bool pressed) { press_->setTarget(pressed ? 1.0 : 0.0); });
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    connect(press_, &SpringValue::valueChanged, this, [this] { update(); });
    // The window's width decides both the metrics and whether the label is dropped, so crossing
    // the phone limit needs the full refresh rather than a repaint.
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { refresh(); });
    refresh();
}

VButton::~VButton() = default;

void VButton::setOnPressed(std::function<void()> onPressed) {
    // Functions cannot be compared, so every call refreshes. An empty one disables the button: it
    // dims, leaves the Tab order and gives up its field.
    options_.onPressed = std::move(onPressed);
    refresh();
}

void VButton::setLabel(const QString& label) {
    if (label == options_.label)
        return;
    options_.label = label;
    refresh();
}

void VButton::setRichLabel(const QString& richLabel) {
    if (richLabel == options_.richLabel)
        return;
    options_.richLabel = richLabel;
    // The parsed document is kept between paints; dropping it makes richDocument() read the new
    // HTML.
    rich_.reset();
    refresh();
}

void VButton::setIcon(char32_t icon) {
    if (icon == options_.icon)
        return;
    options_.icon = icon;
    refresh();
}

void VButton::setVariant(VVariant variant) {
    if (variant == options_.variant)
        return;
    options_.variant = variant;
    chrome_->changed();
    refresh();
}

void VButton::setSize(VSize size) {
    if (size == options_.size)
        return;
    options_.size = size;
    refresh();
}

void VButton::setLoading(bool loading) {
    if (loading == options_.loading)
        return;
    options_.loading = loading;
    refresh();
}

void VButton::setExpand(bool expand) {
    if (expand == options_.expand)
        return;
    options_.expand = expand;
    refresh();
}

void VButton::setKeepLabel(bool keepLabel) {
    if (keepLabel == options_.keepLabel)
        return;
    options_.keepLabel = keepLabel;
    refresh();
}

bool VButton::hasTextLabel() const {
    return !options_.label.isEmpty() || !options_.richLabel.isEmpty();
}

bool VButton::hasLeading() const {
    return options_.loading || options_.icon != 0;
}

// A collapsed button is measured as an icon button: on a phone a normal one goes from a 44 px high
// pill to a 42 px square.
VSize VButton::drawnSize() const {
    return collapsed_ ? VSize::icon : options_.size;
}

VButtonMetrics VButton::metrics() const {
    return vButtonMetrics(drawnSize(), phone_->isPhone());
}

double VButton::hoverValue() const {
    return hover_->value();
}

double VButton::pressValue() const {
    return press_->value();
}

// A loading button stays at full opacity even without an action, so its spinner is not dimmed.
double VButton::drawOpacity() const {
    return (options_.onPressed || options_.loading) ? 1.0 : kDisabledOpacity;
}

// Everything that follows from the options and the window's width: the form, the
// registration, the tooltip, the input rules, the size and what screen readers hear.
void VButton::refresh() {
    const VSize size = options_.size;
    // Worked out first, because metrics(), the tooltip and the registration below read it. On a
    // phone an outline button with an icon and a label drops the label; a primary one of normal
    // size keeps it, but a small primary one drops it. Large, expanding and keepLabel buttons
    // never collapse.
    collapsed_ = phone_->isPhone() && options_.icon != 0 && hasTextLabel() && !options_.expand &&
                 size != VSize::lg && !options_.keepLabel &&
                 (size == VSize::sm || !isSolid(options_.variant));

    if (collapsed_) {
        if (!tooltip_)
            tooltip_ = new VTooltip(options_.label, this, {.below = true});
        tooltip_->setMessage(options_.label);
    } else if (tooltip_) {
        // The pointer is cleared along with the tooltip, so a later collapse makes a new one
        // instead of using the deleted one.
        delete std::exchange(tooltip_, nullptr);
    }

    setOnTap(options_.onPressed ? [this] { runPressed(); } : std::function<void()>());
    setInteractive(bool(options_.onPressed) && !options_.loading);
    // A loading button keeps its place in the Tab order though it cannot be pressed; only one
    // without an action leaves it.
    setFocusPolicy(options_.onPressed ? Qt::TabFocus : Qt::NoFocus);
    // If the button stops being active while Space is held, the key is forgotten and its release
    // does not count as a press.
    if (!isActive())
        keyHeld_ = false;

    // A plain label wins over a rich one; with only a rich label, screen readers get its text
    // without the markup.
    const QString name = options_.label.isEmpty() && !options_.richLabel.isEmpty()
                             ? kit::readableLine(richDocument()->toPlainText())
                             : options_.label;
    if (accessibleName() != name)
        setAccessibleName(name);

    const bool square = metrics().square;
    // Hugging buttons may shrink their label when squeezed; they never grow.
    const QSizePolicy::Policy across = square            ? QSizePolicy::Fixed
                                       : options_.expand ? QSizePolicy::Expanding
                                                         : QSizePolicy::Maximum;
    setSizePolicy(across, QSizePolicy::Fixed);
    chrome_->follow();
    updateRegistration();
    updateSpinner();
    updateGeometry();
    update();
}

void VButton::updateRegistration() {
    // A busy button is not offered: its press would start the same operation a second time,
    // and a person's press is swallowed too.
    const bool offered = options_.offered && !options_.label.isEmpty() && options_.onPressed &&
                         options_.variant != VVariant::destructive && !collapsed_ &&
                         !options_.loading;
    if (!offered) {
        field_.reset();
        return;
    }
    // An existing registration is kept and only relabelled. Its action goes through runPressed,
    // which reads the current onPressed, so a new action needs no new registration.
    if (!field_.isRegistered()) {
        // The assistant presses whatever text it gives.
        field_ = UiField(this, QStringLiteral("button"),
                         {.label = options_.label, .action = [this](const QString&) {
                              runPressed();
                          }});
    } else {
        field_.setLabel(options_.label);
    }
}

void VButton::runPressed() {
    // The action may delete this button (a dialog closing): run a copy.
    const std::function<void()> run = options_.onPressed;
    if (run)
        run();
}

// The spinner steps eight times a second while it is on screen.
void VButton::updateSpinner() {
    if (!options_.loading || !isVisible()) {
        // Also reached from hideEvent, so a hidden button does not keep the ticker going;
        // showEvent starts it again if the button is still loading.
        spinner_.stop();
        spinnerStep_ = -1;
        return;
    }
    // refresh() comes here after any change of an option; a ticker already running is left alone.
    if (spinner_.active())
        return;
    spinner_ = kit::AnimationDriver::instance().addTicker([this](qint64 now) {
        // The driver may tick more often than the spinner steps: a repaint is asked for only when
        // the step differs from the last one.
        const int step = spinnerStep(now);
        if (step != spinnerStep_) {
            spinnerStep_ = step;
            update();
        }
    });
}

QFont VButton::labelFont() const {
    // The link's underline follows the pointer.
    return labelFace(metrics().labelSize, options_.variant == VVariant::link && isHovered()).font;
}

QTextDocument* VButton::richDocument() const {
    if (!rich_) {
        rich_ = std::make_unique<QTextDocument>();
        rich_->setDocumentMargin(0);
        rich_->setHtml(options_.richLabel);
    }
    // Set on each call, not just when the document is made: the label size follows the window and
    // the form, while the parsed HTML stays the same.
    rich_->setDefaultFont(labelFont());
    return rich_.get();
}

// Rounded up to whole pixels. paintFace compares the width it has with the same rounded value, so
// a label given its full hint is not cut for a fraction of a pixel.
double VButton::labelWidth() const {
    if (collapsed_)
        return 0.0;
    if (!options_.label.isEmpty()) {
        return std::ceil(
            labelFace(metrics().labelSize, options_.variant == VVariant::link && isHovered())
                .width(options_.label));
    }
    if (!options_.richLabel.isEmpty())
        return std::ceil(richDocument()->idealWidth());
    return 0.0;
}

QSize VButton::sizeHint() const {
    const VButtonMetrics m = metrics();
    if (m.square)
        return QSize(m.height, m.height);
    const bool leading = hasLeading();
    const double label = labelWidth();
    // The gap separates an icon or spinner from a label; with only one of them there is none, and
    // the content stays centred.
    const double gap = leading && label > 0.0 ? m.gap : 0.0;
    const int padding = leading ? m.paddingWithLeading : m.padding;
    const double width = 2 * padding + (leading ? kLeadingBox : 0) + gap + label;
    return QSize(int(std::ceil(width)), m.height);
}

QSize VButton::minimumSizeHint() const {
    const VButtonMetrics m = metrics();
    if (m.square)
        return sizeHint();
    // The label may shrink away; the icon and the padding stay.
    const bool leading = hasLeading();
    const int padding = leading ? m.paddingWithLeading : m.padding;
    return QSize(2 * padding + (leading ? kLeadingBox : 0), m.height);
}

// The caller's function comes before the variant. It gets the tokens at each paint, so its colour
// can follow the theme.
QColor VButton::contentColor(const VTokens& tokens) const {
    if (options_.contentColor)
        return options_.contentColor(tokens);
    switch (options_.variant) {
        case VVariant::primary:
        case VVariant::destructive:
            return QColor::fromRgba(fixed::kOnSolid);
        case VVariant::link:
            return tokens.primary;
        default:
            return tokens.foreground;
    }
}

QTransform VButton::pressTransform() const {
    const double scale = 1.0 - kPressShrink * press_->value();
    const QPointF centre = QRectF(rect()).center();
    QTransform transform;
    // Scales about the centre: Qt applies the last call to a point first, so the centre moves to
    // the origin, the scale acts, and the centre moves back. In a 100 by 36 button the point (50,
    // 18) stays put.
    transform.translate(centre.x(), centre.y());
    transform.scale(scale, scale);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

// Called by the effect, not by paintEvent, with a painter that already carries a transform and an
// opacity. Both are combined with the button's own, not replaced, and restored before the ring and
// the face are drawn.
void VButton::paintBehind(QPainter& painter) const {
    if (!isSolid(options_.variant))
        return;
    const VTokens& tokens = VThemeScope::of(const_cast<VButton*>(this));
    painter.save();
    painter.setOpacity(painter.opacity() * drawOpacity());
    painter.setTransform(pressTransform(), true);
    const QRectF body(rect());
    const BoxShadow shadow = options_.variant == VVariant::primary
                                 ? primaryGlow(hover_->value(), press_->value())
                                 : destructiveShadow(tokens);
    paintBoxShadow(painter, body, body.height() / 2.0, shadow);
    painter.restore();
}

void VButton::paintFocusRing(QPainter& painter) const {
    if (!showsFocusRing())
        return;
    const VTokens& tokens = VThemeScope::of(const_cast<VButton*>(this));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * drawOpacity());
    painter.setTransform(pressTransform(), true);
    // A pen draws half its width on each side of its path: the path lies 2 + 1 = 3 px out, so the
    // ring covers 2 to 4 px from the edge and leaves the gap free.
    const double out = kFocusRingGap + kFocusRingWidth / 2.0;
    painter.setPen(QPen(tokens.ring, kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pill(QRectF(rect()).adjusted(-out, -out, out, out)));
    painter.restore();
}

QString VButton::faceKey(const VTokens& tokens, double hover) const {
    // An empty key means that the face cannot be shared: the spinner turns, the press scales it,
    // the hover is between its ends, or the label is rich text, which the key does not hold.
    if (options_.loading || press_->value() != 0.0 || (hover != 0.0 && hover != 1.0) ||
        (options_.label.isEmpty() && hasTextLabel()))
        return {};
    // The theme colours that the variant's fill or border uses. The other variants take theirs
    // from the tint, which depends only on isDark, already in the key.
    QString fill;
    switch (options_.variant) {
        case VVariant::primary:
            for (const QColor& colour : tokens.buttonGradient)
                fill += QString::number(colour.rgba()) + u',';
            for (qreal stop : tokens.buttonStops()) fill += QString::number(stop) + u',';
            break;
        case VVariant::destructive:
            fill = QString::number(tokens.destructive.rgba());
            break;
        case VVariant::outline:
            fill = QString::number(tokens.controlBorder().rgba());
            break;
        default:
            break;
    }
    // The key must hold whatever changes the face apart from its size and pixel ratio, or one
    // button would show another's picture; a new input of paintFace belongs here too. A link under
    // the pointer adds 2 to its hover value, so underlined (2 or 3) and plain (0 or 1) stay apart.
    // The label goes in last: a "%1" inside it would otherwise be replaced by a later arg().
    return QStringLiteral("vbutton:%1:%2:%3:%4:%5:%6:%7:%8:%9")
        .arg(int(options_.variant))
        .arg(int(options_.size))
        .arg(int(collapsed_))
        .arg(hover + (options_.variant == VVariant::link && isHovered() ? 2 : 0))
        .arg(int(tokens.isDark))
        .arg(contentColor(tokens).rgba())
        .arg(quint32(options_.icon))
        .arg(fill)
        .arg(options_.label);
}

void VButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const double hover = hover_->value();
    QPainter painter(this);
    const QString key = faceKey(tokens, hover);
    if (!key.isEmpty()) {
        // At rest a button looks like every other of its kind: a list of rows draws it once.
        const QPixmap picture =
            cachedPicture(key, size(), devicePixelRatioF(), [&](QPainter& face) {
                face.setRenderHint(QPainter::TextAntialiasing);
                paintFace(face, tokens, hover);
            });
        // The opacity is applied to the finished picture and not drawn into it, so enabled and
        // disabled buttons share one.
        painter.setOpacity(drawOpacity());
        painter.drawPixmap(0, 0, picture);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(drawOpacity());
    painter.setTransform(pressTransform());
    paintFace(painter, tokens, hover);
}

void VButton::paintFace(QPainter& painter, const VTokens& tokens, double hover) const {
    const VButtonMetrics m = metrics();
    const QRectF body(rect());
    const QPainterPath shape = pill(body);
    const QColor tint = fixed::tint(tokens.isDark);
    switch (options_.variant) {
        case VVariant::primary: {
            QLinearGradient gradient(body.topLeft(), body.bottomRight());
            const QList<qreal> stops = tokens.buttonStops();
            const QColor white(Qt::white);
            for (qsizetype index = 0; index < tokens.buttonGradient.size(); ++index) {
                // value() gives 0 for a missing stop instead of reading past the list. Full hover
                // mixes in a tenth of white.
                gradient.setColorAt(stops.value(index),
                                    mix(tokens.buttonGradient[index], white, 0.1 * hover));
            }
            painter.fillPath(shape, gradient);
            break;
        }
        case VVariant::destructive:
            painter.fillPath(shape, mix(tokens.destructive, QColor(Qt::white), 0.08 * hover));
            break;
        case VVariant::outline: {
            // The white veil goes from 0.07 to 0.21 with the hover in a dark theme, and from 0.5
            // to 0.64 in a light one.
            const double base = tokens.isDark ? 0.07 : 0.5;
            painter.fillPath(shape, withOpacity(QColor(Qt::white), base + 0.14 * hover));
            painter.setPen(QPen(tokens.controlBorder(), 1.0));
            painter.setBrush(Qt::NoBrush);
            // Half a pixel in, the 1 px line lies wholly inside the widget; on the edge itself its
            // outer half would be cut off.
            painter.drawPath(pill(body.adjusted(0.5, 0.5, -0.5, -0.5)));
            break;
        }
        case VVariant::secondary:
            painter.fillPath(shape, withOpacity(tint, 0.07 + 0.06 * hover));
            break;
        case VVariant::ghost:
            painter.fillPath(shape, withOpacity(tint, 0.08 * hover));
            break;
        case VVariant::link:
            break;
    }

    // Content: the icon (or spinner) and the label, as one row centred in the button.
    const QColor color = contentColor(tokens);
    const bool leading = hasLeading();
    double label = labelWidth();
    double gap = leading && label > 0.0 ? m.gap : 0.0;
    double start;
    // A square button shows its icon or spinner alone, even if it has a label; without either, the
    // label takes the centre.
    if (m.square) {
        if (leading)
            label = gap = 0.0;
        const double content = leading ? kLeadingBox : label;
        start = body.center().x() - content / 2.0;
    } else {
        const int padding = leading ? m.paddingWithLeading : m.padding;
        const double room = body.width() - 2.0 * padding - (leading ? kLeadingBox : 0) - gap;
        // A label of 60 px with room for 40 gets 40. When the padding alone exceeds the width, the
        // room is negative and counts as 0, which also keeps the clamp's upper bound from falling
        // below its lower one.
        label = std::clamp(label, 0.0, std::max(0.0, room));
        const double content = (leading ? kLeadingBox : 0) + gap + label;
        start = body.center().x() - content / 2.0;
    }
    double x = start;
    if (leading) {
        const QRectF box(x, body.center().y() - kLeadingBox / 2.0, kLeadingBox, kLeadingBox);
        if (options_.loading) {
            paintActivitySpinner(painter, box.center(), kSpinnerRadius, color,
                                 kit::AnimationDriver::instance().now());
        } else {
            paintLucide(painter, box, options_.icon, kButtonGlyphSize, color);
        }
        x += kLeadingBox + gap;
    }
    if (label > 0.0) {
        if (!options_.label.isEmpty()) {
            LabelFace& face =
                labelFace(m.labelSize, options_.variant == VVariant::link && isHovered());
            painter.setFont(face.font);
            painter.setPen(color);
            const QRectF box(x, body.top(), label, body.height());
            // A label squeezed below its width is cut; one that fits is drawn whole.
            painter.drawText(
                box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                std::ceil(face.width(options_.label)) <= label
                    ? options_.label
                    : kit::elidedLine(face.metrics, options_.label, Qt::ElideRight, label));
        } else {
            QTextDocument* document = richDocument();
            const double height = document->size().height();
            painter.save();
            painter.translate(x, body.center().y() - height / 2.0);
            // Rich text that does not fit is clipped at the label's width, without the ellipsis a
            // plain label gets.
            painter.setClipRect(QRectF(0.0, 0.0, label, height));
            QAbstractTextDocumentLayout::PaintContext context;
            // This is the default text colour: parts of the HTML that set a colour of their own
            // keep it.
            context.palette.setColor(QPalette::Text, color);
            document->documentLayout()->draw(&painter, context);
            painter.restore();
        }
    }

    // A faint light line just inside the edge of the filled variants, drawn last so that it lies
    // over the fill.
    if (isSolid(options_.variant)) {
        painter.setPen(QPen(withOpacity(QColor(Qt::white), kInnerEdgeOpacity), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(pill(body.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
}

void VButton::keyPressEvent(QKeyEvent* event) {
    // Any key shows the ring, even one the button does not act on. follow() has to come along:
    // without a shadow the effect is off until there is a ring to draw.
    if (!std::exchange(focusRing_, true)) {
        chrome_->follow();
        update();
    }
    // The keypad's Enter arrives with KeypadModifier, so that one is allowed; with Shift, Ctrl or
    // another modifier the key goes on to the base class.
    if (!isActive() || event->modifiers() & ~Qt::KeypadModifier) {
        Hoverable::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Space:
            // Repeats of a held Space are accepted but do nothing: the action waits for the
            // release, and holding the key runs it once.
            if (!event->isAutoRepeat()) {
                keyHeld_ = true;
                setPressed(true);
            }
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Accepted before tap(), since the action may delete the button; after it nothing here
            // may touch a member.
            event->accept();
            if (!event->isAutoRepeat())
                tap();
            return;
        default:
            Hoverable::keyPressEvent(event);
    }
}

void VButton::keyReleaseEvent(QKeyEvent* event) {
    // A Space pressed elsewhere and released here was never held by this button, so it does not
    // run the action.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !keyHeld_) {
        Hoverable::keyReleaseEvent(event);
        return;
    }
    event->accept();
    keyHeld_ = false;
    // The pressed state is ended before tap(), which must stay the last step because the button
    // may not outlive it.
    setPressed(false);
    if (isActive())
        tap();
}

// The ring shows where the keyboard is: focus that came by Tab or a shortcut, or a key
// pressed while focused; not the focus a window hands its first control when activated.
void VButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    focusRing_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason;
    Hoverable::focusInEvent(event);
    chrome_->follow();
    update();
}

void VButton::focusOutEvent(QFocusEvent* event) {
    // Focus that leaves while Space is held cancels the press: the button springs back and the
    // action does not run.
    if (std::exchange(keyHeld_, false))
        setPressed(false);
    focusRing_ = false;
    Hoverable::focusOutEvent(event);
    chrome_->follow();
    update();
}

void VButton::showEvent(QShowEvent* event) {
    // Qt draws nothing of a widget whose graphics effect sits under another one (a popover's
    // surface draws through its own): there the button goes without its outside chrome (the
    // glow and the focus ring) rather than not at all.
    bool underEffect = false;
    // Starts at the parent, since the button's own effect is the chrome. The ancestors are looked
    // at on each show, so one that gains an effect later is noticed only at the next show.
    for (const QWidget* above = parentWidget(); above && !underEffect;
         above = above->parentWidget())
        underEffect = above->graphicsEffect() != nullptr;
    chrome_->underEffect = underEffect;
    chrome_->follow();
    Hoverable::showEvent(event);
    // By now isVisible() is true, so a button set loading while hidden starts its spinner here.
    updateSpinner();
}

void VButton::hideEvent(QHideEvent* event) {
    Hoverable::hideEvent(event);
    updateSpinner();
}

}  // namespace vellutara
