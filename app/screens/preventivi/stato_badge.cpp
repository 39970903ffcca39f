/*
 * Maps a quote's status to badge options and builds the badge from them once, at construction.
 */
#include "screens/preventivi/stato_badge.h"

#include "core/theme.h"
#include "models/preventivo.h"

namespace vellutara {

VBadgeOptions statoBadgeOptions(const QString& status) {
    VBadgeOptions options{.label = statoLabel(status)};
    // The comparison is exact, so different capitals already count as another status. One that
    // matches no branch keeps the default tone and fill of VBadgeOptions.
    if (status == u"inviato") {
        options.tone = [](const VTokens& tokens) {
            return tokens.foreground;
        };
    } else if (status == u"accettato") {
        options.tone = [](const VTokens& tokens) {
            return tokens.primary;
        };
        options.solid = true;
    } else if (status == u"rifiutato") {
        options.tone = [](const VTokens& tokens) {
            return tokens.destructive;
        };
        options.solid = true;
    }
    return options;
}

StatoBadge::StatoBadge(const QString& status, QWidget* parent)
    : VBadge(statoBadgeOptions(status), parent), status_(status) {}

}  // namespace vellutara
