#pragma once

// The fixture of the work register suites: the register page in a shown window over the
// stand-in, signed in as the demo owner, with the month's entries, the clients and the sites
// loaded; the entry form on show and the price-list answers the form's lookup receives.

#include "controls/status_view.h"
#include "core/registro_api.h"
#include "registry_screens_app.h"
#include "screens/registro_lavori/registro_lavori_screen.h"
#include "screens/registro_lavori/voce_form.h"

namespace vellutara::test {

inline const QString kRegistro = QStringLiteral("/api/webchat/registro-lavori");
inline const QString kTariffario = QStringLiteral("/api/webchat/tariffario");

class RegistroApp : public RegistryScreensApp {
public:
    bool start(RegistroDocumenti documenti = {}, QSize size = QSize(1280, 900),
               const VTokens& tokens = VTokens::light()) {
        if (!RegistryScreensApp::start([documenti] { return new RegistroLavoriScreen(documenti); },
                                       size, demo::kOwnerEmail, demo::kTotpCode, tokens))
            return false;
        return until(screen()->body(), StatusViewBase::Shown::content) && waitUntil([&] {
                   advance(100);
                   return !screen()->clienti().empty() && !screen()->cantieri().empty();
               });
    }
    RegistroLavoriScreen* screen() const { return static_cast<RegistroLavoriScreen*>(page); }

    // The next lookup of the price list answers these items, `ms` later.
    void tariffario(service::Json voci, int ms = 0) {
        service::Json rule{{"method", "GET"},
                           {"path", kTariffario.toStdString()},
                           {"action", "status"},
                           {"status", 200},
                           {"body", {{"voci", std::move(voci)}}}};
        if (ms > 0)
            rule["ms"] = ms;
        service.addRule(rule);
    }

    // The entry form on show, once its dialog has come in.
    VoceForm* form() {
        QWidget* shown = dialog();
        return shown ? shown->findChild<VoceForm*>() : nullptr;
    }
};

}  // namespace vellutara::test
