#pragma once

// An expense receipt of the month lists. A month can hold a hundred thousand receipts, so a
// receipt is held compactly (see CompactRec); a row that shows one takes a Rec of it (rec()).

#include "models/compact_rec.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace vellutara {

class Scontrino : public CompactRec {
public:
    Scontrino() = default;
    // One receipt per element; null gives none; a non-list, or an element that is neither an
    // object nor null, is a DataError.
    static std::vector<Scontrino> list(Json&& value) {
        return compactList<Scontrino>(std::move(value));
    }
    // The receipts under `key` in a service's JSON text, read without the answer's tree; none
    // when the text is not of that plain shape (see CompactRec::compactListUnder).
    static std::optional<std::vector<Scontrino>> listUnder(QByteArrayView text, const char* key) {
        return compactListUnder<Scontrino>(text, key);
    }

    // The client and the site; 0 when absent.
    qint64 clienteId() const { return iN("clienteId").value_or(0); }
    qint64 cantiereId() const { return iN("cantiereId").value_or(0); }
};

}  // namespace vellutara
