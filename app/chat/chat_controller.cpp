/*
 * Runs the part of the chat session that is not a turn itself: it builds and resets the state,
 * opens stored conversations, follows the module on screen and keeps the preferences. What the
 * chat shows lives in an immutable-style ChatState replaced through setState, while the running
 * turns, the queue, the live processor and the owner count are plain fields that must be reset
 * alongside it. openConversation and ensureInit suspend while the service answers, so they note
 * the owner first and check it again before touching the chat. Opening the drawer leads through
 * ensureInit to openConversation, unless a conversation was chosen first.
 */
#include "chat/chat_controller.h"

#include "core/anagrafiche_api.h"
#include "core/chat_api.h"
#include "core/session_scoped.h"
#include "kit/platform_channels.h"
#include "models/app_error.h"
#include "state/shared_state.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace vellutara {

namespace {

using platform::PlatformError;
using platform::Preferences;

const QString _modelKey = QStringLiteral("chat_model");
// Holds "send" or "newline". When read back, a missing value counts as "send" and any other text
// as newline.
const QString _enterKey = QStringLiteral("chat_enter");

// Shown when a conversation fails to open with something other than an AppError.
QString _historyFailed() {
    return QStringLiteral("Impossibile aprire la conversazione.");
}

// A non-object, a missing key and a null all give nothing, so callers can fall back with value_or
// without checking the shape of the answer first.
std::optional<QString> _answerText(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return jsonText(*found);
}

// An entry's "timestamp" as milliseconds since the epoch; nothing when it does not parse.
std::optional<qint64> _timestampOf(const Json& entry) {
    const auto found = entry.find("timestamp");
    if (found == entry.end() || !found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>());
    // Qt takes a text without zone or offset as local time; one with "Z" keeps its instant, so
    // "1970-01-01T00:00:01Z" gives 1000.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

// Replays a stored conversation through a processor of its own. Each stored assistant entry
// gives its own text item.
QList<CMsgPtr> _replayHistory(const Json& answer) {
    QList<CMsgPtr> items;
    const Json* entries = nullptr;
    if (answer.is_object()) {
        const auto found = answer.find("messages");
        if (found != answer.end() && found->is_array())
            entries = &*found;
    }
    // An answer without a "messages" array gives an empty list, not an error: the conversation
    // then opens with no messages.
    if (!entries)
        return items;
    MessageProcessor replay;
    const MessageProcessor::Add add = [&items](CMsgPtr item) {
        items.append(std::move(item));
    };
    const MessageProcessor::UpdateLast updateLast = [&items](const QString& content) {
        if (items.isEmpty())
            return;
        // An item is replaced by a changed copy, not edited in place. When the last item is not a
        // ChatMsg the update is dropped, so a tool or reasoning item is never overwritten with
        // answer text.
        if (const auto* last = dynamic_cast<const ChatMsg*>(items.constLast().get()))
            items.last() = std::make_shared<ChatMsg>(last->withContent(content));
    };
    for (const Json& entry : *entries) {
        if (!entry.is_object())
            continue;
        // The open text is forgotten on both sides of an assistant entry: before, so that its text
        // does not extend an earlier item; after, so that the next entry does not extend this one.
        const bool assistant = _answerText(entry, "type") == QStringLiteral("assistant");
        if (assistant)
            replay.forgetOpenText();
        // An entry without a readable time is stamped with the moment of the replay, so it can
        // look newer than the entries that follow it.
        const qint64 ts = _timestampOf(entry).value_or(QDateTime::currentMSecsSinceEpoch());
        replay.process(entry, add, updateLast, {}, ts);
        if (assistant)
            replay.forgetOpenText();
    }
    return items;
}

// The conversations of the list answer, in the service's order.
std::optional<QString> _latestConversationId(const Json& answer) {
    if (!answer.is_object())
        return std::nullopt;
    // The list sits one level down: {"json": {"conversations": [{"_id": "a"}, {"_id": "b"}]}}
    // gives "a". Only the first entry is looked at, so "latest" rests on the order the service
    // uses.
    const auto json = answer.find("json");
    if (json == answer.end() || !json->is_object())
        return std::nullopt;
    const auto list = json->find("conversations");
    if (list == json->end() || !list->is_array() || list->empty())
        return std::nullopt;
    const Json& first = list->front();
    if (auto id = _answerText(first, "_id"))
        return id;
    return _answerText(first, "id");
}

}  // namespace

const kit::NotifierProvider<ChatController> chatControllerProvider({.keepAlive = true,
                                                                    .tags = {kSessionScoped}});

void ChatInputText::setText(const QString& text) {
    // Setting the same text emits nothing, so a listener that writes the text back from
    // textChanged does not start a loop.
    if (text == text_)
        return;
    text_ = text;
    Q_EMIT textChanged(text_);
}

ChatController::ChatController() : input_(std::make_unique<ChatInputText>()) {}

ChatController::~ChatController() {
    // Nobody reads the replies any more: the service may stop sending them.
    dropRunning();
}

ChatState ChatController::build() {
    // Runs when a change of user or company discards this chat, on the next turn of the event
    // loop whether or not anything shows the chat then, so a reply of the previous owner stops
    // at once instead of acting on the next owner's screens.
    ref().onDispose([this] { forgetOwner(); });
    // This only schedules the reading: the stored choices are applied with copyWith to the
    // ChatState returned below, which has to be in place first.
    _loadPrefs();
    return ChatState();
}

void ChatController::forgetOwner() {
    // An openConversation or ensureInit still waiting holds the old number; when its answer comes
    // the numbers differ and it returns without touching the new owner's chat.
    ++owner_;
    // Uploads still running stop as they do on a new chat, and the greeting is typed again.
    ++newChatCount_;
    dropRunning();
    processor_.reset();
    queue_.clear();
    input_->clear();
    initDone_ = false;
    conversationChosen_ = false;
    currentModule_.reset();
}

// The stored choices arrive on the next turn of the event loop, in one state change.
void ChatController::_loadPrefs() {
    QTimer::singleShot(0, [this, self = ref()] {
        // The timer has no context object to cancel it, so it can fire after this controller has
        // gone; self is checked before any member is used.
        if (!self.mounted())
            return;
        std::optional<QString> model;
        std::optional<QString> enter;
        try {
            // The model is read first, so a failure on the second key still keeps the stored
            // model.
            Preferences& prefs = platform::platformChannel<Preferences>();
            model = prefs.getString(_modelKey);
            enter = prefs.getString(_enterKey);
        } catch (const PlatformError&) {
        } catch (const std::logic_error&) {
            // No preferences channel published: the defaults stay.
        }
        setState(state().copyWith({
            .model = model.value_or(QStringLiteral("default")),
            .enterSends = enter.value_or(QStringLiteral("send")) == QStringLiteral("send"),
        }));
    });
}

// Looked up at each call instead of kept in a field, so the next request uses whatever ChatApi the
// provider holds then.
std::shared_ptr<const ChatApi> ChatController::api() const {
    return ref().read(chatApiProvider);
}

void ChatController::newChat() {
    // Tells an ensureInit still waiting for the list not to open the latest conversation over this
    // empty one.
    conversationChosen_ = true;
    ++newChatCount_;
    dropRunning();
    processor_.reset();
    queue_.clear();
    // Fields not named here, such as the model, the permission mode and the drawer, keep their
    // values. uploading is left too: uploadLocal clears it itself once it sees that newChatCount_
    // has changed.
    setState(state().copyWith({
        .messages = QList<CMsgPtr>(),
        .isLoading = false,
        .sessionId = std::nullopt,
        .requestId = std::nullopt,
        .queued = 0,
        .attachments = QList<ChatAttachmentPtr>(),
        .historyLoading = false,
        .historyError = std::nullopt,
    }));
    input_->clear();
}

QCoro::Task<> ChatController::retryConversation() {
    if (!unread_)
        co_return;
    // The id is passed by value, so the opening keeps its own copy even when a failure writes
    // unread_ again.
    QCoro::Task<> opening = openConversation(*unread_);
    co_await std::move(opening);
}

QCoro::Task<> ChatController::openConversation(QString id) {
    const kit::Ref self = ref();
    const int owner = owner_;
    conversationChosen_ = true;
    // The running reply belongs to the conversation being left: its output would land in the
    // one being opened, and its actions would act on what that one shows.
    const bool wasRunning = !running_.empty();
    dropRunning();
    ChatStateChange opening{.historyLoading = true, .historyError = std::nullopt};
    // wasRunning is taken before dropRunning, which ends the turns it asks about. With none
    // running, the busy flags are left alone.
    if (wasRunning) {
        opening.isLoading = false;
        opening.requestId = std::nullopt;
    }
    setState(state().copyWith(opening));
    std::optional<QString> failure;
    Json answer;
    // The handlers only note the failure, so the single check after them covers a good answer and
    // a failed one alike.
    try {
        QCoro::Task<Json> reading = api()->storico(id);
        answer = co_await std::move(reading);
    } catch (const AppError& error) {
        failure = error.message();
    } catch (const std::exception&) {
        failure = _historyFailed();
    }
    // The order matters: owner_ is a member and may be read only while the controller is still
    // mounted.
    if (!self.mounted() || owner != owner_)
        co_return;
    if (failure) {
        // Kept for retryConversation. The messages and sessionId of the conversation shown before
        // stay as they were.
        unread_ = id;
        setState(state().copyWith({.historyLoading = false, .historyError = *failure}));
    } else {
        QList<CMsgPtr> items = _replayHistory(answer);
        // A turn sent while the history was read belongs to the conversation left behind.
        dropRunning();
        // The replay used a processor of its own; the live one still carries what it gathered from
        // the conversation left behind, which the next reply must not continue.
        processor_.reset();
        // An answer without a sessionId falls back to the id asked for. Unlike in newChat, the
        // attachments and the queue are not cleared.
        setState(state().copyWith({
            .messages = std::move(items),
            .isLoading = false,
            .sessionId = _answerText(answer, "sessionId").value_or(id),
            .requestId = std::nullopt,
            .historyLoading = false,
        }));
    }
    // Turns queued before the choice go on, in the conversation now shown.
    sendNextQueued();
}

QCoro::Task<> ChatController::ensureInit() {
    if (initDone_)
        co_return;
    // Set before the first wait, so a second call made meanwhile returns at once. It stays set
    // after a failure: only forgetOwner allows another attempt.
    initDone_ = true;
    const kit::Ref self = ref();
    const int owner = owner_;
    try {
        QCoro::Task<Json> reading = api()->motore();
        const Json answer = co_await std::move(reading);
        if (!self.mounted() || owner != owner_)
            co_return;
        if (auto engine = _answerText(answer, "engine"))
            setState(state().copyWith({.engine = *engine}));
    } catch (const std::exception&) {
    }
    // A failed engine reading does not end the method; the list is still asked for, unless the
    // chat already has a session or messages.
    if (!self.mounted() || owner != owner_ || state().sessionId || !state().messages.isEmpty())
        co_return;
    std::optional<QString> latest;
    try {
        QCoro::Task<Json> listing = api()->conversazioni();
        const Json answer = co_await std::move(listing);
        latest = _latestConversationId(answer);
    } catch (const std::exception&) {
    }
    // Everything is tested again because the user may have acted during the wait. A chat emptied
    // by newChat has neither session nor messages, so only conversationChosen_ gives it away.
    if (!self.mounted() || owner != owner_ || !latest || conversationChosen_ ||
        !state().messages.isEmpty() || state().sessionId)
        co_return;
    QCoro::Task<> opening = openConversation(*latest);
    co_await std::move(opening);
}

void ChatController::setDrawerOpen(bool open) {
    setState(state().copyWith({.drawerOpen = open}));
    if (open) {
        // Runs on by itself; it ignores its own failures.
        QCoro::Task<> init = ensureInit();
        // Dropping a QCoro task does not cancel it: the coroutine has already started and goes on
        // to its end.
        Q_UNUSED(init);
    }
}

void ChatController::openDrawerFor(const QString& moduleKey) {
    // Comes before the opening, so the drawer shows the right chat. When it starts a new one,
    // conversationChosen_ is set and the ensureInit that follows reads the engine but leaves the
    // latest conversation closed.
    moduleChanged(moduleKey);
    setDrawerOpen(true);
}

void ChatController::moduleChanged(const QString& moduleKey) {
    // An unset currentModule_ differs from every key, so the first module reported also starts a
    // new chat.
    if (currentModule_ == moduleKey)
        return;
    currentModule_ = moduleKey;
    // Has to run before newChat, which clears the requestId needed for the stop request.
    if (state().isLoading && state().requestId) {
        // Left running on the service, the reply would go on changing data nobody watches.
        QCoro::Task<> stopping = [](std::shared_ptr<const ChatApi> api,
                                    QString requestId) -> QCoro::Task<> {
            // The lambda captures nothing on purpose: a closure dies at the end of the statement
            // that calls it, while parameters are copied into the coroutine's frame and last until
            // the request ends.
            try {
                QCoro::Task<> request = api->interrompi(requestId);
                co_await std::move(request);
            } catch (const std::exception&) {
            }
        }(api(), *state().requestId);
        Q_UNUSED(stopping);
    }
    newChat();
}

void ChatController::followedTo(const QString& moduleKey) {
    // A later moduleChanged with the same key then returns at once. Were that call to come first,
    // it would stop the reply and empty the chat.
    currentModule_ = moduleKey;
}

void ChatController::debugLiveDemo() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The turn appears to have begun 7 seconds ago, between the user's message at 9 and the first
    // reasoning at 6.
    turnStartedAt_ = QDateTime::fromMSecsSinceEpoch(now - 7000);
    const QList<CMsgPtr> items{
        std::make_shared<ChatMsg>(QStringLiteral("user"),
                                  QStringLiteral("Aggiorna il conto bancario dal drive"),
                                  now - 9000),
        std::make_shared<ThinkingMsg>(
            QStringLiteral("Devo cercare l'ultimo estratto conto nella cartella ESTRATTO CONTO "
                           "e riconciliare i movimenti con le fatture…"),
            now - 6000),
        std::make_shared<ToolMsg>(QStringLiteral("Elenco cartella (ESTRATTO CONTO)"),
                                  QStringLiteral("mcp__vellutara__vellutara_list_onedrive_folder"),
                                  QStringLiteral("(ESTRATTO CONTO)"), now - 5000),
        std::make_shared<ToolResultMsg>(
            QStringLiteral("Elenco cartella"),
            QStringLiteral("Screenshot_BPER.jpg\nEstratto_ottobre.pdf\nEstratto_novembre.pdf"),
            QStringLiteral("3 file"), now - 4000),
        std::make_shared<ToolMsg>(
            QStringLiteral("Read (ESTRATTO CONTO/Screenshot_BPER.jpg)"), QStringLiteral("Read"),
            QStringLiteral("(ESTRATTO CONTO/Screenshot_BPER.jpg)"), now - 2000),
    };
    // No turn stands behind this isLoading, so no turn's end clears it; it stays until something
    // such as newChat resets it.
    setState(state().copyWith(
        {.messages = items, .isLoading = true, .requestId = QStringLiteral("demo")}));
}

