#include "controls/v_dialog.h"

#include "controls/common_blocks.h"
#include "controls/control_access.h"
#include "controls/fixed_colours.h"
#include "controls/tone_text.h"
#include "controls/typed_input_guard.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/overlay_layer.h"
#include "kit/panel_host.h"
#include "kit/snapshot_animation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace vellutara {

namespace {

constexpr char32_t kDialogCloseGlyph = lucide::kX;
constexpr double kEntryScale = 0.965;
constexpr double kEntryRise = 12.0;
constexpr double kDialogRadius = 26.0;
constexpr double kPanelBoxRadius = 18.0;
constexpr char kDialogSurfaceProperty[] = "vellutaraDialogSurface";
constexpr char kQuestionProperty[] = "vellutaraDialogQuestion";

double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// The standard ease-out, over the first 70 % of the entry.
double entryOpacity(double e) {
    return kit::easeOut(e / 0.7);
}

using TokenColour = QColor (*)(const VTokens&);

// Plain text in a colour of the tokens above it, its lines set as a plain label sets them and
// wrapped at word boundaries. Sizes between whole pixels keep their fraction.
ToneText* dialogText(const QString& text, double pixelSize, QFont::Weight weight,
                     TokenColour colour, Qt::Alignment alignment) {
    return new ToneText(text, {.pixelSize = pixelSize,
                               .weight = weight,
                               .colour = colour,
                               .fractionalSize = true,
                               .lines = ToneLines::wholePixel,
                               .wrap = QTextOption::WordWrap,
                               .alignment = alignment});
}

// The one line of a title, cut with an ellipsis at the width it is given.
ToneText* elidedTitle(const QString& text) {
    auto* title = new ToneText(text, {.pixelSize = 14,
                                      .weight = QFont::Medium,
                                      .maxLines = 1,
                                      .colour = tone::foreground,
                                      .lines = ToneLines::wholePixel,
                                      .wrap = QTextOption::NoWrap,
                                      .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return title;
}

// The glass card of dialogs: the fixed dialog fill of the tokens it stands under, taken when
// it is first shown (a dialog's tokens never change while it is open).
class DialogGlass : public GlassSurface {
public:
    DialogGlass(QWidget* child, QMargins padding, bool highlight)
        : GlassSurface(child, dialogStyle(padding, highlight)) {
        setProperty(kDialogSurfaceProperty, true);
        VThemeScope::watch(this, [this] { applyFill(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        applyFill();
        GlassSurface::showEvent(event);
    }

private:
    static GlassStyle dialogStyle(QMargins padding, bool highlight) {
        GlassStyle style;
        style.radius = kDialogRadius;
        style.padding = padding;
        style.shadows = {floatingShadow()};
        style.highlightTop = highlight ? 0.4 : 0.0;
        style.highlightBottom = highlight ? 0.12 : 0.0;
        return style;
    }
    void applyFill() {
        const QColor fill = fixed::dialogFill(VThemeScope::of(this).isDark);
        if (style().fill == fill)
            return;
        GlassStyle changed = style();
        changed.fill = fill;
        setStyle(changed);
    }
};

// A strip with a hairline in the border colour on its top or bottom edge.
class EdgeStrip : public QWidget {
public:
    explicit EdgeStrip(bool lineOnTop) : lineOnTop_(lineOnTop) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int y = lineOnTop_ ? 0 : height() - 1;
        painter.fillRect(QRect(0, y, width(), 1), VThemeScope::of(this).border);
    }

private:
    bool lineOnTop_;
};

// The rounded box of a panel-mode full-screen frame.
class PanelBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(tokens.border, 1.0));
        painter.setBrush(fixed::panelBoxFill(tokens.isDark));
        painter.drawRoundedRect(box, kPanelBoxRadius, kPanelBoxRadius);
    }
};

// A vertically scrolling area with `body` centred in it, at most `maxWidth` wide.
QScrollArea* centredScroll(QWidget* body, double maxWidth, int padding) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    // No horizontal alignment: the body takes the width up to its maximum, centred.
    if (body)
        body->setMaximumWidth(int(maxWidth));
    kit::Row{kit::padding(padding), kit::Flex(1, kit::Align(Qt::AlignTop, body))}.applyTo(holder);
    scroll->setWidget(holder);
    // setWidget turns the background on; the sheet or the panel box shows through instead.
    holder->setAutoFillBackground(false);
    return scroll;
}

QWidget* actionStrip(QWidget* actions, int padding) {
    auto* strip = new EdgeStrip(true);
    kit::Row{kit::padding(padding), kit::Spacer(), actions}.applyTo(strip);
    return strip;
}

// The whole window under the dialog: the scrim, which takes every press and dismisses a
// dismissible dialog, and the centred page.
class DialogHost : public QWidget {
public:
    DialogHost(VDialogRoute* route, QColor scrim) : route_(route), scrim_(std::move(scrim)) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setPage(QWidget* page, QWidget* content) {
        page_ = page;
        content_ = content;
        // Screen readers hear a dialog named by its title; a question asked before going on
        // is an alert.
        setControlAccess(
            this, {.role = content->property(kQuestionProperty).toBool() ? QAccessible::AlertMessage
                                                                         : QAccessible::Dialog,
                   .name = [this] {
                       return title();
                   }});
        page->setParent(this);
        content->installEventFilter(this);
        placePage();
    }

