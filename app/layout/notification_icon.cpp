/*
 * Resolves an icon name to a glyph code through one fixed hash table.
 */
#include "layout/notification_icon.h"

#include <QHash>

namespace vellutara {

char32_t notificationIcon(const QString& name) {
    // Built on the first call and only read afterwards.
    static const QHash<QString, char32_t> icons{
        {QStringLiteral("Lock"), 57611},          {QStringLiteral("ShieldAlert"), 57854},
        {QStringLiteral("Receipt"), 58323},       {QStringLiteral("ReceiptText"), 58796},
        {QStringLiteral("Building2"), 58000},     {QStringLiteral("CalendarClock"), 58116},
        {QStringLiteral("Unlock"), 57612},        {QStringLiteral("Mail"), 57615},
        {QStringLiteral("FolderOpen"), 57927},    {QStringLiteral("Landmark"), 57914},
    };
    // An empty name or "mail" in lower case misses the table and gets the default.
    return icons.value(name, kDefaultNotificationIcon);
}

}  // namespace vellutara
