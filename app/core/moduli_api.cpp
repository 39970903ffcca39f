#include "core/moduli_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"

namespace vellutara {

namespace {

const QString kModuli = QStringLiteral("/api/webchat/custom-modules");

QString _righePath(qint64 moduleId) {
    return kModuli + QStringLiteral("/%1/records").arg(moduleId);
}

QString _rigaPath(qint64 recordId) {
    return kModuli + QStringLiteral("/records/%1").arg(recordId);
}

Json _dataBody(Json data) {
    Json body = Json::object();
    body["data"] = std::move(data);
    return body;
}

}  // namespace

QCoro::Task<Json> ModuliApi::attivi() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kModuli + QStringLiteral("/active"));
    co_return co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> ModuliApi::istanze() const {
    QCoro::Task<Json> request = attivi();
    Json answer = co_await std::move(request);
    // The fields and their choices are read when a row's form opens, long after this answer:
    // a wrong shape fails the module's page here instead.
    std::vector<Rec> instances =
        expectEach(Rec::of(std::move(answer)).l("instances"), {"id"}, {}, {"fields"});
    for (const Rec& instance : instances) {
        for (const Rec& field : instance.l("fields")) field.strs("options");
    }
    co_return instances;
}

QCoro::Task<std::vector<RigaModulo>> ModuliApi::righe(qint64 moduleId) const {
    // A custom module's rows are read and checked on the pool when there are many, from the
    // answer's text into compact rows: a tree of a hundred thousand took some 90 MB more than
    // the rows, and freeing it left the heap as much larger.
    return compactRecordsReadAway<RigaModulo>(ref_.read(apiClientProvider), _righePath(moduleId),
                                              {}, "records",
                                              [](const RigaModulo& riga) { riga.expect({"id"}); });
}

QCoro::Task<> ModuliApi::aggiungiRiga(qint64 moduleId, Json data) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_righePath(moduleId), _dataBody(std::move(data)));
    co_await std::move(request);
}

QCoro::Task<> ModuliApi::aggiornaRiga(qint64 recordId, Json data) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_rigaPath(recordId), _dataBody(std::move(data)));
    co_await std::move(request);
}

QCoro::Task<> ModuliApi::eliminaRiga(qint64 recordId) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_rigaPath(recordId));
    co_await std::move(request);
}

QCoro::Task<Json> ModuliApi::eliminaModulo(qint64 moduleId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->del(kModuli + QStringLiteral("/%1").arg(moduleId));
    co_return co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const ModuliApi>> moduliApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ModuliApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
