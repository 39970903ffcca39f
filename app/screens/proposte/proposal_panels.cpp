#include "screens/proposte/proposal_panels.h"

#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/v_dialog.h"
#include "kit/panel_host.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/proposte/cliente_anagrafica_proposal_panel.h"
#include "screens/proposte/invoice_reminder_panel.h"
#include "screens/proposte/onedrive_organization_proposal_panel.h"
#include "screens/proposte/ordine_fatturazione_panel.h"
#include "screens/proposte/scontrino_proposal_panel.h"

namespace vellutara {

namespace {

// The dialog around a proposal panel; a click outside it closes it, sending nothing.
template <class Panel>
void openDialog(QWidget* context, Panel* panel) {
    openVDialog(
        context,
        [panel](VDialogRoute&) -> QWidget* {
            return new VDialogFrame({.title = panel->title(),
                                     .subtitle = panel->subtitle(),
                                     .body = panel,
                                     .maxWidth = Panel::kMaxWidth,
                                     .actions = panel->actions()});
        },
        true);
}

// The panel a notification asks for, built before anything opens: its payload is read as it
// is built, and a proposal it cannot read is the page's failure, said as the page says the
// others, rather than an exception out of the press or timer that opened it.
template <class Panel, class... Args>
Panel* readPanel(QWidget* context, Args&&... args) {
    try {
        return new Panel(std::forward<Args>(args)...);
    } catch (const AppError& error) {
        toast(context, apiMessage(error), {.error = true});
        return nullptr;
    }
}

}  // namespace

bool openProposalPanel(QWidget* context, const AppNotification& notification,
                       std::function<void()> onChanged) {
    const QString& type = notification.type;
    // The page's own panel opens only where there is a module frame; without one nothing is
    // built.
    const bool framed = kit::PanelHost::nearest(context) != nullptr;
    if (type == QLatin1String("cliente_anagrafica_proposta")) {
        if (auto* panel =
                framed ? readPanel<ClienteAnagraficaProposalPanel>(context, notification, onChanged)
                       : nullptr)
            ModulePanel::open(context, [panel](QWidget*, const auto&) { return panel; });
        return true;
    }
    if (type == QLatin1String("fattura_scadenza_reminder")) {
        if (auto* panel = framed ? readPanel<InvoiceReminderPanel>(context, notification) : nullptr)
            ModulePanel::open(context, [panel](QWidget*, const auto&) { return panel; });
        return true;
    }
    if (type == QLatin1String("onedrive_organization_proposta")) {
        if (auto* panel =
                readPanel<OnedriveOrganizationProposalPanel>(context, notification, onChanged))
            openDialog(context, panel);
        return true;
    }
    if (type == QLatin1String("ordine_fatturazione_proposta")) {
        if (auto* panel = readPanel<OrdineFatturazionePanel>(context, notification, onChanged))
            openDialog(context, panel);
        return true;
    }
    if (type == QLatin1String("scontrino_proposta")) {
        if (auto* panel = readPanel<ScontrinoProposalPanel>(context, notification, onChanged))
            openDialog(context, panel);
        return true;
    }
    return false;
}

}  // namespace vellutara
