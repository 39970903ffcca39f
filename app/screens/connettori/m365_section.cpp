/*
 * Describes the Microsoft connector to a shared section widget: its texts and icons, the source of
 * its account id and a function that builds the setup guide. The constructor hands this table to
 * AppConnectorSection and adds nothing of its own, so a change of wording belongs here and a
 * change of behaviour in the base class. The guide is passed as a function because one step shows
 * a callback address that depends on baseUrl.
 */
#include "screens/connettori/m365_section.h"

#include "core/lucide_icons.h"
#include "state/shared_state.h"

namespace vellutara {

namespace {

// Microsoft's portal for app registrations (Entra admin center).
const QString kPortalHost = QStringLiteral("entra.microsoft.com");
// The guide shows kPortalHost and opens this address, so the two must name the same host.
const QString kPortalAddress = QStringLiteral("https://entra.microsoft.com/");

// baseUrl must come without a trailing slash, since the callback path joined to it begins with
// one. The user pastes the result into Microsoft's registration, which compares redirect addresses
// exactly. A change of the path here must therefore match the address the service answers on, and
// apps already registered would need the new one too.
std::vector<QWidget*> microsoftSteps(const QString& baseUrl) {
    // The widgets are made anew at each call and get no parent here, so the caller has to place
    // them under one.
    return {
        guideLinkStep(QStringLiteral("Vai su "), new Link(kPortalHost, kPortalAddress),
                      QStringLiteral(" e accedi con il tuo account Microsoft (va bene anche uno "
                                     "personale, es. @outlook.it).")),
        guideStep(QStringLiteral("Vai in Identità > Applicazioni > Registrazioni app → Nuova "
                                 "registrazione.")),
        guideStep(QStringLiteral("Nome: Vellutara. Tipo di account: Account in qualsiasi directory "
                                 "organizzativa e account Microsoft personali.")),
        guideStep(QStringLiteral("URI di reindirizzamento: scegli Web e incolla esattamente questo "
                                 "indirizzo:"),
                  baseUrl + QStringLiteral("/api/webchat/connectors/microsoft365/callback")),
        guideStep(QStringLiteral("Dopo aver creato l'app, copia ID applicazione (client) dalla "
                                 "pagina \"Panoramica\".")),
        guideStep(QStringLiteral("Vai in Certificati e segreti → Nuovo segreto client → copia il "
                                 "Valore subito (si vede una sola volta).")),
        guideStep(QStringLiteral("Vai in Autorizzazioni API → Aggiungi un'autorizzazione → "
                                 "Microsoft Graph → Delegate → aggiungi: Mail.ReadWrite, "
                                 "Mail.Send, Files.ReadWrite, offline_access, User.Read.")),
    };
}

// Designated initialisers must stay in the order in which AppConnectorTable declares its fields,
// or this does not compile. A field left out keeps its default.
AppConnectorTable microsoftTable() {
    return {
        .app = ConnectorApp::microsoft365,
        .titleIcon = lucide::kCloud,
        .title = QStringLiteral("Outlook Mail & OneDrive"),
        .accountsText = QStringLiteral("Collega quante caselle mail e quanti OneDrive vuoi — ogni "
                                       "account resta collegato senza scadere, si rinnova da "
                                       "solo."),
        .rowIcon = lucide::kMail,
        .mailSplit = true,
        .connectLabel = QStringLiteral("Collega un altro account Microsoft"),
        .firstAccountId = &ms365AccountIdProvider,
        .guideTitle = QStringLiteral("Prima volta: registra l'app Microsoft (gratis, 5 minuti)"),
        .guideSubtitle = QStringLiteral(
            "Serve una sola volta per tutta l'azienda — poi potrai collegare quante caselle mail "
            "e quanti OneDrive vuoi, con account personali o aziendali (anche @outlook.it)."),
        .steps = microsoftSteps,
        .firstLabel = QStringLiteral("ID applicazione (client)"),
        .firstPlaceholder = QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"),
        .secondLabel = QStringLiteral("Valore del segreto client"),
        .savedText = QStringLiteral("App Microsoft configurata."),
    };
}

}  // namespace

Microsoft365::Microsoft365(QWidget* parent) : AppConnectorSection(microsoftTable(), parent) {}

}  // namespace vellutara
