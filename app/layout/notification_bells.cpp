/*
 * Puts two bells in the window, one for mail and one for system notices, each with a count and a
 * popover listing its newest entries. Provider changes reach a bell's listeners, which store the
 * data and call recompute; that leads to refresh, which sets the count and emits changed, and an
 * open popover then refills itself. Taps and clear buttons go the other way: they call the service
 * and invalidate the providers, so the outcome returns through the same listeners. Requests run as
 * coroutines that can outlast the bell, hence the weak pointers checked after each wait.
 */
#include "layout/notification_bells.h"

#include "controls/capped_scroll.h"
#include "controls/lucide_icon.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_popover.h"
#include "core/formatting.h"
#include "core/notifiche_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/saturating.h"
#include "layout/nav_items.h"
#include "models/rec.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {
namespace {

using detail::hasValue;
using detail::isNumber;
using detail::textAt;
using namespace kit::tree;

constexpr char32_t kClearIcon = lucide::kTrash2;
constexpr char32_t kGoIcon = lucide::kExternalLink;
constexpr double kPopoverWidth = 384.0;
// A bell lists the newest of each kind and sends to the full page for the rest: a row is a
// widget, and a hundred thousand of them held the window for minutes.
constexpr std::size_t kBellRows = 100;

// The lists and the summary counts come from separate providers. Invalidating just one would let a
// bell's count disagree with the rows under it.
void invalidateNotifications(kit::ProviderContainer& container) {
    container.invalidate(systemNotificationsProvider);
    container.invalidate(mailNotificationsProvider);
    container.invalidate(notificationsSummaryProvider);
}

// A full-width hairline in the border colour.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), VThemeScope::of(this).border);
    }
};

ToneText* heading(const QString& text) {
    return new ToneText(text, {.pixelSize = 12, .weight = QFont::DemiBold, .colour = tone::muted});
}

QWidget* padded(QWidget* child, QMargins margins) {
    return Column{padding(margins.left(), margins.top(), margins.right(), margins.bottom()),
                  Flex(1, child)}
        .build();
}

// The line under a bell's rows that counts those it leaves to the full page.
QWidget* moreLine(std::size_t more, const QString& one, const QString& many) {
    return padded(new ToneText(countPhrase(qint64(more), one, many),
                               {.pixelSize = 13, .colour = tone::muted}),
                  QMargins(12, 10, 12, 12));
}

// "Svuota" beside a section's title: the icon and the word, red while hovered.
class ClearLink : public Hoverable {
public:
    explicit ClearLink(std::function<void()> onTap) {
        setAccessibleName(QStringLiteral("Svuota"));
        setOnTap(std::move(onTap));
        // The width covers what paintEvent draws: a 14 px icon, a gap up to x = 18 and 48 px for
        // the word.
        setFixedSize(QSize(66, 20));
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        const QColor colour = isHovered() ? tokens.destructive : tokens.mutedForeground;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF iconBox(0, (height() - 14) / 2.0, 14, 14);
        paintLucide(painter, iconBox, kClearIcon, 14, colour);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Svuota"));
    }
};

// The trailing spacer takes the free width, so the buttons stay together at the left at their own
// size.
QWidget* footerOf(std::vector<VButton*> buttons) {
    std::vector<kit::Node> row{padding(8), spacing(8)};
    for (VButton* button : buttons) row.emplace_back(button);
    row.push_back(Spacer());
    return Column{new Hairline, Row(row)}.build();
}

// Starts the coroutine and drops its handle; a QCoro task goes on running after its Task object is
// destroyed. The strings are moved into by-value parameters, so they live in the coroutine's frame
// and not in the caller's.
void clearLater(QWidget* context, QStringList categories, QString what) {
    QCoro::Task<> task = _clear(context, std::move(categories), std::move(what));
    Q_UNUSED(task);
}

