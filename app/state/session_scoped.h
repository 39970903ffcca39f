#pragma once

// The tag of every provider that holds server data of the signed-in user or of the active
// company. The session invalidates all of them whenever the user or the company changes, so
// nobody ever sees what the previous user or company saw.
//
//   const kit::FutureProvider<std::vector<Cliente>> clientiProvider(..., {.tags =
//   {kSessionScoped}});

#include <QString>

namespace vellutara {

inline const QString kSessionScoped = QStringLiteral("session-scoped");

}  // namespace vellutara
