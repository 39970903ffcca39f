/*
 * Builds the page from a single record. The StatusView follows myStuffProvider and has
 * buildContent turn the record into a scrolling column of sections, unless _nothingPending finds
 * all three lists empty. The free functions make the rows and the notification and lock sections;
 * the drafts section is a method because its buttons call recover on the page. After a successful
 * recovery the provider is invalidated, and the new record comes back through the same path.
 */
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
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "models/shared_records.h"
#include "screens/my_stuff/my_stuff_provider.h"

#include <QDateTime>
#include <QPainter>
#include <QScrollArea>

namespace vellutara {
namespace {

using namespace kit::tree;

QColor pageForeground(const VTokens& tokens) {
    return tokens.foreground;
}

QColor pageMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The colour is a function of the tokens, not a fixed QColor, so it is picked from the theme's
// tokens by the text itself.
ToneText* pageText(const QString& value, double pixelSize, QFont::Weight weight = QFont::Normal,
                   std::function<QColor(const VTokens&)> colour = pageForeground) {
    return new ToneText(value,
                        {.pixelSize = pixelSize, .weight = weight, .colour = std::move(colour)});
}

QMargins sectionPadding() {
    return kSectionPadding;
}

// The title has to bring its own trailing space: "Bozze recuperabili " with 3 gives "Bozze
// recuperabili (3)".
QString counted(const QString& title, std::size_t count) {
    return title + QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
}

// Pads to two decimal digits with a leading zero: 5 gives "05", 12 stays "12". A longer number is
// not cut.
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
        // The colour is read at each paint, so a repaint after a theme change picks up the new
        // foreground.
        paintLucide(painter, rect(), MyStuffScreen::kLockIcon, MyStuffScreen::kHeaderIconSize,
                    VThemeX::v(this).foreground);
    }
};

QWidget* notificationRow(const Rec& notification) {
    // Only an object payload has a message; anything else leaves the text empty.
    const std::optional<Rec> payload = notification.o("payload");
    return Row{
        spacing(8), Align(Qt::AlignTop, new VBadge({.label = notification.s("type")})),
        Flex(1, Align(Qt::AlignTop, pageText(payload ? payload->s("message") : QString(), 14)))}
        .build();
}

// Has no text for an empty list, unlike the drafts and locks sections: buildContent leaves this
// section out when there are no notifications.
QWidget* notificationsSection(const std::vector<Rec>& notifications) {
    std::vector<Node> rows{spacing(MyStuffScreen::kNotificationGap)};
    for (const Rec& notification : notifications) rows.push_back(notificationRow(notification));
    auto* section =
        new VSection({.title = counted(QStringLiteral("Da non perdere "), notifications.size()),
                      .child = Column(rows).build(),
                      .padding = sectionPadding()});
    section->setObjectName(QStringLiteral("my-stuff-notifications"));
    return section;
}

QWidget* lockRow(const Rec& lock) {
    // A lock without a usable "locked_at" still gets a date: _dt counts it as 0, the start of the
    // epoch.
    auto* since =
        pageText(QStringLiteral("dal ") + _dt(lock.raw("locked_at")), 12, QFont::Normal, pageMuted);
    // Fixed keeps the date at the width of its text; the flexible label beside it takes the rest
    // of the row.
    since->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return Row{padding(0, MyStuffScreen::kLockPadding), spacing(12),
               Flex(1, pageText(_resourceLabel(lock), 14)), Align(Qt::AlignVCenter, since)}
        .build();
}

// The title is built by hand as a header because it carries an icon. It takes VSection's own title
// size, so a change of that size reaches this section as well.
QWidget* locksSection(const std::vector<Rec>& locks) {
    QWidget* header =
        Row{spacing(MyStuffScreen::kHeaderIconGap), Align(Qt::AlignVCenter, new HeaderIcon),
            Flex(1, Align(Qt::AlignVCenter,
                          pageText(counted(QStringLiteral("Lock attivi a tuo nome "), locks.size()),
                                   VSection::kTitleSize, QFont::DemiBold)))}
            .build();

    std::vector<Node> rows;
    for (const Rec& lock : locks) rows.push_back(lockRow(lock));
    // With no locks the section is still drawn, with "(0)" in its title and this sentence in place
    // of the rows.
    if (locks.empty())
        rows.push_back(pageText(MyStuffScreen::noLocks(), 14, QFont::Normal, pageMuted));
    auto* section = new VSection(
        {.header = header, .child = Column(rows).build(), .padding = sectionPadding()});
    section->setObjectName(QStringLiteral("my-stuff-locks"));
    return section;
}

