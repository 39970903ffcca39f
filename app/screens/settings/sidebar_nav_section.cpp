/*
 * Draws a card of reorderable rows over a watched provider and posts changes without touching the
 * rows itself. SidebarNav needs a provider container from the widget tree, so attach is tried from
 * the constructor, after a parent change and on show until a subscription holds. From then on
 * refresh sorts the incoming list into drawn_, and build makes rows_ match it one to one. A press
 * runs move or changeVisibility, which both go through send; send invalidates the provider on
 * success, and the new list comes back through refresh.
 */
#include "screens/settings/sidebar_nav_section.h"

#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_icon_button.h"
#include "controls/v_switch.h"
#include "core/preferenze_api.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/scoped_value.h"
#include "models/app_error.h"
#include "screens/settings/settings_tile_colours.h"
#include "state/shared_state.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {
namespace {

QString upName(const QString& label) {
    return QStringLiteral("Sposta su: ") + label;
}

QString downName(const QString& label) {
    return QStringLiteral("Sposta giù: ") + label;
}

}  // namespace

SidebarNavRow::SidebarNavRow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    up_ = new VIconButton({.icon = kUpIcon, .size = kButtonSize, .iconSize = kButtonIconSize});
    down_ = new VIconButton({.icon = kDownIcon, .size = kButtonSize, .iconSize = kButtonIconSize});
    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    switch_ = new VSwitch;

    kit::Row{kit::padding(8, 4), kit::spacing(2),      up_,         down_,
             kit::Gap(8),        kit::Flex(1, label_), kit::Gap(8), switch_}
        .applyTo(this);

    // The label's font and palette depend on both the theme and the entry, so the theme hook and
    // setEntry share restyleLabel.
    followTokens(label_, [this](const VTokens&) { restyleLabel(); });
}

void SidebarNavRow::setEntry(const SidebarNavPref& entry, bool first, bool last,
                             std::function<void(int)> onMove, std::function<void(bool)> onSwitch) {
    entry_ = entry;
    // A button without an action is drawn faded and takes no taps.
    up_->setOnPressed(first ? std::function<void()>() : [onMove] { onMove(-1); });
    // Both handlers hold a copy of onMove. A list of one entry is first and last at once, so
    // neither button moves it.
    down_->setOnPressed(last ? std::function<void()>() : [onMove] { onMove(+1); });
    up_->setAccessibleName(upName(entry.label));
    down_->setAccessibleName(downName(entry.label));
    label_->setText(entry.label);
    switch_->setValue(entry.visible);
    switch_->setOnChanged(std::move(onSwitch));
    UiFieldLabel::set(this, entry.label);
    // Runs after entry_ is set, because the strike-out and the colour are read from its visible
    // flag.
    restyleLabel();
}

void SidebarNavRow::restyleLabel() {
    QFont font = interFont(kLabelSize);
    font.setStrikeOut(!entry_.visible);
    label_->setFont(font);
    // A row that is not yet under a theme keeps its palette, while the font is set regardless.
    if (const VTokens* tokens = kit::ScopedValue<VTokens>::find(label_)) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText,
                         entry_.visible ? tokens->foreground : tokens->mutedForeground);
        label_->setPalette(palette);
    }
}

void SidebarNavRow::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(fixed::sidebarRowFill(tokens.isDark));
    // The one-pixel pen is centred on the path, so the half-pixel inset keeps the whole line
    // inside the widget.
    painter.drawPath(squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
}

QString SidebarNav::hint() {
    return QStringLiteral(
        "Riordina o nascondi le voci del menu principale. Chat e i moduli personalizzati non "
        "sono qui: restano sempre nella loro posizione.");
}

std::vector<SidebarNavPref> SidebarNav::sorted(std::vector<SidebarNavPref> entries) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const SidebarNavPref& a, const SidebarNavPref& b) { return a.order < b.order; });
    return entries;
}

SidebarNav::SidebarNav(QWidget* parent) : QWidget(parent) {
    // The section comes with the first list.
    kit::Keep(column_, kit::Column{}).applyTo(this);
    attach();
}

SidebarNav::~SidebarNav() = default;

bool SidebarNav::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // Showing or hiding itself in the middle of being put into a layout would leave the
        // section out of that layout's geometry: it waits for the next turn.
        QMetaObject::invokeMethod(this, &SidebarNav::attach, Qt::QueuedConnection);
    } else if (event->type() == QEvent::Show) {
        attach();
    }
    return QWidget::event(event);
}