    // The content's name: a frame's title, or a card's.
    QString title() const {
        QString name = content_ ? content_->accessibleName() : QString();
        if (const auto* card = qobject_cast<const DialogCardPage*>(content_.data());
            name.isEmpty() && card && card->card())
            name = card->card()->accessibleName();
        return name.isEmpty() ? QStringLiteral("Finestra di dialogo") : name;
    }

    void placePage() {
        if (!page_ || !content_)
            return;
        const QSize hint = content_->sizeHint();
        const QSizePolicy policy = content_->sizePolicy();
        int width = (policy.horizontalPolicy() & QSizePolicy::ExpandFlag)
                        ? this->width()
                        : std::min(hint.width(), this->width());
        int height = content_->hasHeightForWidth() ? content_->heightForWidth(width) : -1;
        if (height < 0)
            height = hint.height();
        if (policy.verticalPolicy() & QSizePolicy::ExpandFlag)
            height = this->height();
        height = std::min(height, this->height());
        width = std::max(width, 0);
        page_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width,
                           height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor colour = scrim_;
        colour.setAlphaF(float(colour.alphaF() * clamp01(route_->scrimOpacity())));
        QPainter(this).fillRect(rect(), colour);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (!landsOnSurface(event->position().toPoint()))
            route_->dismiss();
    }
    void resizeEvent(QResizeEvent*) override { placePage(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == content_ && event->type() == QEvent::LayoutRequest)
            placePage();
        return QWidget::eventFilter(watched, event);
    }

private:
    // The room around a marked card (where its shadow falls) belongs to the scrim; content
    // that marks nothing is solid wherever it lies.
    bool landsOnSurface(QPoint point) const {
        if (!page_ || !content_)
            return false;
        QList<QWidget*> surfaces = content_->findChildren<QWidget*>();
        surfaces.prepend(content_);
        bool marked = false;
        for (QWidget* each : surfaces) {
            if (!each->property(kDialogSurfaceProperty).toBool() || !each->isVisible())
                continue;
            marked = true;
            const QRect area(each->mapTo(this, QPoint(0, 0)), each->size());
            if (area.contains(point))
                return true;
        }
        return !marked && page_->geometry().contains(point);
    }

    VDialogRoute* route_;
    QColor scrim_;
    QPointer<QWidget> page_;
    QPointer<QWidget> content_;
};

}  // namespace

// VDialogRoute

VDialogRoute::VDialogRoute(bool barrierDismissible) : barrierDismissible_(barrierDismissible) {}

VDialogRoute::~VDialogRoute() {
    // A dialog that goes with its window still answers its caller.
    finish(QVariant());
}

kit::OverlayEntry* VDialogRoute::overlayEntry() const {
    return entry_;
}

VDialogRoute* VDialogRoute::of(const QWidget* inside) {
    for (const QWidget* each = inside; each; each = each->parentWidget()) {
        if (auto* route = each->findChild<VDialogRoute*>(QString(), Qt::FindDirectChildrenOnly))
            return route;
    }
    return nullptr;
}

