#pragma once

#include "models/fatture.h"

namespace vellutara {

// One line of the invoice editor's table. Its key is given once, from a counter that never goes
// back, so the line's row keeps its fields, their content and their caret while other lines
// are added or removed around it.
struct FatturaEditorRow {
    int key = 0;
    FatturaRiga riga;
};

}  // namespace vellutara
