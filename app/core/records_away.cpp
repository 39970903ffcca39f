/*
 * Turns a decoded answer into checked records: the list is taken out of its tree, handed to a
 * shared document and read as Recs over it.
 */
#include "core/records_away.h"

#include "kit/background_pool.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

std::vector<Rec> readRecordsOf(Json&& tree, const QString& path, const char* key,
                               const std::function<void(const Rec&)>& check) {
    Json list = detail::listTakenOut(std::move(tree), path, key);
    // An absent or null list ends here as no records, and `check` is not called.
    if (list.is_null())
        return {};
    std::vector<Rec> records = Rec::list(documentFreedAway(std::move(list)));
    if (check) {
        // An exception from `check` leaves the loop, so no partial list is returned.
        for (const Rec& record : records) check(record);
    }
    return records;
}

}  // namespace

Json detail::listTakenOut(Json&& tree, const QString& path, const char* key) {
    if (!tree.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(path));
    const auto found = tree.find(key);
    if (found == tree.end())
        return Json();
    // The list must be moved out before `tree` is reset, because `found` points into that tree.
    Json list = std::move(*found);
    // The rest of the answer goes here, with nothing of the list in it.
    tree = Json();
    return list;
}

std::shared_ptr<const Json> documentFreedAway(Json&& document) {
    return kit::sharedFreedAway(std::move(document));
}

QCoro::Task<std::vector<Rec>> recordsReadAway(ApiClient* client, QString path, ApiQuery query,
                                              const char* key,
                                              std::function<void(const Rec&)> check) {
    // `path` is copied, not moved: the reader needs it too, and argument evaluation order is not
    // fixed.
    return readAnswerAway<std::vector<Rec>>(
        client, path, std::move(query), [path, key, check = std::move(check)](Json&& tree) {
            return readRecordsOf(std::move(tree), path, key, check);
        });
}

}  // namespace vellutara