// One entry in one list is enough to show the sections. These are the same three lists
// buildContent draws; a list added there must be tested here too, or a page holding only that list
// would count as empty.
bool _nothingPending(const Rec& stuff) {
    return stuff.l("notificationsUnread").empty() && stuff.l("drafts").empty() &&
           stuff.l("activeLocks").empty();
}

}  // namespace

QString _dt(const Json& value) {
    const QDateTime at = epochTime(jsonWhole(value).value_or(0));
    const QDate date = at.date();
    const QTime time = at.time();
    // The six values go into one arg call, which fills all the places in a single pass. Day, month
    // and the time parts are padded by _two, the year is written as it is: 1 March 2025, 09:05:03
    // gives "01/03/2025, 09:05:03".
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
    Column{Flex(1, scaffold_)}.applyTo(this);
}

MyStuffScreen::~MyStuffScreen() = default;

// Runs again for a new record and builds all the sections afresh; only scroll_ is carried over
// from one call to the next.
QWidget* MyStuffScreen::buildContent(const Rec& data) {
    const std::vector<Rec> notifications = data.l("notificationsUnread");
    // A null entry stands for a section that is not there. The Spacer at the end takes the spare
    // height, so short sections stay at the top.
    QWidget* sections =
        Column{spacing(kSectionGap),
               notifications.empty() ? nullptr : notificationsSection(notifications),
               draftsSection(data.l("drafts")), locksSection(data.l("activeLocks")), Spacer()}
            .build();

    // A fresh list (after a recovery) replaces the column in place, so the page keeps its place.
    return pageScroll(scroll_, sections);
}

QWidget* MyStuffScreen::draftsSection(const std::vector<Rec>& drafts) {
    std::vector<Node> rows;
    for (const Rec& draft : drafts) {
        // The divider goes before each row but the first, so three drafts give row, divider, row,
        // divider, row and none trails at the end.
        if (!rows.empty())
            rows.push_back(new VDivider);
        const QString reason = draft.s("reason");
        QWidget* texts =
            Column{spacing(2), pageText(_resourceLabel(draft), 14, QFont::Medium),
                   reason.isEmpty() ? nullptr : pageText(reason, 12, QFont::Normal, pageMuted)}
                .build();
        VButton* recoverButton = nullptr;
        // A draft that already has a "recovered_at" stays in the list but gets no button, so it
        // cannot be recovered a second time from here.
        if (draft.raw("recovered_at").is_null()) {
            // The id is copied out because the button outlives the loop's reference to the draft.
            const qint64 id = draft.id();
            // The task that recover returns is dropped here. A QCoro coroutine starts at once and
            // runs on without its task object, so the request still completes.
            recoverButton = new VButton({.onPressed = [this, id] { recover(id); },
                                         .label = QStringLiteral("Recupera"),
                                         .icon = kRecoverIcon,
                                         .variant = VVariant::outline,
                                         .size = VSize::sm});
        }
        rows.push_back(Row{padding(0, kDraftPadding), spacing(12), Flex(1, texts),
                           Align(Qt::AlignVCenter, recoverButton)}
                           .build());
    }
    if (drafts.empty())
        rows.push_back(pageText(noDrafts(), 14, QFont::Normal, pageMuted));
    auto* section =
        new VSection({.title = counted(QStringLiteral("Bozze recuperabili "), drafts.size()),
                      .child = Column(rows).build(),
                      .padding = sectionPadding()});
    section->setObjectName(QStringLiteral("my-stuff-drafts"));
    return section;
}

// Runs in two halves around the request: what needs the page is fetched before the wait, and after
// it the page is reached through self alone.
QCoro::Task<> MyStuffScreen::recover(qint64 id) {
    // The page can be destroyed while the request is under way. The QPointer then turns null,
    // whereas "this" would dangle.
    const QPointer<MyStuffScreen> self(this);
    // Read before the wait, while the page and its scope are there; the local lives in the
    // coroutine's frame until the request is done.
    const auto api = kit::ProviderScope::of(this).read(myStuffApiProvider);
    try {
        QCoro::Task<> request = api->recuperaBozza(id);
        co_await std::move(request);
    } catch (const AppError&) {
        // A recovery that fails is not reported: the lists stay as drawn.
        co_return;
    }
    // The draft has been recovered by now, but with the page gone there is nowhere to show the
    // toast and no list to refresh.
    if (!self)
        co_return;
    toast(self, recovered());
    // Makes the followed provider load again, which brings the updated lists back to buildContent.
    kit::ProviderScope::of(self).invalidate(myStuffProvider);
}

}  // namespace vellutara
