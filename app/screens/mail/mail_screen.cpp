/*
 * Runs the mail page: it keeps the linked mailboxes, the loaded messages, the open message, the
 * selection and the compose request, and draws them as desktop panes, a phone view or a compose
 * view. User gestures and service answers change these fields and then call refresh(), which
 * compares them with what is drawn and replaces only what differs; arrange() runs before it when
 * the form itself changes. Requests are coroutines that go on without their caller, so each looks
 * at a QPointer to the page after waiting. Page reads also compare a generation number that
 * reload() raises, so a late answer for an earlier folder, mailbox or search is dropped.
 */
#include "screens/mail/mail_screen.h"

#include "controls/accessible_role.h"
#include "controls/lucide_glyph.h"
#include "controls/skeleton_list.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_segmented.h"
#include "controls/v_spinner.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/mail_api.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/test_env.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/clock_timer.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/snapshot_animation.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/mail/compose_window.h"
#include "screens/mail/mail_folder_pane.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/mail_rows.h"
#include "screens/mail/signature_dialog.h"
#include "state/shared_state.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {
namespace {

using namespace kit::tree;

// Folder ids as the service's requests and the folder table carry them; folder_ holds one of these
// strings, and comparisons with it switch the split, the archive action, the draft handling and
// the permanent deletion.
const QString kInboxFolder = QStringLiteral("inbox");
const QString kDrafts = QStringLiteral("drafts");
const QString kArchiveFolder = QStringLiteral("archive");
const QString kBin = QStringLiteral("deleteditems");
const QString kSent = QStringLiteral("sentitems");

const QString kListFailed = QStringLiteral(
    "Non sono riuscito a leggere questa casella. Riprova o ricollega l'account da Connettori.");

// Starts a coroutine nobody waits for. A QCoro task runs at once up to its first real wait and
// goes on after the Task object is dropped; an exception leaving it reaches no one, so the
// coroutine must handle its own. Pass a plain lambda that returns the task: a lambda that is
// itself a coroutine would lose its captures when the lambda dies.
template <class F>
void detach(F&& start) {
    QCoro::Task<> task = start();
    Q_UNUSED(task);
}

// Runs `action` once the control that asked for it has finished its own event: the page's
// answer may rebuild or retire that very control.
void later(QObject* context, std::function<void()> action) {
    // A queued call runs from the event loop, after the present event has returned. If `context`
    // is destroyed first, Qt drops the call, so the action may use the page it was given as
    // context.
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

// Whether a request ended well; the reason of a failure is not shown.
QCoro::Task<bool> succeeds(QCoro::Task<> request) {
    // Only AppError becomes false; any other exception passes on to whoever awaits. The request
    // has already begun when it is handed in, which lets bulk() start many and collect their
    // results afterwards.
    try {
        co_await std::move(request);
        co_return true;
    } catch (const AppError&) {
        co_return false;
    }
}

QString idOf(const Rec& message) {
    return message.s("id");
}

// The record with "isRead" set, the rest as it was.
Rec markedRead(const Rec& message) {
    // The change is made on a copy of the JSON, so other holders of the record keep what they had
    // and the caller must store the result.
    Json copy = message.json();
    copy["isRead"] = true;
    return Rec::of(std::move(copy));
}

// Gives a mailbox the record form the folder pane and ownAddress() work with: the address sits
// under "config" → "email", where ownAddress() looks for it.
Rec accountRec(const MailAccount& account) {
    return Rec::of(Json{{"id", account.id},
                        {"label", account.label.toStdString()},
                        {"config", Json{{"email", account.email.toStdString()}}}});
}

// Fades `widget` in from `offset`, on the App's clock.
void enter(QWidget* widget, int ms, QPointF offset) {
    // A widget that is hidden, has no size or has no parent just appears without motion; callers
    // can therefore ask for the fade without checking whether the page is on screen.
    if (!widget || !widget->isVisible() || widget->size().isEmpty() || !widget->parentWidget())
        return;
    // Held by the parent, which outlives the widget: a widget gone mid-way takes its cover
    // with it, and the motion ends on its own.
    auto* motion = new kit::AnimationController(ms, widget->parentWidget());
    // The controller belongs to the parent, so without this every fade would leave one behind for
    // as long as the parent lives.
    QObject::connect(motion, &kit::AnimationController::completed, motion, &QObject::deleteLater);
    motion->setCurve(QEasingCurve::OutCubic);
    kit::SnapshotLayer::play(widget, motion, [motion, offset](double) {
        // The eased value drives both the opacity and the way left to go: at 0.25 the widget is a
        // quarter opaque and still three quarters of `offset` away, and at 1 it stands in place.
        const double v = motion->curvedValue();
        return kit::SnapshotFrame{v, 1.0, offset * (1.0 - v)};
    });
    motion->forward();
}

// The rounded panel holding the panes.
class MailPanel : public QWidget {
public:
    MailPanel() { setAttribute(Qt::WA_OpaquePaintEvent, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeX::v(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The frame's glass shows through; the panel only draws its edge.
        painter.setPen(QPen(tokens.border, 1.0));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path, so the path is moved in by half a pixel to fill
        // exactly the outermost pixels: a panel 200 wide is outlined from 0.5 to 199.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// A pane with a hairline on its right.
class BorderedPane : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(VThemeX::v(this).border, 1.0));
        // Half a pixel in from the right edge, so the line covers the last pixel column instead of
        // being cut in half by it.
        painter.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
    }
};

// The one-pixel line under the list header.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), VThemeX::v(this).border);
    }
};

// The phone's panel: the list or the reading view, and the floating "Scrivi" button near the
// bottom-right corner, above whichever is shown.
class PhonePanes : public MailPanel {
public:
    static constexpr int kFloatMargin = 18;

    // Takes the button as a child outside any layout; its position is worked out by place(), here
    // and again on each resize.
    void setFloating(QWidget* floating) {
        floating_ = floating;
        floating->setParent(this);
        place();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        MailPanel::resizeEvent(event);
        place();
    }

private:
    // Puts the button kFloatMargin from the right and bottom edges. In a 400 by 700 panel a button
    // of 110 by 44 goes to x = 400 − 110 − 18 = 272 and y = 700 − 44 − 18 = 638.
    void place() {
        if (!floating_)
            return;
        floating_->adjustSize();
        floating_->move(width() - floating_->width() - kFloatMargin,
                        height() - floating_->height() - kFloatMargin);
        // The list and the reading view are siblings of the button, so it has to be lifted above
        // them to be seen and pressed.
        floating_->raise();
    }

    QPointer<QWidget> floating_;
};

}  // namespace

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that its base is a type local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
// The desktop row of panes: past the wide mark the folder pane shows its labels and the list
// is wider; the folder pane springs between its two widths.
class MailScreen::Panes : public MailPanel {
public:
    // Hands over the two panes whose widths this panel governs. Until it is called, apply() finds
    // null pointers and does nothing; the first widths are set without motion.
    void place(FolderPane* pane, QWidget* list) {
        pane_ = pane;
        list_ = list;
        apply(false);
    }
    bool wide() const { return width() >= MailScreen::kWideArea; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        MailPanel::resizeEvent(event);
        // The widths are touched only when a resize crosses the wide mark. The first resize
        // carries an old width of −1: it sets the widths whichever side it lands on, and without
        // the spring, since there is no earlier width to move from.
        const bool before = event->oldSize().width() >= MailScreen::kWideArea;
        if (before != wide() || event->oldSize().width() < 0)
            apply(event->oldSize().width() >= 0);
    }

private:
    void apply(bool animate) {
        if (!pane_ || !list_)
            return;
        const bool isWide = wide();
        // The list jumps to its new width at once; only the folder pane is animated.
        list_->setFixedWidth(isWide ? MailScreen::kListWide : MailScreen::kListNarrow);
        FolderPaneInputs inputs = pane_->inputs();
        // The `expanded` input belongs to this panel. The pane is redrawn on a change of inputs,
        // so they are handed back only when the flag really flips.
        if (inputs.expanded != isWide) {
            inputs.expanded = isWide;
            pane_->setInputs(std::move(inputs));
        }
        const double target = isWide ? FolderPane::kExpandedWidth : FolderPane::kRailWidth;
        if (animate && width_) {
            width_->setTarget(target);
        } else {
            // Without motion the old spring is thrown away, its connection with it, so a movement
            // still under way can't overwrite the width set below. On the first call width_ is
            // null, and deleting null does nothing.
            delete width_;
            width_ = new SpringValue(target, VSpring::smooth, this);
            // The spring may tick after the pane has gone, hence the check; its fractional value
            // is rounded to whole pixels.
            QObject::connect(width_, &SpringValue::valueChanged, this, [this](double value) {
                if (pane_)
                    pane_->setFixedWidth(int(std::lround(value)));
            });
            // The new spring starts at its target and has no change to report, so the width is set
            // here directly.
            pane_->setFixedWidth(int(target));
        }
    }

