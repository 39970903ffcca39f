/*
 * Building blocks for cards, lists and panels, each laying out its children and painting its own
 * frame. Colours are asked from the theme scope at paint time, while titles, being labels, copy
 * theirs into a palette. Frames and badges that repeat down a list are drawn once through
 * cachedPicture, under keys made of what changes their look. Sizes flow from width to height: the
 * grid and the dialog buttons announce height-for-width, and the card and the panel header
 * rearrange themselves when their PhoneObserver reports a change.
 */
#include "controls/common_blocks.h"

#include "controls/fixed_colours.h"
#include "controls/lucide_icon.h"
#include "controls/measured_face.h"
#include "controls/v_button.h"
#include "controls/wrap_layout.h"
#include "core/cached_picture.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/panel_host.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace vellutara {

namespace {

constexpr char32_t kBackGlyph = lucide::kX;
constexpr double kBadgeIcon = 12.0;
constexpr double kBadgeIconGap = 4.0;
constexpr double kBadgePaddingX = 8.0;
constexpr int kBadgeHeight = 22;
constexpr double kBadgeFillAlpha = 0.13;
constexpr double kBadgeBorderAlpha = 0.30;
constexpr double kRowFillRest = 0.025;
constexpr double kRowFillHover = 0.06;

void paintRowFrame(QPainter& painter, QSize size, const QColor& fill, const QColor& border) {
    // Inset by half a pixel so the 1 px outline lies wholly inside the widget; on the bare edge
    // its outer half would be cut off.
    const QPainterPath shape = squircle(
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), RowCard::kRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1.0));
    painter.drawPath(shape);
}

// The rows of a list share one frame at rest.
QPixmap rowFrame(QSize size, qreal ratio, const QColor& fill, const QColor& border) {
    // The colours belong in the key because the picture depends on them: after a theme change
    // another key is asked for, not the old frame.
    return cachedPicture(QStringLiteral("row-card-frame:%1:%2").arg(fill.rgba()).arg(border.rgba()),
                         size, ratio,
                         [&](QPainter& painter) { paintRowFrame(painter, size, fill, border); });
}

