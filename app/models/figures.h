#pragma once

// The figures and dates of the service's records that no real record holds. An amount that is
// not a number ("NaN", "12,50", a text of no number), none where the record cannot be without
// one, or beyond a thousand billion euro; a date that is not on the calendar (2026-02-30,
// 0000-00-00, month 13, a time of 99:99). Shown, they would pass for true: 1e16 € would print
// as the end of the range, 30/02/2026 as a day. An answer that holds one is the service's
// fault, refused as an answer of the wrong shape is: a DataError, which the page shows as
// "Risposta del server non valida." with its retry.
//
//   expectEach(Rec::list(answer), {"id"})
//   for (const Rec& scontrino : scontrini)
//       expectFigures(scontrino, {.amounts = {"importo"}, .dates = {"data"}});

#include "models/app_error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>

namespace vellutara {

using Json = nlohmann::ordered_json;

// The largest amount, either way, a record of the App may hold: no firm's invoice, receipt or
// account comes near it, and sums of many stay exact within Money's range.
inline constexpr double kMaxAmountEuro = 1e12;

// An amount as the service writes one: a JSON number, or a text with a decimal point
// ("2350.00"), finite and within kMaxAmountEuro.
bool isPlausibleAmount(const Json& value);
// A date as the service writes one: "YYYY-MM-DD" of a real day of the years 1 to 9999,
// optionally followed by a time ("T" or a blank, then HH:MM, seconds, fractions and a zone)
// that is a real time of day.
bool isCalendarDate(const Json& value);
bool isCalendarDate(const QString& text);

// The keys of one record to hold to the rules above. Those of `amounts` and `dates` must be
// there; the optional ones may be absent, null or an empty text.
struct FigureKeys {
    std::initializer_list<const char*> amounts;
    std::initializer_list<const char*> dates;
    std::initializer_list<const char*> optionalAmounts;
    std::initializer_list<const char*> optionalDates;
};

// Throws DataError naming the first key whose value breaks the rules.
void expectFigureValues(const std::function<const Json&(const char*)>& valueOf,
                        const FigureKeys& keys);

// Holds `record` (a Rec, a CompactRec or a record class of them) to `keys`; gives it back.
template <class R>
const R& expectFigures(const R& record, const FigureKeys& keys) {
    // A CompactRec makes the value it gives: it is kept here while it is looked at.
    Json held;
    expectFigureValues(
        [&record, &held](const char* key) -> const Json& {
            held = record.raw(key);
            return held;
        },
        keys);
    return record;
}

// Holds a JSON object the way expectFigures holds a record: an absent key reads as null. A
// value that is no object holds no key.
const Json& expectFiguresOfObject(const Json& object, const FigureKeys& keys);

// expectFigures on every record of a list; gives the list back.
template <class List>
List expectFiguresOfEach(List records, const FigureKeys& keys) {
    for (const auto& record : records) expectFigures(record, keys);
    return records;
}

}  // namespace vellutara
