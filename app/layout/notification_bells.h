#pragma once

// The two bells of the top bars, mail first and system second: each shows a count badge and
// opens a popover listing notifications of the service; a row marks its notification read and
// goes to the page that deals with it (_target), and each popover can clear whole categories.
// The bells hold no data: they watch the shared notification providers.
//
//   auto* bells = new QHBoxLayout;
//   bells->addWidget(new MailNotifications);
//   bells->addWidget(new SystemNotifications);

#include "controls/hoverable.h"
#include "kit/provider_scope.h"
#include "kit/providers.h"
#include "state/shared_state.h"

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <QSet>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class VBadgeUi;
class VButton;
class VPopover;
class VPopoverState;
class VTooltip;

// The deep-link path of a notification.
QString _target(const AppNotification& notification);

// What a mail notification's row shows.
struct MailRowText {
    QString sender;
    QString subject;
    std::optional<QString> preview;
    QString initials;
};
MailRowText mailRowText(const AppNotification& notification);

// The unread mail notifications not opened during this run, in the given order.
std::vector<AppNotification> unreadMails(const std::vector<AppNotification>& mails,
                                         const QSet<QString>& readMailIds);

// The badge's text: none for 0, "99+" from 100 on.
QString bellBadgeText(qint64 count);

// Asks for confirmation, then clears the categories on the service one after the other and
// reports how many notifications went; a failed request ends it without a word.
QCoro::Task<> _clear(QWidget* context, QStringList categories, QString what);

// Marks the notification read (in the background), closes the popover and goes to its target.
void _markAndGo(QWidget* context, const AppNotification& notification, std::function<void()> close);

// A round 36 × 36 button with a count badge over its top-right corner.
class BellButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kSide = 36;
    static constexpr double kIconSize = 19.2;
    static constexpr int kBadgeOut = 4;

    BellButton(char32_t icon, qint64 count, std::function<void()> onTap, QString tooltip,
               QWidget* parent = nullptr);
    ~BellButton() override;

    void setCount(qint64 count);
    qint64 count() const { return count_; }
    // Shown only while the count is above 0; it lies over the bell, in an ancestor with room.
    VBadgeUi* badge() const { return badge_; }
    VTooltip* tooltip() const { return tooltip_; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBadge();
    void watchAncestors();

    char32_t icon_;
    qint64 count_ = 0;
    QPointer<VBadgeUi> badge_;
    VTooltip* tooltip_;
    QList<QPointer<QWidget>> watched_;
};

// One notification in a popover.
class NotifRow : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kLeading = 36;

    NotifRow(const AppNotification& notification, std::function<void()> onTap, QWidget* leading,
             const QString& title, const QString& body, std::optional<QString> preview,
             QWidget* parent = nullptr);

    const AppNotification& notification() const { return notification_; }
    bool isUnread() const { return !notification_.readAt; }
    QString title() const;
    QString body() const;
    // None when the row has no preview line.
    std::optional<QString> preview() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppNotification notification_;
    class ToneText* title_;
    class ToneText* body_;
    class ToneText* preview_ = nullptr;
};

// What the two bells share: the popover around the bell, and the watch of the providers.
class BellBase : public QWidget {
    Q_OBJECT
public:
    ~BellBase() override;

    BellButton* bell() const { return bell_; }
    VPopoverState& popover() const;
    qint64 count() const;

Q_SIGNALS:
    // The lists or counts changed; an open popover redraws its content.
    void changed();

protected:
    BellBase(char32_t icon, QString tooltip, QWidget* parent);
    void setUp(std::function<QWidget*(std::function<void()> close)> content,
               std::function<std::optional<double>()> maxHeight);
    kit::ProviderContainer* container() const;
    virtual void watchProviders(kit::ProviderContainer& container) = 0;
    virtual qint64 computeCount() const = 0;
    void refresh();
    void showEvent(QShowEvent* event) override;

private:
    char32_t icon_;
    QString tooltip_;
    VPopover* popover_ = nullptr;
    BellButton* bell_ = nullptr;
    bool watching_ = false;
};

// The mail bell: the new-mail notifications not read yet.
class MailNotifications : public BellBase {
    Q_OBJECT
public:
    static constexpr char32_t kIcon = 57615;
    static constexpr int kListCap = 340;

    explicit MailNotifications(QWidget* parent = nullptr);
    // The listed notifications, as the popover shows them.
    const std::vector<AppNotification>& entries() const { return entries_; }

protected:
    void watchProviders(kit::ProviderContainer& container) override;
    qint64 computeCount() const override { return qint64(entries_.size()); }

private:
    QWidget* buildContent(std::function<void()> close);
    void recompute();

    kit::ProviderSubscription<kit::AsyncValue<std::vector<AppNotification>>> mailsSub_;
    kit::ProviderSubscription<QSet<QString>> readIdsSub_;
    std::vector<AppNotification> mails_;
    QSet<QString> readIds_;
    std::vector<AppNotification> entries_;
};

// The system bell: the categories "gestione" and "errore", in two sections.
class SystemNotifications : public BellBase {
    Q_OBJECT
public:
    static constexpr char32_t kIcon = 57433;
    static constexpr double kHeightShare = 0.8;

    struct Section {
        QString key;
        QString title;
    };
    static const std::vector<Section>& sections();

    explicit SystemNotifications(QWidget* parent = nullptr);
    // The notifications of the section's category, in list order.
    std::vector<AppNotification> entriesOf(const QString& key) const;
    const std::map<QString, NotifTypeMeta>& types() const { return types_; }

protected:
    void watchProviders(kit::ProviderContainer& container) override;
    qint64 computeCount() const override;

private:
    QWidget* buildContent(std::function<void()> close);
    void recompute();

    kit::ProviderSubscription<kit::AsyncValue<std::map<QString, qint64>>> summarySub_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<AppNotification>>> listSub_;
    kit::ProviderSubscription<kit::AsyncValue<std::map<QString, NotifTypeMeta>>> typeSub_;
    std::map<QString, qint64> counts_;
    std::vector<AppNotification> all_;
    std::map<QString, NotifTypeMeta> types_;
};

}  // namespace vellutara
