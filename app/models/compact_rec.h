#pragma once

// A record of the service held compactly, for the lists a page keeps by the thousand: its
// values (texts as UTF-8, whole numbers as numbers, anything else as its JSON text) behind a
// table of its keys, the keys' names held once for the whole App. A JSON tree per record costs
// several times its texts; this costs little more than them. The records of one list lie one
// after the other in a single block that they share, so ten thousand records are one
// allocation, not ten thousand scattered through the room the answer's tree was decoded in
// (which would keep most of that room's pages in memory once the tree is let go).
//
// It reads as Rec does, with the same defaults for missing or oddly typed values; json() gives
// the object back as the service sent it, and rec() a Rec over that object.
//
//   const Cliente cliente = Cliente::of(answer);
//   label->setText(cliente.s("nome_ragione_sociale"));

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

using Json = nlohmann::ordered_json;
class Rec;

class CompactRec {
public:
    // An empty record.
    CompactRec() = default;

    qint64 i(const char* key) const;
    std::optional<qint64> iN(const char* key) const;
    QString s(const char* key, const QString& fallback = QString()) const;
    std::optional<QString> n(const char* key) const;
    double dbl(const char* key) const;
    std::optional<double> dblN(const char* key) const;
    bool b(const char* key) const;
    std::optional<Rec> o(const char* key) const;
    std::vector<Rec> l(const char* key) const;
    QStringList strs(const char* key) const;
    qint64 id() const { return i("id"); }

    // As Rec::expect.
    const CompactRec& expect(std::initializer_list<const char*> wholes,
                             std::initializer_list<const char*> records = {},
                             std::initializer_list<const char*> lists = {}) const;

    bool has(const char* key) const;
    // The value under `key`, or null.
    Json raw(const char* key) const;
    // The whole object, its keys in the order the service sent them.
    Json json() const;
    Rec rec() const;
    // The text form of the whole object.
    QString toString() const;

    // The same record, not merely an equal one: both read from one decoding of an answer (two
    // empty records count as the same).
    bool sameRecord(const CompactRec& other) const;

protected:
    // From one object; null gives an empty record; any other non-object is a DataError.
    explicit CompactRec(const Json& value);

    // One record per element of `value`, as Rec::list reads them, all in one block; the tree
    // is let go once read, before the list itself is made. T is default-constructible and
    // adds no data to CompactRec.
    template <class T>
    static std::vector<T> compactList(Json&& value);
    template <class T>
    static std::vector<T> compactList(const Json& value) {
        return compactList<T>(Json(value));
    }
    // The list under `key` of the object a service's JSON text holds, read straight from the
    // text into the records' block, with no tree of the whole answer on the way; none when the
    // text is not of that plain shape (not an object, not JSON, a list that is not one, an
    // element that is not an object, a key twice in a record, or deeper than an answer may
    // be), for the caller to read the tree, which says what is wrong.
    template <class T>
    static std::optional<std::vector<T>> compactListUnder(QByteArrayView text, const char* key);
    // As above, with what the answer holds beside the list put in `rest`: its object without
    // the list's key, as the answer's tree would hold it (a month's balances beside its
    // movements), so the few fields around a long list are read with no tree of the list.
    template <class T>
    static std::optional<std::vector<T>> compactListUnder(QByteArrayView text, const char* key,
                                                          Json& rest);
    // The same records handed one by one to `visit` (as const T&) as each is read, and none of
    // them kept: for a reader that turns them into records of its own, so the list is never
    // held twice. False when the text is not of that plain shape, maybe after some records.
    template <class T, class Visit>
    static bool eachCompactUnder(QByteArrayView text, const char* key, Visit&& visit);

private:
    enum class Kind : quint8;
    struct Found;

    // The records of a list: their block, and where each starts in it (-1 for an empty one).
    struct Encoded {
        std::shared_ptr<const QByteArray> block;
        std::vector<qsizetype> starts;
    };
    // Reads the elements of `value` (checked as Rec::list checks them) into one block.
    static Encoded encodeList(const Json& value);
    static std::optional<Encoded> encodeListUnder(QByteArrayView text, const char* key);
    static std::optional<Encoded> encodeListUnder(QByteArrayView text, const char* key, Json* rest);
    // Hands `visit` each record's own block (null for an empty record) as it is read.
    using BlockVisit = std::function<void(const std::shared_ptr<const QByteArray>&)>;
    static bool visitListUnder(QByteArrayView text, const char* key, const BlockVisit& visit);
    static void encode(const Json& value, QByteArray& out);
    struct Entry;
    class ListReader;
    // Appends the record of `entries` to `out`; nothing for none.
    static void appendEntries(const std::vector<Entry>& entries, QByteArray& out);
    template <class T>
    static std::vector<T> attachAll(const Encoded& encoded);
    void attach(const std::shared_ptr<const QByteArray>& block, qsizetype start);

    // Hands `visit` each entry's key number and value in order until it answers true.
    template <class Visit>
    void eachEntry(Visit&& visit) const;
    std::optional<Found> find(const char* key) const;
    static Json valueOf(const Found& found);
    static void checkList(const Json& value);
    static void checkElement(const Json& element);

    // The block the record lies in (its own, or its list's) and where in it; null for an
    // empty record.
    std::shared_ptr<const QByteArray> block_;
    const char* at_ = nullptr;
};

template <class T>
std::vector<T> CompactRec::compactList(Json&& value) {
    static_assert(sizeof(T) == sizeof(CompactRec), "a compact record adds no data");
    if (value.is_null())
        return {};
    const Encoded encoded = encodeList(value);
    value = Json();
    return attachAll<T>(encoded);
}

template <class T>
std::optional<std::vector<T>> CompactRec::compactListUnder(QByteArrayView text, const char* key) {
    static_assert(sizeof(T) == sizeof(CompactRec), "a compact record adds no data");
    const std::optional<Encoded> encoded = encodeListUnder(text, key);
    if (!encoded)
        return std::nullopt;
    return attachAll<T>(*encoded);
}

template <class T>
std::optional<std::vector<T>> CompactRec::compactListUnder(QByteArrayView text, const char* key,
                                                           Json& rest) {
    static_assert(sizeof(T) == sizeof(CompactRec), "a compact record adds no data");
    const std::optional<Encoded> encoded = encodeListUnder(text, key, &rest);
    if (!encoded)
        return std::nullopt;
    return attachAll<T>(*encoded);
}

template <class T, class Visit>
bool CompactRec::eachCompactUnder(QByteArrayView text, const char* key, Visit&& visit) {
    static_assert(sizeof(T) == sizeof(CompactRec), "a compact record adds no data");
    return visitListUnder(text, key, [&visit](const std::shared_ptr<const QByteArray>& block) {
        T record;
        if (block)
            static_cast<CompactRec&>(record).attach(block, 0);
        visit(std::as_const(record));
    });
}

template <class T>
std::vector<T> CompactRec::attachAll(const Encoded& encoded) {
    std::vector<T> records(encoded.starts.size());
    for (std::size_t index = 0; index < records.size(); ++index)
        static_cast<CompactRec&>(records[index]).attach(encoded.block, encoded.starts[index]);
    return records;
}

}  // namespace vellutara
