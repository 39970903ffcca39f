#include "controls/v_dialog.h"

#include "controls/common_blocks.h"
#include "controls/fixed_colours.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/easing.h"
#include "kit/overlay_layer.h"
#include "kit/panel_host.h"
#include "kit/snapshot_animation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {

namespace {

constexpr char32_t kCloseGlyph = lucide::kX;
constexpr double kEntryScale = 0.965;
constexpr double kEntryRise = 12.0;
constexpr double kDialogRadius = 26.0;
constexpr double kPanelBoxRadius = 18.0;
constexpr char kDialogSurfaceProperty[] = "vellutaraDialogSurface";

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
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(padding, padding, padding, padding);
    if (body) {
        // No horizontal alignment: the body takes the width up to its maximum, centred.
        body->setMaximumWidth(int(maxWidth));
        row->addWidget(body, 1, Qt::AlignTop);
    }
    scroll->setWidget(holder);
    // setWidget turns the background on; the sheet or the panel box shows through instead.
    holder->setAutoFillBackground(false);
    return scroll;
}

QWidget* actionStrip(QWidget* actions, int padding) {
    auto* strip = new EdgeStrip(true);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(padding, padding, padding, padding);
    row->addStretch(1);
    row->addWidget(actions);
    return strip;
}

// The whole window under the dialog: the scrim, which takes every press and dismisses a
// dismissible dialog, and the centred page.
class DialogHost : public QWidget {
public:
    DialogHost(VDialogRoute* route, QColor scrim) : route_(route), scrim_(std::move(scrim)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QStringLiteral("Finestra di dialogo"));
    }

    void setPage(QWidget* page, QWidget* content) {
        page_ = page;
        content_ = content;
        page->setParent(this);
        content->installEventFilter(this);
        placePage();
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

void VDialogRoute::dismiss() {
    if (barrierDismissible_)
        pop();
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

QWidget* confirmCard(VDialogRoute& route, const QString& confirmLabel, const QString& message,
                     const QString& title, const VConfirmOptions& options) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleLabel = dialogText(title, 17, QFont::DemiBold, tone::foreground, Qt::AlignHCenter);
    layout->addWidget(titleLabel);
    layout->addSpacing(8);
    auto* messageLabel = dialogText(message, 13.5, QFont::Normal, tone::muted, Qt::AlignHCenter);
    layout->addWidget(messageLabel);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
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
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    layout->addLayout(buttons);

    auto* card = new DialogGlass(column, QMargins(24, 24, 24, 20), true);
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
        QWidget* card = confirmCard(route, confirmLabel, message, title, options);
        return new DialogCardPage(card, options.maxWidth + 2 * DialogCardPage::kRoom);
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
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 16, 0);
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    if (options_.titleLabel) {
        options_.titleLabel->setFont(interFont(18, QFont::DemiBold));
        titles->addWidget(options_.titleLabel);
    } else {
        titles->addWidget(dialogText(options_.title, 18, QFont::DemiBold, tone::foreground,
                                     Qt::AlignLeft | Qt::AlignVCenter));
    }
    if (!options_.subtitle.isEmpty()) {
        titles->addWidget(dialogText(options_.subtitle, 13.5, QFont::Normal, tone::muted,
                                     Qt::AlignLeft | Qt::AlignVCenter));
    }
    header->addLayout(titles, 1);
    std::function<void()> onClose = options_.onClose;
    if (!onClose) {
        onClose = [this] {
            if (VDialogRoute* route = VDialogRoute::of(this))
                route->pop();
        };
    }
    close_ = new VIconButton(
        {.icon = kCloseGlyph, .onPressed = std::move(onClose), .size = 28, .iconSize = 15});
    close_->setAccessibleName(QStringLiteral("Chiudi"));
    header->addWidget(close_, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(12);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 0);
    if (options_.body) {
        options_.body->setSizePolicy(options_.body->sizePolicy().horizontalPolicy(),
                                     QSizePolicy::Ignored);
        body->addWidget(options_.body);
    }
    layout->addLayout(body, 1);
    if (options_.actions) {
        auto* actions = new QVBoxLayout;
        actions->setContentsMargins(24, 14, 24, 20);
        actions->addWidget(options_.actions);
        layout->addLayout(actions);
    } else {
        layout->addSpacing(20);
    }

    setCard(new DialogGlass(column, QMargins(), true));
    setAccessibleName(options_.title);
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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (panel_) {
        auto* bar = new PanelBar({.title = options_.title, .backLabel = QStringLiteral("Chiudi")});
        close_ = bar->backButton();
        column->addWidget(bar);
        auto* box = new PanelBox;
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(1, 1, 1, 1);
        inside->setSpacing(0);
        inside->addWidget(centredScroll(options_.body, options_.maxWidth, 20), 1);
        if (options_.actions)
            inside->addWidget(actionStrip(options_.actions, 14));
        column->addWidget(box, 1);
        return;
    }
    setProperty(kDialogSurfaceProperty, true);
    auto* top = new EdgeStrip(false);
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(8);
    close_ = new VButton({.keepLabel = true,
                          .onPressed =
                              [this] {
                                  if (VDialogRoute* route = VDialogRoute::of(this))
                                      route->pop();
                              },
                          .label = QStringLiteral("Chiudi"),
                          .icon = kCloseGlyph,
                          .variant = VVariant::ghost,
                          .size = VSize::sm});
    bar->addWidget(close_);
    bar->addWidget(elidedTitle(options_.title), 1);
    column->addWidget(top);
    column->addWidget(centredScroll(options_.body, options_.maxWidth, 16), 1);
    if (options_.actions)
        column->addWidget(actionStrip(options_.actions, 16));
}

void VFullScreenFrame::paintEvent(QPaintEvent*) {
    if (!built_ || panel_)
        return;
    QPainter(this).fillRect(rect(), fixed::sheetFill(VThemeScope::of(this).isDark));
}

}  // namespace vellutara