    QPointer<FolderPane> pane_;
    QPointer<QWidget> list_;
    SpringValue* width_ = nullptr;
};
#pragma GCC diagnostic pop

// Builds the frame around the content, but reads nothing from the service: that waits for
// showEvent(). chosenAccount_ is taken from options_, not from the moved-from parameter, so
// options_ has to be declared before it in the class. The content comes later, when body_ calls
// its builder.
MailScreen::MailScreen(MailScreenOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      chosenAccount_(options_.accountId),
      refreshTimer_(std::make_unique<kit::ClockTimer>()),
      searchTimer_(std::make_unique<kit::ClockTimer>()),
      afterComposeTimer_(std::make_unique<kit::ClockTimer>()),
      phone_(new PhoneObserver(this)) {
    setAccessibleName(QStringLiteral("Mail"));
    firma_ = new VButton(
        {.onPressed =
             [this] {
                 // The mailbox is taken at the press, not when the button was made, because the
                 // user may have changed it since; with no mailbox the press does nothing.
                 if (const auto account = activeAccount())
                     detach([this, id = *account] { return showSignatureDialog(this, id); });
             },
         .label = QStringLiteral("Firma"),
         .icon = lucide::kPencil,
         .variant = VVariant::outline,
         .size = VSize::sm});
    // The press is answered after the button's own event, since newMessage() leads to refresh(),
    // which replaces this button's callback.
    nuovo_ = new VButton({.onPressed = [this] { later(this, [this] { newMessage(); }); },
                          .label = QStringLiteral("Nuovo messaggio"),
                          .icon = lucide::kPlus,
                          .variant = VVariant::primary,
                          .size = VSize::sm});
    body_ = new StatusView<MailAccounts>(
        {.loading = true,
         .builder = [this](const MailAccounts&) { return buildContent(); },
         .onRetry = [this] { detach([this] { return loadAccounts(); }); },
         .isEmpty = [](const MailAccounts& accounts) { return accounts.list.empty(); },
         .emptyTitle = QStringLiteral("Nessuna casella Outlook collegata"),
         .emptySubtitle = QStringLiteral(
             "Collega un account Microsoft dalla pagina Connettori per vedere la posta qui.")});
    scaffold_ =
        new ModuleScaffold({.title = QStringLiteral("Mail"),
                            .actions = {firma_, nuovo_},
                            .onSearch = [this](const QString& text) { searchChanged(text); },
                            .searchHint = QStringLiteral("Cerca nella posta..."),
                            .child = body_});
    // The actions are measured with the strip; they show once a mailbox is known.
    firma_->hide();
    nuovo_->hide();
    Column{Flex(1, scaffold_)}.applyTo(this);
    // Crossing between phone and desktop first swaps the panes, then fills the new ones; refresh()
    // before arrange() would fill panes about to be deleted.
    QObject::connect(phone_, &PhoneObserver::phoneChanged, this, [this](bool) {
        arrange();
        refresh();
    });

    // The request is only stored here. arrange() makes the compose view from it once
    // buildContent() has run and a mailbox is known.
    if (testEnv("VN_ACTION") == QStringLiteral("compose"))
        composeRequest_ = ComposeRequest{};
}

MailScreen::~MailScreen() = default;

// Begins the page's work on the first show. Later shows, such as a return from another page, find
// started_ set and neither watch nor load a second time.
void MailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The service is reached through the page's scope, known once the page stands in the
    // window.
    if (started_)
        return;
    started_ = true;
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    // The subscription must stand before pages arrive: applyReadOverlay() does nothing until
    // readIds_ is active. Each change of the shared set of read ids redraws the page.
    readIds_ = container.watch(readMailIdsProvider, [this] { refresh(); });
    detach([this] { return loadAccounts(); });
    startRefreshTimer();
}

// Each tick starts a quiet read and arms the timer again, so the period counts from tick to tick
// whatever the answer takes. refreshQuiet() itself turns away a tick that comes during another
// read.
void MailScreen::startRefreshTimer() {
    refreshTimer_->start(kRefreshMs, [this] {
        detach([this] { return refreshQuiet(); });
        startRefreshTimer();
    });
}

// Looks the service up on first use and keeps it for the life of the page, so the page must
// already stand in a provider scope. Coroutines that copy the shared pointer keep the service
// alive even if the page goes while they wait.
std::shared_ptr<const MailApi> MailScreen::api() {
    if (!api_)
        api_ = kit::ProviderScope::of(this).read(mailApiProvider);
    return api_;
}

StatusViewBase* MailScreen::accountsView() const {
    return body_;
}

// Null until the panes are built, and null in the phone form, where the folders are in the
// header's picker instead.
FolderPane* MailScreen::folderPane() const {
    return folderPane_;
}

MailList* MailScreen::list() const {
    return list_;
}

MailReader* MailScreen::reader() const {
    return reader_;
}

Compose* MailScreen::compose() const {
    return compose_;
}

VSegmented* MailScreen::filterTabs() const {
    return filterTabs_;
}

VSegmented* MailScreen::splitTabs() const {
    return splitTabs_;
}

// The mailbox requests go to: the one chosen by the user or by the options, else the first linked
// one. A chosen id counts even before the list of mailboxes is loaded; without either there is
// nothing, and the readers return without a request.
std::optional<qint64> MailScreen::activeAccount() const {
    if (chosenAccount_)
        return chosenAccount_;
    if (accounts_ && !accounts_->empty())
        return accounts_->front().id();
    return std::nullopt;
}

qint64 MailScreen::inboxUnread() const {
    return mail::inboxUnread(inboxCount_, folder_, messages_);
}

// What the list shows, worked out from messages_ on every call: the view, split and filter each
// drop messages, then the rest are given a sender where needed and put in display order. Nothing
// is requested, so changing a filter only needs a refresh().
std::vector<Rec> MailScreen::visible() const {
    std::vector<Rec> shown;
    for (const Rec& message : messages_) {
        if (nonImportantView_ && !nonImportant_.contains(idOf(message)))
            continue;
        if (folder_ == kInboxFolder && splitOn_) {
            // A message counts as "focused" unless it is classified "other", so one without a
            // classification stays on the "focused" tab: other is false, the tab isn't "other",
            // and the two agree. On the "other" tab the same message is skipped.
            const bool other = message.s("inferenceClassification") == QStringLiteral("other");
            if (other != (splitTab_ == QStringLiteral("other")))
                continue;
        }
        if (filter_ == QStringLiteral("unread") && message.b("isRead"))
            continue;
        if (filter_ == QStringLiteral("attach") && !message.b("hasAttachments"))
            continue;
        shown.push_back(mail::withOwnSender(message, folder_, ownAddress()));
    }
    // The order is the one the list groups by, so the first element here is the top row on screen;
    // reload() counts on that when it picks a message to show.
    return mail::newestFirst(std::move(shown), mail::mailNow(this));
}

// The active mailbox's address, empty while the mailboxes are not loaded, when the active id is
// not among them, or when the mailbox has no "config".
QString MailScreen::ownAddress() const {
    const std::optional<qint64> account = activeAccount();
    if (!account || !accounts_)
        return {};
    for (const Rec& entry : *accounts_) {
        if (entry.id() != *account)
            continue;
        const std::optional<Rec> config = entry.o("config");
        return config ? config->s("email") : QString();
    }
    return {};
}

// ---- Reading ------------------------------------------------------------------------------

void MailScreen::showAccounts(std::optional<std::vector<Rec>> accounts,
                              std::optional<QString> error, bool loading) {
    // The page keeps its own copy of the outcome besides the one given to body_. Callers pass one
    // state at a time: loading with neither value, a failure with only the error, or a result with
    // only the mailboxes.
    accounts_ = std::move(accounts);
    accountsError_ = std::move(error);
    std::optional<StatusError> shownError;
    if (accountsError_)
        shownError.emplace(*accountsError_);
    std::optional<MailAccounts> shown;
    if (accounts_)
        shown = MailAccounts{*accounts_};
    body_->setLoadState(loading, std::move(shownError), std::move(shown));
    refresh();
}