void ChatController::debugChatDemo() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QList<CMsgPtr> items{
        std::make_shared<ChatMsg>(
            QStringLiteral("user"),
            QStringLiteral("Scrivimi il testo della mail per il commercialista"), now - 9000),
        std::make_shared<ChatMsg>(
            QStringLiteral("assistant"),
            QStringLiteral("Certo! Ecco una bozza:\n\n"
                           "Gentile Marco, in allegato l'anteprima della fattura. Resto a "
                           "disposizione per qualsiasi chiarimento.\n\n"
                           "Cordiali saluti"),
            now - 5000),
    };
    // Only the messages change: busy flags left by debugLiveDemo would remain.
    setState(state().copyWith({.messages = items}));
}

void ChatController::setModel(const QString& key) {
    setState(state().copyWith({.model = key}));
    // The state has already changed, so a choice that cannot be stored still holds for this run.
    try {
        platform::platformChannel<Preferences>().setString(_modelKey, key);
    } catch (const PlatformError&) {
    }
}

void ChatController::setEnterSends(bool value) {
    setState(state().copyWith({.enterSends = value}));
    try {
        platform::platformChannel<Preferences>().setString(
            _enterKey, value ? QStringLiteral("send") : QStringLiteral("newline"));
    } catch (const PlatformError&) {
    }
}

