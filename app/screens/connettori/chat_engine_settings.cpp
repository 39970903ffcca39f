/*
 * Draws one row per offered chat engine and sends the user's pick to the service. Three watched
 * values drive it: the preference gives the engines and the current one, and the two installation
 * lists tell which engines are linked. A change in one of them runs refresh, which rebuilds the
 * rows only for a different engine list and otherwise just updates their state. A tap goes from
 * the row to choose, which sends the request and then invalidates the preference, so the mark
 * moves once the new value is read back, not at the tap.
 */
#include "screens/connettori/chat_engine_settings.h"

#include "controls/accessible_role.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "core/lucide_icons.h"
#include "core/motori_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/connettori/connettori_parts.h"
#include "screens/connettori/motori.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

// The marker spans x 10 to 26 and the row's left padding comes to 38, which leaves 12 pixels
// before the label. The 10 in the padding and the one in paintRow must change together.
constexpr int kMarkerSize = 16;
constexpr double kThinRing = 1.5;
constexpr double kThickRing = 5.0;

QColor _settingMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

QColor _settingForeground(const VTokens& tokens) {
    return tokens.foreground;
}

}  // namespace

EngineRow::EngineRow(QString engine, std::function<void(const QString&)> onChoose, QWidget* parent)
    : Hoverable(parent), engine_(std::move(engine)), onChoose_(std::move(onChoose)) {
    setAccessibleRole(this, QAccessible::RadioButton);
    marker_ = new kit::AnimationController(kMarkerMs, this);
    connect(marker_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    label_ = new ToneText(QString(), {.pixelSize = text_size::kBody});
    Row{padding(10 + kMarkerSize + 12, 9, 10, 9), label_}.applyTo(this);
    setBuilder(
        [this](QPainter& painter, Hoverable&, bool hovered, bool) { paintRow(painter, hovered); });
    // setState casts the effect to QGraphicsOpacityEffect without checking it, so it has to be
    // installed before the first call below. The widget owns the effect.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    setState(false, false);
}

void EngineRow::setState(bool current, bool linked) {
    // The label is empty only in the constructor's call, because an unlinked row's text has at
    // least its suffix. That call places the marker at once. Later calls animate it, and only when
    // current changes, so a refresh with the same state does not restart the motion.
    const bool first = label_->text().isEmpty();
    if (current != current_ || first) {
        if (first)
            marker_->setValue(current ? 1.0 : 0.0);
        else if (current)
            marker_->forward();
        else
            marker_->reverse();
    }
    // text() reads linked_, so the new state is stored before the label and the accessible name
    // are filled from it.
    current_ = current;
    linked_ = linked;
    label_->setText(text());
    label_->setOptions(
        {.pixelSize = text_size::kBody, .colour = linked ? _settingForeground : _settingMuted});
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(linked ? 1.0 : kDimmed);
    setInteractive(linked);
    // An unlinked row loses its callback as well as its interactivity.
    setOnTap(linked ? std::function<void()>([this] { onChoose_(engine_); })
                    : std::function<void()>());
    setAccessibleName(text());
    update();
}

QString EngineRow::text() const {
    return motori::engineLabel(engine_) +
           (linked_ ? QString() : QStringLiteral(" — collega prima un account"));
}

double EngineRow::markerValue() const {
    return marker_->value();
}

void EngineRow::paintRow(QPainter& painter, bool hovered) {
    const VTokens& tokens = VThemeX::v(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.accent);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const double value = marker_->value();
    // The width goes from 1.5 to 5 with the marker's value, 3.25 at the halfway point. The colour
    // does not blend: it switches just past that point.
    const double ring = kThinRing + (kThickRing - kThinRing) * value;
    // Rings that show the control on the glass: the cards' hairline would all but vanish.
    const QColor colour = value > 0.5 ? tone::edge(tokens, tokens.primary)
                                      : tone::edge(tokens, tokens.mutedForeground);
    const QRectF box(10, (height() - kMarkerSize) / 2.0, kMarkerSize, kMarkerSize);
    QPen pen(colour, ring);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the inset of half the ring keeps the outer edge inside
    // the 16 pixel box and the ring thickens inwards. At width 5 the hole is 6 pixels across.
    painter.drawEllipse(box.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
}

ChatEngineSettings::ChatEngineSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("motore-chat"));
    auto* rows = new QWidget;
    QWidget* header = sectionHeader(lucide::kMessageSquare, title());
    Column{spacing(4), Keep(rowsLayout_, Column{spacing(2)})}.applyTo(rows);
    auto* intro = new ToneText(
        QStringLiteral("Quale assistente usare per la chat — collega prima l'account qui sotto "
                       "per poter scegliere Claude Code o Antigravity."),
        {.pixelSize = text_size::kBody, .colour = _settingMuted});
    section_ = new VSection({.header = header,
                             .child = Column{spacing(12), intro, rows}.build(),
                             .padding = kSectionPadding});
    Column{section_}.applyTo(this);
    // A child hidden explicitly is not shown along with its parent, so showEvent alone would not
    // start the watching; the owner has to call follow.
    setVisible(false);
}