// Reads the mailboxes, then the first page, then the rest. It also serves the retry of a failed
// read, so it begins by putting the page back into its loading state.
QCoro::Task<> MailScreen::loadAccounts() {
    // The page can be closed during any wait. The pointer turns null then, and no member may be
    // touched after a co_await before it is checked.
    const QPointer<MailScreen> self(this);
    showAccounts(std::nullopt, std::nullopt, true);
    const std::shared_ptr<const MailApi> mail = api();
    std::vector<Rec> accounts;
    try {
        QCoro::Task<std::vector<MailAccount>> reading = mail->accounts();
        for (const MailAccount& account : co_await std::move(reading))
            accounts.push_back(accountRec(account));
    } catch (const AppError& error) {
        // A list that cannot be read is a failure to say, never "no mailbox linked".
        if (self)
            showAccounts(std::nullopt, error.message(), false);
        co_return;
    }
    if (!self)
        co_return;
    showAccounts(std::move(accounts), std::nullopt, false);
    // The first page is awaited before the others start, so that the message openInitial() opens
    // takes the place of the one reload() puts in the reader on its own.
    QCoro::Task<> first = reload();
    co_await std::move(first);
    if (!self)
        co_return;
    detach([this] { return loadExtras(); });
    detach([this] { return openInitial(); });
}

// Reads the first page of the current folder, mailbox and search from nothing. Everything before
// the wait runs inside the call, so callers must set folder_, search_ or chosenAccount_ first; the
// old rows are gone and the skeleton is up before the request is answered.
QCoro::Task<> MailScreen::reload() {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<MailScreen> self(this);
    // Raising the number makes every page read still under way stale: this method, more() and
    // refreshQuiet() each compare the number they remember with it.
    const int generation = ++generation_;
    pageOffset_ = 0;
    messages_.clear();
    moreAvailable_ = true;
    loading_ = true;
    listError_ = false;
    open_.reset();
    refresh();
    // Two outcomes must stay apart: no value means the read failed, while an empty vector is a
    // folder with no messages.
    std::optional<std::vector<Rec>> page;
    try {
        QCoro::Task<std::vector<Rec>> reading =
            api()->elenco(*account, folder_, search_, kPageSize, 0);
        page = co_await std::move(reading);
    } catch (const AppError&) {
        page.reset();
    }
    // An answer for a folder, mailbox or search no longer shown never reaches the list.
    if (!self || generation != generation_)
        co_return;
    // A stale answer never gets here and leaves loading_ alone, because the flag then belongs to
    // the newer reload().
    loading_ = false;
    if (!page) {
        listError_ = true;
        refresh();
        co_return;
    }
    // A full page is the only hint that more may follow. When the folder ends exactly on a page
    // boundary the button shows once too often; the next read then brings an empty page, which
    // hides it.
    moreAvailable_ = int(page->size()) == kPageSize;
    messages_ = std::move(*page);
    // Applied before visible() below, so a message already read elsewhere doesn't pass the
    // "unread" filter.
    applyReadOverlay();
    // Only the desktop form has a reader beside the list to fill. Drafts are left out because they
    // open in the compose view, and a message opened during the wait is kept.
    if (folder_ != kDrafts && !open_ && !isPhoneLayout()) {
        const std::vector<Rec> shown = visible();
        // Shown, not read: the user has not opened it.
        if (!shown.empty())
            open_ = shown.front();
    }
    refresh();
    detach([this] { return loadCounts(); });
}

// Appends the next page. It remembers the generation without raising it, so a reload() in the
// meantime makes this answer worthless instead of the other way round.
QCoro::Task<> MailScreen::more() {
    const std::optional<qint64> account = activeAccount();
    if (!account || loadingMore_)
        co_return;
    const QPointer<MailScreen> self(this);
    loadingMore_ = true;
    const int generation = generation_;
    // Kept aside until the answer is in: pageOffset_ moves only on success, so after a failure the
    // same page is asked for again.
    const int next = pageOffset_ + kPageSize;
    // Drawn before the wait, so the button turns to its loading form while the request runs.
    refresh();
    std::optional<std::vector<Rec>> page;
    try {
        QCoro::Task<std::vector<Rec>> reading =
            api()->elenco(*account, folder_, search_, kPageSize, next);
        page = co_await std::move(reading);
    } catch (const AppError&) {
        page.reset();
    }
    if (!self)
        co_return;
    // Cleared even when the page failed or is stale; otherwise the guard above would block the
    // button for good.
    loadingMore_ = false;
    if (page && generation == generation_) {
        pageOffset_ = next;
        QSet<QString> fresh;
        for (const Rec& message : *page) fresh.insert(idOf(message));
        // New mail shifts the pages: a message met again takes its place in the new page.
        std::vector<Rec> merged;
        // With a, b, c loaded and a new page of c, d, the old c is left out and the result is a,
        // b, c, d, with c as the newer record. No id is listed twice.
        for (const Rec& message : messages_) {
            if (!fresh.contains(idOf(message)))
                merged.push_back(message);
        }
        moreAvailable_ = int(page->size()) == kPageSize;
        merged.insert(merged.end(), page->begin(), page->end());
        messages_ = std::move(merged);
        applyReadOverlay();
    }
    refresh();
}

// Rereads the first page behind the user's back: no skeleton, no spinner, no change to the open
// message, and on failure the list simply stays as it is.
QCoro::Task<> MailScreen::refreshQuiet() {
    const std::optional<qint64> account = activeAccount();
    // A quiet read still waiting is left to its answer or its time-out, not joined by another
    // every period.
    if (!account || loading_ || loadingMore_ || readingQuietly_)
        co_return;
    const QPointer<MailScreen> self(this);
    const int generation = generation_;
    readingQuietly_ = true;
    std::vector<Rec> page;
    try {
        QCoro::Task<std::vector<Rec>> reading =
            api()->elenco(*account, folder_, search_, kPageSize, 0);
        page = co_await std::move(reading);
    } catch (const AppError&) {
        // Both ways out lower the flag. Left raised after a failure, it would stop every later
        // quiet read.
        if (self)
            readingQuietly_ = false;
        co_return;
    }
    if (!self)
        co_return;
    readingQuietly_ = false;
    if (generation != generation_)
        co_return;
    // With only the first page loaded, the fresh page is the whole list. With more loaded, the
    // fresh page goes in front and older messages not in it follow: a, b, c, d and a fresh page of
    // n, a give n, a, b, c, d.
    if (pageOffset_ == 0) {
        messages_ = std::move(page);
    } else {
        QSet<QString> fresh;
        for (const Rec& message : page) fresh.insert(idOf(message));
        for (const Rec& message : messages_) {
            if (!fresh.contains(idOf(message)))
                page.push_back(message);
        }
        messages_ = std::move(page);
    }
    // The fresh records may still say unread for messages the user has just read, so the known
    // read ids are laid over them again.
    applyReadOverlay();
    refresh();
    detach([this] { return loadCounts(); });
}

// Reads the inbox split setting, then the ids of the unimportant messages. Each has its own try,
// so a failure of the first doesn't keep the second from being read.
QCoro::Task<> MailScreen::loadExtras() {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<MailScreen> self(this);
    const std::shared_ptr<const MailApi> mail = api();
    try {
        QCoro::Task<bool> reading = mail->mailSplit(*account);
        const bool split = co_await std::move(reading);
        if (!self)
            co_return;
        splitOn_ = split;
        refresh();
    } catch (const AppError&) {
        // The split stays as it was.
    }
    // The unimportant ids are used for inbox messages only, so other folders skip the request.
    if (!self || folder_ != kInboxFolder)
        co_return;
    try {
        QCoro::Task<std::vector<Rec>> reading = mail->importanza(*account);
        const std::vector<Rec> records = co_await std::move(reading);
        if (!self)
            co_return;
        // Collected in a new set and swapped in whole, so ids that are no longer marked disappear.
        QSet<QString> ids;
        for (const Rec& record : records) {
            if (record.s("importanza") == QStringLiteral("non_importante"))
                ids.insert(record.s("mailId"));
        }
        nonImportant_ = std::move(ids);
        refresh();
    } catch (const AppError&) {
        // The ids stay as they were.
    }
}

QCoro::Task<> MailScreen::loadCounts() {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<MailScreen> self(this);
    try {
        QCoro::Task<std::vector<MailFolderCount>> reading = api()->cartelle(*account);
        const std::vector<MailFolderCount> folders = co_await std::move(reading);
        // Another mailbox's count would stand on this one's inbox.
        if (!self || activeAccount() != account)
            co_return;
        // Emptied first: if the answer doesn't list the inbox, the count becomes unknown and the
        // loaded messages are counted, rather than an old number standing on.
        inboxCount_.reset();
        for (const MailFolderCount& folder : folders) {
            if (folder.id == kInboxFolder)
                inboxCount_ = folder.unread;
        }
        refresh();
    } catch (const AppError&) {
        // Without the mailbox's count the inbox counts its loaded messages while listed.
    }
}

