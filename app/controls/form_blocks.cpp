/*
 * Builds the labelled fields, rows, error lines, sections and cards that forms are made of, and
 * turns a caught exception into a sentence to show. Labels made here take their colour through
 * followTokens, while ContentCard looks its colours up at each paint. FieldRow and VSection read
 * the phone state once when built and then follow phoneChanged: one switches its layout between
 * row and column, the other its radius and padding. FlexRowLayout measures and places with one
 * routine, so the height it reports for a width is the height it uses.
 */
#include "controls/form_blocks.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/fixed_colours.h"
#include "controls/v_text_field.h"
#include "core/responsive.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/item_list_layout.h"
#include "kit/layout_builder.h"
#include "kit/scoped_value.h"
#include "models/app_error.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

// Plain text keeps any markup in a caption or message literal. Word wrap makes the label's height
// depend on its width, which is why the layouts here ask for a height at a given width.
QLabel* plainLabel(const QString& text, double pixelSize, QFont::Weight weight) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(interFont(pixelSize, weight));
    return label;
}

void paintText(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A wrapped label needs more height as it narrows, so its size hint is right only at the hint's
// own width and serves just for items whose height does not depend on width.
int naturalHeight(QLayoutItem* item, int width) {
    if (item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}

// The row of a FieldRow: every child gets its share of the width left between the gaps, at
// its own height for that width, top-aligned; stacked, each child takes the full width.
class FlexRowLayout final : public kit::ItemListLayout {
public:
    FlexRowLayout(QWidget* parent, int gap, QList<int> flex)
        : ItemListLayout(parent), gap_(gap), flex_(std::move(flex)) {
        setContentsMargins(0, 0, 0, 0);
    }
    bool isStacked() const { return stacked_; }
    void setStacked(bool stacked) {
        if (stacked_ == stacked)
            return;
        // Size hints and heights differ between the two modes, so whatever was worked out for the
        // old one must be dropped.
        stacked_ = stacked;
        invalidate();
    }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the placement: the same arithmetic on a rectangle of this width, moving
    // nothing.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        return span([](QLayoutItem* item) { return item->sizeHint(); });
    }
    QSize minimumSize() const override {
        return span([](QLayoutItem* item) { return item->minimumSize(); });
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Flex below 1 counts as 1, and so does a child past the end of the list.
    int weight(qsizetype index) const {
        return index < flex_.size() ? std::max(1, flex_.at(index)) : 1;
    }

    // Adds sizes along the row, or down the column when stacked, and takes the largest the other
    // way. Children of 100 × 40 and 80 × 60 with a gap of 12 give 192 × 60 side by side and 100 ×
    // 112 stacked. Empty items, such as hidden widgets, bring neither size nor gap.
    template <class Size>
    QSize span(Size size) const {
        int along = 0;
        int across = 0;
        int shown = 0;
        for (QLayoutItem* item : items()) {
            if (item->isEmpty())
                continue;
            const QSize one = size(item);
            const int gap = shown++ > 0 ? gap_ : 0;
            if (stacked_) {
                along = std::max(along, one.width());
                across += one.height() + gap;
            } else {
                along += one.width() + gap;
                across = std::max(across, one.height());
            }
        }
        return {along, across};
    }

    // Returns the height the shown children need within the width of `rect`, and moves them only
    // when `apply` is set; the height of `rect` is not used.
    int arrange(const QRect& rect, bool apply) const {
        QList<QLayoutItem*> shown;
        QList<int> weights;
        for (qsizetype index = 0; index < items().size(); ++index) {
            if (items().at(index)->isEmpty())
                continue;
            shown.append(items().at(index));
            // The weight is looked up by the child's place among all items, hidden ones included,
            // so hiding one does not shift the others' shares: flex {2, 1, 3} with the first
            // hidden leaves 1 and 3.
            weights.append(weight(index));
        }
        if (shown.isEmpty())
            return 0;
        if (stacked_) {
            int y = rect.top();
            for (QLayoutItem* item : shown) {
                const int height = naturalHeight(item, rect.width());
                if (apply)
                    item->setGeometry(QRect(rect.left(), y, rect.width(), height));
                y += height + gap_;
            }
            // The loop adds a gap after the last child too, so it is taken off again. At least one
            // child is shown here, so there is such a gap.
            return y - gap_ - rect.top();
        }
        // A row narrower than its gaps leaves no room rather than a negative width. Each weight is
        // at least 1, so the total divided by below is never zero.
        const double room = std::max(0, rect.width() - gap_ * int(shown.size() - 1));
        double total = 0;
        for (int share : weights) total += share;
        double start = 0;
        int height = 0;
        for (qsizetype index = 0; index < shown.size(); ++index) {
            const double width = room * weights.at(index) / total;
            // Both edges are rounded from the running position, not the width, so rounding errors
            // do not add up. Three equal children in 124 pixels with gaps of 12 share 100: they
            // span 0–33, 45–79 and 91–124, so the last ends exactly at the right edge.
            const int left = int(std::lround(start));
            const int right = int(std::lround(start + width));
            const int childHeight = naturalHeight(shown.at(index), right - left);
            if (apply) {
                shown.at(index)->setGeometry(
                    QRect(rect.left() + left, rect.top(), right - left, childHeight));
            }
            height = std::max(height, childHeight);
            start += width + gap_;
        }
        return height;
    }

    int gap_;
    QList<int> flex_;
    bool stacked_ = false;
};

}  // namespace

// apiMessage

QString apiMessage(const std::exception& error, const QString& fallback) {
    // The cast looks at the exception's real type, so an AppError caught as a plain std::exception
    // still gives its own message.
    QString text;
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        text = appError->message();
    else
        text = QString::fromUtf8(error.what());
    return text.isEmpty() ? fallback : text;
}

QString apiMessage(const std::exception_ptr& error, const QString& fallback) {
    // Rethrowing a null pointer is undefined, so it is answered before the try.
    if (!error)
        return fallback;
    try {
        // Rethrowing is the way to reach the exception inside the pointer; catching it by
        // reference keeps its full type for the other overload.
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return apiMessage(caught, fallback);
    } catch (...) {
        return fallback;
    }
}

// LField

LField::LField(const QString& label, QWidget* child, QWidget* parent)
    : QWidget(parent), label_(plainLabel(label, kLabelSize, QFont::Medium)), child_(child) {
    kit::Column{label_, kit::Gap(kLabelGap), kit::Flex(1, child_)}.applyTo(this);
    if (child_) {
        // A text field reads its placeholder to screen readers; the caption names it better.
        const QList<VTextField*> texts = child_->findChildren<VTextField*>();
        // findChildren does not include the child itself, so that case is tested first. With two
        // or more text fields inside, none takes the caption, since they would all be read out
        // under the same name.
        if (auto* own = qobject_cast<VTextField*>(child_))
            own->setAccessibleLabel(label);
        else if (texts.size() == 1)
            texts.first()->setAccessibleLabel(label);
    }
    UiFieldLabel::set(this, label);
    setAccessCaption(this, label);
    followTokens(this, [this](const VTokens& tokens) { paintText(label_, tokens.foreground); });
}

QString LField::label() const {
    return label_->text();
}

// FieldRow

FieldRow::FieldRow(QList<QWidget*> children, std::optional<QList<int>> flex, QWidget* parent)
    : QWidget(parent), phone_(new PhoneObserver(this)) {
    auto* layout = new FlexRowLayout(this, kGap, flex.value_or(QList<int>{}));
    for (QWidget* child : std::as_const(children)) layout->addWidget(child);
    // The signal reports only later changes, so the starting mode is set by hand.
    layout->setStacked(phone_->isPhone());
    connect(phone_, &PhoneObserver::phoneChanged, this,
            [layout](bool phone) { layout->setStacked(phone); });
}

bool FieldRow::isStacked() const {
    // The cast holds as long as the row keeps the layout its constructor installed.
    return static_cast<const FlexRowLayout*>(layout())->isStacked();
}

// FormError

FormError::FormError(std::optional<QString> message, QWidget* parent)
    : QWidget(parent), label_(plainLabel(QString(), kTextSize, QFont::Normal)) {
    kit::Column{kit::padding(0, kGap, 0, 0), kit::Flex(1, label_)}.applyTo(this);
    followTokens(this, [this](const VTokens&) { restyle(); });
    setMessage(std::move(message));
}

// Clearing the message also empties the label, so messageLabel() does not keep the old text while
// the line is hidden.
void FormError::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    label_->setText(message_.value_or(QString()));
    setVisible(message_.has_value());
    restyle();
}

