/*
 * Connects the notification list, the type descriptions and the module preference to a grid of
 * category cards, and sends the cards' actions to the service. The first show sets up three
 * watches; refresh takes in a new list and fillGrid passes each card its part of it. Actions do
 * not edit the list: call and callRemoving await the request and then invalidate the providers,
 * and the new read brings the change back through refresh. The selection is kept here, per
 * category. Code that resumes after an await checks that the page still exists before using it.
 */
#include "screens/notifiche/notifiche_screen.h"

#include "controls/form_blocks.h"
#include "controls/page_scroll.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/v_dialog.h"
#include "core/formatting.h"
#include "core/notifiche_api.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/module_scaffold.h"
#include "screens/notifiche/notifica_detail.h"
#include "screens/notifiche/notifiche_categories.h"
#include "screens/notifiche/notifiche_category_card.h"
#include "screens/notifiche/notifiche_provider.h"
#include "screens/proposte/proposal_panels.h"
#include "state/shared_state.h"
#include "widgets/module_customize_button.h"

#include <QScrollArea>
#include <QTimer>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

const QString kModuleKey = QStringLiteral("notifications");

}  // namespace

QString NotificheScreen::pageDescription() {
    return QStringLiteral(
        "Tre widget per severità — sistema e gestione, mail, errori. Le più recenti sempre in "
        "cima, le lette scendono in fondo.");
}

NotificheScreen::NotificheScreen(std::optional<qint64> openId, QWidget* parent)
    : QWidget(parent), openId_(openId) {
    // The builder ignores its argument and fills from list_, so list_ has to be current before
    // setAsync is called.
    body_ = new StatusView<NotificationList>(
        {.builder = [this](const NotificationList&) -> QWidget* {
             // The one grid is kept across reads, so the cards keep their scroll places.
             if (!grid_)
                 grid_ = new NotificheGrid;
             fillGrid();
             return grid_;
         },
         .onRetry =
             [this] {
                 // Lets refresh show the loading state after a press, which it otherwise holds
                 // back behind a failure.
                 retrying_ = true;
                 _invalidate();
             },
         .isEmpty = [](const NotificationList& list) { return list.empty(); },
         .emptyTitle = QStringLiteral("Nessuna notifica"),
         .emptySubtitle =
             QStringLiteral("Ti avviseremo qui quando ci sarà qualcosa che ti riguarda.")});

    auto* personalizza = new ModuleCustomizeButton(
        kModuleKey, {{QStringLiteral("gestione"), QStringLiteral("Sistema e gestione")},
                     {QStringLiteral("mail"), QStringLiteral("Mail")},
                     {QStringLiteral("errore"), QStringLiteral("Errori")}});
    scaffold_ = new ModuleScaffold({.title = pageTitle(),
                                    .description = pageDescription(),
                                    .actions = {personalizza},
                                    .child = body_},
                                   this);
    Column{Flex(1, scaffold_)}.applyTo(this);
}

NotificheScreen::~NotificheScreen() = default;

void NotificheScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The provider scope is found through the parents, which are in place by the time the page is
    // shown. Later shows return here; without a container nothing is watched and the next show
    // tries again.
    if (listWatch_.active())
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    scope_ = kit::ProviderScope::above(this);
    metaWatch_ = container->watch(notificationTypeMetaProvider, [this] { fillGrid(); });
    uiWatch_ = container->watch(moduleUiProvider(kModuleKey), [this] { fillGrid(); });
    listWatch_ = container->watch(allNotificationsProvider, [this] { refresh(); });
    refresh();
}

void NotificheScreen::refresh() {
    const kit::AsyncValue<NotificationList> value = listWatch_.read();
    // While a read runs the list shown stays; a failed read with a list keeps it too.
    if (value.value() && !value.value()->sameAs(list_)) {
        list_ = *value.value();
        // The parts were cut from the old list; left in place, the cards would go on showing it.
        parts_.clear();
    }
    // The next period's read behind a failure leaves the failure on show with its "Riprova"
    // (and brings the list when it is answered); a placeholder in its place would come and
    // go with every read of a service that does not answer.
    if (value.isLoading() && !value.value() && failed_ && !retrying_)
        return;
    // failed_ changes only with an answer. After a failure the timed re-read stops above with
    // failed_ still set; after "Riprova" retrying_ lets the loading state through, and the next
    // answer clears it.
    if (!value.isLoading()) {
        failed_ = value.hasError();
        retrying_ = false;
    }
    body_->setAsync(value);
    fillGrid();
    openLinked();
}

