#pragma once

// Lists of thousands of records read away from the window's thread: the answer is decoded,
// its list picked out and each record checked on the background pool, and the list's tree is
// freed there too once its last record goes (a tree of a hundred thousand records takes the
// window seconds to free). The records are Recs over one shared document.
//
//   QCoro::Task<std::vector<Rec>> reading = recordsReadAway(
//       client, path, {}, "preventivi", [](const Rec& quote) { quote.expect({"id"}); });

#include "core/api_answers.h"
#include "core/api_client.h"
#include "kit/background_pool.h"
#include "models/rec.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

// The document of a long list, freed on the background pool when the last holder lets it go
// on the window's thread (at once elsewhere, and once the application has ended).
std::shared_ptr<const Json> documentFreedAway(Json&& document);

namespace detail {

// The list under `key` of the answer `tree` of `path`, taken out of it (null when absent or
// null); an answer that is not an object is a DataError naming `path`.
Json listTakenOut(Json&& tree, const QString& path, const char* key);

// What a reading on the pool gave, or what it threw (QtConcurrent would wrap anything that is
// not a QException).
template <class T>
struct AwayRead {
    std::optional<T> value;
    std::exception_ptr error;
};

}  // namespace detail

// The answer of `path` as it came, turned into T by `read`: on the pool when the answer is
// long, at once otherwise; failures as ApiClient::getAnswer's, and what `read` throws.
template <class T>
QCoro::Task<T> readAway(ApiClient* client, QString path, ApiQuery query,
                        std::function<T(const ApiClient::Answer&)> read) {
    QCoro::Task<ApiClient::Answer> request = client->getAnswer(std::move(path), std::move(query));
    ApiClient::Answer answer = co_await std::move(request);
    if (answer.body.size() < kDecodeAwayBytes)
        co_return read(answer);
    QFuture<detail::AwayRead<T>> reading =
        QtConcurrent::run(&kit::backgroundPool(), [answer = std::move(answer), read] {
            detail::AwayRead<T> done;
            try {
                done.value = read(answer);
            } catch (...) {
                done.error = std::current_exception();
            }
            return done;
        });
    detail::AwayRead<T> done = co_await client->whileAlive(std::move(reading));
    if (done.error)
        std::rethrow_exception(done.error);
    co_return std::move(*done.value);
}

// As readAway, `read` given the decoded answer (decodeAnswer), decoded where it is read.
template <class T>
QCoro::Task<T> readAnswerAway(ApiClient* client, QString path, ApiQuery query,
                              std::function<T(Json&&)> read) {
    return readAway<T>(client, std::move(path), std::move(query),
                       [read = std::move(read)](const ApiClient::Answer& answer) {
                           return read(decodeAnswer(answer.body, answer.contentType));
                       });
}

// The list under `key` of an answer as compact records T (Cliente, Scontrino): read straight
// from the text into the records when it has the plain shape, since a tree of it would take
// several times the records' room for a moment; an answer of another shape goes through the
// tree, which tells what is wrong with it (a DataError naming `key`).
template <class T>
std::vector<T> compactRecordsOf(const ApiClient::Answer& answer, const char* key) {
    std::optional<std::vector<T>> records;
    if (answer.contentType.toLower().contains("json"))
        records = T::listUnder(answer.body, key);
    if (!records)
        records = T::list(detail::_under(decodeAnswer(answer.body, answer.contentType), key, key));
    return std::move(*records);
}

// A list of compact records and what its answer holds beside it.
template <class T>
struct RecordsBeside {
    std::vector<T> records;
    // The answer's object without the list: the few fields around it.
    Json rest;
};

// The list under `key` of an answer as compact records T (with `listUnder(text, key, rest)`,
// as Movimento has) and the answer's other fields as a tree, for an answer whose long list
// sits beside a few figures: read from the text with no tree of the list, as compactRecordsOf
// reads it. An answer that is not an object is a DataError naming `what`; one of another shape
// goes through the tree, which says what is wrong with it.
template <class T>
RecordsBeside<T> compactRecordsBesideOf(const ApiClient::Answer& answer, const char* key,
                                        const char* what) {
    RecordsBeside<T> read;
    if (answer.contentType.toLower().contains("json")) {
        if (std::optional<std::vector<T>> records = T::listUnder(answer.body, key, read.rest)) {
            read.records = std::move(*records);
            return read;
        }
    }
    read.rest = decodeAnswer(answer.body, answer.contentType);
    detail::_object(read.rest, what);
    if (const auto found = read.rest.find(key); found != read.rest.end()) {
        Json list = std::move(*found);
        read.rest.erase(found);
        read.records = T::list(std::move(list));
    }
    return read;
}

// The list under `key` of the object `path` answers (none when absent or null), each record
// handed to `check`, which throws the DataError of a record the pages cannot read. A failed
// request raises its ApiError; an answer that is not an object a DataError naming `path`.
QCoro::Task<std::vector<Rec>> recordsReadAway(ApiClient* client, QString path, ApiQuery query,
                                              const char* key,
                                              std::function<void(const Rec&)> check);

// As recordsReadAway, into compact records T (a CompactRec with `listUnder(text, key)` and
// `list(Json&&)`, as Cliente has): read from the answer's text straight into the records' one
// block, with no tree of the list on the way, so a list of a hundred thousand takes little more
// than its texts while it is read and after. An answer of another shape goes through the tree,
// which raises the DataError saying what is wrong with it.
template <class T>
QCoro::Task<std::vector<T>> compactRecordsReadAway(ApiClient* client, QString path, ApiQuery query,
                                                   const char* key,
                                                   std::function<void(const T&)> check) {
    return readAway<std::vector<T>>(
        client, path, std::move(query),
        [path, key, check = std::move(check)](const ApiClient::Answer& answer) {
            std::optional<std::vector<T>> records;
            if (answer.contentType.toLower().contains("json"))
                records = T::listUnder(answer.body, key);
            if (!records) {
                records = T::list(
                    detail::listTakenOut(decodeAnswer(answer.body, answer.contentType), path, key));
            }
            if (check) {
                for (const T& record : *records) check(record);
            }
            return std::move(*records);
        });
}

}  // namespace vellutara