// Carries out what the page was opened for: a message to an address, a given message, or both. It
// runs after the first page has been read.
QCoro::Task<> MailScreen::openInitial() {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<MailScreen> self(this);
    // loadAccounts() can run again after a retry; the flag keeps the compose view from opening a
    // second time for the same address.
    if (options_.to && !toHandled_) {
        toHandled_ = true;
        setComposeRequest(std::nullopt, *options_.to);
    }
    if (!options_.openMailId)
        co_return;
    try {
        // The message may belong to a mailbox named by the options, which goes before the active
        // one.
        QCoro::Task<Rec> reading =
            api()->messaggio(options_.accountId.value_or(*account), *options_.openMailId);
        Rec message = co_await std::move(reading);
        if (!self)
            co_return;
        open_ = std::move(message);
        // open_ is filled first, because marking as read also updates the copy held there.
        segnaLetta(*open_);
        refresh();
    } catch (const AppError&) {
        if (self)
            toast(this, QStringLiteral("Impossibile aprire questa mail."), {.error = true});
    }
}

// ---- Reading a message ----------------------------------------------------------------------

void MailScreen::applyReadOverlay() {
    if (!readIds_.active())
        return;
    const QSet<QString> read = readIds_.read();
    if (read.isEmpty())
        return;
    for (Rec& message : messages_) {
        if (!message.b("isRead") && read.contains(idOf(message)))
            message = markedRead(message);
    }
}

// The open message is a separate copy of the record, so both the listed one and the open one have
// to be changed.
void MailScreen::setRead(const QString& id) {
    for (Rec& message : messages_) {
        if (idOf(message) == id && !message.b("isRead"))
            message = markedRead(message);
    }
    if (open_ && idOf(*open_) == id && !open_->b("isRead"))
        open_ = markedRead(*open_);
}

// Marks an opened message as read on screen at once and tells the service afterwards. One reason
// is enough: the record is unread, its id is in the shared read set, or an unread notification
// points to it. So a message already read whose notification is still unread is reported too.
void MailScreen::segnaLetta(const Rec& message) {
    const QString id = idOf(message);
    // Taken before setRead() runs: `message` can be the very record in open_, which setRead()
    // replaces with a read one.
    const bool unread = !message.b("isRead");
    const bool inSet = readIds_.active() && readIds_.read().contains(id);
    bool notified = false;
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const kit::AsyncValue<NotificationList> mails = container.read(mailNotificationsProvider);
    // Until the notifications are loaded there is no value, and the message counts as not
    // notified.
    if (const auto& list = mails.value()) {
        notified = std::any_of(list->begin(), list->end(), [&id](const AppNotification& n) {
            return !n.readAt && n.payload.mailId() == id;
        });
    }
    if (!unread && !inSet && !notified)
        return;
    setRead(id);
    detach([this, message] { return markRead(message); });
}

// Takes the record by value, since the coroutine lives on after the row or reader that passed it.
QCoro::Task<> MailScreen::markRead(Rec message) {
    const QPointer<MailScreen> self(this);
    QCoro::Task<> marking =
        markMailRead(kit::ProviderScope::of(this), idOf(message), activeAccount());
    co_await std::move(marking);
    // The mailbox counts the message read only once it has heard of it.
    if (self)
        detach([this] { return loadCounts(); });
}

// Answers a tap on a row. A draft goes to the compose view to be continued and never becomes
// open_; any other message is opened, marked as read and drawn, in that order, so the redraw
// already shows it read.
void MailScreen::openRow(const Rec& message) {
    if (folder_ == kDrafts) {
        setComposeRequest(idOf(message), QString());
        return;
    }
    open_ = message;
    segnaLetta(message);
    refresh();
}

void MailScreen::closeMessage() {
    open_.reset();
    // Lowered with the message; left raised, the next message opened would go straight to full
    // screen.
    fullScreen_ = false;
    refresh();
}

// ---- Changing -----------------------------------------------------------------------------

void MailScreen::removeLocal(const QString& id) {
    std::erase_if(messages_, [&id](const Rec& message) { return idOf(message) == id; });
    if (open_ && idOf(*open_) == id)
        open_.reset();
    refresh();
}

// Asks before deleting from the bin and goes straight on in other folders. Refusing, or closing
// the page while the dialog stands, ends it with nothing sent.
QCoro::Task<> MailScreen::removeAsked(Rec message) {
    const QPointer<MailScreen> self(this);
    // Out of the bin a message is gone for good, so the user says so first.
    if (folder_ == kBin) {
        QCoro::Task<bool> asking = showVConfirm(
            this, QStringLiteral("Elimina definitivamente"),
            QStringLiteral(
                "Il messaggio verrà eliminato per sempre e non potrà essere recuperato."),
            QStringLiteral("Eliminare definitivamente?"), {.destructive = true});
        if (!co_await std::move(asking) || !self)
            co_return;
    }
    QCoro::Task<> removing = remove(std::move(message));
    co_await std::move(removing);
}

QCoro::Task<> MailScreen::remove(Rec message) {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<MailScreen> self(this);
    const QString id = idOf(message);
    // Judged before the wait, so the words shown at the end match the folder the message was
    // deleted from even if the user has moved to another.
    const bool permanent = folder_ == kBin;
    QCoro::Task<bool> removing = succeeds(api()->elimina(*account, id));
    const bool removed = co_await std::move(removing);
    if (!self)
        co_return;
    // On failure the message stays listed, so the user can try again.
    if (!removed) {
        toast(this, QStringLiteral("Eliminazione non riuscita."), {.error = true});
        co_return;
    }
    toast(this, permanent ? QStringLiteral("Messaggio eliminato definitivamente.")
                          : QStringLiteral("Spostata nel cestino."));
    removeLocal(id);
}

QCoro::Task<> MailScreen::archive(Rec message) {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<MailScreen> self(this);
    const QString id = idOf(message);
    QCoro::Task<bool> archiving = succeeds(api()->archivia(*account, id));
    const bool archived = co_await std::move(archiving);
    if (!self)
        co_return;
    if (!archived) {
        toast(this, QStringLiteral("Archiviazione non riuscita."), {.error = true});
        co_return;
    }
    toast(this, QStringLiteral("Messaggio archiviato."));
    removeLocal(id);
}

// Archives or deletes the selected messages with one request each. Messages that fail stay in the
// list and become the new selection; the others leave it together.
QCoro::Task<> MailScreen::bulk(bool archive) {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<MailScreen> self(this);
    std::vector<QString> targets;
    // Targets are the loaded messages among the selected ids, in list order; an id no longer
    // loaded gets no request.
    for (const Rec& message : messages_) {
        if (selection_.contains(idOf(message)))
            targets.push_back(idOf(message));
    }
    const bool permanent = !archive && folder_ == kBin;
    if (permanent && !targets.empty()) {
        QCoro::Task<bool> asking =
            showVConfirm(this, QStringLiteral("Elimina definitivamente"),
                         countPhrase(qint64(targets.size()),
                                     QStringLiteral("%1 messaggio verrà eliminato per sempre e "
                                                    "non potrà essere recuperato."),
                                     QStringLiteral("%1 messaggi verranno eliminati per sempre e "
                                                    "non potranno essere recuperati.")),
                         QStringLiteral("Eliminare definitivamente?"), {.destructive = true});
        if (!co_await std::move(asking) || !self)
            co_return;
    }
    // All sent together; the list changes once every answer is in.
    const std::shared_ptr<const MailApi> mail = api();
    // Each request starts as it is pushed, so all run side by side and the wait is about that of
    // the slowest. Position matters: requests[at] answers for targets[at].
    std::vector<QCoro::Task<bool>> requests;
    requests.reserve(targets.size());
    for (const QString& id : targets)
        requests.push_back(
            succeeds(archive ? mail->archivia(*account, id) : mail->elimina(*account, id)));
    QSet<QString> failed;
    // The page isn't checked inside the loop because only local variables are used there; the
    // check follows once all answers are in.
    for (size_t at = 0; at < requests.size(); ++at) {
        if (!co_await std::move(requests[at]))
            failed.insert(targets[at]);
    }
    if (!self)
        co_return;
    // A message the service did not move is still where it was: it stays listed and
    // selected, ready for another try.
    QSet<QString> done;
    for (const QString& id : targets) {
        if (!failed.contains(id))
            done.insert(id);
    }
    std::erase_if(messages_, [&done](const Rec& message) { return done.contains(idOf(message)); });
    if (open_ && done.contains(idOf(*open_)))
        open_.reset();
    // With five selected and two refused, three rows go, the two stay selected, and the error
    // message counts two. With no refusal the set is empty and selection mode ends.
    selection_ = failed;
    refresh();
    if (!failed.isEmpty()) {
        toast(
            this,
            countPhrase(failed.size(), QStringLiteral("Operazione non riuscita per %1 messaggio."),
                        QStringLiteral("Operazione non riuscita per %1 messaggi.")),
            {.error = true});
        co_return;
    }
    const int count = int(targets.size());
    if (archive)
        toast(this, countPhrase(count, QStringLiteral("%1 messaggio archiviato."),
                                QStringLiteral("%1 messaggi archiviati.")));
    else if (permanent)
        toast(this, countPhrase(count, QStringLiteral("%1 messaggio eliminato definitivamente."),
                                QStringLiteral("%1 messaggi eliminati definitivamente.")));
    else
        toast(this, countPhrase(count, QStringLiteral("%1 messaggio spostato nel cestino."),
                                QStringLiteral("%1 messaggi spostati nel cestino.")));
}

