#pragma once

// The client of the user's preferences kept on the service: which sidebar entries show and in
// which order.
//
//   const auto api = kit::ProviderScope::of(this).read(preferenzeApiProvider);
//   co_await api->impostaVisibilita(key, false);

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class PreferenzeApi {
public:
    explicit PreferenzeApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The sidebar entries as the user arranged them, as the answer came.
    QCoro::Task<Json> vociSidebar() const;
    // Shows or hides one sidebar entry.
    QCoro::Task<> impostaVisibilita(QString key, bool visible) const;
    // The sidebar entries' keys, in the order to show them.
    QCoro::Task<> impostaOrdine(QStringList orderedKeys) const;

private:
    kit::Ref ref_;
};

// The one PreferenzeApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const PreferenzeApi>> preferenzeApiProvider;

}  // namespace vellutara
