#pragma once

// The client of what the connectors page sets up besides the assistant engines: the company's
// own Microsoft 365 and Google Drive apps (their codes, the linking of accounts through the
// provider's sign-in, the unlinking, the mail split of a Microsoft 365 mailbox), the extra
// channels the service reports and the assistant that connects them.
//
//   const auto api = kit::ProviderScope::of(this).read(canaliApiProvider);
//   const QString address = co_await api->collega(ConnectorApp::microsoft365);
//   configured_ = kit::ProviderScope::of(this).watch(ms365ConfigProvider, [this] { ... });

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// The two providers whose OAuth app a company registers itself.
enum class ConnectorApp { microsoft365, googleDrive };

// The path segment of the app's connector: "microsoft365", "google-drive".
QString connectorSegment(ConnectorApp app);

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class CanaliApi {
public:
    explicit CanaliApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // Whether the company's app is registered: only a "configured" that is true counts.
    QCoro::Task<bool> appConfigurata(ConnectorApp app) const;
    // Registers the app's codes, trimmed. The answer is not read.
    QCoro::Task<> salvaApp(ConnectorApp app, QString clientId, QString clientSecret) const;
    // The linked accounts, as cloud account records.
    QCoro::Task<std::vector<Rec>> account(ConnectorApp app) const;
    // Starts linking one more account: the text form of the answer's "url", the provider's
    // sign-in address.
    QCoro::Task<QString> collega(ConnectorApp app) const;
    QCoro::Task<> scollega(ConnectorApp app, qint64 accountId) const;

    // A Microsoft 365 mailbox's inbox split in two tabs: only a "mailSplitFocused" that is
    // true counts.
    QCoro::Task<bool> mailSplit(qint64 accountId) const;
    QCoro::Task<> setMailSplit(qint64 accountId, bool focused) const;

    // The extra channels: the records under "connectors", none when absent.
    QCoro::Task<std::vector<Rec>> canali() const;
    // One message to the service's connector assistant; the answer object as it came.
    QCoro::Task<Rec> chiediAlWizard(QString message) const;

    // The service's base URL as the App reaches it, without a trailing "/": the callback
    // addresses a company pastes into the provider's console are made of it.
    QString serviceBaseUrl() const;

private:
    kit::Ref ref_;
};

// The one CanaliApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const CanaliApi>> canaliApiProvider;

// Whether the company's app is registered; released when unwatched.
extern const kit::FutureProvider<bool> ms365ConfigProvider;
extern const kit::FutureProvider<bool> gdriveConfigProvider;
// The linked accounts; released when unwatched.
extern const kit::FutureProvider<std::vector<Rec>> ms365AccountsProvider;
extern const kit::FutureProvider<std::vector<Rec>> gdriveAccountsProvider;
// The two above by app.
const kit::FutureProvider<bool>& appConfigProvider(ConnectorApp app);
const kit::FutureProvider<std::vector<Rec>>& appAccountsProvider(ConnectorApp app);
// The mail split of a Microsoft 365 account, by account id; released when unwatched.
extern const kit::FutureProviderFamily<qint64, bool> mailSplitProvider;
// The extra channels; released when unwatched.
extern const kit::FutureProvider<std::vector<Rec>> connectorsProvider;

}  // namespace vellutara