// ---- Choices ------------------------------------------------------------------------------

void MailScreen::searchChanged(const QString& text) {
    // The list is read only after kSearchMs, not at each keystroke. The text is copied into the
    // callback and trimmed, so spaces alone make an empty search.
    searchTimer_->start(kSearchMs, [this, text] {
        search_ = text.trimmed();
        detach([this] { return reload(); });
    });
}

// Goes back to the plain view of the folder: the unimportant view ends, the split returns to its
// first tab and the open message closes. The search and the filter are kept. The fields are set
// first because reload() reads them as soon as it is called.
void MailScreen::chooseFolder(const QString& folder) {
    folder_ = folder;
    nonImportantView_ = false;
    splitTab_ = QStringLiteral("focused");
    open_.reset();
    detach([this] { return reload(); });
    detach([this] { return loadExtras(); });
}

void MailScreen::toggleNonImportant() {
    // Remembered before folder_ is overwritten in the next line, which would otherwise make it
    // false in every case.
    const bool elsewhere = folder_ != kInboxFolder;
    folder_ = kInboxFolder;
    nonImportantView_ = !nonImportantView_;
    open_.reset();
    // Another folder's messages filtered by the inbox's ids would show nothing true: the
    // inbox is read at once.
    if (elsewhere) {
        detach([this] { return reload(); });
        return;
    }
    refresh();
}

void MailScreen::chooseAccount(qint64 accountId) {
    chosenAccount_ = accountId;
    // The old mailbox's count must not stand on the new inbox; until loadCounts() answers, the
    // unread messages of the loaded inbox are counted.
    inboxCount_.reset();
    detach([this] { return reload(); });
    detach([this] { return loadExtras(); });
}

void MailScreen::setFilter(const QString& filter) {
    filter_ = filter;
    refresh();
}

// The open message may not be on the other tab, so it is closed; setFilter() leaves it open.
void MailScreen::setSplitTab(const QString& tab) {
    splitTab_ = tab;
    open_.reset();
    refresh();
}

void MailScreen::toggleSelected(const QString& id) {
    if (selection_.contains(id))
        selection_.remove(id);
    else
        selection_.insert(id);
    refresh();
}

// Works on the messages the view, split and filter let through, so ticking the header's box
// doesn't select messages the user can't see.
void MailScreen::toggleAllVisible() {
    const std::vector<Rec> shown = visible();
    if (selection_.size() == qsizetype(shown.size())) {
        selection_.clear();
    } else {
        selection_.clear();
        for (const Rec& message : shown) selection_.insert(idOf(message));
    }
    refresh();
}

void MailScreen::clearSelection() {
    selection_.clear();
    refresh();
}

// ---- Composing ----------------------------------------------------------------------------

void MailScreen::newMessage() {
    setComposeRequest(std::nullopt, QString());
}

// Opens the compose view for a draft or for a new message to `to`, which may be empty. A compose
// view already there is dropped, because arrange() makes one only when compose_ is null and would
// otherwise keep showing the earlier message.
void MailScreen::setComposeRequest(std::optional<QString> draftId, QString to) {
    composeRequest_ = ComposeRequest{std::move(draftId), std::move(to)};
    if (compose_) {
        compose_->hide();
        // Deleted later, not at once, as the request may come from a call still running inside it;
        // hidden now so that it isn't seen until then.
        compose_->deleteLater();
        compose_.clear();
    }
    arrange();
    refresh();
}

// The request is emptied before arrange(), which then brings the panes back. The frame gets its
// own header back before refresh(), because refresh() shows the two actions only when they have a
// parent again.
void MailScreen::closeCompose() {
    composeRequest_.reset();
    // The window is still inside its own call when it asks to go.
    if (compose_) {
        compose_->hide();
        compose_->deleteLater();
        compose_.clear();
    }
    scaffold_->setHeader(nullptr);
    arrange();
    refresh();
}

// Shows the folder the message ended up in, as the compose view names it. It doesn't close the
// compose view; that is a separate callback.
void MailScreen::afterCompose(const QString& folder) {
    folder_ = folder;
    nonImportantView_ = false;
    open_.reset();
    detach([this] { return reload(); });
    // The service may file the message a moment later.
    afterComposeTimer_->start(kAfterComposeMs, [this, folder] {
        // The second look is worth taking only if the user is still on that folder and isn't
        // writing again.
        if (!composeRequest_ && folder_ == folder)
            detach([this] { return refreshQuiet(); });
    });
}

// Builds the compose buttons anew for each status and hands them to the frame. While saving or
// sending, closing and saving get an empty callback; sending follows canSend alone. In full screen
// the frame is hidden, so nothing is built.
void MailScreen::refreshComposeHeader(const ComposeStatus& status) {
    if (!composeRequest_ || fullScreen_)
        return;
    const bool idle = !status.saving && !status.sending;
    auto* close = new VButton({.onPressed = idle ? std::function<void()>([this] {
                                   // The compose view may have gone between the drawing of the
                                   // button and the press.
                                   if (compose_)
                                       detach([this] { return compose_->requestClose(); });
                               })
                                                 : std::function<void()>(),
                               .label = QStringLiteral("Chiudi"),
                               .icon = lucide::kX,
                               .variant = VVariant::outline,
                               .size = VSize::sm});
    auto* save = new VButton({.onPressed = idle ? std::function<void()>([this] {
                                  if (compose_)
                                      detach([this] { return compose_->saveDraft(); });
                              })
                                                : std::function<void()>(),
                              .label = QStringLiteral("Salva come bozza"),
                              .variant = VVariant::outline,
                              .size = VSize::sm,
                              .loading = status.saving});
    auto* send = new VButton({.onPressed = status.canSend ? std::function<void()>([this] {
                                  if (compose_)
                                      detach([this] { return compose_->send(); });
                              })
                                                          : std::function<void()>(),
                              .label = QStringLiteral("Invia"),
                              .icon = lucide::kMail,
                              .variant = VVariant::primary,
                              .size = VSize::sm,
                              .loading = status.sending});
    QWidget* header = Named(QStringLiteral("intestazione-messaggio"),
                            Row{spacing(8), close, Spacer(), save, send})
                          .build();
    scaffold_->setHeader(header);
}

// ---- Drawing ------------------------------------------------------------------------------

bool MailScreen::isPhoneLayout() const {
    return phone_->isPhone();
}

// Called by body_ to make the content for the linked mailboxes. content_ has to be set before
// arrange(), which returns at once without it.
QWidget* MailScreen::buildContent() {
    auto* content = new QWidget;
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Panes made earlier belong to an earlier content widget; forgetting them makes arrange()
    // build new ones in this column.
    panes_.clear();
    arrange();
    refresh();
    return content;
}

