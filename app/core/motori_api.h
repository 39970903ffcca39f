#pragma once

// The client of the chat engines of the signed-in user: which engine answers in the chat, the
// personal accounts ("installations") linked for each outside engine with their sign-in, and
// the usage limits that Claude Code reports.
//
//   installations_ = kit::ProviderScope::of(this).watch(
//       engineInstallationsProvider(QStringLiteral("claude-code")), [this] { update(); });
//   const auto api = kit::ProviderScope::of(this).read(motoriApiProvider);
//   const Rec pending = co_await api->avviaAccesso(engine, id);

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here. Engine identifiers travel as one encoded path segment.
class MotoriApi {
public:
    explicit MotoriApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The engine preference: "engine" and "engines", as the answer came (it must be an object).
    QCoro::Task<Rec> preferenzaMotore() const;
    QCoro::Task<> impostaMotore(QString engine) const;

    // The answer's "installations" (none when absent); the answer must be an object.
    QCoro::Task<std::vector<Rec>> installazioni(QString engine) const;
    QCoro::Task<> aggiungiInstallazione(QString engine, QString label) const;
    QCoro::Task<> rinominaInstallazione(QString engine, qint64 id, QString label) const;
    QCoro::Task<> rimuoviInstallazione(QString engine, qint64 id) const;

    // The pending sign-in: "url", "loginId", "expiresAt"; the answer must be an object.
    QCoro::Task<Rec> avviaAccesso(QString engine, qint64 id) const;
    // `loginId` goes back exactly as the start gave it. The code is a credential: it goes in
    // the body only, and nothing here keeps or logs it.
    QCoro::Task<> inviaCodice(QString engine, qint64 id, Json loginId, QString code) const;
    QCoro::Task<> annullaAccesso(QString engine, qint64 id, Json loginId) const;

    // Claude Code's "rateLimits": one object per usage window, or nothing when the service
    // sends null or no limits. The answer must be an object, "rateLimits" an object or null.
    QCoro::Task<std::optional<Rec>> limitiClaude() const;

private:
    kit::Ref ref_;
};

// The one MotoriApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const MotoriApi>> motoriApiProvider;

// The engine preference; released when nothing watches it.
extern const kit::FutureProvider<Rec> chatEnginePrefProvider;
// The installations of one engine, by its identifier; released when nothing watches them.
extern const kit::FutureProviderFamily<QString, std::vector<Rec>> engineInstallationsProvider;
// Claude Code's usage windows (nothing: no data); released when nothing watches them.
extern const kit::FutureProvider<std::optional<Rec>> claudeRateLimitsProvider;

}  // namespace vellutara
