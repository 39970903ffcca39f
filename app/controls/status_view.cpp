#include "controls/status_view.h"

#include "controls/lucide_icon.h"
#include "controls/reveal.h"
#include "controls/skeleton_list.h"
#include "controls/v_button.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/scoped_value.h"
#include "kit/snapshot_animation.h"
#include "models/app_error.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {
namespace {

constexpr char32_t kEmptyGlyph = lucide::kInbox;
constexpr char32_t kStatusErrorGlyph = lucide::kAlertTriangle;
constexpr char32_t kRetryGlyph = lucide::kRefreshCw;
constexpr int kGlyphSize = 32;
constexpr double kPanelRadius = 22.0;
constexpr int kPanelPaddingX = 28;
constexpr int kPanelPaddingY = 24;
constexpr int kPanelMaxWidth = 460;
constexpr int kStatusTitleGap = 8;
constexpr int kDetailGap = 4;
constexpr int kRetryGap = 12;

QColor panelTint(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A Lucide glyph in a square of its size, coloured by the panel it sits in.
class GlyphBox final : public QWidget {
public:
    GlyphBox(char32_t glyph, std::function<QColor(const VTokens&)> color)
        : glyph_(glyph), color_(std::move(color)) {
        setFixedSize(kGlyphSize, kGlyphSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, QRectF(rect()), glyph_, kGlyphSize, color_(VThemeScope::of(this)));
    }

private:
    char32_t glyph_;
    std::function<QColor(const VTokens&)> color_;
};

// A wrapping text that asks for a width of its own but may be narrowed below it (a phone),
// wrapping onto more lines there instead of widening the page.
class PanelText final : public QLabel {
public:
    using QLabel::QLabel;

    void setPreferredWidth(int width) {
        preferred_ = width;
        updateGeometry();
    }
    QSize sizeHint() const override {
        const QSize natural = QLabel::sizeHint();
        return preferred_ > 0 ? QSize(preferred_, heightForWidth(preferred_)) : natural;
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int preferred_ = 0;
};

// The centred card of the empty and error states: a glyph, a title, an optional line of
// detail and, for errors, "Riprova". Texts are shown as plain text: the detail may be the
// service's own message.
class StatusPanel final : public QWidget {
public:
    explicit StatusPanel(bool error) : error_(error) {
        setMaximumWidth(kPanelMaxWidth);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(kPanelPaddingX, kPanelPaddingY, kPanelPaddingX, kPanelPaddingY);
        column_->setSpacing(0);
        glyph_ = new GlyphBox(error ? kStatusErrorGlyph : kEmptyGlyph, [error](const VTokens& v) {
            return error ? tone::destructive(v) : v.mutedForeground;
        });
        glyph_->setParent(this);
        title_ = label(interFont(text_size::kBody, QFont::DemiBold));
        detail_ = label(interFont(text_size::kSmall, QFont::Normal));
        VThemeScope::watch(this, [this] {
            restyle();
            update();
        });
    }

    void set(const QString& title, const std::optional<QString>& detail,
             std::function<void()> onRetry, bool retryOffered = true) {
        title_->setText(title);
        detail_->setText(detail.value_or(QString()));
        detail_->setVisible(detail.has_value());
        if (onRetry && !retry_) {
            retry_ = new VButton({.onPressed = std::move(onRetry),
                                  .label = QStringLiteral("Riprova"),
                                  .icon = kRetryGlyph,
                                  .variant = VVariant::outline,
                                  .size = VSize::normal,
                                  .offered = retryOffered},
                                 this);
        } else if (onRetry) {
            retry_->setOnPressed(std::move(onRetry));
        } else if (retry_) {
            // Later: it may be the button whose press is running now.
            retry_->hide();
            retry_->deleteLater();
            retry_ = nullptr;
        }
        arrange();
    }

    VButton* retry() const { return retry_; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        restyle();
    }

    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = squircle(box, kPanelRadius);
        if (error_)
            painter.fillPath(shape, panelTint(tokens.destructive, 0.06));
        painter.setPen(QPen(
            error_ ? panelTint(tokens.destructive, 0.3) : panelTint(tokens.mutedForeground, 0.35),
            1.0));
        painter.drawPath(shape);
    }

private:
    QLabel* label(const QFont& font) {
        auto* text = new PanelText(this);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setFont(font);
        return text;
    }

    void restyle() {
        const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
        if (!tokens)
            return;
        setTextColor(title_, error_ ? tone::destructive(*tokens) : tokens->foreground);
        setTextColor(detail_, tokens->mutedForeground);
    }

    // Top to bottom, the gaps only between what is there. The texts take the width of the
    // longer one, up to the panel's limit, and wrap beyond it.
    void arrange() {
        int natural = QFontMetrics(title_->font()).horizontalAdvance(title_->text());
        if (!detail_->isHidden()) {
            natural =
                std::max(natural, QFontMetrics(detail_->font()).horizontalAdvance(detail_->text()));
        }
        const int width = std::min(kPanelMaxWidth - 2 * kPanelPaddingX, natural + 1);
        static_cast<PanelText*>(title_)->setPreferredWidth(width);
        static_cast<PanelText*>(detail_)->setPreferredWidth(width);
        while (column_->count() > 0) delete column_->takeAt(0);
        column_->addWidget(glyph_, 0, Qt::AlignHCenter);
        column_->addSpacing(kStatusTitleGap);
        column_->addWidget(title_);
        if (!detail_->isHidden()) {
            column_->addSpacing(kDetailGap);
            column_->addWidget(detail_);
        }
        if (retry_) {
            column_->addSpacing(kRetryGap);
            column_->addWidget(retry_, 0, Qt::AlignHCenter);
            retry_->show();
        }
    }

    bool error_;
    QVBoxLayout* column_;
    GlyphBox* glyph_;
    QLabel* title_;
    QLabel* detail_;
    VButton* retry_ = nullptr;
};

// Room that draws nothing of its own, not even in a snapshot for a fade (QWidget::grab fills
// a widget's background unless it says it has none).
QWidget* transparentArea() {
    auto* area = new QWidget;
    area->setAttribute(Qt::WA_NoSystemBackground);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return area;
}

// The panel centred in all the room the view has.
QWidget* centred(StatusPanel* panel) {
    auto* area = transparentArea();
    kit::Column{kit::Flex(1, kit::Align(Qt::AlignCenter, panel))}.applyTo(area);
    return area;
}

// The panel has no meta-object of its own, so findChild<StatusPanel*> would take any widget.
StatusPanel* panelIn(QWidget* state) {
    if (!state)
        return nullptr;
    for (QWidget* child : state->findChildren<QWidget*>()) {
        if (auto* panel = dynamic_cast<StatusPanel*>(child))
            return panel;
    }
    return nullptr;
}

}  // namespace

StatusError::StatusError(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppError& failure) {
        text_ = failure.message();
    } catch (...) {
        text_ = kit::errorMessageOf(error);
    }
}