// Looks the tokens up itself, so that setMessage can call it as well as followTokens. Without a
// scope the label keeps its palette until followTokens runs this again.
void FormError::restyle() {
    if (const VTokens* tokens = kit::ScopedValue<VTokens>::find(this))
        paintText(label_, tone::destructive(*tokens));
}

// VSection

VSection::VSection(VSectionOptions options, QWidget* parent)
    : GlassSurface(nullptr, {.radius = kRadius, .padding = options.padding}, parent),
      options_(std::move(options)),
      phone_(new PhoneObserver(this)) {
    // Not Maximum: a box layout caps such a widget at its size hint, the height at its natural
    // width, which cuts the last lines of wrapped text when the section is narrower than that.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A header wins over a title. In that case title_ stays null and the header's colours are left
    // to whoever made it.
    QWidget* heading = options_.header;
    if (!heading && options_.title)
        heading = title_ = plainLabel(*options_.title, kTitleSize, QFont::DemiBold);
    content_ = kit::Column{heading, heading ? kit::Gap(kHeadingGap) : kit::Node(),
                           kit::Flex(1, options_.child)}
                   .build();
    setChild(content_);
    if (title_) {
        followTokens(this, [this](const VTokens& tokens) { paintText(title_, tokens.foreground); });
    }
    applyPhone(phone_->isPhone());
    connect(phone_, &PhoneObserver::phoneChanged, this, &VSection::applyPhone);
}