// The data of a provider, or nothing while it has none.
template <class T>
T valueOr(const kit::AsyncValue<T>& value) {
    // Missing data becomes a default-constructed value, so the bells treat a provider that has not
    // answered yet like one with nothing to show.
    return value.value() ? *value.value() : T();
}

// Takes the provider's data into `held`; false when it is what is held already: a read under
// way keeps it on show, and a re-read whose answer had not changed gives it again. The bells
// read again every 15 s, and an open popover drawn anew each time went through a hundred
// thousand notifications for nothing.
template <class T>
bool tookNewValue(T& held, const kit::AsyncValue<T>& next) {
    T value = valueOr(next);
    if (value == held)
        return false;
    held = std::move(value);
    return true;
}

// Lists are compared by identity: an unchanged answer hands on the very list read before.
bool tookNewValue(NotificationList& held, const kit::AsyncValue<NotificationList>& next) {
    // For notification lists overload resolution prefers this plain function to the template
    // above, so both the mail and the system listeners get the identity check without asking for
    // it.
    NotificationList list = valueOr(next);
    if (list.sameAs(held))
        return false;
    held = std::move(list);
    return true;
}

void goTo(QWidget* context, const QString& path, const std::function<void()>& close) {
    // The router is looked up first, so nothing after close() needs the context any more, and it
    // is held weakly in case closing takes it away too.
    const QPointer<kit::Router> router = kit::Router::of(context);
    close();
    if (router)
        router->go(path);
}

// The scope arrives as a weak pointer because the coroutine outlasts the call that started it. It
// is tested once before the request and again after the wait, as it may have been destroyed in
// between.
QCoro::Task<> markReadOnService(QPointer<kit::ProviderScope> scope, qint64 id) {
    if (!scope)
        co_return;
    const auto api = scope->container().read(notificheApiProvider);
    try {
        QCoro::Task<> request = api->segnaLetta(id);
        co_await std::move(request);
    } catch (const std::exception&) {
        // The row stays until the next refresh; the navigation has happened anyway.
        co_return;
    }
    if (scope)
        invalidateNotifications(scope->container());
}

}  // namespace

// ---- Clearing and opening ----

QCoro::Task<> _clear(QWidget* context, QStringList categories, QString what) {
    // Both objects can be destroyed while the question or the request is pending, so after the
    // first wait only these weak pointers are used, never the raw context.
    const QPointer<QWidget> element = context;
    const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(context);
    QCoro::Task<bool> asking =
        showVConfirm(context, QStringLiteral("OK"),
                     QStringLiteral("Eliminare ") + what +
                         QStringLiteral("? L'operazione non si può annullare."),
                     QStringLiteral("Conferma"));
    const bool confirmed = co_await std::move(asking);
    // Only the scope is required from here on. If the widget has gone while the question was open,
    // the deletion still goes ahead and just the closing message is left out.
    if (!confirmed || !scope)
        co_return;
    const auto api = scope->container().read(notificheApiProvider);
    std::optional<qint64> cleared;
    try {
        QCoro::Task<std::optional<qint64>> request = api->svuota(std::move(categories));
        cleared = co_await std::move(request);
    } catch (const std::exception&) {
        co_return;
    }
    if (!cleared)
        co_return;
    const qint64 removed = *cleared;
    // Comes before the test of the widget: whoever else watches these providers needs the new data
    // even when there is nowhere left to show the message.
    if (scope)
        invalidateNotifications(scope->container());
    if (!element)
        co_return;
    toast(element, countPhrase(removed, QStringLiteral("%1 notifica eliminata."),
                               QStringLiteral("%1 notifiche eliminate.")));
}