StatusError::StatusError(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const AppError*>(&error)) {
        text_ = failure->message();
    } else {
        text_ = QString::fromUtf8(error.what());
    }
}

StatusViewBase::StatusViewBase(QWidget* parent)
    : QWidget(parent), fade_(new kit::AnimationController(kFadeInMs, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Only the outgoing picture is painted by the view itself: while there is none, the fade
    // leaves the view alone (the incoming state animates in its own layer).
    connect(fade_, &kit::AnimationController::valueChanged, this, [this] {
        if (outgoing_.isNull())
            return;
        if (outgoingOpacity() <= 0.0)
            outgoing_ = QPixmap();
        update();
    });
    connect(fade_, &kit::AnimationController::completed, this, [this] {
        outgoing_ = QPixmap();
        update();
    });
}

// The timer is a ticker member: it ends with the view.
StatusViewBase::~StatusViewBase() = default;

bool StatusViewBase::isLoading() const {
    return frame_.loading && (!hasData() || unreadable_);
}

bool StatusViewBase::isFading() const {
    return fade_->isAnimating();
}

QWidget* StatusViewBase::content() const {
    if (shown_ != Shown::content || !current_)
        return nullptr;
    return static_cast<Reveal*>(current_)->child();
}

VButton* StatusViewBase::retryButton() const {
    if (shown_ != Shown::error)
        return nullptr;
    StatusPanel* panel = panelIn(current_);
    return panel ? panel->retry() : nullptr;
}

void StatusViewBase::apply(Frame frame, bool rebuildContent) {
    frame_ = std::move(frame);
    if (rebuildContent)
        unreadable_.reset();
    if (isLoading()) {
        if (!timer_.active() && !placeholder_)
            armTimer();
    } else {
        // The next load waits again before showing the placeholder.
        timer_.stop();
        placeholder_ = false;
    }
    showState(choose(), rebuildContent);
}

StatusViewBase::Shown StatusViewBase::choose() const {
    if (isLoading())
        return placeholder_ ? Shown::placeholder : Shown::waiting;
    if (hasData() && !unreadable_)
        return dataIsEmpty() ? Shown::empty : Shown::content;
    if (frame_.error || unreadable_)
        return Shown::error;
    return Shown::empty;
}

// On the animation clock, so tests decide it with the manual clock. A wait, not a motion: it
// keeps its length with reduced motion.
void StatusViewBase::armTimer() {
    auto& driver = kit::AnimationDriver::instance();
    timerStart_ = driver.now();
    timer_ = driver.addTicker([this](qint64 now) { onTimer(now); });
}

void StatusViewBase::onTimer(qint64 nowMs) {
    if (nowMs - timerStart_ < kPlaceholderDelayMs)
        return;
    timer_.stop();
    if (!isLoading())
        return;
    placeholder_ = true;
    showState(choose(), false);
}

void StatusViewBase::showState(Shown state, bool rebuildContent) {
    QWidget* built = nullptr;
    if (state == Shown::content && (rebuildContent || shown_ != Shown::content || !current_)) {
        built = tryBuildContent();
        if (!built)
            state = Shown::error;
    }
    if (current_ && state == shown_) {
        updateInPlace(built);
        return;
    }
    QWidget* previous = current_;
    QWidget* next = makeState(state, built);
    const bool animate =
        previous && isVisible() && !kit::AnimationDriver::instance().reduceMotion();
    // The waiting state draws nothing: there is nothing to fade out.
    if (animate && shown_ != Shown::waiting) {
        outgoing_ = previous->grab();
    } else {
        outgoing_ = QPixmap();
    }
    if (previous) {
        // Later: a press inside it ("Riprova") may be what changed the state.
        column_->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
    current_ = next;
    shown_ = state;
    column_->addWidget(next, 1);
    // In its place before it is shown: an entrance captures it as it will be laid out.
    next->setGeometry(contentsRect());

    if (!animate) {
        fade_->stop();
        next->show();
        update();
        // Arriving while the page enters under its snapshot: the state shows in the entering
        // page at once rather than popping in once it is at rest.
        if (!isVisible() && kit::SnapshotLayer::recaptureCovering(this)) {
            if (auto* reveal = qobject_cast<Reveal*>(next))
                reveal->skipEntrance();
        }
        return;
    }
    // Started first, so on every frame it moves before the entrance that reads it.
    fade_->setValue(0.0);
    fade_->forward();
    if (auto* reveal = qobject_cast<Reveal*>(next)) {
        // Its entrance carries the fade, so the two play as one.
        reveal->fadeWith(fade_);
        next->show();
    } else {
        next->show();
        if (state != Shown::waiting) {
            kit::SnapshotLayer::play(next, fade_, [](double value) {
                kit::SnapshotFrame frame;
                frame.opacity = kit::easeOutCubic(value);
                return frame;
            });
        }
    }
    update();
}

QWidget* StatusViewBase::tryBuildContent() {
    try {
        return buildContent();
    } catch (...) {
        // Thrown from a watcher's notification or a show event, it would reach the event loop
        // and leave the page blank: the data is refused here as a failed load would be.
        kit::detail::reportCallbackError("a StatusView's builder");
        unreadable_.emplace(std::current_exception());
        return nullptr;
    }
}

QString StatusViewBase::errorText() const {
    if (unreadable_)
        return unreadable_->text();
    return frame_.error ? frame_.error->text() : QString();
}

QWidget* StatusViewBase::makeState(Shown state, QWidget* built) {
    switch (state) {
        case Shown::waiting:
            return transparentArea();
        case Shown::placeholder:
            return new SkeletonList(kPlaceholderRows);
        case Shown::content:
            return new Reveal(built);
        case Shown::empty: {
            auto* panel = new StatusPanel(false);
            panel->set(frame_.emptyTitle, frame_.emptySubtitle, {});
            return new Reveal(centred(panel));
        }
        case Shown::error: {
            auto* panel = new StatusPanel(true);
            panel->set(errorTitle(), errorText(), frame_.onRetry, frame_.retryOffered);
            return centred(panel);
        }
    }
    return new QWidget;
}

void StatusViewBase::updateInPlace(QWidget* built) {
    switch (shown_) {
        case Shown::content:
            if (built)
                static_cast<Reveal*>(current_)->setChild(built);
            break;
        case Shown::empty:
            if (StatusPanel* panel = panelIn(current_))
                panel->set(frame_.emptyTitle, frame_.emptySubtitle, {});
            break;
        case Shown::error:
            if (StatusPanel* panel = panelIn(current_))
                panel->set(errorTitle(), errorText(), frame_.onRetry, frame_.retryOffered);
            break;
        case Shown::waiting:
        case Shown::placeholder:
            break;
    }
    // New data under an entrance still playing (this view's own or its page's) shows at once
    // rather than once the entrance is over.
    QWidget* inner = current_;
    if (auto* reveal = qobject_cast<Reveal*>(current_); reveal && reveal->child())
        inner = reveal->child();
    if (inner)
        kit::SnapshotLayer::recaptureCovering(inner);
}

// The outgoing state leaves in 160 ms on an ease-in cubic curve while the incoming one takes
// the 260 ms of the fade controller.
double StatusViewBase::outgoingOpacity() const {
    const double elapsed = fade_->value() * kFadeInMs;
    return kit::easeInCubic(1.0 - std::min(1.0, elapsed / kFadeOutMs));
}

void StatusViewBase::paintEvent(QPaintEvent*) {
    if (outgoing_.isNull())
        return;
    const double opacity = outgoingOpacity();
    if (opacity <= 0.0)
        return;
    // Underneath the incoming state, from the top centre, clipped to the view.
    QPainter painter(this);
    painter.setOpacity(opacity);
    const QSizeF size = outgoing_.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2.0, 0.0), outgoing_);
}

}  // namespace vellutara
