#pragma once

// The client of the service's notifications: the counts, the lists and the type descriptions
// the bells and the notification page read, marking read (one, or those of a mail) and
// clearing whole categories. The reads give the answers as they came: the shared state reads
// them into records.
//
//   const auto api = kit::ProviderScope::of(this).read(notificheApiProvider);
//   const std::optional<qint64> removed = co_await api->svuota({QStringLiteral("mail")});

#include "kit/providers.h"
#include "models/rec.h"
#include "models/shared_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class NotificheApi {
public:
    explicit NotificheApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The counts by category.
    QCoro::Task<Json> riepilogo() const;
    // The notifications of a category, or of every category; `stamp` gives each request its
    // own address, so nothing between the App and the service answers from a cache. A long
    // list is read on the background pool, straight from the answer's text. `last`, what the
    // same request gave before, is given back as it is when the answer's text is the same:
    // the lists are read again every few seconds, and mostly nothing has changed.
    QCoro::Task<NotificationList> elenco(std::optional<QString> category, QString stamp,
                                         NotificationList last = {}) const;
    // The description (label, icon) of each notification type.
    QCoro::Task<Json> tipi() const;

    QCoro::Task<> segnaLetta(qint64 id) const;
    // Marks read every notification of the mail. The client is looked for at the call: a
    // missing one fails the call itself, not the task it gives.
    QCoro::Task<> segnaLettePerMail(QString mailId) const;
    // Removes every notification of the categories, one category after the other: how many
    // went, as the answers' "removed" say (0 for an answer that says nothing readable); nothing
    // when the ApiClient went away before the last category. A failed request ends it there.
    QCoro::Task<std::optional<qint64>> svuota(QStringList categories) const;

    // What the notifications page changes. The two that remove give the answer's "removed" (0
    // for an answer that says nothing readable).
    QCoro::Task<> elimina(qint64 id) const;
    QCoro::Task<> segnaLetteCategoria(QString category) const;
    QCoro::Task<qint64> svuotaCategoria(QString category) const;
    QCoro::Task<> segnaLetteSelezionate(QList<qint64> ids) const;
    QCoro::Task<qint64> eliminaSelezionate(QList<qint64> ids) const;

private:
    kit::Ref ref_;
};

// The one NotificheApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const NotificheApi>> notificheApiProvider;

}  // namespace vellutara
