#include "screens/my_stuff/my_stuff_screen.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/lucide_icon.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "core/my_stuff_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "models/shared_records.h"
#include "screens/my_stuff/my_stuff_provider.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellutara {
namespace {

QColor foreground(const VTokens& tokens) {
    return tokens.foreground;
}

QColor muted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* text(const QString& value, double pixelSize, QFont::Weight weight = QFont::Normal,
               std::function<QColor(const VTokens&)> colour = foreground) {
    return new ToneText(value,
                        {.pixelSize = pixelSize, .weight = weight, .colour = std::move(colour)});
}

QWidget* column(int spacing, QMargins margins = {}) {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return widget;
}

QVBoxLayout* columnOf(QWidget* widget) {
    return static_cast<QVBoxLayout*>(widget->layout());
}

QMargins sectionPadding() {
    return kSectionPadding;
}

QString counted(const QString& title, std::size_t count) {
    return title + QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
}

QString _two(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The lock glyph of the locks section's header, in the colour of its title.
class HeaderIcon : public QWidget {
public:
    HeaderIcon() { setFixedSize(MyStuffScreen::kHeaderIconSize, MyStuffScreen::kHeaderIconSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, rect(), MyStuffScreen::kLockIcon, MyStuffScreen::kHeaderIconSize,
                    VThemeX::v(this).foreground);
    }
};

QWidget* notificationRow(const Rec& notification) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new VBadge({.label = notification.s("type")}), 0, Qt::AlignTop);
    // Only an object payload has a message; anything else leaves the text empty.
    const std::optional<Rec> payload = notification.o("payload");
    line->addWidget(text(payload ? payload->s("message") : QString(), 14), 1, Qt::AlignTop);
    return row;
}

QWidget* notificationsSection(const std::vector<Rec>& notifications) {
    auto* body = column(MyStuffScreen::kNotificationGap);
    for (const Rec& notification : notifications)
        body->layout()->addWidget(notificationRow(notification));
    auto* section =
        new VSection({.title = counted(QStringLiteral("Da non perdere "), notifications.size()),
                      .child = body,
                      .padding = sectionPadding()});
    section->setObjectName(QStringLiteral("my-stuff-notifications"));
    return section;
}

QWidget* lockRow(const Rec& lock) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    const int pad = MyStuffScreen::kLockPadding;
    line->setContentsMargins(0, pad, 0, pad);
    line->setSpacing(12);
    line->addWidget(text(_resourceLabel(lock), 14), 1);
    auto* since =
        text(QStringLiteral("dal ") + _dt(lock.raw("locked_at")), 12, QFont::Normal, muted);
    since->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(since, 0, Qt::AlignVCenter);
    return row;
}

QWidget* locksSection(const std::vector<Rec>& locks) {
    auto* header = new QWidget;
    auto* heading = new QHBoxLayout(header);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(MyStuffScreen::kHeaderIconGap);
    heading->addWidget(new HeaderIcon, 0, Qt::AlignVCenter);
    heading->addWidget(text(counted(QStringLiteral("Lock attivi a tuo nome "), locks.size()),
                            VSection::kTitleSize, QFont::DemiBold),
                       1, Qt::AlignVCenter);

    auto* body = column(0);
    for (const Rec& lock : locks) body->layout()->addWidget(lockRow(lock));
    if (locks.empty())
        body->layout()->addWidget(text(MyStuffScreen::noLocks(), 14, QFont::Normal, muted));
    auto* section = new VSection({.header = header, .child = body, .padding = sectionPadding()});
    section->setObjectName(QStringLiteral("my-stuff-locks"));
    return section;
}

bool _nothingPending(const Rec& stuff) {
    return stuff.l("notificationsUnread").empty() && stuff.l("drafts").empty() &&
           stuff.l("activeLocks").empty();
}

}  // namespace

QString _dt(const Json& value) {
    const QDateTime at = epochTime(jsonWhole(value).value_or(0));
    const QDate date = at.date();
    const QTime time = at.time();
    return QStringLiteral("%1/%2/%3, %4:%5:%6")
        .arg(_two(date.day()), _two(date.month()), QString::number(date.year()), _two(time.hour()),
             _two(time.minute()), _two(time.second()));
}

