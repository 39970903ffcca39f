/*
 * Turns byte counts, drive items and account records into display text, and a route's path into
 * crumbs, through functions that keep no state. Scaled sizes share one number format with a single
 * decimal.
 */
#include "screens/drive/drive_format.h"

#include "screens/registro_lavori/registro_format.h"

namespace vellutara {
namespace {

constexpr double kKilo = 1024.0;
constexpr double kMega = 1048576.0;
constexpr double kGiga = 1073741824.0;

struct GoogleExport {
    const char* mimeType;
    const char* extension;
};
constexpr GoogleExport kGoogleExports[] = {
    {"application/vnd.google-apps.spreadsheet", ".xlsx"},
    {"application/vnd.google-apps.presentation", ".pptx"},
    {"application/vnd.google-apps.document", ".pdf"},
};

QString oneDecimal(double value) {
    return itNum(value, 1, 1);
}

}  // namespace

QString formatSize(std::optional<double> bytes) {
    if (!bytes)
        return {};
    // Each limit belongs to the next unit: 1023 gives "1023 B", 1024 gives "1,0 KB". A fraction of
    // a byte is cut off.
    if (*bytes < kKilo)
        return QString::number(qint64(*bytes)) + QStringLiteral(" B");
    if (*bytes < kMega)
        return oneDecimal(*bytes / kKilo) + QStringLiteral(" KB");
    return oneDecimal(*bytes / kMega) + QStringLiteral(" MB");
}

QString gbText(double bytes) {
    return oneDecimal(bytes / kGiga) + QStringLiteral(" GB");
}

QString exportedName(const DItem& item, bool google) {
    if (!google)
        return item.name;
    // The type must match in full: a spreadsheet "Budget" becomes "Budget.xlsx", while a type not
    // in the table keeps its name.
    for (const GoogleExport& kind : kGoogleExports) {
        if (item.mimeType == QLatin1String(kind.mimeType))
            return item.name + QLatin1String(kind.extension);
    }
    return item.name;
}

DriveCrumbs crumbsFromPath(const QString& path) {
    DriveCrumbs trail;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        trail.push_back({piece, piece});
    return trail;
}

QString accountLabel(const Rec& account) {
    const QString label = account.s("label");
    if (!label.isEmpty())
        return label;
    // A config object ends the search even when its email is empty; "#id" is for accounts without
    // one.
    if (const std::optional<Rec> config = account.o("config"))
        return config->s("email");
    return QStringLiteral("#") + QString::number(account.id());
}

}  // namespace vellutara
