#include "core/responsive.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace vellutara {
namespace {

// The size of the field labels of a stacked toolbar.
constexpr double kStackLabelPixelSize = 12.5;
constexpr int kStackLabelWidth = 84;
constexpr int kWideLineGap = 5;
constexpr int kFixedLineGap = 8;

// The line of fixed children: as tall as they are, as wide as it is given; when they do not
// fit it scrolls sideways, and it opens at its right end, where a toolbar's main action is.
class RightEndScroll final : public QScrollArea {
public:
    RightEndScroll(int spacing, QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        line_ = new QHBoxLayout(content);
        line_->setContentsMargins(0, 0, 0, 0);
        line_->setSpacing(spacing);
        line_->addStretch(1);
        setWidget(content);
        // setWidget turns the background on; what lies under the line shows through instead.
        content->setAutoFillBackground(false);

        QScrollBar* bar = horizontalScrollBar();
        // The area shows and hides the bar through a container of its own.
        barHolder_ = bar->parentWidget() ? bar->parentWidget() : bar;
        barHolder_->installEventFilter(this);
        connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
            if (pinnedRight_)
                horizontalScrollBar()->setValue(maximum);
        });
        connect(bar, &QScrollBar::actionTriggered, this, [this] { pinnedRight_ = false; });
    }

    QBoxLayout* line() const { return line_; }

    void pinRight() {
        pinnedRight_ = true;
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    }

    QSize sizeHint() const override {
        const QSize content = widget()->sizeHint();
        return {content.width(), content.height() + barHeight()};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The bar takes height of its own when it appears.
        if (watched == barHolder_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            updateGeometry();
        }
        const bool handled = QScrollArea::eventFilter(watched, event);
        // A scroll area keeps its height when what it holds changes size: a button that takes
        // its taller phone form after the line was measured would be cut at the line's foot.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return handled;
    }

private:
    int barHeight() const {
        const QScrollBar* bar = horizontalScrollBar();
        return bar->isVisibleTo(this) ? bar->sizeHint().height() : 0;
    }

    QHBoxLayout* line_;
    QWidget* barHolder_;
    bool pinnedRight_ = true;
};

QLabel* stackLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFixedWidth(kStackLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    // QFont takes whole pixel sizes only; points through the device's resolution keep the half.
    font.setPointSizeF(kStackLabelPixelSize * 72.0 / label->logicalDpiY());
    label->setFont(font);
    // A secondary text: the window's muted text colour, which follows the theme. One grey
    // for both themes cannot read on the light glass and on the dark one alike.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

bool isHorizontalBox(const QLayout* layout) {
    const auto* box = qobject_cast<const QBoxLayout*>(layout);
    return box && (box->direction() == QBoxLayout::LeftToRight ||
                   box->direction() == QBoxLayout::RightToLeft);
}

// Moves a widget into another layout without losing a caller's explicit hide, and without
// waiting a turn of the event loop for the show that re-parenting needs.
void moveInto(QBoxLayout* layout, int index, QWidget* widget, int stretch,
              Qt::Alignment alignment) {
    const bool keptHidden =
        widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    layout->insertWidget(index, widget, stretch, alignment);
    if (!keptHidden)
        widget->setVisible(true);
}

}  // namespace

bool isPhone(const QWidget* widget) {
    return widget != nullptr && isPhoneWidth(widget->window()->width());
}

PhoneObserver::PhoneObserver(QWidget* widget)
    : QObject(widget), widget_(widget), phone_(vellutara::isPhone(widget)) {
    widget_->installEventFilter(this);
    followWindow();
}

void PhoneObserver::followWindow() {
    QWidget* window = widget_->window();
    if (window == window_)
        return;
    if (window_ && window_ != widget_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_ != widget_)
        window_->installEventFilter(this);
}

bool PhoneObserver::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A widget moved into another window is shown again there, directly or with an ancestor.
    if (watched == widget_ && (type == QEvent::ParentChange || type == QEvent::Show)) {
        followWindow();
    }
    if ((watched == window_ || watched == widget_) &&
        (type == QEvent::Resize || type == QEvent::Show || type == QEvent::ParentChange)) {
        check();
    }
    return QObject::eventFilter(watched, event);
}

void PhoneObserver::check() {
    const bool phone = vellutara::isPhone(widget_);
    if (phone == phone_)
        return;
    phone_ = phone;
    Q_EMIT phoneChanged(phone_);
}

