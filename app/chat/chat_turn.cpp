// One chat turn: the wire text, the queue, the streamed answer folded line by line as it
// arrives, the stop, and the end that lets the answer act on the open screen.

#include "chat/chat_controller.h"
#include "chat/ndjson_lines.h"
#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/chat_api.h"
#include "core/screen_context.h"
#include "core/transfer_deadline.h"
#include "state/shared_state.h"

#include <QNetworkReply>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <utility>

namespace vellutara {

namespace {

// Headers must have arrived by then; after that the answer may take as long as it takes.
constexpr int kConnectTimeoutMs = 20'000;

QString _engineNotLinked() {
    return QStringLiteral(
        "Il motore di chat non è ancora collegato al tuo account: collegalo da Connettori.");
}

QString _technicalError() {
    return QStringLiteral("Si è verificato un errore tecnico. Riprova tra poco.");
}

QString _noAnswer() {
    return QStringLiteral("Non è arrivata nessuna risposta. Riprova tra poco.");
}

QString _lineTooLong() {
    return QStringLiteral(
               "La risposta è stata interrotta: conteneva un messaggio troppo grande (oltre "
               "%1 MB). Riprova con una richiesta più mirata.")
        .arg(kMaxStreamLineBytes / (1024 * 1024));
}

qint64 _now() {
    return QDateTime::currentMSecsSinceEpoch();
}

bool _succeeded(const QNetworkReply& reply) {
    const int code = transferStatus(reply);
    return code >= 200 && code <= 299;
}

// The line each attachment adds to the user's bubble.
QString _shownLine(const ChatAttachment& attachment) {
    if (const auto* mail = dynamic_cast<const MailAttachment*>(&attachment))
        return QStringLiteral("Allegato: ") + mail->subject;
    return QStringLiteral("Allegato: ") + static_cast<const LocalAttachment&>(attachment).name;
}

}  // namespace

// A turn's own state. Its processor starts as a copy of the controller's (so tool names of
// earlier turns are known) and is handed back when the turn ends as the latest one.
struct ChatController::Turn {
    QString requestId;
    std::shared_ptr<ChatCancelToken> token = std::make_shared<ChatCancelToken>();
    MessageProcessor processor;
    // What this turn appended to the chat, each in its latest form.
    QList<CMsgPtr> items;
    // A new chat or another conversation took the chat's place: nothing more of this turn
    // reaches it.
    bool dropped = false;
};

void ChatCancelToken::cancel() {
    cancelled_ = true;
    if (reply_)
        QMetaObject::invokeMethod(reply_.data(), "abort", Qt::QueuedConnection);
}

void ChatCancelToken::attach(QObject* reply) {
    reply_ = reply;
    if (cancelled_ && reply_)
        QMetaObject::invokeMethod(reply_.data(), "abort", Qt::QueuedConnection);
}

QCoro::Task<> ChatController::send(ChatSend args) {
    const bool explicitTurn = args.text || args.queued;
    const QList<ChatAttachmentPtr> attachments =
        explicitTurn ? QList<ChatAttachmentPtr>() : state().attachments;
    QString wire;
    QString shown;
    if (args.queued) {
        wire = args.queued->send;
        shown = args.queued->display;
    } else {
        QString typed = (args.text ? *args.text : input_->text()).trimmed();
        if (typed.isEmpty() && attachments.isEmpty())
            co_return;
        if (typed.isEmpty())
            typed = QStringLiteral("Analizza gli allegati.");
        // The screen as it is now: a queued turn keeps the description of when it was typed.
        wire = ScreenContext::preamble() + _preamble(attachments) + typed;
        shown = typed;
        if (!attachments.isEmpty()) {
            QStringList lines;
            for (const ChatAttachmentPtr& attachment : attachments)
                lines << _shownLine(*attachment);
            shown += QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
        }
    }

    if (state().isLoading && !explicitTurn) {
        queue_.append(QueuedTurn{shown, wire});
        input_->clear();
        setState(state().copyWith({
            .queued = int(queue_.size()),
            .attachments = QList<ChatAttachmentPtr>(),
        }));
        co_return;
    }

    auto turn = std::make_shared<Turn>();
    turn->requestId = _id();
    turn->processor = processor_;
    turn->processor.reset();
    QList<CMsgPtr> messages = state().messages;
    messages.append(std::make_shared<ChatMsg>(QStringLiteral("user"), shown, _now()));
    if (!explicitTurn)
        input_->clear();
    turnStartedAt_ = QDateTime::currentDateTime();
    currentTurn_ = turn;
    running_.push_back(turn);
    ChatStateChange change{
        .messages = std::move(messages),
        .isLoading = true,
        .requestId = turn->requestId,
    };
    if (!explicitTurn)
        change.attachments = QList<ChatAttachmentPtr>();
    setState(state().copyWith(change));

    Json body = Json::object();
    body["message"] = wire.toStdString();
    body["requestId"] = turn->requestId.toStdString();
    if (state().sessionId)
        body["sessionId"] = state().sessionId->toStdString();
    body["allowedTools"] = Json::array();
    body["permissionMode"] = state().permissionMode.toStdString();
    body["model"] = state().model.toStdString();

    const kit::Ref self = ref();
    const Outcome outcome = co_await stream(turn, std::move(body));
    if (!self.mounted())
        co_return;
    endTurn(turn, outcome);
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<ChatController::Outcome> ChatController::stream(std::shared_ptr<Turn> turn, Json body) {
    const kit::Ref self = ref();
    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    try {
        reply.reset(api()->turno(body));
    } catch (const std::exception&) {
        co_return Outcome::Failed;
    }
    QNetworkReply* raw = reply.get();
    turn->token->attach(raw);

    bool timedOut = false;
    bool malformed = false;
    bool overlong = false;
    NdjsonLines lines;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        QMetaObject::invokeMethod(raw, "abort", Qt::QueuedConnection);
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    connectTimer.start(kConnectTimeoutMs);

    // Each chunk is folded as it arrives, line by line. A failed status keeps its body for
    // its error; a turn cancelled or dropped reads nothing more. A line past the bound ends
    // the reading: the rest of the stream is not waited for, nor kept.
    const auto readArrived = [this, self, turn, raw, &lines, &malformed, &overlong] {
        if (!self.mounted() || turn->token->cancelled() || malformed || overlong ||
            !_succeeded(*raw))
            return;
        fold(turn, lines.feed(raw->readAll()));
        if (lines.failed() || lines.tooLong()) {
            (lines.failed() ? malformed : overlong) = true;
            QMetaObject::invokeMethod(raw, "abort", Qt::QueuedConnection);
        }
    };
    const QMetaObject::Connection reading =
        QObject::connect(raw, &QNetworkReply::readyRead, raw, readArrived);

    co_await raw;
    QObject::disconnect(reading);
    connectTimer.stop();
    if (!self.mounted() || turn->token->cancelled())
        co_return Outcome::Cancelled;
    if (overlong)
        co_return Outcome::LineTooLong;
    if (malformed)
        co_return Outcome::Failed;
    if (raw->error() == QNetworkReply::NoError && _succeeded(*raw)) {
        readArrived();
        if (!malformed && !overlong && !turn->token->cancelled())
            fold(turn, lines.finish());
        if (turn->token->cancelled())
            co_return Outcome::Cancelled;
        if (overlong)
            co_return Outcome::LineTooLong;
        co_return lines.failed() ? Outcome::Failed : Outcome::Finished;
    }
    // A 401 ends the session here, as for every request of the client.
    const ApiError error = api()->erroreTurno(*raw, timedOut);
    co_return error.status() == 409 ? Outcome::EngineNotLinked : Outcome::Failed;
}
#pragma GCC diagnostic pop

void ChatController::fold(const std::shared_ptr<Turn>& turn, const std::vector<QByteArray>& lines) {
    for (const QByteArray& line : lines) {
        // Folding publishes states, and a watcher may start a new chat or stop the turn.
        if (turn->dropped || turn->token->cancelled())
            return;
        const std::optional<StreamEvent> event = streamEventOf(line);
        if (!event)
            continue;
        switch (event->kind) {
            case StreamEvent::Kind::Engine: {
                Turn& owner = *turn;
                turn->processor.process(
                    event->data, [this, &owner](CMsgPtr item) { _add(owner, std::move(item)); },
                    [this, &owner](const QString& content) { _updateLast(owner, content); },
                    [this](const QString& sessionId) {
                        if (state().sessionId != sessionId)
                            setState(state().copyWith({.sessionId = sessionId}));
                    });
                break;
            }
            case StreamEvent::Kind::Error:
                _add(*turn, std::make_shared<ErrorMsg>(event->text, _now()));
                break;
            case StreamEvent::Kind::Aborted:
                turn->processor.forgetOpenText();
                break;
            case StreamEvent::Kind::Done:
                if (event->sessionId && !state().sessionId)
                    setState(state().copyWith({.sessionId = *event->sessionId}));
                break;
        }
    }
}

void ChatController::_add(Turn& turn, CMsgPtr item) {
    if (turn.dropped)
        return;
    turn.items.append(item);
    QList<CMsgPtr> messages = state().messages;
    messages.append(std::move(item));
    setState(state().copyWith({.messages = std::move(messages)}));
}

// Grows the turn's own latest item when it is a text; another turn's items stay as they are.
void ChatController::_updateLast(Turn& turn, const QString& content) {
    if (turn.dropped || turn.items.isEmpty())
        return;
    const CMsgPtr last = turn.items.constLast();
    const auto* chat = dynamic_cast<const ChatMsg*>(last.get());
    if (!chat)
        return;
    QList<CMsgPtr> messages = state().messages;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i] != last)
            continue;
        CMsgPtr grown = std::make_shared<ChatMsg>(chat->withContent(content));
        turn.items.last() = grown;
        messages[i] = std::move(grown);
        setState(state().copyWith({.messages = std::move(messages)}));
        return;
    }
}