std::optional<NotifTypeMeta> NotificheScreen::metaOf(const QString& type) const {
    const auto found = meta_.find(type);
    if (found == meta_.end())
        return std::nullopt;
    return found->second;
}

void NotificheScreen::fillGrid() {
    // A watch can report before the body has built the grid; the builder calls this again once it
    // has.
    if (!grid_)
        return;
    // Until the descriptions arrive the map is empty and rows are bound without one; the watch on
    // them fills the cards again.
    meta_ = metaWatch_.active()
                ? metaWatch_.read().value().value_or(std::map<QString, NotifTypeMeta>())
                : std::map<QString, NotifTypeMeta>();
    std::optional<ModuleUi> ui;
    if (uiWatch_.active())
        ui = uiWatch_.read().value();
    QStringList keys = notificheVisibleCategories(ui);

    QList<NotificheCategoryCard*> cards;
    for (const QString& key : keys) {
        // A card made for an unknown key would carry the key "gestione" from the fallback
        // descriptor, never match the search below and be made anew at each fill.
        if (!notificheCategoryKeys().contains(key))
            continue;
        NotificheCategoryCard* card = nullptr;
        for (NotificheCategoryCard* shown : grid_->cards()) {
            if (shown->key() == key)
                card = shown;
        }
        if (!card) {
            NotificheCardActions actions{
                .row = {.toggle = [this, key](qint64 id) { toggle(key, id); },
                        .open = [this](const AppNotification& n) { _open(n); },
                        .markRead = [this](qint64 id) { markRead(id); },
                        .remove =
                            [this](qint64 id) {
                                remove(id);
                            }},
                .clearSelection =
                    [this, key] {
                        selection_[key].clear();
                        fillGrid();
                    },
                .markIdsRead = [this, key](QList<qint64> ids) { markIdsRead(key, ids); },
                .markCategoryRead = [this, key] { markCategoryRead(key); },
                .removeIds = [this, key](QList<qint64> ids) { removeIds(key, ids); },
                .clearCategory =
                    [this, key] {
                        clearCategory(key);
                    }};
            card = new NotificheCategoryCard(key, std::move(actions));
        }
        if (!cards.contains(card))
            cards << card;
    }
    grid_->setCards(cards);

    for (NotificheCategoryCard* card : cards)
        card->display(partOf(card->key()), meta_, selection_.value(card->key()));
}

// Cuts a category's part out of list_ once and keeps it until refresh takes a new list. After a
// toggle the card therefore receives the same part and skips its count. The reference points into
// parts_, so use it before the next refresh.
const NotificationList& NotificheScreen::partOf(const QString& category) {
    auto found = parts_.find(category);
    if (found == parts_.end()) {
        found = parts_.insert(category, list_.where([&category](const AppNotification& shown) {
            return shown.category == category;
        }));
    }
    return *found;
}

// Runs after each refresh that reaches its end: if the linked notification is not in the list yet,
// a later read gets another try. lastOpened_ is set before the timer fires, so a refresh in
// between does not open it twice.
void NotificheScreen::openLinked() {
    if (!openId_ || openId_ == lastOpened_)
        return;
    for (const AppNotification& notification : list_) {
        if (notification.id != *openId_)
            continue;
        lastOpened_ = openId_;
        // After the frame being built; skipped once the page is gone.
        QTimer::singleShot(0, this, [this, notification] { _open(notification); });
        return;
    }
}

// The grid is kept while the body shows something else, such as a failure, so its cards count only
// with content on show.
QList<NotificheCategoryCard*> NotificheScreen::cards() const {
    if (!grid_ || body_->content() == nullptr)
        return {};
    return grid_->cards();
}

NotificheCategoryCard* NotificheScreen::card(const QString& key) const {
    for (NotificheCategoryCard* shown : cards()) {
        if (shown->key() == key)
            return shown;
    }
    return nullptr;
}

const QSet<qint64>& NotificheScreen::selection(const QString& category) const {
    static const QSet<qint64> kNone;
    const auto found = selection_.find(category);
    return found == selection_.end() ? kNone : *found;
}

