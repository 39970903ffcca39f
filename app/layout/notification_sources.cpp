/*
 * Climbs from a widget through its parents to the nearest scope.
 */
#include "layout/notification_sources.h"

#include "core/api_client.h"
#include "core/app_error.h"
#include "kit/provider_scope.h"
#include "state/api_client_provider.h"
#include "state/shared_state.h"

#include <QWidget>

namespace vellutara {

QPointer<kit::ProviderScope> providerScopeAbove(QWidget* widget) {
    for (QWidget* at = widget; at; at = at->parentWidget()) {
        // Direct children only, so a scope nested in a sibling branch is not taken.
        if (auto* scope =
                at->findChild<kit::ProviderScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

}  // namespace vellutara