void ChatController::endTurn(const std::shared_ptr<Turn>& turn, Outcome outcome) {
    running_.erase(std::remove(running_.begin(), running_.end(), turn), running_.end());
    if (outcome == Outcome::EngineNotLinked)
        _add(*turn,
             std::make_shared<ChatMsg>(QStringLiteral("assistant"), _engineNotLinked(), _now()));
    else if (outcome == Outcome::Failed)
        _add(*turn,
             std::make_shared<ChatMsg>(QStringLiteral("assistant"), _technicalError(), _now()));
    else if (outcome == Outcome::LineTooLong)
        _add(*turn, std::make_shared<ChatMsg>(QStringLiteral("assistant"), _lineTooLong(), _now()));
    else if (outcome == Outcome::Finished && turn->items.isEmpty())
        // A stream that ended well but said nothing would leave the user waiting for an answer
        // that is not coming.
        _add(*turn, std::make_shared<ChatMsg>(QStringLiteral("assistant"), _noAnswer(), _now()));

    if (!turn->dropped) {
        for (const CMsgPtr& item : turn->items) {
            const auto* chat = dynamic_cast<const ChatMsg*>(item.get());
            if (!chat || chat->role == QStringLiteral("user"))
                continue;
            try {
                ScreenContext::apply(chat->content);
            } catch (...) {
                // An action that fails is the screen's business; the others still run.
            }
        }
    }

    const bool current = currentTurn_ == turn;
    if (current) {
        processor_ = turn->processor;
        processor_.forgetOpenText();
        if (running_.empty()) {
            currentTurn_.reset();
            turnStartedAt_.reset();
            setState(state().copyWith({.isLoading = false, .requestId = std::nullopt}));
        } else {
            // An earlier turn still runs: the chat stays busy with it, and it can be stopped.
            currentTurn_ = running_.back();
            setState(state().copyWith({.requestId = currentTurn_->requestId}));
        }
    }

    kit::ProviderContainer& container = ref().container();
    container.invalidate(chatConversationsProvider);
    _refreshData();

    if (current && !currentTurn_ && !state().historyLoading)
        sendNextQueued();
}

