/*
 * Shows a page and, over it, a prompt offering to store a pending pair of credentials. The pending
 * provider drives everything: a change queues sync(), which compares the pending pair with the one
 * shown and opens or closes the layer. The buttons do not close the layer themselves; they clear
 * the pending pair, after storing the choice where there is one, and the closing follows from that
 * change. The fade's controller is shared by both directions, and the layer is removed when the
 * way out ends.
 */
#include "widgets/credentials_prompt.h"

#include "controls/accessible_role.h"
#include "controls/common_blocks.h"
#include "controls/field_box_look.h"
#include "controls/fixed_colours.h"
#include "controls/lucide_icon.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "core/cred_store.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/easing.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/snapshot_animation.h"
#include "state/auth_provider.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr int kBoxPadding = 12;
constexpr double kBoxRadius = 14.0;
constexpr int kIconSize = 16;
constexpr int kIconGap = 8;
constexpr int kActionsGap = 14;
constexpr char32_t kMailGlyph = lucide::kUser;
constexpr char32_t kSaveGlyph = lucide::kKeyRound;

// The Lucide glyph in the muted colour.
class MutedIcon : public QWidget {
public:
    explicit MutedIcon(char32_t glyph) : glyph_(glyph) {
        setFixedSize(kIconSize, kIconSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, rect(), glyph_, kIconSize, VThemeScope::of(this).mutedForeground);
    }

private:
    char32_t glyph_;
};

