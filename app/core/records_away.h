#pragma once

// Lists of thousands of records read away from the window's thread: the answer is decoded,
// its list picked out and each record checked on the background pool, and the list's tree is
// freed there too once its last record goes (a tree of a hundred thousand records takes the
// window seconds to free). The records are Recs over one shared document.
//
//   QCoro::Task<std::vector<Rec>> reading = recordsReadAway(
//       client, path, {}, "preventivi", [](const Rec& quote) { quote.expect({"id"}); });

#include "core/api_client.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace vellutara {

// The document of a long list, freed on the background pool when the last holder lets it go
// on the window's thread (at once elsewhere, and once the application has ended).
std::shared_ptr<const Json> documentFreedAway(Json&& document);

// The list under `key` of the object `path` answers (none when absent or null), each record
// handed to `check`, which throws the DataError of a record the pages cannot read. A failed
// request raises its ApiError; an answer that is not an object a DataError naming `path`.
QCoro::Task<std::vector<Rec>> recordsReadAway(ApiClient* client, QString path, ApiQuery query,
                                              const char* key,
                                              std::function<void(const Rec&)> check);

}  // namespace vellutara
