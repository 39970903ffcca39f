#pragma once

// The two bells of the top bars, mail first and system second: each shows a count badge and
// opens a popover listing notifications of the service; a row marks its notification read and
// goes to the page that deals with it (_target), and each popover can clear whole categories.
// The bells hold no data: they watch the shared notification providers.
//
//   Row{new MailNotifications, new SystemNotifications}

#include "core/lucide_icons.h"
#include "kit/provider_scope.h"
#include "kit/providers.h"
#include "layout/bell_button.h"
#include "layout/notif_row.h"
#include "layout/notification_target.h"
#include "state/shared_state.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <QSet>
#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class VPopover;
class VPopoverState;

// Asks for confirmation, then clears the categories on the service one after the other and
// reports how many notifications went; a failed request ends it without a word.
QCoro::Task<> _clear(QWidget* context, QStringList categories, QString what);

// Marks the notification read (in the background), closes the popover and goes to its target.
void _markAndGo(QWidget* context, const AppNotification& notification, std::function<void()> close);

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
    static constexpr char32_t kIcon = lucide::kMail;
    static constexpr int kListCap = 340;

    explicit MailNotifications(QWidget* parent = nullptr);
    // The listed notifications, as the popover shows them.
    const NotificationList& entries() const { return entries_; }

protected:
    void watchProviders(kit::ProviderContainer& container) override;
    qint64 computeCount() const override { return qint64(entries_.size()); }

private:
    QWidget* buildContent(std::function<void()> close);
    void recompute();

    kit::ProviderSubscription<kit::AsyncValue<NotificationList>> mailsSub_;
    kit::ProviderSubscription<QSet<QString>> readIdsSub_;
    NotificationList mails_;
    QSet<QString> readIds_;
    NotificationList entries_;
};

// The system bell: the categories "gestione" and "errore", in two sections.
class SystemNotifications : public BellBase {
    Q_OBJECT
public:
    static constexpr char32_t kIcon = lucide::kBell;
    static constexpr double kHeightShare = 0.8;

    struct Section {
        QString key;
        QString title;
    };
    static const std::vector<Section>& sections();

    explicit SystemNotifications(QWidget* parent = nullptr);
    // The notifications of the section's category, in list order.
    NotificationList entriesOf(const QString& key) const;
    const std::map<QString, NotifTypeMeta>& types() const { return types_; }

protected:
    void watchProviders(kit::ProviderContainer& container) override;
    qint64 computeCount() const override;

private:
    QWidget* buildContent(std::function<void()> close);
    void recompute();

    kit::ProviderSubscription<kit::AsyncValue<std::map<QString, qint64>>> summarySub_;
    kit::ProviderSubscription<kit::AsyncValue<NotificationList>> listSub_;
    kit::ProviderSubscription<kit::AsyncValue<std::map<QString, NotifTypeMeta>>> typeSub_;
    std::map<QString, qint64> counts_;
    NotificationList all_;
    std::map<QString, NotifTypeMeta> types_;
};

}  // namespace vellutara
