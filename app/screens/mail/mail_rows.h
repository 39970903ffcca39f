#pragma once

// The pieces of the mailbox list: the folder table, the small text rules of a row (sender,
// time, initials, avatar colour, day groups), the round sender avatar, one message row and the
// list that shows a whole folder with only the rows in view built. None of them sends a
// request: they draw what they are given and hand the user's gestures to callbacks.

#include "kit/providers.h"
#include "models/rec.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QSet>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

struct VTokens;

namespace kit {
class AnimationController;
class ClockTimer;
class LazyList;
}  // namespace kit

namespace mail {

struct MailFolder {
    QString id;
    QString label;
    char32_t icon = 0;
};

// The mailbox's folders, in the order the pane lists them.
const std::vector<MailFolder>& folders();
// The folder's label; empty for an id not in the table.
QString folderLabel(const QString& id);

// The name shown for a message's sender: from → emailAddress → name, else its address,
// else "—".
QString senderOf(const Rec& message);
// The time column of a row, counted in local calendar days from `now`: the time today (and
// for any future date), "Ieri", a weekday abbreviation up to six days back, else the date.
// Empty for an empty or unreadable text.
QString shortTime(const QString& iso, const QDateTime& now = QDateTime::currentDateTime());
// One or two letters for an avatar; "?" when nothing is left to take them from.
QString initials(const QString& text);
// A palette colour picked by the text's UTF-16 code units, the same for the same text.
QColor avatarColor(const QString& text);
// The element itself, or the element with a tooltip showing `text`.
QWidget* maybeTip(const std::optional<QString>& text, QWidget* element);

// The colour of unread marks and counts: the primary colour, lifted towards the foreground
// where the theme's primary is too dark to read as text.
QColor unreadInk(const VTokens& tokens);

struct DayGroup {
    QString label;
    std::vector<Rec> messages;
};

// The label of a message `days` calendar days old ("Oggi" for today and the future).
QString dayLabel(qint64 days);
// The messages newest first (a list in another order, as a folder filed oldest first, is put
// in date order; equal dates keep their order), in runs of the same day label, so each label
// comes once. A message without a readable date counts as now.
std::vector<DayGroup> grouped(const std::vector<Rec>& messages,
                              const QDateTime& now = QDateTime::currentDateTime());
// The messages in the order grouped() shows them.
std::vector<Rec> newestFirst(std::vector<Rec> messages,
                             const QDateTime& now = QDateTime::currentDateTime());

// A message the user wrote (in the sent items or the drafts) that names no sender, as the
// service leaves a draft or a quick reply, with the mailbox's own `address` as its sender;
// any other message as it is.
Rec withOwnSender(const Rec& message, const QString& folder, const QString& address);

// The row's preview: "bodyPreview" as a person reads it (markup turned to text, on one line),
// else the start of the body's text.
QString previewOf(const Rec& message);

// The mailbox's wall clock, which day groups and row times count from: the system's. Tests
// override it to stand on a day of their choosing.
using MailClock = std::function<QDateTime()>;
extern const kit::Provider<MailClock> mailClockProvider;
// The clock in `widget`'s scope; the system's outside any.
QDateTime mailNow(const QWidget* widget);

// The count on the inbox entry. The mailbox's own inbox count when it is known; otherwise the
// unread messages of the loaded list, but only when that list is the inbox: another folder's
// unread messages are not the inbox's.
qint64 inboxUnread(std::optional<qint64> mailboxCount, const QString& listedFolder,
                   const std::vector<Rec>& loaded);

}  // namespace mail

// A round avatar holding the initials of a sender on the sender's colour. In a row it also
// carries the selection badge and, pressed, selects or unselects the row.
class MailAvatar : public QWidget {
    Q_OBJECT
public:
    MailAvatar(const QString& text, int size, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // nullopt: no badge; otherwise the badge drawn checked or not.
    void setBadge(std::optional<bool> checked);
    std::optional<bool> badge() const { return badge_; }
    void setOnPressed(std::function<void()> onPressed);

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString text_;
    QString initials_;
    QColor colour_;
    int size_;
    std::optional<bool> badge_;
    std::function<void()> onPressed_;
    bool pressed_ = false;
};

struct MailRowInputs {
    Rec message;
    // The reader shows this message.
    bool open = false;
    bool canArchive = true;
    // At least one message of the list is selected.
    bool selectionMode = false;
    bool checked = false;
    // What "today" is for the time column.
    QDateTime now = QDateTime::currentDateTime();
};

struct MailRowActions {
    std::function<void()> open;
    std::function<void()> archive;
    std::function<void()> remove;
    std::function<void()> toggle;
};

// One message of the list, drawn in one paint: the sender's avatar, then sender, time,
// subject and preview. Taps open it (on a phone in selection mode they select it), the avatar
// selects it, and on a phone a long press selects it and a sideways swipe archives or deletes
// it. A swipe only asks: the row springs back and the list removes it once the service agreed.
class MailRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 76;
    static constexpr int kAvatar = 38;
    static constexpr int kInset = 6;
    static constexpr int kLongPressMs = 500;
    // How far a swipe must go before it acts, and the most it may travel.
    static constexpr int kSwipeAct = 96;
    static constexpr int kSwipeTravel = 140;

