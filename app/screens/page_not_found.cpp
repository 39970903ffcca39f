/*
 * Fills the module frame with a fixed title and a placeholder block: a search icon, the location
 * asked for and a note.
 */
#include "screens/page_not_found.h"

#include "core/lucide_icons.h"
#include "screens/module_placeholder.h"

namespace vellutara {

// The base is built before location_, so `location` is copied there before it is moved.
PageNotFound::PageNotFound(QString location, QWidget* parent)
    : ModuleScaffold(
          {.title = title(), .child = placeholderBlock(lucide::kSearch, location, note())}, parent),
      location_(std::move(location)) {}

QString PageNotFound::title() {
    return QStringLiteral("Pagina non trovata");
}

QString PageNotFound::note() {
    return QStringLiteral("Nessuna pagina dell'applicazione risponde a questo indirizzo.");
}

}  // namespace vellutara
