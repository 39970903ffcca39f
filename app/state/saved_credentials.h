#pragma once

// The saved credentials as the sign-in page reaches them (savedCredentialsProvider: the
// enciphered store CredStore, replaced by a fake in tests), and the sign-in operations that
// end with the offer to save the typed pair. The offer is made here, at session level, so it
// still happens when the page has been closed by the time the service answers.
//
//   const CredPair typed{email.trimmed(), password};
//   auto& auth = container.notifier(authProvider);
//   auto task = offeringSave(container, auth.login(typed.email, typed.password), typed, saved);
//   const LoginResult result = co_await std::move(task);

#include "kit/providers.h"
#include "models/session.h"
#include "state/auth_provider.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vellutara {

// What the sign-in page needs of the credentials store.
class SavedCredentials {
public:
    virtual ~SavedCredentials();
    // The pair saved on this machine, if any.
    virtual QCoro::Task<std::optional<CredPair>> load() = 0;
    virtual QCoro::Task<> clear() = 0;
    // The user chose never to be offered saving.
    virtual QCoro::Task<bool> neverAsk() = 0;
};

// By default CredStore; lives for the whole process.
extern const kit::Provider<std::shared_ptr<SavedCredentials>> savedCredentialsProvider;

// Offers saving `typed` through pendingCredSaveProvider, unless it equals the pair that was
// loaded (`saved`) or the user chose never to be asked. Nothing happens once the container
// has gone.
QCoro::Task<> offerCredSave(kit::ProviderContainer& container, CredPair typed,
                            std::optional<CredPair> saved);

// Waits for a sign-in begun with the typed pair (AuthController::login, loginTotp or
// resumeSession); on LoginOk the offer to save `typed` follows, on its own.
QCoro::Task<LoginResult> offeringSave(kit::ProviderContainer& container,
                                      QCoro::Task<LoginResult> signIn, CredPair typed,
                                      std::optional<CredPair> saved);

}  // namespace vellutara