    explicit MailRow(QWidget* parent = nullptr);
    ~MailRow() override;

    void show(MailRowInputs inputs, MailRowActions actions);
    const MailRowInputs& inputs() const { return inputs_; }
    MailAvatar* avatar() const { return avatar_; }
    // The preview line as the row shows it, before it is cut to the row's width.
    const QString& preview() const { return preview_; }
    // The background drawn now: the accent, the accent at 40 % under the pointer, or none.
    QColor background() const;
    bool isRowHovered() const { return hovered_; }
    double swipeOffset() const { return offset_; }
    // The phone form: long press, swipe, taps that select in selection mode. Follows the
    // window unless set.
    void setPhone(std::optional<bool> phone);

    QSize sizeHint() const override { return {320, kHeight}; }
    QSize minimumSizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Set when the row is bound or resized and only drawn by a paint: a scroll repaints every
    // row, and a line drawn from its string is shaped again each time.
    struct Texts {
        QStaticText time, sender, subject, preview;
        QFont timeFont, senderFont, subjectFont, previewFont;
        QRectF timeBox, clipBox, senderBox, subjectBox, previewBox;
        bool attachments = false;
    };

    bool phone() const;
    void measureTexts();
    void refreshBadge();
    void layoutAvatar();
    void endSwipe();

    MailRowInputs inputs_;
    MailRowActions actions_;
    MailAvatar* avatar_;
    std::unique_ptr<kit::ClockTimer> longPress_;
    kit::AnimationController* back_;
    std::optional<bool> phone_;
    QString sender_;
    QString preview_;
    Texts texts_;
    bool hovered_ = false;
    bool avatarHovered_ = false;
    bool pressed_ = false;
    bool longPressed_ = false;
    bool dragged_ = false;
    bool swiping_ = false;
    QPointF pressAt_;
    double offset_ = 0.0;
    double releasedOffset_ = 0.0;
};

struct MailListActions {
    std::function<void(const Rec&)> open;
    std::function<void(const Rec&)> archive;
    std::function<void(const Rec&)> remove;
    std::function<void(const Rec&)> toggle;
};

// The visible messages of a folder in day groups, each group's label above its rows. Only the
// rows in view are built, and scrolled-away ones are reused, so a folder of thousands of
// messages keeps a few dozen widgets.
class MailList : public QWidget {
    Q_OBJECT
public:
    explicit MailList(MailListActions actions, QWidget* parent = nullptr);
    ~MailList() override;

    void setMessages(std::vector<Rec> messages,
                     const QDateTime& now = QDateTime::currentDateTime());
    void setOpenId(const QString& id);
    void setSelection(QSet<QString> selection);
    void setCanArchive(bool canArchive);
    // Scrolls with the rows, after the last group (the "load more" button).
    void setFooter(QWidget* footer);

    const std::vector<mail::DayGroup>& groups() const { return groups_; }
    // The day the groups were made on.
    QDate groupedOn() const { return now_.date(); }
    kit::LazyList* lazyList() const { return list_; }
    // The built row showing the message, or nullptr.
    MailRow* rowFor(const QString& id) const;

private:
    struct Entry {
        // -1: the label of group `group`; else the message's place in the group.
        int group = 0;
        int index = -1;
    };
    MailRowInputs inputsFor(const Rec& message) const;
    MailRowActions actionsFor(const Rec& message) const;
    void bind(QWidget* widget, int row);
    void rebindAll();

    MailListActions actions_;
    kit::LazyList* list_;
    std::vector<mail::DayGroup> groups_;
    std::vector<Entry> entries_;
    QString openId_;
    QDateTime now_;
    QSet<QString> selection_;
    bool canArchive_ = true;
};

}  // namespace vellutara