PhoneStack::PhoneStack(QWidget* row, const QStringList& labels, QWidget* parent)
    : QWidget(parent), row_(row), rowLayout_(qobject_cast<QBoxLayout*>(row->layout())) {
    // Take the row's place where it stood.
    if (QWidget* holder = row->parentWidget(); holder && holder->layout()) {
        holder->layout()->replaceWidget(row, this);
    }

    for (int index = 0; index < rowLayout_->count(); ++index) {
        QLayoutItem* item = rowLayout_->itemAt(index);
        if (item->spacerItem())
            continue;
        const int stretch = rowLayout_->stretch(index);
        const Qt::Alignment alignment = item->alignment();
        QWidget* widget = item->widget();
        if (!widget) {
            // A nested layout moves as one piece: give it a widget of its own.
            QLayout* inner = rowLayout_->takeAt(index)->layout();
            widget = new QWidget(row_);
            widget->setLayout(inner);
            rowLayout_->insertWidget(index, widget, stretch, alignment);
        }
        children_.push_back({widget, index, stretch, alignment});
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(row_);
    column_ = new QWidget(this);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    columnLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    outer->addWidget(column_);
    column_->hide();

    int wideIndex = 0;
    bool anyFixed = false;
    for (const Child& child : children_) {
        if (child.stretch <= 0) {
            anyFixed = true;
            continue;
        }
        const QString label = labels.value(wideIndex++);
        QWidget* line = nullptr;
        if (!label.isEmpty()) {
            line = new QWidget(column_);
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(0);
            lineLayout->addWidget(stackLabel(label, line), 0, Qt::AlignTop);
        }
        wideLines_.push_back(line);
    }
    if (anyFixed) {
        auto* scroll = new RightEndScroll(rowLayout_->spacing(), column_);
        fixedLine_ = scroll;
        fixedLayout_ = scroll->line();
    }

    observer_ = new PhoneObserver(this);
    connect(observer_, &PhoneObserver::phoneChanged, this, &PhoneStack::arrange);
    arrange(observer_->isPhone());
}

PhoneStack::~PhoneStack() = default;

void PhoneStack::arrange(bool phone) {
    if (phone == stacked_)
        return;
    if (phone) {
        stack();
    } else {
        unstack();
    }
}

void PhoneStack::stack() {
    while (QLayoutItem* item = columnLayout_->takeAt(0)) delete item;
    std::size_t wideIndex = 0;
    bool anyFixed = false;
    for (const Child& child : children_) {
        const bool wide = child.stretch > 0;
        const std::size_t lineIndex = wide ? wideIndex++ : 0;
        if (!child.widget)
            continue;
        rowLayout_->removeWidget(child.widget);
        if (!wide) {
            moveInto(fixedLayout_, fixedLayout_->count(), child.widget, 0, {});
            anyFixed = true;
            continue;
        }
        if (columnLayout_->count() > 0)
            columnLayout_->addSpacing(kWideLineGap);
        // Wide children fill their line when they can grow, else sit at its left.
        if (QWidget* line = wideLines_[lineIndex]) {
            auto* lineLayout = static_cast<QBoxLayout*>(line->layout());
            moveInto(lineLayout, lineLayout->count(), child.widget, 1, Qt::AlignTop);
            columnLayout_->addWidget(line);
        } else {
            moveInto(columnLayout_, columnLayout_->count(), child.widget, 0, {});
        }
    }
    if (anyFixed) {
        columnLayout_->addSpacing(kFixedLineGap);
        columnLayout_->addWidget(fixedLine_);
        static_cast<RightEndScroll*>(fixedLine_)->pinRight();
    }
    row_->hide();
    column_->show();
    stacked_ = true;
}

void PhoneStack::unstack() {
    // In row order, so each child finds everything before it already back in place.
    for (const Child& child : children_) {
        if (!child.widget)
            continue;
        if (child.widget->parentWidget() != row_) {
            if (QWidget* holder = child.widget->parentWidget(); holder && holder->layout()) {
                holder->layout()->removeWidget(child.widget);
            }
        }
        const int index = std::min(child.index, rowLayout_->count());
        moveInto(rowLayout_, index, child.widget, child.stretch, child.alignment);
    }
    column_->hide();
    row_->show();
    stacked_ = false;
}

QWidget* phoneStack(QWidget* row, const QStringList& labels) {
    if (!row || !isHorizontalBox(row->layout()))
        return row;
    const QLayout* layout = row->layout();
    bool anyChild = false;
    for (int index = 0; index < layout->count() && !anyChild; ++index) {
        anyChild = layout->itemAt(index)->spacerItem() == nullptr;
    }
    if (!anyChild)
        return row;
    return new PhoneStack(row, labels, row->parentWidget());
}

}  // namespace vellutara
