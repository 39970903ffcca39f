#pragma once

// A quote as the quote lists hold it: every quote of the firm, and the work to recover. A firm
// keeps tens of thousands of quotes and the splash reads both lists at the start, so a quote
// of a list is held compactly (see CompactRec); the quote opened in the editor is a Preventivo.

#include "models/compact_rec.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace vellutara {

class PreventivoInElenco : public CompactRec {
public:
    PreventivoInElenco() = default;
    // From the service's object; null gives an empty quote, any other non-object a DataError.
    static PreventivoInElenco of(const Json& value) { return PreventivoInElenco(value); }
    // One quote per element, as Cliente::list reads them.
    static std::vector<PreventivoInElenco> list(Json&& value) {
        return compactList<PreventivoInElenco>(std::move(value));
    }
    // The quotes under `key` in a service's JSON text, read without the answer's tree; none
    // when the text is not of that plain shape (see CompactRec::compactListUnder).
    static std::optional<std::vector<PreventivoInElenco>> listUnder(QByteArrayView text,
                                                                    const char* key) {
        return compactListUnder<PreventivoInElenco>(text, key);
    }

private:
    friend class CompactRec;
    explicit PreventivoInElenco(const Json& value) : CompactRec(value) {}
};

}  // namespace vellutara
