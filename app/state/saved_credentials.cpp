#include "state/saved_credentials.h"

#include "core/cred_store.h"

namespace vellutara {

namespace {

class CredStoreCredentials final : public SavedCredentials {
public:
    QCoro::Task<std::optional<CredPair>> load() override { return CredStore::load(); }
    QCoro::Task<> clear() override { return CredStore::clear(); }
    QCoro::Task<bool> neverAsk() override { return CredStore::neverAsk(); }
};

// A hold on the session's provider: it says whether the container is still there after an
// await, and the session's notifiers are kept alive anyway.
kit::ProviderSubscription<AuthState> _holdContainer(kit::ProviderContainer& container) {
    return container.listen(authProvider, [](const std::optional<AuthState>&, const AuthState&) {});
}

// The caller goes on to its destination without waiting: the offer's task finishes on its own
// once its handle is dropped here.
void _startOffer(kit::ProviderContainer& container, CredPair typed, std::optional<CredPair> saved) {
    QCoro::Task<> offer = offerCredSave(container, std::move(typed), std::move(saved));
    Q_UNUSED(offer);
}

}  // namespace

SavedCredentials::~SavedCredentials() = default;

const kit::Provider<std::shared_ptr<SavedCredentials>> savedCredentialsProvider(
    [](kit::Ref) -> std::shared_ptr<SavedCredentials> {
        return std::make_shared<CredStoreCredentials>();
    },
    {.keepAlive = true});

QCoro::Task<> offerCredSave(kit::ProviderContainer& container, CredPair typed,
                            std::optional<CredPair> saved) {
    if (saved && *saved == typed)
        co_return;
    const kit::ProviderSubscription<AuthState> hold = _holdContainer(container);
    const std::shared_ptr<SavedCredentials> store = container.read(savedCredentialsProvider);
    const bool neverAsk = co_await store->neverAsk();
    if (neverAsk || !hold.active())
        co_return;
    container.notifier(pendingCredSaveProvider).set(std::move(typed));
}

QCoro::Task<LoginResult> offeringSave(kit::ProviderContainer& container,
                                      QCoro::Task<LoginResult> signIn, CredPair typed,
                                      std::optional<CredPair> saved) {
    const kit::ProviderSubscription<AuthState> hold = _holdContainer(container);
    LoginResult result = co_await std::move(signIn);
    if (std::holds_alternative<LoginOk>(result) && hold.active())
        _startOffer(container, std::move(typed), std::move(saved));
    co_return result;
}

}  // namespace vellutara
