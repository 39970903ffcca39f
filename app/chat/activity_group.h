#pragma once

// What the assistant did between two of its texts: one activity row per run of tool calls,
// results, reasoning, to-do lists, plans, hook outputs and errors (a pill that sums them up
// and opens onto one card per item), and the live status row that says what it is doing while
// a reply runs.
//
//   auto* group = new ActivityGroup;
//   group->bind(items, /*live=*/true, memory);  // memory kept by the transcript per row

#include "chat/chat_state.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vellutara {

class Collapsible;
class Hoverable;
class ActivityItem;

// The header of an activity row: its icon and the words that sum up the run.
struct ActivitySummary {
    char32_t icon = 0;
    QString text;
    bool operator==(const ActivitySummary&) const = default;
};

// What one activity row remembers while the transcript recycles its widget: kept by the
// transcript under the row's identity, so an open group stays open as later messages arrive.
struct ActivityGroupMemory {
    bool initialised = false;
    bool open = false;
    bool wasLive = false;
    // The open flag of each item's card, by the item's place in the run.
    QHash<int, bool> itemOpen;
};

class ActivityGroup : public QWidget {
    Q_OBJECT
public:
    explicit ActivityGroup(QWidget* parent = nullptr);
    ~ActivityGroup() override;
    void bind(QList<CMsgPtr> items, bool live, std::shared_ptr<ActivityGroupMemory> memory);

    // "Attività (con un errore)", "ha ragionato · 3 azioni", "Dettagli tecnici" ...
    static ActivitySummary summary(const QList<CMsgPtr>& items);

    bool isOpen() const;
    // The pill that sums the run up; pressing it opens or closes the cards.
    Hoverable* header() const;
    // One per item, in order, while the group has been opened at least once since bound.
    QList<ActivityItem*> cards() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void sizeChanged();
    // One card per item, keeping those whose item is unchanged.
    void syncCards();

    struct Private;
    std::unique_ptr<Private> d;
};

// The card of one activity item, by the item's kind: a collapsible card for results,
// reasoning, errors and hook outputs, a plain card for tool calls, plans and to-do lists,
// nothing for kinds it does not know.
class ActivityItem : public QWidget {
    Q_OBJECT
public:
    // `open`: whether a collapsible card shows its whole body; `onToggled` hears the user's
    // presses.
    ActivityItem(CMsgPtr item, bool open, std::function<void(bool open)> onToggled,
                 QWidget* parent = nullptr);

    const CMsgPtr& item() const { return item_; }
    // Null for the kinds drawn as a plain card or not at all.
    Collapsible* collapsible() const { return collapsible_; }
    // Reasoning and errors start open.
    static bool startsOpen(const CMsg& item);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The height for the current width changed (a card opening or closing).
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CMsgPtr item_;
    QWidget* card_ = nullptr;
    Collapsible* collapsible_ = nullptr;
};

struct CollapsibleOptions {
    QColor colour;
    char32_t icon = 0;
    QString title;
    QString body;
    QString badge;
    bool open = false;
    bool italic = false;
    std::function<void(bool open)> onToggled;
};

// A card whose body shows its first five displayed lines while closed and the whole text
// while open, the height springing between the two.
class Collapsible : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClosedLines = 5;

    explicit Collapsible(CollapsibleOptions options, QWidget* parent = nullptr);
    ~Collapsible() override;

    // A body that is blank after trimming is no body: no expand icon, presses do nothing.
    bool hasBody() const;
    bool isOpen() const;
    Hoverable* header() const;
    // The body's lines as laid out across a card `width` wide (wrapped lines count).
    int displayedLines(int width) const;
    // The body's height in a card `width` wide: the whole text, or cut after its fifth line.
    int bodyHeight(int width, bool open) const;
    // The height of the body as shown now, at the current width (between the two while
    // springing).
    int shownBodyHeight() const;
    // The widget that shows the body text.
    QWidget* bodyText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    struct Private;
    std::unique_ptr<Private> d;
};

// The card of tool calls, plans and to-do lists: its content on a surface tinted with the
// kind's colour.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(QColor colour, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// When the running turn started, if it did: the live status counts seconds from it.
using TurnStartClock = std::function<std::optional<QDateTime>()>;
// The time of day the live status counts to.
using WallClock = std::function<QDateTime()>;

class LiveStatus : public QWidget {
    Q_OBJECT
public:
    explicit LiveStatus(TurnStartClock startedAt, QWidget* parent = nullptr);
    ~LiveStatus() override;
    // The last activity item of the transcript, or nullptr when the last message is the user's.
    void setItem(CMsgPtr item);
    // The system clock unless given (tests step it with the animation clock).
    void setWallClock(WallClock now);

    QString headline() const;
    std::optional<QString> detail() const;
    // The whole seconds shown, as last counted by the one-second tick.
    int elapsedSeconds() const;
    // The old headline is still fading out and the new one sliding in.
    bool headlineChanging() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    // Counts the whole seconds from the turn's start; gives the milliseconds.
    qint64 countSeconds();

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vellutara
