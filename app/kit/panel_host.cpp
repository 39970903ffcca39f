/*
 * Routes panel requests from a widget to the closest host up its parent chain, else to the last
 * one constructed if it still exists, and drops them when there is neither.
 */
#include "kit/panel_host.h"

#include <QWidget>

namespace vellutara::kit {

namespace {

PanelHost* lastHost = nullptr;

PanelHost* hostAmongAncestors(const QWidget* context) {
    // Starts at the context itself; a null context finds nothing.
    for (const QWidget* each = context; each; each = each->parentWidget()) {
        if (auto* host = dynamic_cast<PanelHost*>(const_cast<QWidget*>(each)))
            return host;
    }
    return nullptr;
}

}  // namespace

PanelHost::PanelHost() {
    lastHost = this;
}

PanelHost::~PanelHost() {
    // Destroying an older host must not clear a newer one: with A then B built, deleting A keeps
    // B.
    if (lastHost == this)
        lastHost = nullptr;
}

PanelHost* PanelHost::nearest(const QWidget* context) {
    if (PanelHost* host = hostAmongAncestors(context))
        return host;
    return lastHost;
}

// Ignores the lastHost fallback, so this can be false while nearest() still returns a host.
bool PanelHost::encloses(const QWidget* context) {
    return hostAmongAncestors(context) != nullptr;
}

void PanelHost::open(const QWidget* context, PanelBuilder builder) {
    if (PanelHost* host = nearest(context))
        host->openPanel(std::move(builder));
}

void PanelHost::close(const QWidget* context) {
    if (PanelHost* host = nearest(context))
        host->closePanel();
}

void PanelHost::dismiss(const QWidget* context) {
    if (PanelHost* host = nearest(context))
        host->dismissPanel();
}

PanelHost* PanelHost::last() {
    return lastHost;
}

}  // namespace vellutara::kit