// One line of plain text, cut with an ellipsis where it does not fit.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text) : full_(text) {
        setTextFormat(Qt::PlainText);
        setFont(interFont(text_size::kBody));
        setAccessibleName(text);
        // The width hint is ignored, so a long address cannot widen the dialog; it is cut to the
        // width it is given.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
        followTokens(this, [this](const VTokens& tokens) {
            QPalette palette = this->palette();
            palette.setColor(QPalette::WindowText, tokens.foreground);
            setPalette(palette);
        });
    }
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The cut is made from the full text each time, so widening the label brings back what a
        // narrower width had removed.
        setText(kit::elidedLine(QFontMetrics(font()), full_, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString full_;
};

// The box holding the e-mail on offer: a faint veil with a hairline.
class EmailBox : public QWidget {
public:
    explicit EmailBox(QLabel* email) {
        Row{padding(kBoxPadding), spacing(kIconGap),
            Align(Qt::AlignVCenter, new MutedIcon(kMailGlyph)), Flex(1, email)}
            .applyTo(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half of the 1 px hairline, which would otherwise be cut at the widget's edge.
        const QPainterPath shape =
            squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius);
        painter.fillPath(shape, fixed::promptBoxFill(tokens.isDark));
        painter.strokePath(shape, QPen(tokens.border, 1.0));
    }
};

// The dialog's body. The frame adds its body's height to the card's own, and a body that
// reports a height for its width is already counted in the card's: this one states its
// height at its width as a plain size hint, so it is counted once.
class PromptBody : public QWidget {
public:
    // Taken off both sides of the card's maximum width to get the body's own, so it has to agree
    // with the padding the frame really uses.
    static constexpr int kFramePadding = 24;

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override {
        const int inner = int(CredentialsPrompt::kMaxWidth) - 2 * kFramePadding;
        // The height is measured at the current width, or at the inner width while there is none.
        // The hint's width stays the inner one in both cases, so only the height follows the
        // layout. The body needs its layout applied before the hint is asked for.
        const int width = this->width() > 0 ? this->width() : inner;
        return {inner, layout()->totalHeightForWidth(width)};
    }
};

// The dimmed window with the dialog in its centre; it takes every press while it stands.
class PromptLayer : public QWidget {
public:
    explicit PromptLayer(QWidget* dialog) {
        setAccessibleRole(this, QAccessible::Dialog);
        setAccessibleName(CredentialsPrompt::title());
        Column{Flex(1, dialog)}.applyTo(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgba(fixed::kPromptBackdrop));
    }
    // An ignored mouse event would travel on to the parent widgets. Accepting it stops it here,
    // and a press on the dimmed area does not dismiss the prompt.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

QString CredentialsPrompt::title() {
    return QStringLiteral("Salvare le credenziali?");
}

QString CredentialsPrompt::subtitle() {
    return QStringLiteral(
        "Email e password resteranno salvate in modo sicuro su questo computer (in un file "
        "cifrato) e all’apertura successiva entrerai da solo.");
}

CredentialsPrompt::CredentialsPrompt(QWidget* child, QWidget* parent)
    : QWidget(parent), fade_(new kit::AnimationController(kFadeMs, this)) {
    // The page and the prompt's layer share the grid's single cell, so both fill the widget and
    // the layer lies over the page.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    opacityAt_ = kit::easeOutCubic;
    layout->setSpacing(0);
    // Closing resets shown_ before the fade out, so an empty shown_ here means the layer has
    // finished leaving. If a new pair has been opened meanwhile, its layer must stay.
    connect(fade_, &kit::AnimationController::dismissed, this, [this] {
        if (!shown_)
            dropLayer();
    });
    setChild(child);
}

CredentialsPrompt::~CredentialsPrompt() = default;

void CredentialsPrompt::setChild(QWidget* child) {
    // Without this check, setting the same page again would delete it and then add the dead
    // pointer to the layout.
    if (child_ == child)
        return;
    delete child_.data();
    child_ = child;
    if (!child)
        return;
    static_cast<QGridLayout*>(layout())->addWidget(child, 0, 0);
    // A newly added child is stacked on top, so an open prompt has to be raised above it again.
    if (layer_)
        layer_->raise();
}

double CredentialsPrompt::opacity() const {
    return layer_ ? opacityAt_(fade_->value()) : 0.0;
}

void CredentialsPrompt::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scope is searched for from this widget upwards, so the search waits until the widget is
    // shown. If none is found, the next show tries again.
    if (!container_)
        follow();
}

void CredentialsPrompt::follow() {
    container_ = kit::ProviderScope::find(this);
    if (!container_)
        return;
    pending_ = container_->listen(
        pendingCredSaveProvider,
        [this](const std::optional<std::optional<CredPair>>&, const std::optional<CredPair>&) {
            // Changes that arrive before the queued call runs are merged into one sync(), which
            // reads only the latest value. Qt drops the call if the prompt is destroyed first.
            if (syncQueued_)
                return;
            syncQueued_ = true;
            QMetaObject::invokeMethod(this, &CredentialsPrompt::sync, Qt::QueuedConnection);
        });
    // Covers a pair that was already pending before the listener was in place.
    sync();
}

void CredentialsPrompt::sync() {
    // Cleared first, so a change made during this run can queue another.
    syncQueued_ = false;
    if (!pending_.active())
        return;
    const std::optional<CredPair> pending = pending_.read();
    // If the pair is cleared and the same one set again before the queued call runs, nothing
    // differs here and the open prompt is left alone.
    if (pending == shown_)
        return;
    if (pending)
        open(*pending);
    else
        close();
}

void CredentialsPrompt::open(const CredPair& pair) {
    shown_ = pair;
    storing_ = false;
    dropLayer();
    buildLayer(pair);
    layer_->show();
    layer_->raise();
    // A pair that replaces one already at full opacity takes its place without fading in again.
    if (fade_->value() >= 1.0)
        return;
    // close() leaves its own curve here, so the way in has to restore this one before the fade
    // plays.
    opacityAt_ = kit::easeOutCubic;
    fade_->setValue(0.0);
    kit::SnapshotLayer::play(layer_, fade_, [this](double value) {
        return kit::SnapshotFrame{.opacity = opacityAt_(value)};
    });
    fade_->forward();
}

void CredentialsPrompt::close() {
    // Reset before the fade starts, because the handler of the fade's end removes the layer only
    // when no pair is shown.
    shown_.reset();
    storing_ = false;
    if (!layer_)
        return;
    // From now on the pointer reaches the page.
    layer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Out from where the fade stands, eased over the run as the way in is.
    const double from = opacity();
    const double start = fade_->value();
    opacityAt_ = [from, start](double value) {
        // Turns the falling value into progress from 0 to 1. Closing from a fade that stood at
        // 0.5, a value of 0.25 gives 1 - 0.25 / 0.5 = 0.5, half of the way out. A start of 0
        // counts as already finished, which avoids dividing by zero.
        const double run = start > 0.0 ? 1.0 - value / start : 1.0;
        return from * (1.0 - kit::easeOutCubic(run));
    };
    const auto frameAt = [this](double value) {
        return kit::SnapshotFrame{.opacity = opacityAt_(value)};
    };
    // The snapshot is a widget of its own, so it has to let the pointer through as well as the
    // layer.
    if (kit::SnapshotLayer* snapshot = kit::SnapshotLayer::play(layer_, fade_, frameAt, true))
        snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_->reverse();
}

void CredentialsPrompt::buildLayer(const CredPair& pair) {
    email_ = new ElidedLabel(pair.email);
    neverAsk_ = new VButton({.keepLabel = true,
                             .onPressed = [this] { choose(Choice::neverAsk); },
                             .label = QStringLiteral("Non chiedere più"),
                             .variant = VVariant::ghost,
                             .size = VSize::normal});
    notNow_ = new VButton({.keepLabel = true,
                           .onPressed = [this] { notNow(); },
                           .label = QStringLiteral("Non ora"),
                           .variant = VVariant::outline,
                           .size = VSize::normal});
    save_ = new VButton({.keepLabel = true,
                         .onPressed = [this] { choose(Choice::save); },
                         .label = QStringLiteral("Salva"),
                         .icon = kSaveGlyph,
                         .variant = VVariant::primary,
                         .size = VSize::normal});

    auto* body = new PromptBody;
    Column{new EmailBox(email_), Gap(kActionsGap),
           new DialogActions({neverAsk_, notNow_, save_}, true), Spacer()}
        .applyTo(body);

    // The card itself is at most kMaxWidth wide; the page around it keeps room for its shadow.
    frame_ = new VDialogFrame({.title = title(),
                               .subtitle = subtitle(),
                               .body = body,
                               .maxWidth = kMaxWidth + 2 * DialogCardPage::kRoom,
                               .onClose = [this] {
                                   // Closing the dialog counts as "Non ora": nothing is stored.
                                   notNow();
                               }});
    layer_ = new PromptLayer(frame_);
    static_cast<QGridLayout*>(layout())->addWidget(layer_, 0, 0);
}

void CredentialsPrompt::dropLayer() {
    if (!layer_)
        return;
    // The members are cleared before the deletion, so none of them points into a layer that is
    // going away. Hiding takes it off the screen at once, while the deferred deletion lets events
    // still in progress inside it finish.
    QWidget* layer = layer_;
    layer_ = nullptr;
    frame_ = nullptr;
    email_ = nullptr;
    save_ = notNow_ = neverAsk_ = nullptr;
    layer->hide();
    layer->deleteLater();
}

void CredentialsPrompt::choose(Choice choice) {
    // The layer stays up while the choice is being stored, so a second press in that time is
    // ignored.
    if (!shown_ || storing_)
        return;
    storing_ = true;
    // The pair is passed by value, as shown_ can change or be reset before the storing ends.
    store(QPointer<CredentialsPrompt>(this), choice, *shown_);
}

QCoro::Task<> CredentialsPrompt::store(QPointer<CredentialsPrompt> prompt, Choice choice,
                                       CredPair pair) {
    if (choice == Choice::save) {
        QCoro::Task<> saving = CredStore::save(pair.email, pair.password);
        co_await std::move(saving);
    } else {
        QCoro::Task<> storing = CredStore::setNeverAsk(true);
        co_await std::move(storing);
    }
    // The prompt may have been destroyed during the await; the choice is stored by now in any
    // case.
    if (!prompt)
        co_return;
    // If another pair has been opened meanwhile, open() has already reset the flag, and a storing
    // of that pair may be running, which must not be unlocked from here.
    if (prompt->shown_ == pair)
        prompt->storing_ = false;
    prompt->clearPending(pair);
}

void CredentialsPrompt::notNow() {
    if (shown_)
        clearPending(*shown_);
}

void CredentialsPrompt::clearPending(const CredPair& pair) {
    if (!container_)
        return;
    // Only the pair that was dealt with is cleared. When the storing of one pair ends after
    // another has become pending, the newer one keeps its prompt.
    if (container_->read(pendingCredSaveProvider) == pair)
        container_->notifier(pendingCredSaveProvider).clear();
}

}  // namespace vellutara
