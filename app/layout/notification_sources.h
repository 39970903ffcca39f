#pragma once

// What the bells read besides the three shared notification providers: the descriptions of
// notification types, the mails marked read during this run, and the marking itself. They
// stand in the bells' own files until the shared state offers notificationTypeMetaProvider,
// readMailIdsProvider and markMailRead, which they then forward to.
//
//   const auto types = kit::ProviderScope::of(this).read(bellTypeDescriptionsProvider);

#include "kit/providers.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <set>

class QWidget;

namespace vellutara {

namespace kit {
class ProviderScope;
}

// How a notification type is shown: its label and the name of its icon.
struct NotifTypeDescription {
    QString label;
    QString icon;
    bool operator==(const NotifTypeDescription&) const = default;
};

// GET "/api/webchat/notifications/type-meta": the object under "typeMeta"; a type without
// "label" is labelled with its own key. Kept for the process, re-read when invalidated.
extern const kit::FutureProvider<std::map<QString, NotifTypeDescription>>
    bellTypeDescriptionsProvider;

// The ids (as texts) of the mails opened during this run; never stored.
class BellReadMails : public kit::Notifier<std::set<QString>> {
public:
    // Watchers see a new set.
    void add(const QString& mailId);

protected:
    std::set<QString> build() override { return {}; }
};

extern const kit::NotifierProvider<BellReadMails> bellReadMailIdsProvider;

// Marks the mail read: at once in the read set, then on the service (and in the Microsoft 365
// account when one is given), ignoring every failure; the notification lists are re-read.
// Nothing more happens once the scope of `context` has gone.
QCoro::Task<> bellMarkMailRead(QWidget* context, QString mailId, std::optional<qint64> accountId);

// The provider scope `widget` finds above itself, as a pointer that tells when it has gone.
QPointer<kit::ProviderScope> providerScopeAbove(QWidget* widget);

// The text as a URI component: everything but letters, digits and - _ . ! ~ * ' ( ) is
// percent-encoded, as UTF-8.
QString uriComponent(const QString& text);

}  // namespace vellutara