void ChatController::sendNextQueued() {
    if (queue_.isEmpty() || currentTurn_)
        return;
    QueuedTurn next = queue_.takeFirst();
    setState(state().copyWith({.queued = int(queue_.size())}));
    // Runs on by itself; its end sends the one after it.
    QCoro::Task<> sending = send({.queued = std::move(next)});
    Q_UNUSED(sending);
}

QCoro::Task<> ChatController::abort() {
    const std::shared_ptr<Turn> turn = currentTurn_;
    if (!turn || !state().isLoading || !state().requestId)
        co_return;
    // Taken before the wait: the turn that runs when the service answers may be another one.
    const std::shared_ptr<ChatCancelToken> token = turn->token;
    const QString requestId = turn->requestId;
    const kit::Ref self = ref();
    try {
        QCoro::Task<> stopping = api()->interrompi(requestId);
        co_await std::move(stopping);
    } catch (const std::exception&) {
        // The turn is cancelled here all the same.
    }
    if (!self.mounted())
        co_return;
    token->cancel();
    if (currentTurn_ == turn)
        setState(state().copyWith({.isLoading = false, .requestId = std::nullopt}));
}

void ChatController::dropRunning() {
    for (const std::shared_ptr<Turn>& turn : std::exchange(running_, {})) {
        turn->dropped = true;
        turn->token->cancel();
    }
    currentTurn_.reset();
    turnStartedAt_.reset();
}

}  // namespace vellutara