// Makes the compose view and the panes if they are missing or of the wrong form, then shows one of
// the two. It may be called at any time and leaves alone what already fits; filling the panes is
// left to refresh().
void MailScreen::arrange() {
    if (!content_)
        return;
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    // A compose view needs a mailbox to send from, so without one the request waits in
    // composeRequest_.
    const bool composing = composeRequest_ && activeAccount();
    if (composing && !compose_) {
        const ComposeRequest& request = *composeRequest_;
        auto* compose =
            new Compose({.accountId = *activeAccount(),
                         .draftId = request.draftId,
                         .to = request.to,
                         .onDone = [this](const QString& folder) { afterCompose(folder); },
                         .onClose = [this] { closeCompose(); },
                         .onStatus =
                             [this](const ComposeStatus& status) {
                                 refreshComposeHeader(status);
                             }});
        compose->setAccessibleName(QStringLiteral("Nuovo messaggio"));
        compose_ = compose;
        column->addWidget(compose, 1);
        // Drawn once by hand so the buttons stand from the start; later changes come through
        // onStatus. compose_ is already set, which the buttons need.
        refreshComposeHeader(compose->status());
    }
    const bool phone = isPhoneLayout();
    // Only the panes are replaced when the form changes. The compose view stands beside them in
    // the column, so text being written survives a resize.
    if (panes_ && arrangedPhone_ != phone) {
        column->removeWidget(panes_);
        panes_->deleteLater();
        panes_.clear();
    }
    if (!panes_) {
        arrangedPhone_ = phone;
        readerFor_.clear();
        // In full screen reader_ lives in its own frame and outlasts the panes; otherwise it went
        // with the old panes and a new one must be built.
        if (reader_ && !fullScaffold_)
            reader_.clear();
        // These two remember what the old list and state area showed. With them reset,
        // refreshList() fills the new widgets instead of finding nothing changed.
        shownLast_.clear();
        listShape_ = -1;
        QWidget* panes = phone ? buildPhone() : buildDesktop();
        panes_ = panes;
        column->insertWidget(0, panes, 1);
    }
    const bool showCompose = composing && compose_;
    // Equal means the view is about to change: panes visible while compose is wanted, or panes
    // hidden while it isn't. Read before the visibility is set, or the answer would be lost.
    // Freshly built panes count as hidden, and enter() skips them if the page isn't on screen.
    const bool switching = panes_->isVisible() == showCompose;
    panes_->setVisible(!showCompose);
    if (compose_)
        compose_->setVisible(showCompose);
    // The view that appears rises by 3% of the height: 18 pixels for a content 600 high.
    if (switching)
        enter(showCompose ? static_cast<QWidget*>(compose_) : panes_.data(), kContentSwitchMs,
              QPointF(0, content_->height() * 0.03));
}

// Sets folders, list and reader side by side. The reader's place stays empty here and is filled by
// refresh(). The folder pane's callbacks wait for its event to end, since each leads to new inputs
// that redraw the pane itself.
QWidget* MailScreen::buildDesktop() {
    auto* panes = new Panes;
    panes->setAccessibleName(QStringLiteral("Casella"));
    auto* pane =
        new FolderPane({.onFolder =
                            [this](const QString& folder) {
                                later(this, [this, folder] { chooseFolder(folder); });
                            },
                        .onNonImportant = [this] { later(this, [this] { toggleNonImportant(); }); },
                        .onAccount =
                            [this](qint64 id) {
                                later(this, [this, id] { chooseAccount(id); });
                            }});
    folderPane_ = pane;
    auto* folderHost = new BorderedPane;
    Column{padding(8, 10), pane}.applyTo(folderHost);
    QWidget* listPane = buildListPane();
    auto* listHost = new BorderedPane;
    Column{Flex(1, listPane)}.applyTo(listHost);
    auto* readerHost = new QWidget;
    readerHost_ = readerHost;
    new QVBoxLayout(readerHost);
    readerHost->layout()->setContentsMargins(0, 0, 0, 0);
    // One pixel is left free all round for the edge that MailPanel draws.
    Row{padding(1), folderHost, listHost, Flex(1, readerHost)}.applyTo(panes);
    panes->place(pane, listHost);
    return panes;
}

QWidget* MailScreen::buildPhone() {
    auto* panes = new PhonePanes;
    panes->setAccessibleName(QStringLiteral("Casella"));
    // With no folder pane, refresh() skips its part about it; the folders are chosen from the
    // header's picker.
    folderPane_.clear();
    QWidget* listPane = buildListPane();
    auto* readerHost = new QWidget;
    readerHost_ = readerHost;
    new QVBoxLayout(readerHost);
    readerHost->layout()->setContentsMargins(0, 0, 0, 0);
    readerHost->hide();
    // One of the two shows at a time.
    Column{padding(1), Flex(1, listPane), Flex(1, readerHost)}.applyTo(panes);
    auto* scrivi = new VButton({.keepLabel = true,
                                .onPressed = [this] { later(this, [this] { newMessage(); }); },
                                .label = QStringLiteral("Scrivi"),
                                .icon = lucide::kPencil,
                                .variant = VVariant::primary,
                                .size = VSize::lg});
    scrivi_ = scrivi;
    panes->setFloating(scrivi);
    return panes;
}

// Builds the list side shared by both forms: tabs, header, state area and rows. The header and the
// state area are empty hosts that refreshHeader() and refreshList() fill.
QWidget* MailScreen::buildListPane() {
    auto* pane = new QWidget;
    pane->setAccessibleName(QStringLiteral("Elenco messaggi"));
    auto* split =
        new VSegmented({.value = splitTab_,
                        .options = {{QStringLiteral("focused"), QStringLiteral("In evidenza")},
                                    {QStringLiteral("other"), QStringLiteral("Altra")}},
                        .onChanged = [this](const QVariant& value) {
                            setSplitTab(value.toString());
                        }});
    split->setAccessibleName(QStringLiteral("Posta in evidenza"));
    splitTabs_ = split;
    auto* filter =
        new VSegmented({.value = filter_,
                        .options = {{QStringLiteral("all"), QStringLiteral("Tutti")},
                                    {QStringLiteral("unread"), QStringLiteral("Non lette")},
                                    {QStringLiteral("attach"), QStringLiteral("Allegati")}},
                        .onChanged = [this](const QVariant& value) {
                            setFilter(value.toString());
                        }});
    filter->setAccessibleName(QStringLiteral("Filtro"));
    filterTabs_ = filter;
    auto* header = new QWidget;
    header->setMinimumHeight(40);
    new QHBoxLayout(header);
    header->layout()->setContentsMargins(14, 4, 10, 4);
    listHeader_ = header;
    headerSelecting_ = false;
    // An empty key matches none that refreshHeader() makes, so the new header is drawn on the next
    // refresh().
    headerKey_.clear();
    auto* stateHost = new QWidget;
    new QVBoxLayout(stateHost);
    stateHost->layout()->setContentsMargins(0, 0, 0, 0);
    stateHost_ = stateHost;
    listPane_ = pane;
    // The rows are rebound by what their gestures lead to: each answer waits for the gesture
    // to end.
    auto* list = new MailList(
        {.open = [this](const Rec& message) { later(this, [this, message] { openRow(message); }); },
         .archive =
             [this](const Rec& message) {
                 later(this,
                       [this, message] { detach([this, message] { return archive(message); }); });
             },
         .remove =
             [this](const Rec& message) {
                 later(this, [this, message] {
                     detach([this, message] { return removeAsked(message); });
                 });
             },
         .toggle =
             [this](const Rec& message) {
                 later(this, [this, id = idOf(message)] { toggleSelected(id); });
             }});
    list->setAccessibleName(QStringLiteral("Messaggi"));
    list_ = list;
    auto* moreButton = new VButton(
        {.onPressed = [this] { later(this, [this] { detach([this] { return more(); }); }); },
         .label = QStringLiteral("Carica altre email"),
         .variant = VVariant::outline,
         .size = VSize::sm,
         .expand = true});
    moreButton_ = moreButton;
    auto* footer = Column{padding(12, 10), moreButton}.build();
    list->setFooter(footer);
    // The state area and the list take the same space; refreshList() shows one and hides the
    // other.
    Column{Column{padding(10, 10, 10, 0), spacing(8), split, filter}, header, new Hairline,
           Flex(1, stateHost), Flex(1, list)}
        .applyTo(pane);
    return pane;
}