// The callback holds the scope and not the page, so a request that ends after the page is closed
// still renews the lists others may show. The guarded pointer makes it do nothing when the scope
// itself is gone.
std::function<void()> NotificheScreen::invalidateCallback() const {
    const QPointer<kit::ProviderScope> scope =
        scope_ ? scope_ : QPointer<kit::ProviderScope>(kit::ProviderScope::above(this));
    return [scope] {
        if (!scope)
            return;
        kit::ProviderContainer& container = scope->container();
        container.invalidate(allNotificationsProvider);
        container.invalidate(systemNotificationsProvider);
        container.invalidate(mailNotificationsProvider);
        container.invalidate(notificationsSummaryProvider);
    };
}

void NotificheScreen::_invalidate() {
    invalidateCallback()();
}

std::shared_ptr<const NotificheApi> NotificheScreen::api() const {
    return kit::ProviderScope::of(this).read(notificheApiProvider);
}

// `api` is held until the request ends: the request runs on it.
QCoro::Task<> NotificheScreen::call([[maybe_unused]] std::shared_ptr<const NotificheApi> api,
                                    QCoro::Task<> request) {
    // This pointer and the callback are taken before the wait, because the page may be destroyed
    // during it and `this` must not be touched afterwards.
    const QPointer<NotificheScreen> self(this);
    const std::function<void()> reread = invalidateCallback();
    try {
        co_await std::move(request);
    } catch (const std::exception& error) {
        if (self)
            toast(self, apiMessage(error), {.error = true});
        co_return;
    }
    reread();
}

QCoro::Task<> NotificheScreen::callRemoving(
    [[maybe_unused]] std::shared_ptr<const NotificheApi> api, QCoro::Task<qint64> request) {
    const QPointer<NotificheScreen> self(this);
    const std::function<void()> reread = invalidateCallback();
    qint64 removed = 0;
    try {
        // The toast reports the number the service answers with, not the number of ids sent.
        removed = co_await std::move(request);
    } catch (const std::exception& error) {
        if (self)
            toast(self, apiMessage(error), {.error = true});
        co_return;
    }
    if (self)
        toast(self, countPhrase(removed, QStringLiteral("%1 notifica eliminata."),
                                QStringLiteral("%1 notifiche eliminate.")));
    reread();
}

void NotificheScreen::_open(const AppNotification& notification) {
    // The proposal panel gets the first say: when it takes the notification, it is neither marked
    // read here nor shown in the detail.
    if (openProposalPanel(this, notification, invalidateCallback()))
        return;
    if (!notification.readAt) {
        const auto notifiche = api();
        // Not awaited: a QCoro coroutine runs on when its Task is dropped, so the detail opens
        // without waiting for the answer.
        call(notifiche, notifiche->segnaLetta(notification.id));
    }
    const QPointer<NotificheScreen> self(this);
    const qint64 id = notification.id;
    // The detail may outlast the page, so its callbacks go through the guarded pointer and a
    // copied id.
    openNotificaDetail(this, notification, metaOf(notification.type),
                       {.remove =
                            [self, id] {
                                if (self)
                                    self->remove(id);
                            },
                        .go =
                            [self](const QString& location) {
                                if (!self)
                                    return;
                                if (kit::Router* router = kit::Router::of(self))
                                    router->go(location);
                            }});
}

void NotificheScreen::toggle(const QString& category, qint64 id) {
    // operator[] makes the set at the first choice; remove() returns false for an id not in it,
    // which then means adding.
    QSet<qint64>& chosen = selection_[category];
    if (!chosen.remove(id))
        chosen.insert(id);
    fillGrid();
}

void NotificheScreen::markRead(qint64 id) {
    const auto notifiche = api();
    call(notifiche, notifiche->segnaLetta(id));
}

void NotificheScreen::remove(qint64 id) {
    const auto notifiche = api();
    call(notifiche, notifiche->elimina(id));
}

void NotificheScreen::markCategoryRead(const QString& category) {
    const auto notifiche = api();
    call(notifiche, notifiche->segnaLetteCategoria(category));
}

void NotificheScreen::markIdsRead(const QString& category, QList<qint64> ids) {
    // The ids are a separate list, so clearing first loses nothing, and the bar closes without
    // waiting for the answer.
    selection_[category].clear();
    fillGrid();
    const auto notifiche = api();
    call(notifiche, notifiche->segnaLetteSelezionate(std::move(ids)));
}

