#pragma once

// One JSON object of the service, read through small forgiving accessors that turn missing or
// oddly typed values into sensible defaults. Screens keep the rows they receive as Rec instead
// of declaring a class per row. A Rec shares its document: nested records and lists point into
// it without copying.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

using Json = nlohmann::ordered_json;

class Rec {
public:
    // An empty record.
    Rec();

    // A record over `value`; null gives an empty record; any other non-object is a DataError.
    // The shared and moved forms take the document as it is; the others copy it once.
    static Rec of(std::shared_ptr<const Json> document);
    static Rec of(Json&& value);
    static Rec of(const Json& value);
    // One record per element; null gives no records; a non-list, or an element that is neither
    // an object nor null, is a DataError.
    static std::vector<Rec> list(std::shared_ptr<const Json> document);
    static std::vector<Rec> list(Json&& value);
    static std::vector<Rec> list(const Json& value);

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

    // Where an answer is decoded: the values under `wholes` must be whole numbers, those
    // under `records` objects and those under `lists` lists (absent or null pass, as the
    // accessors read them), else a DataError. A record of the wrong type then fails the read
    // that brought it, which the page shows with its retry, rather than the drawing of a row.
    const Rec& expect(std::initializer_list<const char*> wholes,
                      std::initializer_list<const char*> records = {},
                      std::initializer_list<const char*> lists = {}) const;

    bool has(const char* key) const;
    // The value under `key`, or null.
    const Json& raw(const char* key) const;
    const Json& json() const { return *node_; }
    // The text form of the whole object.
    QString toString() const;

protected:
    Rec(std::shared_ptr<const Json> document, const Json* node);
    static std::vector<Rec> elementsOf(const std::shared_ptr<const Json>& document,
                                       const Json& array, const QString& what);
    template <class T, class Source>
    static std::vector<T> listAs(Source&& value);

private:
    std::shared_ptr<const Json> document_;
    const Json* node_;
};

// A whole number of the service: integers as they are, reals by their whole part (toward
// zero); either held at the ends of qint64 beyond them. Nothing for anything else, NaN and
// infinities included.
std::optional<qint64> jsonWhole(const Json& value);

// The text form of any JSON value: texts as they are, numbers as the service's runtime writes
// them (3, 3.0, 12.5), true/false, null as "null", objects as {key: value, ...}, lists as [a, b].
QString jsonText(const Json& value);

// The text under `key` of an object a form edits; empty when absent or not a text.
QString formText(const Json& object, const char* key);

// A building site (also called job).
class Cantiere : public Rec {
public:
    Cantiere() = default;
    template <class Source>
    static Cantiere of(Source&& value) {
        return Cantiere(Rec::of(std::forward<Source>(value)));
    }
    template <class Source>
    static std::vector<Cantiere> list(Source&& value) {
        return listAs<Cantiere>(std::forward<Source>(value));
    }

    std::optional<QString> via() const { return n("via"); }
    std::optional<QString> cap() const { return n("cap"); }
    std::optional<QString> citta() const { return n("citta"); }
    std::optional<QString> provincia() const { return n("provincia"); }
    std::optional<QString> note() const { return n("note"); }
    QString stato() const { return s("stato", QStringLiteral("attivo")); }
    // An ISO date.
    std::optional<QString> dataInizioLavori() const { return n("data_inizio_lavori"); }

private:
    friend class Rec;
    explicit Cantiere(Rec rec) : Rec(std::move(rec)) {}
};

// One of the user's companies, in the company list.
class MyCompany : public Rec {
public:
    explicit MyCompany(const Json& object);

private:
    friend class Rec;
    explicit MyCompany(Rec rec) : Rec(std::move(rec)) {}
};

// Rec::expect on every record of a list; gives the list back.
template <class R>
std::vector<R> expectEach(std::vector<R> records, std::initializer_list<const char*> wholes,
                          std::initializer_list<const char*> nested = {},
                          std::initializer_list<const char*> lists = {}) {
    for (const R& record : records) record.expect(wholes, nested, lists);
    return records;
}

template <class T, class Source>
std::vector<T> Rec::listAs(Source&& value) {
    std::vector<Rec> records = list(std::forward<Source>(value));
    std::vector<T> typed;
    typed.reserve(records.size());
    for (Rec& rec : records) typed.push_back(T(std::move(rec)));
    return typed;
}

}  // namespace vellutara

// A client of the registry is held in the compact form of its own header; every reader of
// records has it from here, as when it was a Rec.
#include "models/cliente.h"
