#include "core/records_away.h"

#include "kit/background_pool.h"
#include "models/app_error.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace vellutara {

namespace {

// The records read on the pool, or what reading them threw.
struct RecordsRead {
    std::vector<Rec> records;
    std::exception_ptr error;
};

std::vector<Rec> readRecordsOf(const ApiClient::Answer& answer, const QString& path,
                               const char* key, const std::function<void(const Rec&)>& check) {
    Json tree = decodeAnswer(answer.body, answer.contentType);
    if (!tree.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(path));
    const auto found = tree.find(key);
    if (found == tree.end() || found->is_null())
        return {};
    Json list = std::move(*found);
    // The rest of the answer goes here, on the pool, with nothing of the list in it.
    tree = Json();
    std::vector<Rec> records = Rec::list(documentFreedAway(std::move(list)));
    if (check) {
        for (const Rec& record : records) check(record);
    }
    return records;
}

}  // namespace

std::shared_ptr<const Json> documentFreedAway(Json&& document) {
    return std::shared_ptr<const Json>(new Json(std::move(document)), [](const Json* freed) {
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            kit::backgroundPool().start([freed] { delete freed; });
        else
            delete freed;
    });
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types kept in the frame draws -Wsubobject-linkage in a batch with other files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<std::vector<Rec>> recordsReadAway(ApiClient* client, QString path, ApiQuery query,
                                              const char* key,
                                              std::function<void(const Rec&)> check) {
    QCoro::Task<ApiClient::Answer> request = client->getAnswer(path, std::move(query));
    ApiClient::Answer answer = co_await std::move(request);
    if (answer.body.size() < kDecodeAwayBytes)
        co_return readRecordsOf(answer, path, key, check);
    QFuture<RecordsRead> reading = QtConcurrent::run(
        &kit::backgroundPool(),
        [answer = std::move(answer), path, key, check = std::move(check)]() -> RecordsRead {
            try {
                return {readRecordsOf(answer, path, key, check), nullptr};
            } catch (...) {
                return {{}, std::current_exception()};
            }
        });
    RecordsRead read = co_await client->whileAlive(std::move(reading));
    if (read.error)
        std::rethrow_exception(read.error);
    co_return std::move(read.records);
}
#pragma GCC diagnostic pop

}  // namespace vellutara