// The button naming the current folder, with the folder menu behind it. The label is fixed when it
// is built; refreshHeader() builds a new picker when the folder or the view changes.
QWidget* MailScreen::buildPhonePicker() {
    const QString label =
        nonImportantView_ ? QStringLiteral("Non importanti") : mail::folderLabel(folder_);
    return new VPopover(
        [label](VPopoverState& state) {
            auto* anchor = new VButton({.keepLabel = true,
                                        .onPressed = [&state] { state.toggle(); },
                                        .label = label,
                                        .icon = lucide::kChevronDown,
                                        .variant = VVariant::ghost,
                                        .size = VSize::sm});
            anchor->setAccessibleName(QStringLiteral("Cartella: ") + label);
            return anchor;
        },
        [this](std::function<void()> close) {
            std::vector<kit::Node> items;
            for (const mail::MailFolder& folder : mail::folders()) {
                items.emplace_back(
                    new VMenuItem({.label = folder.label,
                                   .icon = folder.icon,
                                   .onTap =
                                       [this, close, id = folder.id] {
                                           // Closed first: choosing the folder redraws the header,
                                           // which retires this very popover.
                                           close();
                                           chooseFolder(id);
                                       },
                                   .selected = !nonImportantView_ && folder.id == folder_,
                                   .checkable = true}));
            }
            // The phone form hides the frame's actions, so the signature is reached from this
            // menu.
            if (const auto account = activeAccount()) {
                auto* divider = new Hairline;
                items.emplace_back(Column{padding(0, 4), divider});
                items.emplace_back(
                    new VMenuItem({.label = QStringLiteral("Firma"),
                                   .icon = lucide::kPencil,
                                   .onTap = [this, close, id = *account] {
                                       close();
                                       detach([this, id] { return showSignatureDialog(this, id); });
                                   }}));
            }
            return Column(items).build();
        },
        {.align = PopAlign::start, .width = double(kPickerWidth)});
}

