#pragma once

// A record of the service held compactly, for the lists a page keeps by the thousand: one
// block per record with its values (texts as UTF-8, whole numbers as numbers, anything else as
// its JSON text) behind a table of its keys, the keys' names held once for the whole App. A
// JSON tree per record costs several times its texts; this costs little more than them.
//
// It reads as Rec does, with the same defaults for missing or oddly typed values; json() gives
// the object back as the service sent it, and rec() a Rec over that object.
//
//   const Cliente cliente = Cliente::of(answer);
//   label->setText(cliente.s("nome_ragione_sociale"));

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <initializer_list>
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

    // One record per element of `value`, as Rec::list reads them; each element is released
    // once it is read, so a long list never stands twice in memory. T is made from an element
    // (its constructor from a Json, which it may keep private with CompactRec as its friend).
    template <class T>
    static std::vector<T> compactList(Json&& value);
    template <class T>
    static std::vector<T> compactList(const Json& value) {
        return compactList<T>(Json(value));
    }

private:
    enum class Kind : quint8;
    struct Found;

    // Hands `visit` each entry's key number and value in order until it answers true.
    template <class Visit>
    void eachEntry(Visit&& visit) const;
    std::optional<Found> find(const char* key) const;
    static Json valueOf(const Found& found);
    static void checkList(const Json& value);
    static void checkElement(const Json& element);

    QByteArray data_;
};

template <class T>
std::vector<T> CompactRec::compactList(Json&& value) {
    if (value.is_null())
        return {};
    checkList(value);
    std::vector<T> records;
    records.reserve(value.size());
    for (Json& element : value) {
        checkElement(element);
        records.push_back(T(std::as_const(element)));
        element = Json();
    }
    return records;
}

}  // namespace vellutara
