#pragma once

// A client of the registry. The client list is the longest the App holds (ten thousand and
// more for some firms), so a client is held compactly (see CompactRec).

#include "models/compact_rec.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellutara {

class Cliente : public CompactRec {
public:
    Cliente() = default;
    // From the service's object; null gives an empty client, any other non-object is a
    // DataError.
    static Cliente of(const Json& value) { return Cliente(value); }
    // One client per element; null gives none; a non-list, or an element that is neither an
    // object nor null, is a DataError.
    static std::vector<Cliente> list(Json&& value) {
        return compactList<Cliente>(std::move(value));
    }
    static std::vector<Cliente> list(const Json& value) { return compactList<Cliente>(value); }
    // The clients under `key` in a service's JSON text, read without the answer's tree; none
    // when the text is not of that plain shape (see CompactRec::compactListUnder).
    static std::optional<std::vector<Cliente>> listUnder(QByteArrayView text, const char* key) {
        return compactListUnder<Cliente>(text, key);
    }

    QString nome() const { return s("nome_ragione_sociale"); }
    std::optional<QString> email() const { return n("email"); }
    std::optional<QString> telefono() const { return n("telefono"); }
    // VAT number or tax code.
    std::optional<QString> piva() const { return n("codice_fiscale_piva"); }
    std::optional<QString> via() const { return n("via"); }
    std::optional<QString> cap() const { return n("cap"); }
    std::optional<QString> citta() const { return n("citta"); }
    std::optional<QString> provincia() const { return n("provincia"); }
    std::optional<QString> paese() const { return n("paese"); }
    std::optional<QString> note() const { return n("note"); }

private:
    friend class CompactRec;
    explicit Cliente(const Json& value) : CompactRec(value) {}
};

}  // namespace vellutara
