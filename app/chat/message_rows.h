#pragma once

// The text rows of the transcript: the user's gradient bubble, the assistant's answer drawn from
// Markdown with its hover row ("Copia" and the time), the assistant's avatar and the time label.
// Rows are rebound by the transcript's lazy list as it scrolls and as an answer streams, so each
// takes its message through a setter and is as tall as heightForWidth says.
//
//   auto* bubble = new UserBubble(/*compact=*/false);
//   bubble->setMessage(message);
//   auto* answer = new AssistantMessage;
//   answer->setMessage(message, /*streaming=*/true);

#include "chat/chat_state.h"
#include "controls/brand_icon_tile.h"
#include "controls/hoverable.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vellutara {

class Markdown;

namespace kit {
class AnimationController;
}

// Hours and minutes of a time in milliseconds since the epoch, local time, "09:05".
QString hhmm(qint64 msSinceEpoch);

// The assistant's avatar: the brand's icon tile at `size`.
class AiAvatar : public BrandIconTile {
    Q_OBJECT
public:
    explicit AiAvatar(int size, QWidget* parent = nullptr);
};

// A message younger than this at the moment it is shown slides in; older ones just appear.
inline constexpr qint64 kEntryFreshMs = 2500;

// The entrance of a message row: it fades in and rises into place, once per message. The row
// lays its children out `offset()` lower and is drawn at `opacity()`; `changed` asks it to.
//
//   entry_ = new EntryFx(this);
//   connect(entry_, &EntryFx::changed, this, [this] { placeChildren(); });
//   entry_->bind(message->ts);  // in setMessage
class EntryFx : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;
    static constexpr double kRise = 10.0;

    // `row` is drawn faded through an opacity effect while the entrance plays, and only then.
    explicit EntryFx(QWidget* row);
    ~EntryFx() override;

    // The row now shows the message of time `ts`: a message it did not show before enters when
    // it is younger than kEntryFreshMs at `nowMs` and appears at rest otherwise; the message it
    // already shows (a streamed answer growing) changes nothing.
    void bind(qint64 ts, qint64 nowMs);
    void bind(qint64 ts);

    bool isPlaying() const;
    double opacity() const;
    // Pixels below its place, kRise at the start.
    double offset() const;

Q_SIGNALS:
    void changed();

private:
    void apply();

    QWidget* row_;
    kit::AnimationController* motion_;
    std::optional<qint64> boundTs_;
};

// A small pressable label under a message: a 14 px icon and 12 px text in the secondary text
// colour, on `accent` while hovered.
//
//   auto* copy = new MiniAction(lucide::kCopy, QStringLiteral("Copia"), [this] { copy(); });
class MiniAction : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kIconSize = 14;
    static constexpr int kTextSize = 12;
    static constexpr int kHeight = 26;
    static constexpr int kPaddingX = 8;
    static constexpr int kGap = 5;
    static constexpr double kRadius = 8.0;

    MiniAction(char32_t icon, const QString& label, std::function<void()> onTap,
               QWidget* parent = nullptr);

    QString label() const { return label_; }
    // Drawn at this share of its colours (the row it sits in fades).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void draw(QPainter& painter, bool hovered);

    char32_t icon_;
    QString label_;
    double opacity_ = 1.0;
};

// One message of the user: a gradient bubble on the right holding the text as typed (the
// screen's context block left out), selectable, with the time under it.
class UserBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr int kCompactMaxWidth = 360;
    static constexpr int kFreeLeft = 40;
    static constexpr int kFreeBelow = 18;
    static constexpr double kRadius = 22.0;
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 10;
    static constexpr int kTextSize = 15;
    static constexpr int kLineHeightPercent = 150;
    static constexpr int kTimeSize = 11;
    static constexpr int kTimeGap = 4;
    // What the bubble says under a message too long to show whole, whose start alone is on
    // show.
    static QString cutNotice() {
        return QStringLiteral("Il messaggio è troppo lungo: qui ne è mostrato solo l'inizio.");
    }

    explicit UserBubble(bool compact, QWidget* parent = nullptr);
    ~UserBubble() override;
    void setMessage(std::shared_ptr<const ChatMsg> message);

    // What the bubble shows: the message without its context block.
    QString shownText() const;
    // The bubble's box and the selectable text in it.
    QRect bubbleRect() const;
    QLabel* textLabel() const;
    QLabel* timeLabel() const;
    const EntryFx* entry() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One answer of the assistant: the avatar, then a bordered bubble with the answer drawn from
// its Markdown (action blocks left out) and, while the pointer is over it and it is not
// streaming, a row with "Copia" and the time.
class AssistantMessage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 34;
    static constexpr int kAvatarGap = 12;
    static constexpr int kFreeRight = 24;
    static constexpr int kFreeBelow = 20;
    static constexpr double kRadius = 22.0;
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingTop = 12;
    static constexpr int kPaddingBottom = 4;
    static constexpr int kActionRowHeight = 30;
    static constexpr int kTimeGap = 6;
    static constexpr int kTimeSize = 11;
    static constexpr int kActionFadeMs = 140;
    static constexpr int kStreamRenderMs = 100;

    explicit AssistantMessage(QWidget* parent = nullptr);
    ~AssistantMessage() override;
    // A rebind of the same message (same `ts`) with more content does not replay the entry.
    void setMessage(std::shared_ptr<const ChatMsg> message, bool streaming);

    // The Markdown shown and copied: the content without its action blocks.
    QString shownMarkdown() const;
    bool isStreaming() const;
    Markdown* answer() const;
    MiniAction* copyAction() const;
    QLabel* timeLabel() const;
    QRect bubbleRect() const;
    const EntryFx* entry() const;
    // The opacity of the action row now: 0 hidden, 1 shown.
    double actionRowOpacity() const;
    // Puts the shown Markdown on the clipboard and says so in a toast.
    void copyToClipboard();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showAnswer();

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vellutara