QString _resourceLabel(const Rec& resource) {
    const QString label = resource.s("resource_label");
    return label.isEmpty() ? resource.s("resource_key") : label;
}

QString MyStuffScreen::pageDescription() {
    return QStringLiteral(
        "Notifiche non lette, bozze recuperabili e risorse che hai in "
        "lavorazione (lock attivi).");
}

QString MyStuffScreen::emptyMessage() {
    return QStringLiteral(
        "Nessuna azione in sospeso, nessuna bozza da recuperare, nessun lock "
        "attivo a tuo nome.");
}

QString MyStuffScreen::noLocks() {
    return QStringLiteral("Nessuna risorsa in lavorazione esclusiva in questo momento.");
}

MyStuffScreen::MyStuffScreen(QWidget* parent) : QWidget(parent) {
    body_ = new StatusView<Rec>(
        {.builder = [this](const Rec& data) { return buildContent(data); },
         .onRetry = [this] { kit::ProviderScope::of(this).invalidate(myStuffProvider); },
         .isEmpty = _nothingPending,
         .emptyTitle = emptyTitle(),
         .emptySubtitle = emptyMessage()});
    body_->follow(myStuffProvider);
    scaffold_ = new ModuleScaffold(
        {.title = pageTitle(), .description = pageDescription(), .child = body_}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);
}

MyStuffScreen::~MyStuffScreen() = default;

QWidget* MyStuffScreen::buildContent(const Rec& data) {
    auto* sections = column(kSectionGap);
    QList<QWidget*> parts;
    const std::vector<Rec> notifications = data.l("notificationsUnread");
    if (!notifications.empty())
        parts << notificationsSection(notifications);
    parts << draftsSection(data.l("drafts")) << locksSection(data.l("activeLocks"));
    for (QWidget* part : parts) sections->layout()->addWidget(part);
    columnOf(sections)->addStretch(1);

    // A fresh list (after a recovery) replaces the column in place, so the page keeps its place.
    return pageScroll(scroll_, sections);
}

QWidget* MyStuffScreen::draftsSection(const std::vector<Rec>& drafts) {
    auto* body = column(0);
    bool first = true;
    for (const Rec& draft : drafts) {
        if (!first)
            body->layout()->addWidget(new VDivider);
        first = false;
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, kDraftPadding, 0, kDraftPadding);
        line->setSpacing(12);
        auto* texts = column(2);
        texts->layout()->addWidget(text(_resourceLabel(draft), 14, QFont::Medium));
        const QString reason = draft.s("reason");
        if (!reason.isEmpty())
            texts->layout()->addWidget(text(reason, 12, QFont::Normal, muted));
        line->addWidget(texts, 1);
        if (draft.raw("recovered_at").is_null()) {
            const qint64 id = draft.id();
            line->addWidget(new VButton({.onPressed = [this, id] { recover(id); },
                                         .label = QStringLiteral("Recupera"),
                                         .icon = kRecoverIcon,
                                         .variant = VVariant::outline,
                                         .size = VSize::sm}),
                            0, Qt::AlignVCenter);
        }
        body->layout()->addWidget(row);
    }
    if (drafts.empty())
        body->layout()->addWidget(text(noDrafts(), 14, QFont::Normal, muted));
    auto* section =
        new VSection({.title = counted(QStringLiteral("Bozze recuperabili "), drafts.size()),
                      .child = body,
                      .padding = sectionPadding()});
    section->setObjectName(QStringLiteral("my-stuff-drafts"));
    return section;
}

QCoro::Task<> MyStuffScreen::recover(qint64 id) {
    const QPointer<MyStuffScreen> self(this);
    const auto api = kit::ProviderScope::of(this).read(myStuffApiProvider);
    try {
        QCoro::Task<> request = api->recuperaBozza(id);
        co_await std::move(request);
    } catch (const AppError&) {
        // A recovery that fails is not reported: the lists stay as drawn.
        co_return;
    }
    if (!self)
        co_return;
    toast(self, recovered());
    kit::ProviderScope::of(self).invalidate(myStuffProvider);
}

}  // namespace vellutara
