#pragma once

// A row of a custom module. The assistant fills a module for a firm, and a module can run to a
// hundred thousand rows, so a row is held compactly (see CompactRec): its values under "data"
// stay the JSON text they came as, read again for the rows on show.

#include "models/compact_rec.h"

#include <optional>
#include <vector>

namespace vellutara {

class RigaModulo : public CompactRec {
public:
    RigaModulo() = default;
    // From the service's object; null gives an empty row, any other non-object a DataError.
    static RigaModulo of(const Json& value) { return RigaModulo(value); }
    // One row per element, as Cliente::list reads them.
    static std::vector<RigaModulo> list(Json&& value) {
        return compactList<RigaModulo>(std::move(value));
    }
    // The rows under `key` in a service's JSON text, read without the answer's tree; none when
    // the text is not of that plain shape (see CompactRec::compactListUnder).
    static std::optional<std::vector<RigaModulo>> listUnder(QByteArrayView text, const char* key) {
        return compactListUnder<RigaModulo>(text, key);
    }

    // The row's values by field key, read from its text: an empty object when "data" is
    // absent or not an object.
    Json data() const {
        Json values = raw("data");
        return values.is_object() ? values : Json::object();
    }

private:
    friend class CompactRec;
    explicit RigaModulo(const Json& value) : CompactRec(value) {}
};

}  // namespace vellutara