void SidebarNav::attach() {
    // Parent changes and shows keep calling this; an active subscription ends it here, so the
    // provider is watched once.
    if (prefs_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    prefs_ = container->watch(sidebarNavPrefsProvider, [this] { refresh(); });
    // Draws what the provider holds now instead of waiting for its next change.
    refresh();
}

void SidebarNav::refresh() {
    // A refresh keeps the last list on show, so the rows change only when a new list arrives.
    const kit::AsyncValue<std::vector<SidebarNavPref>> prefs = prefs_.read();
    // No value and an empty list end alike: the rows go and the widget hides, while section_ stays
    // for the next list.
    if (!prefs.value() || prefs.value()->empty()) {
        drawn_.clear();
        for (SidebarNavRow* row : std::exchange(rows_, {})) delete row;
        hide();
        return;
    }
    std::vector<SidebarNavPref> next = sorted(*prefs.value());
    if (next != drawn_ || rows_.isEmpty()) {
        drawn_ = std::move(next);
        build();
    }
    show();
}

void SidebarNav::build() {
    // Built once; later calls change just the rows inside rowColumn_.
    if (!section_) {
        QWidget* body =
            kit::Column{kit::spacing(12),
                        new ToneText(hint(), {.pixelSize = kTextSize,
                                              .colour =
                                                  [](const VTokens& tokens) {
                                                      return tokens.mutedForeground;
                                                  }}),
                        kit::Keep(rowColumn_, kit::Column{kit::spacing(kRowGap)}).build()}
                .build();
        section_ = new VSection({.title = title(), .child = body, .padding = kSectionPadding});
        // Aligned, the section takes the height its width needs rather than its one-line hint.
        column_->addWidget(section_);
    }
    // Rows are reused by position: going from five entries to three deletes the last two, and
    // going from five to six adds one at the end. setEntry below then refills them, so a row is
    // not tied to one key for good.
    const int count = int(drawn_.size());
    while (rows_.size() > count) delete rows_.takeLast();
    while (rows_.size() < count) {
        auto* row = new SidebarNavRow;
        rowColumn_->addWidget(row);
        rows_.append(row);
    }
    for (int index = 0; index < count; ++index) {
        // The visibility handler holds the key, which stays right wherever the entry stands. The
        // move handler holds the position, which stays valid because build binds it again whenever
        // a changed list is drawn.
        const QString key = drawn_[size_t(index)].key;
        rows_[index]->setEntry(
            drawn_[size_t(index)], index == 0, index == count - 1,
            [this, index](int step) { move(index, step); },
            [this, key](bool visible) { changeVisibility(key, visible); });
    }
}

QCoro::Task<> SidebarNav::move(int index, int step) {
    std::vector<SidebarNavPref> next = drawn_;
    const int other = index + step;
    // Step -1 at index 0 gives -1, and step +1 on the last of four gives 4; both end here without
    // a request.
    if (index < 0 || other < 0 || index >= int(next.size()) || other >= int(next.size()))
        co_return;
    std::swap(next[size_t(index)], next[size_t(other)]);
    // The service gets the whole order, not the swap: a, b, c with move(2, -1) is sent as a, c, b.
    // drawn_ is left as it is.
    QStringList keys;
    for (const SidebarNavPref& entry : next) keys << entry.key;
    QCoro::Task<> sending =
        send([keys](const PreferenzeApi& api) { return api.impostaOrdine(keys); });
    co_await std::move(sending);
}

QCoro::Task<> SidebarNav::changeVisibility(QString key, bool visible) {
    QCoro::Task<> sending = send(
        [key, visible](const PreferenzeApi& api) { return api.impostaVisibilita(key, visible); });
    co_await std::move(sending);
}

QCoro::Task<> SidebarNav::send(std::function<QCoro::Task<>(const PreferenzeApi&)> request) {
    // The widget may be deleted while the request is awaited, so nothing after the await uses this
    // directly. The window is noted beforehand, since it can no longer be asked for once the
    // section is gone.
    const QPointer<SidebarNav> self(this);
    const QPointer<QWidget> window(this->window());
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const auto api = container->read(preferenzeApiProvider);
    try {
        QCoro::Task<> sending = request(*api);
        co_await std::move(sending);
    } catch (const AppError&) {
        // Not reported: the rows stay as drawn and the preferences are not read again.
        co_return;
    }
    // The change is made on the service even when the page has closed meanwhile; the sidebar
    // (kept for the session) must still read it, so the window's providers are invalidated.
    QWidget* target = self ? static_cast<QWidget*>(self.data()) : window.data();
    // With section and window both gone there is no scope to reach the provider through.
    if (!target)
        co_return;
    if (kit::ProviderContainer* scope = kit::ProviderScope::find(target))
        scope->invalidate(sidebarNavPrefsProvider);
}

}  // namespace vellutara