ChatState ChatController::nextPermissionMode() {
    const QString& mode = state().permissionMode;
    // The starting value serves "acceptEdits" and unknown modes, which have no branch of their
    // own.
    QString next = QStringLiteral("default");
    if (mode == QStringLiteral("default"))
        next = QStringLiteral("plan");
    else if (mode == QStringLiteral("plan"))
        next = QStringLiteral("acceptEdits");
    return setPermissionMode(next);
}

ChatState ChatController::setPermissionMode(const QString& mode) {
    // The mode is taken as given, without a check, and unlike the model it is not stored as a
    // preference.
    setState(state().copyWith({.permissionMode = mode}));
    return state();
}

void ChatController::_refreshData() {
    kit::ProviderContainer& container = ref().container();
    // These are the same seven providers as in _pollData; a change to one list has to be made in
    // the other.
    container.invalidate(clientiProvider);
    container.invalidate(cantieriProvider);
    container.invalidate(fornitoriProvider);
    container.invalidate(customModulesProvider);
    container.invalidate(notificationsSummaryProvider);
    container.invalidate(systemNotificationsProvider);
    container.invalidate(mailNotificationsProvider);
}

void ChatController::_pollData() {
    kit::ProviderContainer& container = ref().container();
    // refresh, not invalidate: a read slower than the polling interval would otherwise be started
    // over at each round and never finish.
    container.refresh(clientiProvider);
    container.refresh(cantieriProvider);
    container.refresh(fornitoriProvider);
    container.refresh(customModulesProvider);
    container.refresh(notificationsSummaryProvider);
    container.refresh(systemNotificationsProvider);
    container.refresh(mailNotificationsProvider);
}

}  // namespace vellutara