// Marks the notification as read and opens its target. The request runs on its own: the navigation
// neither waits for the answer nor depends on its success.
void _markAndGo(QWidget* context, const AppNotification& notification,
                std::function<void()> close) {
    const Json payload = notification.payload.json();
    // A mail is marked through its mail id, even if the notification already has a read time. Any
    // other notification, including a mail one without an id in its payload, is marked by its own
    // id and only while unread.
    if (notification.category == QLatin1String("mail") && hasValue(payload, "mailId")) {
        // Stays empty when the payload has no numeric connectorId; the mail is then marked without
        // naming an account.
        std::optional<qint64> account;
        if (isNumber(payload, "connectorId"))
            account = Rec::of(payload).i("connectorId");
        if (const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(context)) {
            QCoro::Task<> marking =
                markMailRead(scope->container(), jsonText(payload["mailId"]), account);
            Q_UNUSED(marking);
        }
    } else if (!notification.readAt) {
        QCoro::Task<> marking =
            markReadOnService(kit::ProviderScope::above(context), notification.id);
        Q_UNUSED(marking);
    }
    goTo(context, _target(notification), close);
}

// ---- BellBase ----

BellBase::BellBase(char32_t icon, QString tooltip, QWidget* parent)
    : QWidget(parent), icon_(icon), tooltip_(std::move(tooltip)) {}

BellBase::~BellBase() = default;

// Called from the subclass constructors, and needed before popover(), which dereferences what is
// created here. The height limit is passed as a function, not a number, because it is asked for
// again at each press.
void BellBase::setUp(std::function<QWidget*(std::function<void()> close)> content,
                     std::function<std::optional<double>()> maxHeight) {
    popover_ = new VPopover(
        [this, maxHeight](VPopoverState& state) -> QWidget* {
            bell_ = new BellButton(
                icon_, 0,
                [this, &state, maxHeight] {
                    // The limit is set before the toggle, so the popover opens with the height
                    // that suits the window now and not the one it had when the bell was built.
                    VPopoverOptions options = state.options();
                    options.maxHeight = maxHeight();
                    state.setOptions(options);
                    state.toggle();
                },
                tooltip_);
            return bell_;
        },
        std::move(content),
        {.align = PopAlign::end, .width = kPopoverWidth, .gap = 6, .padding = QMargins()});
    Row{Flex(1, popover_)}.applyTo(this);
    setFixedSize(BellButton::kSide, BellButton::kSide);
}

VPopoverState& BellBase::popover() const {
    return popover_->state();
}

// Reports zero until the popover has built its button, the same gap that refresh() guards against.
qint64 BellBase::count() const {
    return bell_ ? bell_->count() : 0;
}

kit::ProviderContainer* BellBase::container() const {
    return kit::ProviderScope::find(this);
}

// computeCount belongs to the subclass and reads its fields, so these must be up to date before
// the call. The count is set before the signal goes out, so whoever handles changed() finds it
// current.
void BellBase::refresh() {
    if (bell_)
        bell_->setCount(computeCount());
    Q_EMIT changed();
}

void BellBase::showEvent(QShowEvent* event) {
    // Subscribing waits for the first show: a bell under construction may have no provider scope
    // above it, and its subclass part does not exist yet. The flag stops later shows from
    // subscribing again; when no container is found it stays false, and the next show tries once
    // more.
    if (!watching_) {
        if (kit::ProviderContainer* found = container()) {
            watching_ = true;
            watchProviders(*found);
        }
    }
    QWidget::showEvent(event);
}

// ---- MailNotifications ----

MailNotifications::MailNotifications(QWidget* parent)
    : BellBase(kIcon, QStringLiteral("Notifiche mail"), parent) {
    // The popover gets no height limit of its own here, because the list of mails is capped by its
    // scroll area.
    setUp([this](std::function<void()> close) { return buildContent(std::move(close)); },
          [] { return std::optional<double>(); });
}

void MailNotifications::watchProviders(kit::ProviderContainer& container) {
    // The values come with each change: a listener may not read what is notifying it.
    mailsSub_ =
        container.listen(mailNotificationsProvider,
                         [this](const auto&, const kit::AsyncValue<NotificationList>& next) {
                             if (tookNewValue(mails_, next))
                                 recompute();
                         });
    readIdsSub_ =
        container.listen(readMailIdsProvider, [this](const auto&, const QSet<QString>& next) {
            readIds_ = next;
            recompute();
        });
    // The starting values are taken directly, without the comparison the listeners make, so the
    // count is worked out once even when the data equal the empty defaults.
    mails_ = valueOr(mailsSub_.read());
    readIds_ = readIdsSub_.read();
    recompute();
}