// Starts from the current style, so its other settings survive, but takes the padding from the
// options, so that leaving phone width restores the full values. On a phone {22, 20, 22, 20}
// becomes 14 on all sides and {22, 8, 22, 8} becomes {14, 8, 14, 8}; a left padding of 14 or less
// keeps all four as given.
void VSection::applyPhone(bool phone) {
    GlassStyle next = style();
    next.radius = phone ? kPhoneRadius : kRadius;
    const QMargins& given = options_.padding;
    next.padding = given;
    if (phone && given.left() > kPhoneInset) {
        next.padding = QMargins(kPhoneInset, std::min(given.top(), kPhoneInset), kPhoneInset,
                                std::min(given.bottom(), kPhoneInset));
    }
    setStyle(next);
}

// ContentCard

ContentCard::ContentCard(QWidget* child, QMargins padding, QWidget* parent)
    : QWidget(parent), child_(child) {
    // Qt then paints no background first, so what lies behind shows through the translucent fill
    // and around the rounded corners.
    setAttribute(Qt::WA_NoSystemBackground);
    kit::Column{kit::padding(padding.left(), padding.top(), padding.right(), padding.bottom()),
                kit::Flex(1, child_)}
        .applyTo(this);
}

QColor ContentCard::fill() const {
    return fixed::contentCardFill(VThemeScope::of(const_cast<ContentCard*>(this)).isDark);
}

QColor ContentCard::borderColor() const {
    return fixed::contentCardBorder(VThemeScope::of(const_cast<ContentCard*>(this)).isDark);
}

void ContentCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill and border share one outline, set in by half a pixel so that the 1-pixel pen stays
    // within the widget and is not clipped at its edges.
    const QPainterPath shape = squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
    painter.fillPath(shape, fill());
    painter.setPen(QPen(borderColor(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

}  // namespace vellutara
