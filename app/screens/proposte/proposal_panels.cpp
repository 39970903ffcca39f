#include "screens/proposte/proposal_panels.h"

#include "controls/v_dialog.h"
#include "layout/module_scaffold.h"
#include "screens/proposte/cliente_anagrafica_proposal_panel.h"
#include "screens/proposte/invoice_reminder_panel.h"
#include "screens/proposte/onedrive_organization_proposal_panel.h"
#include "screens/proposte/ordine_fatturazione_panel.h"
#include "screens/proposte/scontrino_proposal_panel.h"

namespace vellutara {

namespace {

// The dialog around a proposal panel; a click outside it closes it, sending nothing.
template <class Panel>
void openDialog(QWidget* context, const AppNotification& notification,
                std::function<void()> onChanged) {
    openVDialog(
        context,
        [notification, onChanged = std::move(onChanged)](VDialogRoute&) -> QWidget* {
            auto* panel = new Panel(notification, onChanged);
            return new VDialogFrame({.title = panel->title(),
                                     .subtitle = panel->subtitle(),
                                     .body = panel,
                                     .maxWidth = Panel::kMaxWidth,
                                     .actions = panel->actions()});
        },
        true);
}

}  // namespace

bool openProposalPanel(QWidget* context, const AppNotification& notification,
                       std::function<void()> onChanged) {
    const QString& type = notification.type;
    if (type == QLatin1String("cliente_anagrafica_proposta")) {
        ModulePanel::open(context, [notification, onChanged](QWidget*, const auto&) {
            return new ClienteAnagraficaProposalPanel(notification, onChanged);
        });
        return true;
    }
    if (type == QLatin1String("fattura_scadenza_reminder")) {
        ModulePanel::open(context, [notification](QWidget*, const auto&) {
            return new InvoiceReminderPanel(notification);
        });
        return true;
    }
    if (type == QLatin1String("onedrive_organization_proposta")) {
        openDialog<OnedriveOrganizationProposalPanel>(context, notification, std::move(onChanged));
        return true;
    }
    if (type == QLatin1String("ordine_fatturazione_proposta")) {
        openDialog<OrdineFatturazionePanel>(context, notification, std::move(onChanged));
        return true;
    }
    if (type == QLatin1String("scontrino_proposta")) {
        openDialog<ScontrinoProposalPanel>(context, notification, std::move(onChanged));
        return true;
    }
    return false;
}

}  // namespace vellutara
