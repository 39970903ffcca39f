#pragma once

// The tag of every provider that holds server data of the signed-in user or of the active
// company. The session resets all of them (recomputed, with nothing of the old data kept on
// show meanwhile) whenever the user or the company changes, so nobody ever sees what the
// previous user or company saw.
//
//   const kit::FutureProvider<std::vector<Cliente>> clientiProvider(
//       [](kit::Ref ref) -> QCoro::Task<std::vector<Cliente>> { ... }, {.tags = {kSessionScoped}});

#include <QString>

namespace vellutara {

inline const QString kSessionScoped = QStringLiteral("session-scoped");

}  // namespace vellutara