ChatEngineSettings::~ChatEngineSettings() = default;

void ChatEngineSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void ChatEngineSettings::follow() {
    if (preference_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    // Without a scope above it the section watches nothing. preference_ stays inactive, so a later
    // call tries again.
    if (!container)
        return;
    preference_ = container->watch(chatEnginePrefProvider, [this] { refresh(); });
    claudeCode_ =
        container->watch(engineInstallationsProvider(motori::kClaudeCode), [this] { refresh(); });
    antigravity_ =
        container->watch(engineInstallationsProvider(motori::kAntigravity), [this] { refresh(); });
    // Draws from what the subscriptions hold already, without waiting for a change.
    refresh();
}

EngineRow* ChatEngineSettings::row(const QString& engine) const {
    for (EngineRow* row : rows_) {
        if (row->engine() == engine)
            return row;
    }
    return nullptr;
}

void ChatEngineSettings::refresh() {
    const kit::AsyncValue<Rec> preference = preference_.read();
    // A failed read hides the section as a first read still running does; the page has no
    // other way to tell which engine answers.
    if (!preference.value() || preference.hasError()) {
        setVisible(false);
        return;
    }
    const kit::AsyncValue<std::vector<Rec>> claudeCode = claudeCode_.read();
    const kit::AsyncValue<std::vector<Rec>> antigravity = antigravity_.read();
    // The comparison includes the order, so the same engines in another order also rebuild. Rows
    // that are kept let the rings animate from the old engine to the new one.
    const QStringList engines = motori::offeredEngines(*preference.value());
    if (engines != shownEngines_)
        rebuildRows(engines);
    const QString current = motori::currentEngine(*preference.value());
    for (EngineRow* row : rows_)
        row->setState(row->engine() == current,
                      motori::linked(row->engine(), claudeCode, antigravity));
    setVisible(true);
}

void ChatEngineSettings::rebuildRows(const QStringList& engines) {
    for (EngineRow* row : rows_) {
        // deleteLater waits for the event loop, so the row is hidden now and does not show beside
        // its replacement.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const QString& engine : engines) {
        auto* row = new EngineRow(engine, [this](const QString& chosen) { choose(chosen); });
        rows_.push_back(row);
        rowsLayout_->addWidget(row);
    }
    shownEngines_ = engines;
}

// The engine is taken by value because it is used again after the await, when the row that passed
// it may have been deleted.
QCoro::Task<> ChatEngineSettings::choose(QString engine) {
    // The section and its scope can both be destroyed while the request runs, so each is held by a
    // guarded pointer and tested again afterwards.
    const QPointer<ChatEngineSettings> self(this);
    const QPointer<kit::ProviderScope> scope(kit::ProviderScope::above(this));
    if (!scope)
        co_return;
    const auto api = scope->container().read(motoriApiProvider);
    try {
        QCoro::Task<> request = api->impostaMotore(engine);
        co_await std::move(request);
    } catch (const AppError&) {
        // A failure leaves the preference as it was, so the current row keeps its mark and only
        // the toast tells the user.
        if (self && self->isVisible())
            toast(self, QStringLiteral("Impossibile cambiare il motore chat."), {.error = true});
        co_return;
    }
    if (self && self->isVisible()) {
        toast(self, QStringLiteral("Motore chat impostato su \"") + motori::engineLabel(engine) +
                        QStringLiteral("\"."));
    }
    // This depends on the scope and not on the section: even if the section has gone, the stored
    // preference is out of date and must be read again.
    if (scope)
        scope->container().invalidate(chatEnginePrefProvider);
}

}  // namespace vellutara