void MailNotifications::recompute() {
    // The entries must be replaced before refresh(), whose signal makes an open popover read them
    // at once.
    entries_ = unreadMails(mails_, readIds_);
    refresh();
}

// Builds the fixed frame once, with heading, list, empty text and footer; the fill function below
// then replaces only the rows and switches between the list and the empty text.
QWidget* MailNotifications::buildContent(std::function<void()> close) {
    auto* content = new QWidget;
    content->setFixedWidth(int(kPopoverWidth));

    // The rows are replaced on every change, so their column stays a plain layout.
    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    auto* list = new CappedScroll(rows, [](const QWidget&) { return kListCap; });
    auto* empty = padded(new ToneText(QStringLiteral("Nessuna mail nuova."),
                                      {.pixelSize = 14, .colour = tone::muted}),
                         QMargins(12, 16, 12, 16));

    // The callbacks below are kept by buttons and rows and check this weak pointer, so a press
    // that comes after the bell has gone does nothing.
    const QPointer<QWidget> self = this;
    // Starts without a handler; fill sets one when there are mails and takes it away when there
    // are none.
    auto* clear = new VButton({.onPressed = {},
                               .label = QStringLiteral("Svuota"),
                               .icon = kClearIcon,
                               .variant = VVariant::ghost,
                               .size = VSize::sm});
    auto* toMail = new VButton({.onPressed =
                                    [self, close] {
                                        if (self)
                                            goTo(self, QStringLiteral("/mail"), close);
                                    },
                                .label = QStringLiteral("Vai alla posta"),
                                .icon = kGoIcon,
                                .variant = VVariant::ghost,
                                .size = VSize::sm});
    Column{padded(heading(QStringLiteral("NUOVE MAIL")), QMargins(12, 10, 12, 10)), new Hairline,
           Flex(1, list), empty, footerOf({clear, toMail})}
        .applyTo(content);

    // Captures the widgets as plain pointers. That holds because they all live under the content
    // widget, and the connection made at the end breaks when that widget is destroyed.
    auto fill = [this, self, rows, rowsColumn, list, empty, clear, close] {
        // Later: the tap of a row may be what changed the list.
        while (QLayoutItem* item = rowsColumn->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                // Taking an item out of the layout does not remove its widget from the parent.
                // Hiding it at once keeps the old row from showing among the new ones until the
                // event loop deletes it.
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        // With 250 unread mails this makes 100 rows and one closing line for the remaining 150.
        const std::size_t shown = std::min(entries_.size(), kBellRows);
        for (std::size_t index = 0; index < shown; ++index) {
            const AppNotification& mail = entries_[index];
            const MailRowText text = mailRowText(mail);
            // The tap handler holds its own copy of the mail, since the entries may be replaced
            // between the drawing of the row and the tap.
            auto* row = new NotifRow(
                mail,
                [self, mail, close] {
                    if (self)
                        _markAndGo(self, mail, close);
                },
                detail::leadingCircle(text.initials, 0), text.sender, text.subject, text.preview);
            rowsColumn->addWidget(row);
        }
        if (entries_.size() > shown)
            rowsColumn->addWidget(moreLine(entries_.size() - shown,
                                           QStringLiteral("Un'altra mail nuova nella posta."),
                                           QStringLiteral("Altre %1 mail nuove nella posta.")));
        const bool any = !entries_.empty();
        list->setVisible(any);
        empty->setVisible(!any);
        // The number is copied into the handler, so the question names the mails counted at the
        // last fill.
        const qint64 listed = qint64(entries_.size());
        clear->setOnPressed(any ? std::function<void()>([self, listed] {
            if (self)
                clearLater(self, {QStringLiteral("mail")},
                           countPhrase(listed, QStringLiteral("la notifica mail"),
                                       QStringLiteral("tutte le %1 notifiche mail")));
        })
                                : std::function<void()>());
        // The rows widget takes the size of its new content first; then the layout around the list
        // is told to ask for its size again.
        rows->adjustSize();
        list->updateGeometry();
    };
    fill();
    // The content widget is the connection's context: each opened popover refills itself as long
    // as its content exists, and the connection ends with it.
    connect(this, &BellBase::changed, content, fill);
    return content;
}

// ---- SystemNotifications ----

const std::vector<SystemNotifications::Section>& SystemNotifications::sections() {
    // The order here is the order in the popover. Each key must equal both the category of the
    // notifications and the key in the summary, as the rows are picked by the one and the count by
    // the other.
    static const std::vector<Section> kSections{
        {QStringLiteral("gestione"), QStringLiteral("Sistema")},
        {QStringLiteral("errore"), QStringLiteral("Errori")},
    };
    return kSections;
}

SystemNotifications::SystemNotifications(QWidget* parent)
    : BellBase(kIcon, QStringLiteral("Notifiche di sistema"), parent) {
    // The height limit is a share of the window's height, measured at each press. It covers the
    // whole popover, since the sections have no capped list of their own.
    setUp([this](std::function<void()> close) { return buildContent(std::move(close)); },
          [this] { return std::optional<double>(window()->height() * kHeightShare); });
}

void SystemNotifications::watchProviders(kit::ProviderContainer& container) {
    // Three sources that may answer in any order: the summary feeds the count, the list feeds the
    // rows, and the type data give titles and icons. Each one that brings something new redraws,
    // so rows drawn before the type data arrive get their proper titles afterwards.
    summarySub_ = container.listen(
        notificationsSummaryProvider,
        [this](const auto&, const kit::AsyncValue<std::map<QString, qint64>>& next) {
            if (tookNewValue(counts_, next))
                recompute();
        });
    listSub_ = container.listen(systemNotificationsProvider,
                                [this](const auto&, const kit::AsyncValue<NotificationList>& next) {
                                    if (tookNewValue(all_, next))
                                        recompute();
                                });
    typeSub_ = container.listen(
        notificationTypeMetaProvider,
        [this](const auto&, const kit::AsyncValue<std::map<QString, NotifTypeMeta>>& next) {
            if (tookNewValue(types_, next))
                recompute();
        });
    counts_ = valueOr(summarySub_.read());
    all_ = valueOr(listSub_.read());
    types_ = valueOr(typeSub_.read());
    recompute();
}

void SystemNotifications::recompute() {
    // There is no derived list to update, unlike in the mail bell: the count and the sections are
    // worked out from the stored data when asked for.
    refresh();
}

// Adds up the summary's figures, not the rows: 3 under "gestione" and 2 under "errore" give 5. A
// category absent from the summary adds zero, one without a section is ignored, and the sum
// saturates instead of overflowing.
qint64 SystemNotifications::computeCount() const {
    qint64 total = 0;
    for (const Section& section : sections()) {
        const auto found = counts_.find(section.key);
        total = kit::saturatingAdd(total, found == counts_.end() ? 0 : found->second);
    }
    return total;
}

NotificationList SystemNotifications::entriesOf(const QString& key) const {
    return all_.where(
        [&key](const AppNotification& notification) { return notification.category == key; });
}

QWidget* SystemNotifications::buildContent(std::function<void()> close) {
    auto* content = new QWidget;
    content->setFixedWidth(int(kPopoverWidth));
    // The sections are rebuilt on every change, so their column stays a plain layout.
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);

    const QPointer<QWidget> self = this;
    auto* clearAll = new VButton({.onPressed = {},
                                  .label = QStringLiteral("Svuota tutto"),
                                  .icon = kClearIcon,
                                  .variant = VVariant::ghost,
                                  .size = VSize::sm});
    auto* seeAll = new VButton({.onPressed =
                                    [self, close] {
                                        if (self)
                                            goTo(self, QStringLiteral("/notifications"), close);
                                    },
                                .label = QStringLiteral("Vedi tutte"),
                                .icon = kGoIcon,
                                .variant = VVariant::ghost,
                                .size = VSize::sm});
    Column{Flex(1, body), footerOf({clearAll, seeAll})}.applyTo(content);

    // Rebuilds every section from scratch, headings included, because the clear link and the empty
    // text come and go with the entries.
    auto fill = [this, self, body, bodyColumn, clearAll, close] {
        while (QLayoutItem* item = bodyColumn->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        bool any = false;
        bool first = true;
        for (const Section& section : sections()) {
            const NotificationList entries = entriesOf(section.key);
            any = any || !entries.empty();
            // The separator goes in before each section but the first, so none is left hanging
            // under the last one.
            if (!first)
                bodyColumn->addWidget(new Hairline);
            first = false;
            QWidget* clear = nullptr;
            if (!entries.empty()) {
                // countPhrase has to put in the number first, because arg() replaces the lowest
                // marker left. Five entries give "tutte le 5 notifiche", after which %2 takes the
                // title; the singular phrase has only %2.
                const QString what =
                    countPhrase(qint64(entries.size()), QStringLiteral("la notifica \"%2\""),
                                QStringLiteral("tutte le %1 notifiche \"%2\""))
                        .arg(section.title);
                const QStringList categories{section.key};
                clear = new ClearLink([self, categories, what] {
                    if (self)
                        clearLater(self, categories, what);
                });
            }
            bodyColumn->addWidget(
                Row{padding(12, 10), spacing(6), Flex(1, heading(section.title.toUpper())), clear}
                    .build());
            bodyColumn->addWidget(new Hairline);
            if (entries.empty()) {
                bodyColumn->addWidget(padded(new ToneText(QStringLiteral("Nessuna notifica."),
                                                          {.pixelSize = 14, .colour = tone::muted}),
                                             QMargins(12, 16, 12, 16)));
                continue;
            }
            // The limit holds for each section by itself, so the two together can reach 200 rows.
            const std::size_t shown = std::min(entries.size(), kBellRows);
            for (std::size_t index = 0; index < shown; ++index) {
                const AppNotification& notification = entries[index];
                const auto type = types_.find(notification.type);
                // A type without a description, or one whose description has not arrived yet,
                // shows its raw type name as the title and the default icon.
                const bool described = type != types_.end();
                const char32_t icon = notificationIcon(described ? type->second.icon : QString());
                const QString title = described ? type->second.label : notification.type;
                const QString message =
                    textAt(notification.payload.json(), "message").value_or(QString());
                bodyColumn->addWidget(new NotifRow(
                    notification,
                    [self, notification, close] {
                        if (self)
                            _markAndGo(self, notification, close);
                    },
                    detail::leadingCircle(QString(), icon), title, message, std::nullopt));
            }
            if (entries.size() > shown)
                bodyColumn->addWidget(
                    moreLine(entries.size() - shown,
                             QStringLiteral("Un'altra notifica nella pagina Notifiche."),
                             QStringLiteral("Altre %1 notifiche nella pagina Notifiche.")));
        }
        // The categories are written out here and not taken from sections(), so a section added
        // there has to be added here as well for this button to clear it.
        clearAll->setOnPressed(any ? std::function<void()>([self] {
            if (self)
                clearLater(self, {QStringLiteral("gestione"), QStringLiteral("errore")},
                           QStringLiteral("tutte le notifiche di sistema ed errori"));
        })
                                   : std::function<void()>());
        body->updateGeometry();
    };
    fill();
    // Runs again for any change of the bell's data while this content exists; the weak pointer
    // inside the handlers covers the bell, the context argument covers the widgets.
    connect(this, &BellBase::changed, content, fill);
    return content;
}

}  // namespace vellutara
