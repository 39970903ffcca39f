#pragma once

// What every area client asks of an answer before reading it: that it is an object, and the
// value under one of its keys. A wrong shape is a DataError naming the operation.

#include "models/rec.h"

namespace vellutara::detail {

// The answer itself, when it is an object; otherwise a DataError naming `what`.
const Json& _object(const Json& answer, const char* what);
// The value under `key` of an object answer, null when absent.
const Json& _under(const Json& answer, const char* key, const char* what);
// As above, moving the value out of the answer: a list of thousands of records is not copied.
Json _under(Json&& answer, const char* key, const char* what);

// The firm's totals a summary gives under "fatturato" (the year's turnover, required there,
// and its projection) and "salvadanaio" (the tax savings), held to the figure rules when the
// summary has them (models/figures.h).
void _expectTotals(const Rec& summary);

}  // namespace vellutara::detail
