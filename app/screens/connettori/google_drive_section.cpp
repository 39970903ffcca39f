/*
 * Fills in the table through which the shared connector section presents Google Drive: its Italian
 * texts, its icons, its ConnectorApp value and the function that builds the guide. The section
 * class itself adds no behaviour; loading, saving, linking and polling run in AppConnectorSection,
 * which reads the table. The guide's widgets do not exist until that base class calls the step
 * function with the service's base URL.
 */
#include "screens/connettori/google_drive_section.h"

#include "core/lucide_icons.h"
#include "state/shared_state.h"

#include <QUrl>

namespace vellutara {

namespace {

// The host is the phrase the user reads in the first step; the address below, with its scheme, is
// what the link opens.
const QString kConsoleHost = QStringLiteral("console.cloud.google.com");
const QString kConsoleAddress = QStringLiteral("https://console.cloud.google.com/");

// Full access to Drive, the e-mail address, the basic profile: in this order.
const QString kScopes = QStringLiteral(
    "https://www.googleapis.com/auth/drive\n"
    "https://www.googleapis.com/auth/userinfo.email\n"
    "https://www.googleapis.com/auth/userinfo.profile");

// Creates new widgets on every call, so each guide gets its own set and must take them into its
// layout. The base URL needs its scheme: without one QUrl finds no host, and the third step would
// appear without its code block.
std::vector<QWidget*> googleSteps(const QString& baseUrl) {
    // The order here is the order on screen: SetupGuide numbers the six widgets 1 to 6 as they
    // come.
    return {
        guideLinkStep(QStringLiteral("Vai su "), new Link(kConsoleHost, kConsoleAddress),
                      QStringLiteral(" e crea un nuovo progetto (es. \"Vellutara\").")),
        guideStep(QStringLiteral("API e servizi > Libreria → cerca Google Drive API → Abilita.")),
        guideStep(
            QStringLiteral(
                "API e servizi > Schermata di consenso OAuth: tipo \"Esterno\", nome app "
                "\"Vellutara\". Resta pure in modalità \"Test\" — aggiungi come utente di test "
                "l'account Google da collegare (indirizzo ESATTO). Nel campo \"Domini "
                "autorizzati\" metti SOLO il dominio, senza https:// né percorso:"),
            QUrl(baseUrl).host()),
        guideStep(QStringLiteral("Sempre nella Schermata di consenso, scheda \"Data access\" → "
                                 "\"Aggiungi o rimuovi ambiti\" → aggiungi questi 3 (senza questo "
                                 "passo Google blocca l'accesso con \"403 access_denied\"):"),
                  kScopes),
        guideStep(QStringLiteral("API e servizi > Credenziali > Crea credenziali > ID client "
                                 "OAuth, tipo Applicazione web. Nel campo \"URI di "
                                 "reindirizzamento autorizzati\" incolla l'indirizzo COMPLETO "
                                 "(con lo slash), solo la versione https:"),
                  baseUrl + QStringLiteral("/api/webchat/connectors/google-drive/callback")),
        guideStep(QStringLiteral("Copia il Client ID e il Client Secret mostrati dopo la "
                                 "creazione.")),
    };
}

// With mailSplit false the account rows are built without the switch and its hairline. The steps
// entry is the function, not its result, because the base URL is not known here.
AppConnectorTable googleTable() {
    return {
        .app = ConnectorApp::googleDrive,
        .titleIcon = lucide::kHardDrive,
        .title = QStringLiteral("Google Drive"),
        .accountsText = QStringLiteral(
            "Collega quanti account Google Drive vuoi — i documenti supportati (PDF, Word, "
            "Excel, PowerPoint, Documenti/Fogli/Presentazioni Google, CSV, testo) vengono "
            "ingeriti automaticamente nella Trellisa di memoria, stesso identico principio di "
            "OneDrive."),
        .rowIcon = lucide::kHardDrive,
        .mailSplit = false,
        .connectLabel = QStringLiteral("Collega un account Google Drive"),
        .firstAccountId = &googleDriveAccountIdProvider,
        .guideTitle = QStringLiteral("Prima volta: registra l'app Google (gratis, 5 minuti)"),
        .guideSubtitle = QStringLiteral("Serve una sola volta per tutta l'azienda — poi potrai "
                                        "collegare quanti account Google Drive vuoi."),
        .steps = googleSteps,
        .firstLabel = QStringLiteral("Client ID"),
        .firstPlaceholder = QStringLiteral("xxxxxxxxxxxx.apps.googleusercontent.com"),
        .secondLabel = QStringLiteral("Client Secret"),
        .savedText = QStringLiteral("App Google configurata."),
    };
}

}  // namespace

// The table is moved into the base, which keeps it for its lifetime; nothing is fetched until the
// section is first shown.
GoogleDrive::GoogleDrive(QWidget* parent) : AppConnectorSection(googleTable(), parent) {}

}  // namespace vellutara
