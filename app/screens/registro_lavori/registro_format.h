#pragma once

// Numbers of the work register, the quotes, the drives and the mail in the Italian style.

#include <QString>

namespace vellutara {

// Decimal comma and thousands dots, with between `minFrac` and `maxFrac` decimals (trailing
// zeros beyond `minFrac` dropped); a whole part of exactly four digits has no thousands dot
// (1234,5 but 12.345).
QString itNum(double value, int maxFrac = 2, int minFrac = 0);

}  // namespace vellutara