// Brings everything drawn in line with the page's fields. It is called after each change, often
// with little to do, so each part compares before it replaces; that keeps scroll position, open
// menus and the reader in place.
void MailScreen::refresh() {
    applyReadOverlay();
    const bool phone = isPhoneLayout();
    const std::optional<qint64> account = activeAccount();
    const bool desktopActions = !phone && account && accounts_ && !accounts_->empty();
    // While the compose header stands, the frame holds the actions out of its tree.
    firma_->setVisible(desktopActions && firma_->parentWidget());
    nuovo_->setVisible(desktopActions && nuovo_->parentWidget());
    // The button should have a callback exactly when nothing is being composed. Both true means it
    // must lose it, both false means it must get it back; if they differ the button is already
    // right.
    if (nuovo_->options().onPressed.operator bool() == composeRequest_.has_value())
        nuovo_->setOnPressed(composeRequest_ ? std::function<void()>()
                                             : std::function<void()>([this] {
                                                   later(this, [this] { newMessage(); });
                                               }));
    // Comes before the reader further down: on leaving full screen it clears readerFor_, which has
    // that part build the reader in the panes again.
    refreshFullScreen();
    if (!panes_)
        return;
    if (folderPane_) {
        std::vector<Rec> accounts = accounts_.value_or(std::vector<Rec>());
        const FolderPaneInputs& shown = folderPane_->inputs();
        const auto sameAccounts = [&] {
            if (shown.accounts.size() != accounts.size())
                return false;
            for (size_t at = 0; at < accounts.size(); ++at) {
                if (shown.accounts[at].json() != accounts[at].json())
                    return false;
            }
            return true;
        };
        // The pane is drawn anew on every change of its inputs, so only a change is handed.
        if (shown.nonImportantView != nonImportantView_ || shown.folder != folder_ ||
            shown.unreadCount != inboxUnread() || shown.nonImportantCount != nonImportant_.size() ||
            shown.activeAccountId != account.value_or(0) || !sameAccounts()) {
            // Started from the pane's present inputs, so `expanded`, which Panes sets, is carried
            // over unchanged.
            FolderPaneInputs inputs = shown;
            inputs.nonImportantView = nonImportantView_;
            inputs.folder = folder_;
            inputs.unreadCount = inboxUnread();
            inputs.nonImportantCount = nonImportant_.size();
            inputs.accounts = std::move(accounts);
            inputs.activeAccountId = account.value_or(0);
            folderPane_->setInputs(std::move(inputs));
        }
    }
    if (splitTabs_) {
        splitTabs_->setVisible(folder_ == kInboxFolder && splitOn_);
        splitTabs_->setValue(splitTab_);
    }
    if (filterTabs_)
        filterTabs_->setValue(filter_);
    refreshHeader();
    refreshList();

    // On the phone a draft is never shown in the reading view. The rest of the method uses this
    // flag, not open_ alone.
    const bool reading = open_.has_value() && !(phone && folder_ == kDrafts);
    if (phone) {
        QWidget* listPane = listPane_;
        // Read before the visibility changes below, to tell a real switch from a plain redraw.
        const bool wasReading = readerHost_ && readerHost_->isVisible();
        if (listPane)
            listPane->setVisible(!reading);
        if (readerHost_)
            readerHost_->setVisible(reading);
        if (scrivi_)
            scrivi_->setVisible(!open_ && account);
        // Opening a message brings the reading view in from the right, going back brings the list
        // in from the left, each by 6% of the width: 24 pixels on a panel 400 wide.
        if (wasReading != reading && readerHost_)
            enter(reading ? readerHost_.data() : listPane, kPhoneSwitchMs,
                  QPointF(panes_->width() * (reading ? 0.06 : -0.06), 0));
    }
    const QString key = reading ? idOf(*open_) : QString();
    // The reader is rebuilt only for another message, when there is none, or when the last one was
    // the full-screen one. The same id keeps its reader, so marking a message read or a quiet
    // reread doesn't disturb the user. An empty key stands for no message.
    if (readerHost_ && (!reader_ || key != readerFor_ || readerFullScreen_ != false) &&
        !(fullScreen_ && open_)) {
        readerFor_ = key;
        readerFullScreen_ = false;
        auto* column = static_cast<QVBoxLayout*>(readerHost_->layout());
        if (reader_) {
            reader_->hide();
            reader_->deleteLater();
        }
        // takeAt() hands the item over, so it is deleted here, while its widget waits for the
        // event loop. The old reader may be met again in this loop; asking twice still deletes it
        // once.
        while (QLayoutItem* item = column->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        // On the phone the list is hidden while reading, so a way back stands above the message.
        if (phone && reading) {
            const QString label = mail::folderLabel(folder_);
            auto* back = new VButton({.keepLabel = true,
                                      .onPressed = [this] { closeMessage(); },
                                      .label = label.isEmpty() ? QStringLiteral("Posta") : label,
                                      .icon = lucide::kArrowLeft,
                                      .variant = VVariant::ghost,
                                      .size = VSize::sm});
            column->addWidget(Row{padding(8, 6), back, Spacer()}.build());
        }
        auto* reader = new MailReader(
            {.accountId = account.value_or(0),
             .message = reading ? open_ : std::nullopt,
             .folder = folder_,
             .fullScreen = false,
             .onFullScreenOn =
                 [this] {
                     fullScreen_ = true;
                     refresh();
                 },
             .onFullScreenOff =
                 [this] {
                     fullScreen_ = false;
                     refresh();
                 },
             .onEditDraft = [this](const Rec& message) { setComposeRequest(idOf(message), {}); },
             .onArchive =
                 [this](const Rec& message) {
                     detach([this, message] { return archive(message); });
                 },
             .onDelete =
                 [this](const Rec& message) {
                     detach([this, message] { return remove(message); });
                 },
             .ownAddress = ownAddress()});
        reader_ = reader;
        column->addWidget(reader, 1);
    }
}

// Draws the folder's title or picker, or, with messages selected, the count and the actions on
// them.
void MailScreen::refreshHeader() {
    if (!listHeader_)
        return;
    auto* row = static_cast<QHBoxLayout*>(listHeader_->layout());
    const bool selecting = !selection_.isEmpty();
    const std::vector<Rec> shown = visible();
    // Drawn anew only when what it says changes, so an open folder picker stays open.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(selecting)
                            .arg(nonImportantView_)
                            .arg(folder_)
                            .arg(loading_ || loadingMore_)
                            .arg(selection_.size())
                            .arg(selection_.size() == qsizetype(shown.size()))
                            .arg(isPhoneLayout());
    // The count check makes an empty header be drawn whatever the key says.
    if (key == headerKey_ && row->count() > 0)
        return;
    headerKey_ = key;
    const bool firstDraw = row->count() == 0;
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!selecting) {
        if (isPhoneLayout()) {
            row->addWidget(buildPhonePicker());
        } else {
            const QString label =
                nonImportantView_ ? QStringLiteral("Non importanti") : mail::folderLabel(folder_);
            auto* title = new ToneText(label, {.pixelSize = 15,
                                               .weight = QFont::Bold,
                                               .maxLines = 1,
                                               .wrap = QTextOption::NoWrap});
            title->setAccessibleName(label);
            row->addWidget(title, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        if (loading_ || loadingMore_) {
            auto* spinner = new VSpinner(14);
            spinner->setAccessibleName(QStringLiteral("Carico la posta"));
            row->addWidget(spinner, 0, Qt::AlignVCenter);
        }
    } else {
        const qsizetype count = selection_.size();
        auto* all =
            new VCheckbox({.value = count == qsizetype(shown.size()), .onChanged = [this](bool) {
                               toggleAllVisible();
                           }});
        all->setAccessibleName(QStringLiteral("Seleziona tutti"));
        // Italian endings follow the number: "1 selezionato", "3 selezionati".
        const QString text = QStringLiteral("%1 selezionat%2")
                                 .arg(count)
                                 .arg(count == 1 ? QStringLiteral("o") : QStringLiteral("i"));
        auto* label = new ToneText(text, {.pixelSize = text_size::kBody,
                                          .weight = QFont::DemiBold,
                                          .maxLines = 1,
                                          .wrap = QTextOption::NoWrap});
        label->setAccessibleName(text);
        row->setSpacing(8);
        row->addWidget(all, 0, Qt::AlignVCenter);
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addStretch(1);
        const auto iconButton = [row](char32_t icon, const QString& name, bool destructive,
                                      std::function<void()> onPressed) {
            auto* button = new VIconButton({.icon = icon,
                                            .onPressed = std::move(onPressed),
                                            .tooltip = name,
                                            .destructive = destructive});
            button->setAccessibleName(name);
            row->addWidget(button, 0, Qt::AlignVCenter);
        };
        // The same condition as the one given to setCanArchive() in refreshList(); change both
        // together, so that rows and header offer the same.
        if (folder_ != kArchiveFolder && folder_ != kDrafts) {
            iconButton(lucide::kArchive, QStringLiteral("Archivia"), false,
                       [this] { detach([this] { return bulk(true); }); });
        }
        iconButton(lucide::kTrash2, QStringLiteral("Elimina"), true,
                   [this] { detach([this] { return bulk(false); }); });
        iconButton(lucide::kX, QStringLiteral("Annulla selezione"), false,
                   [this] { clearSelection(); });
    }
    // Fades only when selection mode begins or ends. A new header, or a mere change of the count,
    // appears at once.
    if (!firstDraw && selecting != headerSelecting_)
        enter(listHeader_, kHeaderFadeMs, QPointF());
    headerSelecting_ = selecting;
}

// Decides between the rows and a state message, and passes the rows only what changed.
void MailScreen::refreshList() {
    if (!stateHost_ || !list_)
        return;
    const std::vector<Rec> shown = visible();
    // 0 skeleton, 1 failure, 2 nothing here, 3 the list.
    int shape = 3;
    QString message;
    if (loading_ && messages_.empty()) {
        shape = 0;
    } else if (listError_ && messages_.empty()) {
        shape = 1;
        message = kListFailed;
    } else if (shown.empty()) {
        // 4 is the empty unimportant view. It has a number of its own because only a change of
        // shape redraws the text: sharing 2 would leave the other view's message standing.
        shape = nonImportantView_ ? 4 : 2;
        message = nonImportantView_ ? QStringLiteral("Nessuna mail non importante qui.")
                                    : QStringLiteral("Nessun messaggio qui.");
    }
    if (shape != listShape_) {
        auto* column = static_cast<QVBoxLayout*>(stateHost_->layout());
        while (QLayoutItem* item = column->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        if (shape == 0) {
            column->addWidget(new SkeletonList(kSkeletonRows), 1);
        } else if (shape != 3) {
            auto* text =
                new ToneText(message, {.pixelSize = text_size::kBody,
                                       .colour = shape == 1 ? tone::destructive : tone::muted,
                                       .alignment = Qt::AlignHCenter | Qt::AlignTop});
            text->setAccessibleName(message);
            VButton* retry = nullptr;
            if (shape == 1) {
                setAccessibleRole(text, QAccessible::AlertMessage);
                retry = new VButton(
                    {.keepLabel = true,
                     .onPressed =
                         [this] { later(this, [this] { detach([this] { return reload(); }); }); },
                     .label = QStringLiteral("Riprova"),
                     .icon = lucide::kRefreshCw,
                     .variant = VVariant::outline,
                     .size = VSize::sm});
                retry->setObjectName(QStringLiteral("retry"));
            }
            column->addWidget(Column{padding(20, 28), spacing(12), text,
                                     retry ? Align(Qt::AlignHCenter, retry) : kit::Node()}
                                  .build());
            column->addStretch(1);
        }
        stateHost_->setVisible(shape != 3);
        // Exactly one of the two is visible, for any shape.
        list_->setVisible(shape == 3);
        listShape_ = shape;
    }
    list_->setCanArchive(folder_ != kArchiveFolder && folder_ != kDrafts);
    // No row is marked open in the drafts, where a tap leads to the compose view.
    list_->setOpenId(open_ && folder_ != kDrafts ? idOf(*open_) : QString());
    list_->setSelection(selection_);
    // Compares the full records in order, so a message turned read counts as a change as well as
    // one added, removed or moved.
    const bool same = std::equal(shown.begin(), shown.end(), shownLast_.begin(), shownLast_.end(),
                                 [](const Rec& a, const Rec& b) { return a.json() == b.json(); });
    // Past midnight the same list falls into other day groups.
    const QDateTime now = mail::mailNow(this);
    // An empty shownLast_ also stands for a list never filled since it was built, so the messages
    // are handed over then even if there are none.
    if (!same || shownLast_.empty() || list_->groupedOn() != now.date()) {
        list_->setMessages(shown, now);
        shownLast_ = shown;
    }
    if (moreButton_) {
        // The parent is the footer, so its padding goes with the button.
        moreButton_->parentWidget()->setVisible(moreAvailable_);
        moreButton_->setLabel(loadingMore_ ? QStringLiteral("Carico...")
                                           : QStringLiteral("Carica altre email"));
        moreButton_->setLoading(loadingMore_);
        // Equal means the callback is wrong for the state: present while loading, or missing while
        // idle. A press during loading thus starts nothing.
        if (moreButton_->options().onPressed.operator bool() == loadingMore_)
            moreButton_->setOnPressed(
                loadingMore_ ? std::function<void()>() : std::function<void()>([this] {
                    later(this, [this] { detach([this] { return more(); }); });
                }));
    }
}

// Puts the open message in a frame of its own over the whole page, or takes that frame away. Both
// the flag and an open message are needed, so deleting or archiving the message also ends full
// screen.
void MailScreen::refreshFullScreen() {
    const bool full = fullScreen_ && open_.has_value();
    if (!full) {
        if (fullScaffold_) {
            fullScaffold_->hide();
            fullScaffold_->deleteLater();
            fullScaffold_.clear();
            scaffold_->show();
            // The next part of refresh() then sees another message than the one remembered and
            // builds a reader in the panes.
            readerFor_.clear();
        }
        return;
    }
    const QString key = idOf(*open_);
    // The same message is already in full screen; a refresh must not rebuild its reader.
    if (fullScaffold_ && readerFor_ == key && readerFullScreen_)
        return;
    readerFor_ = key;
    readerFullScreen_ = true;
    if (fullScaffold_) {
        fullScaffold_->hide();
        fullScaffold_->deleteLater();
    }
    auto* reader = new MailReader(
        {.accountId = activeAccount().value_or(0),
         .message = open_,
         .folder = folder_,
         .fullScreen = true,
         .onFullScreenOn = {},
         .onFullScreenOff =
             [this] {
                 fullScreen_ = false;
                 refresh();
             },
         .onEditDraft = [this](const Rec& message) { setComposeRequest(idOf(message), {}); },
         .onArchive =
             [this](const Rec& message) { detach([this, message] { return archive(message); }); },
         .onDelete =
             [this](const Rec& message) { detach([this, message] { return remove(message); }); },
         .ownAddress = ownAddress()});
    fullScaffold_ = new ModuleScaffold({.title = QStringLiteral("Mail"), .child = reader});
    // One reader exists at a time. The one replaced stood in the panes, or in the full-screen
    // frame retired above.
    if (reader_) {
        reader_->hide();
        reader_->deleteLater();
    }
    reader_ = reader;
    // Both frames share the page's layout, which the constructor made; hiding one gives the other
    // the whole space. The page's own frame is hidden, not deleted, so the list is as it was on
    // return.
    layout()->addWidget(fullScaffold_);
    scaffold_->hide();
    fullScaffold_->show();
}

}  // namespace vellutara