QColor fadedBy(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// Cut with an ellipsis, keeping one line; recolours from the tokens at each show.
class TitleLabel : public QLabel {
public:
    TitleLabel(const QString& text, int pixelSize) : full_(text) {
        setTextFormat(Qt::PlainText);
        setFont(interFont(pixelSize, QFont::DemiBold));
        setAccessibleName(text);
        // The text on the label is already cut, so its own width hint says nothing about the room
        // the title wants. Ignoring it lets the layout decide the width, and the full title is
        // then cut to that.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The text is first set by a resize, when the width is known. Until then the label is
        // empty, and this holds the height of one line.
        setMinimumHeight(QFontMetrics(font()).height());
        VThemeScope::watch(this, [this] { recolour(); });
    }
    QString fullText() const { return full_; }
    void setFullText(const QString& text) {
        full_ = text;
        setAccessibleName(text);
        setText(kit::elidedLine(QFontMetrics(font()), full_, Qt::ElideRight, width()));
    }

protected:
    void showEvent(QShowEvent* event) override {
        recolour();
        QLabel::showEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        // Cut from full_, not from the text shown, so a label that widens gets its letters back.
        setText(kit::elidedLine(QFontMetrics(font()), full_, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    void recolour() {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, VThemeScope::of(this).foreground);
        setPalette(palette);
        update();
    }
    QString full_;
};

// Height a grid cell needs at a given width. A hidden child asks for 0 but still keeps its column,
// and a negative heightForWidth, Qt's sign for "no answer", falls back to the size hint.
int cellHeight(QWidget* child, int width) {
    if (child->isHidden())
        return 0;
    if (child->hasHeightForWidth()) {
        const int height = child->heightForWidth(width);
        if (height >= 0)
            return height;
    }
    return child->sizeHint().height();
}

}  // namespace

// SectionCard

SectionCard::SectionCard(SectionCardOptions options, QWidget* parent)
    : QWidget(parent), phone_(new PhoneObserver(this)) {
    band_ = new QWidget;
    band_->setMinimumHeight(kBandHeight);
    std::vector<kit::Node> band{kit::padding(16, 6, 12, 6), kit::spacing(8),
                                kit::Flex(1, new TitleLabel(options.title, 14))};
    // After the stretching title, so the actions end up against the right edge of the band.
    band.insert(band.end(), options.actions.begin(), options.actions.end());
    kit::Row(band).applyTo(band_);

    // Its padding follows the window (applyPhone).
    body_ = new QWidget;
    kit::Column{kit::Flex(1, options.child)}.applyTo(body_);
    kit::Column{band_, kit::Flex(1, body_)}.applyTo(this);

    setAccessibleName(options.title);
    // The signal reports later changes only, so the present state is applied once by hand; without
    // this the body would keep its default margins.
    applyPhone(phone_->isPhone());
    connect(phone_, &PhoneObserver::phoneChanged, this, &SectionCard::applyPhone);
}

void SectionCard::applyPhone(bool phone) {
    const int inset = phone ? 12 : 16;
    body_->layout()->setContentsMargins(inset, inset, inset, inset);
}

void SectionCard::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = squircle(bounds, kRadius);
    painter.fillPath(shape, tokens.card);
    painter.save();
    // The band is a plain rectangle, and the clip gives it the card's rounded top corners. It is
    // lifted again before the outline is drawn, or it would shave off the outer half of that line.
    painter.setClipPath(shape);
    const QRectF band(0, 0, width(), band_->height());
    painter.fillRect(band, tokens.bandFill());
    // The divider takes the last pixel row of the band: for a band 40 high it covers y 39 to 40.
    painter.fillRect(QRectF(0, band.bottom() - 1, width(), 1), tokens.border);
    painter.restore();
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// VBadge

namespace {

using BadgeFace = MeasuredFace;

// One face per screen density, made on first request and kept for the run. At 96 dpi the size is
// 11.5 * 72 / 96 = 8.625 points, and the floor of 1 keeps a density of 0 from dividing by zero.
// The returned reference stays valid as faces are added, since a std::map does not move its
// entries.
BadgeFace& badgeFace(int dpi) {
    static std::map<int, BadgeFace> faces;
    auto found = faces.find(dpi);
    if (found == faces.end()) {
        QFont font(QStringLiteral("Inter"));
        // 11.5 px: pixel sizes are whole, so the point size carries the half pixel.
        font.setPointSizeF(11.5 * 72.0 / std::max(1.0, double(dpi)));
        font.setWeight(QFont::DemiBold);
        found = faces.emplace(dpi, BadgeFace(font)).first;
    }
    return found->second;
}

}  // namespace

VBadge::VBadge(VBadgeOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setAccessibleName(options_.label);
    // Maximum lets a layout squeeze the badge below its hint, down to minimumSizeHint, but not
    // stretch it. A squeezed badge has its label cut in shownLabel.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// A tone function wins over a fixed colour, and it is given the current tokens at each call, so it
// can follow the theme. With neither, the badge takes a text colour from the tokens.
QColor VBadge::color() const {
    if (options_.tone)
        return options_.tone(VThemeScope::of(const_cast<VBadge*>(this)));
    if (options_.color)
        return *options_.color;
    const VTokens& tokens = VThemeScope::of(const_cast<VBadge*>(this));
    return options_.inText ? tokens.foreground : tokens.mutedForeground;
}

QFont VBadge::labelFont() const {
    return badgeFace(logicalDpiY()).font;
}

// Where the label starts: 8 without an icon, 8 + 12 + 4 = 24 with one. Measuring, cutting and
// painting all start from this value, so they agree on the room left.
double VBadge::contentLeft() const {
    return kBadgePaddingX + (options_.icon ? kBadgeIcon + kBadgeIconGap : 0.0);
}

QSize VBadge::sizeHint() const {
    const double text = badgeFace(logicalDpiY()).width(options_.label);
    // Rounded up so the label is not cut by a fraction of a pixel: with an icon and a label 40.3
    // wide, 24 + 40.3 + 8 gives 73.
    return {int(std::ceil(contentLeft() + text + kBadgePaddingX)), kBadgeHeight};
}

QSize VBadge::minimumSizeHint() const {
    // The label counts for nothing here: a badge may shrink to 16 pixels, or 32 with its icon.
    return {int(std::ceil(contentLeft() + kBadgePaddingX)), kBadgeHeight};
}

QString VBadge::shownLabel() const {
    BadgeFace& face = badgeFace(logicalDpiY());
    const double room = width() - contentLeft() - kBadgePaddingX;
    // A label that fits is drawn whole; only a squeezed one is cut.
    if (face.width(options_.label) <= room)
        return options_.label;
    return kit::elidedLine(face.metrics, options_.label, Qt::ElideRight, room);
}

void VBadge::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const QColor base = color();
    // The colour keeps its hue in every form; the pill that letters it white is dark enough for
    // the white, and a tinted one has its label in the shade of it that reads on the glass and
    // its fill in a shade that leaves the glass as far from the label as it was.
    const QColor fill = options_.solid ? tone::underWhite(base) : tone::tint(tokens, base);
    const QColor ink =
        options_.solid ? QColor::fromRgba(fixed::kBadgeText) : tone::ink(tokens, base);
    const QString label = shownLabel();
    // Everything the drawing below reads, apart from size and density, must be in this key, or two
    // different badges would share a picture. The base colour is listed beside fill and ink
    // because the border is made from it, and the label is the cut one, as that is what gets
    // drawn.
    const QString key = QStringLiteral("badge:%1:%2:%3:%4:%5:%6")
                            .arg(base.rgba())
                            .arg(fill.rgba())
                            .arg(ink.rgba())
                            .arg(int(options_.solid))
                            .arg(quint32(options_.icon))
                            .arg(label);
    // Every row of a long list shows the same few badges: each is drawn once and copied.
    const QPixmap picture = cachedPicture(key, size(), devicePixelRatioF(), [&](QPainter& painter) {
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the height makes the ends full half circles: a badge 22 high has a pill of 21 and a
        // radius of 10.5.
        const double radius = std::min(99.0, pill.height() / 2.0);
        if (options_.solid) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
        } else {
            painter.setPen(QPen(fadedBy(base, kBadgeBorderAlpha), 1.0));
            painter.setBrush(fadedBy(fill, kBadgeFillAlpha));
        }
        painter.drawRoundedRect(pill, radius, radius);
        if (options_.icon) {
            paintLucide(
                painter,
                QRectF(kBadgePaddingX, (height() - kBadgeIcon) / 2.0, kBadgeIcon, kBadgeIcon),
                options_.icon, kBadgeIcon, ink);
        }
        // The picture's own resolution sets the face, so the label keeps its size on it.
        painter.setFont(badgeFace(painter.device()->logicalDpiY()).font);
        painter.setPen(ink);
        const QRectF textBox(contentLeft(), 0, width() - contentLeft() - kBadgePaddingX, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
    });
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

// EqualGrid

EqualGrid::EqualGrid(QList<QWidget*> children, int columns, double gap, QWidget* parent)
    : EqualGrid(
          std::move(children), [columns](int) { return columns; }, gap, parent) {}

EqualGrid::EqualGrid(QList<QWidget*> children, ColumnsFor columnsFor, double gap, QWidget* parent)
    : QWidget(parent),
      children_(std::move(children)),
      columnsFor_(std::move(columnsFor)),
      gap_(gap) {
    // The grid becomes the parent, so the children are placed in its coordinates and deleted along
    // with it.
    for (QWidget* child : std::as_const(children_)) child->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int EqualGrid::columnsAt(int width) const {
    // At least one column, since the result is used as a divisor.
    return std::max(1, columnsFor_(width));
}

int EqualGrid::rowCount() const {
    const int columns = this->columns();
    // Rounds up, so a partly filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3
    // rows.
    return int((children_.size() + columns - 1) / columns);
}

// Works out every cell for a width without moving anything. The height reported and the places
// given both come from here, so they cannot drift apart. With width 400, 3 columns and gap 16, a
// cell is 368 / 3 = 122.67 wide and the columns start at 0, 138.67 and 277.33. Each row is as tall
// as its tallest cell, and a short last row leaves its remaining columns empty.
EqualGrid::Placement EqualGrid::arrange(double width) const {
    Placement placement;
    if (children_.isEmpty())
        return placement;
    const int columns = columnsAt(int(width));
    const double cell = (width - (columns - 1) * gap_) / columns;
    // Rounded down because place() may give a cell the narrower whole width, 122 for 122.67; text
    // measured at 123 could then wrap once more than its height allows.
    const int cellWidth = std::max(0, int(std::floor(cell)));
    const int rows = int((children_.size() + columns - 1) / columns);
    double y = 0.0;
    for (int row = 0; row < rows; ++row) {
        const int first = row * columns;
        const int last = std::min(int(children_.size()), first + columns);
        int height = 0;
        for (int index = first; index < last; ++index)
            height = std::max(height, cellHeight(children_.at(index), cellWidth));
        for (int index = first; index < last; ++index)
            placement.cells.append(QRectF((index - first) * (cell + gap_), y, cell, height));
        y += height;
        // The gap goes between rows only, so the last one adds nothing to the total height.
        if (row + 1 < rows)
            y += gap_;
    }
    placement.height = y;
    return placement;
}

QRectF EqualGrid::cellRect(int index) const {
    const Placement placement = arrange(width());
    return index >= 0 && index < placement.cells.size() ? placement.cells.at(index) : QRectF();
}

int EqualGrid::heightForWidth(int width) const {
    return int(std::ceil(arrange(width).height));
}

QSize EqualGrid::sizeHint() const {
    if (children_.isEmpty())
        return {0, 0};
    int widest = 0;
    for (QWidget* child : children_) widest = std::max(widest, child->sizeHint().width());
    // As many columns as the widest room gives, and no more than there are cells.
    const int columns = std::min(columnsAt(std::numeric_limits<int>::max()), int(children_.size()));
    const int width = int(widest * columns + gap_ * (columns - 1));
    return {width, heightForWidth(width)};
}

QSize EqualGrid::minimumSizeHint() const {
    // No minimum, so a window may narrow the grid freely; the column function is asked again at
    // each new width and can answer with fewer columns.
    return {0, 0};
}

void EqualGrid::place() {
    const Placement placement = arrange(width());
    for (qsizetype index = 0; index < placement.cells.size(); ++index) {
        const QRectF cell = placement.cells.at(index);
        // Whole pixels: each edge rounded on its own, so neighbours keep the gap between them.
        const int left = int(std::round(cell.left()));
        const int right = int(std::round(cell.right()));
        children_.at(index)->setGeometry(left, int(std::round(cell.top())), right - left,
                                         int(std::round(cell.height())));
    }
}

void EqualGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool EqualGrid::event(QEvent* event) {
    // Children sit here without a QLayout, so the grid handles their changed hints itself. The
    // parent is told that the height may differ, and the cells are placed at once, because no
    // resize follows when the grid's own size stays the same.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// RowCard

RowCard::RowCard(RowCardOptions options, QWidget* parent)
    : Hoverable(parent), hover_(new kit::AnimationController(kHoverMs, this)) {
    // Without a row the content is an empty widget rather than null, so the column below has
    // something to hold.
    content_ = options.row ? phoneStack(options.row) : new QWidget;
    const QMargins& inset = options.padding;
    kit::Column{kit::padding(inset.left(), inset.top(), inset.right(), inset.bottom()),
                kit::Flex(1, content_)}
        .applyTo(this);
    setOnTap(std::move(options.onTap));
    setBuilder([this](QPainter& painter, Hoverable& self, bool, bool) {
        const VTokens& tokens = VThemeScope::of(&self);
        const double hover = hover_->value();
        // The opacity moves in a straight line from 0.025 at rest to 0.06 under the pointer;
        // halfway through it is 0.0425.
        const QColor fill = fadedBy(fixed::tint(tokens.isDark),
                                    kRowFillRest + (kRowFillHover - kRowFillRest) * hover);
        // Only the few frames of a hover in motion are traced in place.
        if (hover <= 0.0 || hover >= 1.0) {
            painter.drawPixmap(
                0, 0, rowFrame(self.size(), self.devicePixelRatioF(), fill, tokens.border));
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        paintRowFrame(painter, self.size(), fill, tokens.border);
    });
    // The builder reads the animation's value when it paints, so each step has to ask for a
    // repaint.
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered) {
            hover_->forward();
        } else {
            hover_->reverse();
        }
    });
}

// PanelBar

PanelBar::PanelBar(PanelBarOptions options, QWidget* parent) : QWidget(parent) {
    // Without a handler from the caller, the back button dismisses the panel this bar stands in.
    std::function<void()> onBack = options.onBack;
    if (!onBack)
        onBack = [this] {
            kit::PanelHost::dismiss(this);
        };
    back_ = new VButton({.keepLabel = true,
                         .onPressed = std::move(onBack),
                         .label = options.backLabel,
                         .icon = kBackGlyph,
                         .variant = VVariant::outline,
                         .size = VSize::sm});
    auto* space = new QWidget;
    // A zero width does not remove the item, so the row's spacing still counts on both sides of
    // it: back button and title stand 8 + 4 + 8 = 20 apart, or 16 on a phone.
    space->setFixedWidth(isPhone(this) ? 0 : 4);
    title_ = new TitleLabel(options.title, 15);
    QWidget* actions = nullptr;
    if (!options.actions.isEmpty()) {
        std::vector<kit::Node> row{kit::spacing(8)};
        row.insert(row.end(), options.actions.begin(), options.actions.end());
        actions = kit::Row(row).build();
    }
    QHBoxLayout* top = nullptr;
    QHBoxLayout* below = nullptr;
    // Keep hands out the two row layouts, so the actions can move between them later. The spacer
    // in the lower row pushes them to its right end.
    kit::Column{kit::padding(0, 0, 0, 12), kit::spacing(8),
                kit::Keep(top, kit::Row{kit::spacing(8), back_, space, kit::Flex(1, title_)}),
                kit::Keep(below, kit::Row{kit::Spacer()})}
        .applyTo(this);
    auto* phone = new PhoneObserver(this);
    // On a phone the actions take a line of their own under the title, which would otherwise
    // be left no room at all.
    auto applyPhone = [space, actions, top, below](bool isPhone) {
        space->setFixedWidth(isPhone ? 0 : 4);
        // Adding the actions to one row takes them out of the other, as a widget sits in one
        // layout at a time, so the same widget serves both arrangements.
        if (!actions)
            return;
        if (isPhone)
            below->addWidget(actions);
        else
            top->addWidget(actions);
    };
    applyPhone(phone->isPhone());
    // The spacer is the connection's context, so Qt drops the connection when the spacer is
    // destroyed and the lambda no longer runs with a dangling pointer to it.
    connect(phone, &PhoneObserver::phoneChanged, space, applyPhone);
}

void PanelBar::setTitle(const QString& title) {
    // The constructor makes title_ a TitleLabel, which is what the cast relies on. Calling setText
    // instead would lose the new title at the next resize, which cuts from the stored full text.
    static_cast<TitleLabel*>(title_)->setFullText(title);
}

// DialogActions

DialogActions::DialogActions(QList<QWidget*> children, bool alignEnd, QWidget* parent)
    : QWidget(parent) {
    auto* flow = new WrapLayout(this, 8, 8, alignEnd);
    for (QWidget* child : std::as_const(children)) flow->addWidget(child);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Buttons that do not fit wrap onto further lines, so the height depends on the width; this
    // flag makes the parent layout ask for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

}  // namespace vellutara
