#pragma once

// The texts the drive pages write from drive data: sizes, quotas, the name a file travels
// under, the trail a route's path names and the label of an account.

#include "core/drive_api.h"
#include "models/rec.h"

#include <QString>

#include <optional>

namespace vellutara {

// "" without a size, "512 B", "1,5 KB", "3,2 MB"; there is no GB step.
QString formatSize(std::optional<double> bytes);
// Bytes as GB with one decimal: "12,3 GB".
QString gbText(double bytes);
// The name a file is opened and saved under: a Google document comes exported, so it takes
// its export's extension (".pdf", ".xlsx", ".pptx"); every other file keeps its name.
QString exportedName(const DItem& item, bool google);
// The trail of a OneDrive folder path from a route: split at "/", empty pieces dropped, each
// piece both id and name.
DriveCrumbs crumbsFromPath(const QString& path);
// The account's "label" when not empty, else the "email" of its "config" object, else "#id".
QString accountLabel(const Rec& account);

}  // namespace vellutara