void VDialogRoute::finish(const QVariant& result) {
    if (finished_)
        return;
    finished_ = true;
    outcome_->result = result;
    outcome_->done = true;
    if (outcome_->waiting) {
        // Never inside the handler that popped: the caller continues on the next turn.
        QMetaObject::invokeMethod(
            qApp,
            [outcome = outcome_] {
                if (auto waiting = std::exchange(outcome->waiting, {}))
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }
    Q_EMIT finished(result);
}

void VDialogRoute::close() {
    if (popped_)
        return;
    if (!page_) {
        pop();
        return;
    }
    kit::LeaveGuard::whenLeftWithin(page_, [self = QPointer<VDialogRoute>(this)] {
        if (self)
            self->pop();
    });
}

void VDialogRoute::dismiss() {
    if (barrierDismissible_)
        close();
}

bool VDialogRoute::hasEntryStarted() const {
    return enter_ && enter_->value() > 0.0;
}

double VDialogRoute::motion() const {
    if (exit_)
        return hasEntryStarted() ? exit_->value() : 0.0;
    return enter_ ? kit::easeOutCubic(enter_->value()) : 0.0;
}

double VDialogRoute::contentOpacity() const {
    if (exit_)
        return exit_->value();
    return enter_ ? entryOpacity(enter_->value()) : 0.0;
}

double VDialogRoute::scrimOpacity() const {
    if (exit_)
        return exit_->value();
    return enter_ ? enter_->value() : 0.0;
}

void VDialogRoute::startEntry() {
    delay_.stop();
    if (!popped_ && enter_)
        enter_->forward();
}

void VDialogRoute::pop(const QVariant& result) {
    if (popped_)
        return;
    popped_ = true;
    delay_.stop();
    if (enter_)
        enter_->stop();
    QPointer<VDialogRoute> alive(this);
    if (entry_ && page_) {
        exit_ = new kit::AnimationController(kExitMs, kit::OverlayLayer::of(entry_));
        exit_->setValue(1.0);
        connect(exit_, &kit::AnimationController::dismissed, exit_, &QObject::deleteLater);
        connect(exit_, &kit::AnimationController::valueChanged, host_.data(),
                qOverload<>(&QWidget::update));
        kit::SnapshotLayer::play(
            page_, exit_.data(),
            [this](double) {
                const double m = motion();
                return kit::SnapshotFrame{clamp01(contentOpacity()),
                                          kEntryScale + (1.0 - kEntryScale) * m,
                                          QPointF(0, (1.0 - m) * kEntryRise)};
            },
            true);
        entry_->removeAfter(exit_);
        exit_->reverse();
    }
    finish(result);
}

bool VDialogRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        dismiss();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QWidget* markAsQuestion(QWidget* content) {
    content->setProperty(kQuestionProperty, true);
    return content;
}

VDialogRoute* openVDialog(QWidget* context, VDialogBuilder builder, bool barrierDismissible) {
    // The dialog keeps the tokens of its opener for its whole life.
    const VTokens tokens = VThemeScope::of(context);
    auto* route = new VDialogRoute(barrierDismissible);
    auto* host = new DialogHost(route, tokens.scrim);
    route->setParent(host);
    route->host_ = host;

    auto* page = new VThemeScope(tokens);
    QWidget* content = builder ? builder(*route) : nullptr;
    if (!content)
        content = new QWidget;
    page->setChild(content);

    kit::OverlayOptions options;
    options.opener = context;
    options.placement = [](const kit::OverlayPlacementInput& input) {
        return input.bounds;
    };
    kit::OverlayEntry* entry =
        kit::OverlayLayer::of(context)->insert(kit::OverlayKind::Dialog, host, options);
    route->entry_ = entry;
    route->page_ = page;
    entry->installEventFilter(route);
    host->setPage(page, content);
    // Whatever the dialog holds typed is asked about before anything closes it, also when its
    // builder gave it no guard of its own.
    guardTypedInput(page,
                    [route = QPointer<VDialogRoute>(route)] { return route && route->isOpen(); });
    page->show();
    host->placePage();

    route->enter_ = new kit::AnimationController(VDialogRoute::kEntryMs, route);
    QObject::connect(route->enter_, &kit::AnimationController::valueChanged, host,
                     qOverload<>(&QWidget::update));
    kit::SnapshotLayer::play(page, route->enter_, [route](double) {
        const double m = route->motion();
        return kit::SnapshotFrame{clamp01(route->contentOpacity()),
                                  kEntryScale + (1.0 - kEntryScale) * m,
                                  QPointF(0, (1.0 - m) * kEntryRise)};
    });
    // Two frames of nothing first, so the content is laid out before it moves.
    route->delay_ = kit::AnimationDriver::instance().addTicker([route](qint64) {
        if (++route->framesWaited_ >= VDialogRoute::kEntryDelayFrames)
            route->startEntry();
    });
    return route;
}

// Confirmation

namespace {

constexpr int kConfirmGap = 10;
constexpr int kConfirmPadding = 24;

// The two answers of a confirmation: side by side, sharing the row, while the longer label
// fits in half of it; one over the other, each the whole width, when it does not (a long
// answer in a phone-wide window). Either way every label is drawn whole. A layout, so that a
// button that changes its size (its phone form) asks the dialog to measure again.
class ConfirmAnswersLayout : public QLayout {
public:
    ConfirmAnswersLayout(QWidget* parent, VButton* cancel, VButton* confirm)
        : QLayout(parent), cancel_(cancel), confirm_(confirm) {
        setContentsMargins(0, 0, 0, 0);
        addWidget(cancel);
        addWidget(confirm);
    }
    ~ConfirmAnswersLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    // The width at which both answers stand side by side with their labels whole.
    int sideBySideWidth() const {
        return 2 * std::max(cancel_->sizeHint().width(), confirm_->sizeHint().width()) +
               kConfirmGap;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override { return {sideBySideWidth(), rowHeight()}; }
    QSize minimumSize() const override {
        return {std::max(cancel_->sizeHint().width(), confirm_->sizeHint().width()), rowHeight()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return sideBySide(width)
                   ? rowHeight()
                   : cancel_->sizeHint().height() + kConfirmGap + confirm_->sizeHint().height();
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (sideBySide(rect.width())) {
            const int half = (rect.width() - kConfirmGap) / 2;
            cancel_->setGeometry(rect.left(), rect.top(), half, rowHeight());
            confirm_->setGeometry(rect.right() + 1 - half, rect.top(), half, rowHeight());
            return;
        }
        // In reading order, as in the row: the cancel first, the confirm under it.
        const int cancelHeight = cancel_->sizeHint().height();
        cancel_->setGeometry(rect.left(), rect.top(), rect.width(), cancelHeight);
        confirm_->setGeometry(rect.left(), rect.top() + cancelHeight + kConfirmGap, rect.width(),
                              confirm_->sizeHint().height());
    }

private:
    bool sideBySide(int width) const { return width >= sideBySideWidth(); }
    int rowHeight() const {
        return std::max(cancel_->sizeHint().height(), confirm_->sizeHint().height());
    }

    VButton* cancel_;
    VButton* confirm_;
    QList<QLayoutItem*> items_;
};

// The card and the width its answers need to stand side by side, padding included.
QWidget* confirmCard(VDialogRoute& route, const QString& confirmLabel, const QString& message,
                     const QString& title, const VConfirmOptions& options, int& answersWidth) {
    auto* cancel = new VButton({.keepLabel = true,
                                .onPressed = [&route] { route.pop(false); },
                                .label = QStringLiteral("Annulla"),
                                .variant = VVariant::secondary,
                                .size = VSize::lg,
                                .expand = true});
    // Written as a styled label so that it is shown but never offered to the assistant.
    auto* confirm =
        new VButton({.keepLabel = true,
                     .onPressed = [&route] { route.pop(true); },
                     .richLabel = confirmLabel.toHtmlEscaped(),
                     .variant = options.destructive ? VVariant::destructive : VVariant::primary,
                     .size = VSize::lg,
                     .expand = true});
    confirm->setObjectName(QStringLiteral("confirm"));
    auto* answers = new QWidget;
    auto* answersLayout = new ConfirmAnswersLayout(answers, cancel, confirm);
    QWidget* column =
        kit::Column{dialogText(title, 17, QFont::DemiBold, tone::foreground, Qt::AlignHCenter),
                    kit::Gap(8),
                    dialogText(message, 13.5, QFont::Normal, tone::muted, Qt::AlignHCenter),
                    kit::Gap(20), answers}
            .build();
    answersWidth = answersLayout->sideBySideWidth() + 2 * kConfirmPadding;

    auto* card = new DialogGlass(
        column, QMargins(kConfirmPadding, kConfirmPadding, kConfirmPadding, 20), true);
    card->setObjectName(QStringLiteral("confirm-card"));
    card->setAccessibleName(title);
    return card;
}

}  // namespace

QCoro::Task<bool> showVConfirm(QWidget* context, QString confirmLabel, QString message,
                               QString title, VConfirmOptions options) {
    // Built as named locals: GCC 12 destroys class temporaries of a co_await expression twice
    // when the awaiting coroutine finishes (its frame is freed after they already were).
    VDialogBuilder builder = [confirmLabel, message, title,
                              options](VDialogRoute& route) -> QWidget* {
        int answersWidth = 0;
        QWidget* card = confirmCard(route, confirmLabel, message, title, options, answersWidth);
        // Wider than asked when the answers need it to stand side by side; a window narrower
        // still stacks them.
        const double width = std::max(options.maxWidth, double(answersWidth));
        return markAsQuestion(new DialogCardPage(card, width + 2 * DialogCardPage::kRoom));
    };
    QCoro::Task<std::optional<bool>> answer = showVDialog<bool>(context, std::move(builder), true);
    const std::optional<bool> result = co_await std::move(answer);
    co_return result.value_or(false);
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString message, QString title) {
    QCoro::Task<bool> answer = showVConfirm(context, QStringLiteral("Elimina"), std::move(message),
                                            std::move(title), {.destructive = true});
    const bool confirmed = co_await std::move(answer);
    co_return confirmed;
}

GlassSurface* dialogGlass(QWidget* child, QMargins padding, bool highlight) {
    return new DialogGlass(child, padding, highlight);
}

// DialogCardPage

DialogCardPage::DialogCardPage(QWidget* card, double maxWidth, QWidget* parent)
    : QWidget(parent), maxWidth_(maxWidth) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (card)
        setCard(card);
}

void DialogCardPage::setCard(QWidget* card) {
    card_ = card;
    card->setParent(this);
    card->setProperty(kDialogSurfaceProperty, true);
    card->installEventFilter(this);
    placeCard();
}

QSize DialogCardPage::sizeHint() const {
    const int width = int(maxWidth_);
    return {width, cardHeightFor(width - 2 * kRoom) + 2 * kRoom};
}

int DialogCardPage::cardHeightFor(int cardWidth) const {
    if (!card_)
        return 0;
    if (card_->hasHeightForWidth())
        return card_->heightForWidth(cardWidth);
    return card_->sizeHint().height();
}

void DialogCardPage::placeCard() {
    if (!card_)
        return;
    const int outerWidth = std::min(int(maxWidth_), width());
    const int cardWidth = std::max(0, outerWidth - 2 * kRoom);
    const int limit = std::max(0, height() - kWindowMargin - 2 * kRoom);
    const int cardHeight = std::min(cardHeightFor(cardWidth), limit);
    card_->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth,
                       cardHeight);
}

void DialogCardPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

bool DialogCardPage::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        placeCard();
    return QWidget::event(event);
}

// VDialogFrame

VDialogFrame::VDialogFrame(VDialogFrameOptions options, QWidget* parent)
    : DialogCardPage(nullptr, options.maxWidth, parent), options_(std::move(options)) {
    QWidget* title = options_.titleLabel;
    if (title) {
        title->setFont(interFont(18, QFont::DemiBold));
    } else {
        title = dialogText(options_.title, 18, QFont::DemiBold, tone::foreground,
                           Qt::AlignLeft | Qt::AlignVCenter);
    }
    ToneText* subtitle = nullptr;
    if (!options_.subtitle.isEmpty()) {
        subtitle = dialogText(options_.subtitle, 13.5, QFont::Normal, tone::muted,
                              Qt::AlignLeft | Qt::AlignVCenter);
    }
    subtitle_ = subtitle;
    std::function<void()> onClose = options_.onClose;
    if (!onClose) {
        onClose = [this] {
            if (VDialogRoute* route = VDialogRoute::of(this))
                route->close();
        };
    }
    close_ = new VIconButton(
        {.icon = kDialogCloseGlyph, .onPressed = std::move(onClose), .size = 28, .iconSize = 15});
    close_->setAccessibleName(QStringLiteral("Chiudi"));
    if (options_.body) {
        options_.body->setSizePolicy(options_.body->sizePolicy().horizontalPolicy(),
                                     QSizePolicy::Ignored);
    }
    // The titles share the header's height when the close button is the taller; the body
    // takes what the card has left.
    QWidget* column =
        kit::Column{
            kit::Row{kit::padding(24, 20, 16, 0), kit::spacing(8),
                     kit::Flex(1, kit::Column{kit::spacing(4), kit::Flex(1, title),
                                              kit::Flex(1, subtitle)}),
                     kit::Align(Qt::AlignTop, close_)},
            kit::Gap(12),
            kit::Flex(1, kit::Column{kit::padding(24, 0, 24, 0), kit::Flex(1, options_.body)}),
            options_.actions ? kit::Column{kit::padding(24, 14, 24, 20), options_.actions}
                             : kit::Gap(20)}
            .build();

    setCard(new DialogGlass(column, QMargins(), true));
    setAccessibleName(options_.title);
}

void VDialogFrame::setSubtitle(const QString& subtitle) {
    options_.subtitle = subtitle;
    if (subtitle_)
        subtitle_->setText(subtitle);
}

int VDialogFrame::cardHeightFor(int cardWidth) const {
    // The body may be cut to fit; its own wish counts towards the natural height.
    int height = DialogCardPage::cardHeightFor(cardWidth);
    // A body whose height follows its width is already in the card's measure; one that does
    // not counts for nothing there (it may be cut), so its wish is added.
    if (options_.body && !options_.body->hasHeightForWidth())
        height += std::max(0, options_.body->sizeHint().height());
    return height;
}

// VFullScreenFrame

VFullScreenFrame::VFullScreenFrame(VFullScreenFrameOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(options_.title);
}

QSize VFullScreenFrame::sizeHint() const {
    const QWidget* top = window();
    return top != this ? top->size() : QSize(int(options_.maxWidth), 480);
}

void VFullScreenFrame::showEvent(QShowEvent* event) {
    if (!built_)
        build();
    QWidget::showEvent(event);
}

void VFullScreenFrame::build() {
    built_ = true;
    panel_ = kit::PanelHost::encloses(this);
    if (panel_) {
        auto* bar = new PanelBar({.title = options_.title, .backLabel = QStringLiteral("Chiudi")});
        close_ = bar->backButton();
        auto* box = new PanelBox;
        kit::Column{kit::padding(1),
                    kit::Flex(1, centredScroll(options_.body, options_.maxWidth, 20)),
                    options_.actions ? actionStrip(options_.actions, 14) : nullptr}
            .applyTo(box);
        kit::Column{bar, kit::Flex(1, box)}.applyTo(this);
        return;
    }
    setProperty(kDialogSurfaceProperty, true);
    close_ = new VButton({.keepLabel = true,
                          .onPressed =
                              [this] {
                                  if (VDialogRoute* route = VDialogRoute::of(this))
                                      route->close();
                              },
                          .label = QStringLiteral("Chiudi"),
                          .icon = kDialogCloseGlyph,
                          .variant = VVariant::ghost,
                          .size = VSize::sm});
    auto* top = new EdgeStrip(false);
    kit::Row{kit::padding(16, 12), kit::spacing(8), close_,
             kit::Flex(1, elidedTitle(options_.title))}
        .applyTo(top);
    kit::Column{top, kit::Flex(1, centredScroll(options_.body, options_.maxWidth, 16)),
                options_.actions ? actionStrip(options_.actions, 16) : nullptr}
        .applyTo(this);
}

void VFullScreenFrame::paintEvent(QPaintEvent*) {
    if (!built_ || panel_)
        return;
    QPainter(this).fillRect(rect(), fixed::sheetFill(VThemeScope::of(this).isDark));
}

}  // namespace vellutara