// The arguments are taken by value because the coroutine goes on after the caller has returned. A
// refusal leaves the selection as it was.
QCoro::Task<> NotificheScreen::removeIds(QString category, QList<qint64> ids) {
    const QPointer<NotificheScreen> self(this);
    const bool confirmed = co_await showVConfirm(
        this, QStringLiteral("Elimina"), QStringLiteral("Azione irreversibile."),
        countPhrase(qint64(ids.size()), QStringLiteral("Eliminare %1 notifica?"),
                    QStringLiteral("Eliminare %1 notifiche?")));
    if (!self || !confirmed)
        co_return;
    self->selection_[category].clear();
    self->fillGrid();
    const auto notifiche = self->api();
    co_await self->callRemoving(notifiche, notifiche->eliminaSelezionate(std::move(ids)));
}

QCoro::Task<> NotificheScreen::clearCategory(QString category) {
    const QPointer<NotificheScreen> self(this);
    const NotificheCategory& descriptor = notificheCategory(category);
    NotificheCategoryCard* shown = card(category);
    const int count = shown ? int(shown->notifications().size()) : 0;
    const bool confirmed = co_await showVConfirm(
        this, QStringLiteral("Svuota"),
        countPhrase(count,
                    QStringLiteral("Verrà eliminata la notifica di questo widget. Azione "
                                   "irreversibile."),
                    QStringLiteral("Verranno eliminate tutte le %1 notifiche di questo widget. "
                                   "Azione irreversibile.")),
        QStringLiteral("Svuotare \"") + descriptor.label + QStringLiteral("\"?"));
    if (!self || !confirmed)
        co_return;
    const auto notifiche = self->api();
    co_await self->callRemoving(notifiche, notifiche->svuotaCategoria(category));
}

// ---- NotificheGrid -------------------------------------------------------------------------

NotificheGrid::NotificheGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("griglia"));
    content_ = new QWidget;
    scroll_ = pageScroll(content_);
    // place() sizes the content itself; a resizable widget would be sized by the scroll area
    // instead.
    scroll_->setWidgetResizable(false);
    Column{Flex(1, scroll_)}.applyTo(this);
}

void NotificheGrid::setCards(QList<NotificheCategoryCard*> cards) {
    if (cards == cards_)
        return;
    for (NotificheCategoryCard* card : cards_) {
        // deleteLater, since this can run from inside one of the card's own button callbacks by
        // way of fillGrid.
        if (!cards.contains(card))
            card->deleteLater();
    }
    cards_ = std::move(cards);
    for (NotificheCategoryCard* card : cards_) {
        // setParent hides a widget, hence the show() after it.
        card->setParent(content_);
        card->show();
    }
    place();
}

void NotificheGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// With 900 by 600 and three cards the shape is 2 columns at 1.5: cells are (900 - 16) / 2 = 442
// wide and 294 high, and two rows with their gap come to 604, so the content scrolls slightly.
void NotificheGrid::place() {
    const int width = this->width();
    const int height = this->height();
    const int count = int(cards_.size());
    const NotificheGridShape shape = notificheGridShape(width, height, count);
    columns_ = shape.columns;
    ratio_ = shape.ratio;
    const double cellWidth =
        (width - kNotificheGridGap * (columns_ - 1)) / double(std::max(1, columns_));
    const int cellHeight = int(std::floor(cellWidth / std::max(0.01, ratio_)));
    const int rows = (count + columns_ - 1) / std::max(1, columns_);
    const int total = rows == 0 ? 0 : rows * cellHeight + (rows - 1) * kNotificheGridGap;
    content_->resize(width, std::max(total, 0));
    for (int index = 0; index < count; ++index) {
        const int column = index % columns_;
        const int row = index / columns_;
        // Both edges are rounded and the width is their difference, so errors do not add up: at
        // 1201 px three columns start at 0, 406 and 811, are 390, 389 and 390 wide and end at 1201
        // exactly.
        const int left = int(std::round(column * (cellWidth + kNotificheGridGap)));
        const int right = int(std::round((column + 1) * cellWidth + column * kNotificheGridGap));
        cards_[index]->setGeometry(left, row * (cellHeight + kNotificheGridGap), right - left,
                                   cellHeight);
    }
}

}  // namespace vellutara
