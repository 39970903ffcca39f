/*
 * Checks that an answer is an object and picks the value under a key, so that callers need not
 * test shapes themselves.
 */
#include "core/api_answers.h"

#include "models/app_error.h"
#include "models/figures.h"

namespace vellutara::detail {

const Json& _object(const Json& answer, const char* what) {
    if (!answer.is_object()) {
        throw DataError(QStringLiteral("%1: the answer is not an object (%2)")
                            .arg(QString::fromUtf8(what), QString::fromUtf8(answer.type_name())));
    }
    return answer;
}

const Json& _under(const Json& answer, const char* key, const char* what) {
    // Static because a reference to it is returned; a reference to a found value lasts only as
    // long as `answer` does.
    static const Json null;
    const Json& object = _object(answer, what);
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

Json _under(Json&& answer, const char* key, const char* what) {
    _object(answer, what);
    const auto found = answer.find(key);
    return found == answer.end() ? Json() : std::move(*found);
}

void _expectTotals(const Rec& summary) {
    // A missing block is skipped; one that is there has to pass the figure rules.
    if (const std::optional<Rec> turnover = summary.o("fatturato"))
        expectFigures(*turnover, {.amounts = {"totale"}, .optionalAmounts = {"proiezioneAnnua"}});
    if (const std::optional<Rec> savings = summary.o("salvadanaio"))
        expectFigures(*savings, {.optionalAmounts = {"totaleAccantonato"}});
}

}  // namespace vellutara::detail
