// Pictures of the proposal panels, light and dark, desktop and phone, opened from the demo
// notifications as the notifications page opens them: the client found on OneDrive and the
// one whose data differ (a value chosen), the receipt given to a site (a site chosen), the
// order mail, the receipt photo to archive and the one linked to a hand-entered receipt, and
// the payment reminder. Each is checked for what a fault in the drawing would break: the
// theme, a legible main button, and actions that fit the window's width.

#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "proposte_app.h"
#include "screens/proposte/cliente_anagrafica_proposal_panel.h"
#include "screens/proposte/invoice_reminder_panel.h"
#include "screens/proposte/onedrive_organization_proposal_panel.h"
#include "screens/proposte/ordine_fatturazione_panel.h"
#include "screens/proposte/scontrino_proposal_panel.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"

#include <QTest>

using namespace vellutara;

namespace {

// The demo notification `id`, as the page reads it.
std::optional<AppNotification> demoNotification(test::ProposteApp& app, qint64 id) {
    for (const Json& entry : app.store("proposals")["notifications"]) {
        if (entry.value("id", qint64(0)) == id)
            return test::ProposteApp::notification(
                QString::fromStdString(entry["type"].get<std::string>()), entry["payload"], id);
    }
    return std::nullopt;
}

}  // namespace

class TestProposteShots : public QObject {
    Q_OBJECT

    // Opens the panel of notification `id`, brings it to the state the picture shows, and
    // gives its main button.
    VButton* show(test::ProposteApp& app, qint64 id) {
        const std::optional<AppNotification> notification = demoNotification(app, id);
        if (!notification || !app.open(notification->type, notification->payload.json()))
            return nullptr;
        switch (id) {
            case 7001:
                return app.panel<ClienteAnagraficaProposalPanel>()->confirmButton();
            case 7002: {
                auto* panel = app.panel<ClienteAnagraficaProposalPanel>();
                app.click(panel->radios()[1]->row(1));
                return panel->confirmButton();
            }
            case 7006: {
                auto* panel = app.panel<OnedriveOrganizationProposalPanel>();
                app.click(panel->siteRadios()->row(0));
                return panel->confirmButton();
            }
            case 7009: {
                auto* panel = app.panel<OrdineFatturazionePanel>();
                app.waitFor(
                    [&] { return panel->stato() != OrdineFatturazionePanel::Stato::loading; });
                return panel->sendButton();
            }
            case 7011: {
                auto* panel = app.panel<ScontrinoProposalPanel>();
                app.click(panel->modeSwitch());
                app.waitFor([&] { return panel->candidateRadios() != nullptr; });
                if (panel->candidateRadios())
                    app.click(panel->candidateRadios()->row(1));
                return panel->confirmButton();
            }
            case 7012:
                return app.panel<ScontrinoProposalPanel>()->confirmButton();
            case 7013:
                return app.panel<InvoiceReminderPanel>()->composer()->sendButton();
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        const std::vector<std::pair<qint64, const char*>> panels{
            {7001, "cliente-nuovo"}, {7002, "cliente-discrepanze"}, {7006, "onedrive-scontrino"},
            {7009, "ordine"},        {7011, "scontrino-collega"},   {7012, "scontrino-archivia"},
            {7013, "promemoria"}};
        for (const auto& [id, name] : panels) {
            for (const auto& [form, size] :
                 {std::pair{"desktop", QSize(1240, 860)}, std::pair{"phone", QSize(390, 844)}}) {
                for (const bool dark : {false, true}) {
                    QTest::addRow("%s-%s-%s", name, form, dark ? "dark" : "light")
                        << id << dark << size;
                }
            }
        }
    }
    void shots() {
        QFETCH(qint64, id);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        test::ProposteApp app;
        QVERIFY(app.start(dark ? VTokens::darkTokens() : VTokens::light(), size));
        VButton* main = show(app, id);
        QVERIFY(main);
        app.playOut();
        const QImage page = app.scope->grab().toImage();
        QVERIFY(test::saveShot(page, QStringLiteral("proposte-") +
                                         QString::fromLatin1(QTest::currentDataTag()) + ".png"));
        VERIFY_SHOT(test::themeFault(page, dark));
        QVERIFY(main->isVisible());
        const QRect button = test::placeIn(main, app.scope.get());
        QVERIFY2(button.left() >= 0 && button.right() <= app.scope->width(),
                 qPrintable(QStringLiteral("%1 .. %2").arg(button.left()).arg(button.right())));
        VERIFY_SHOT(test::blankFault(page, button));
    }
};

VELLUTARA_TEST_MAIN(TestProposteShots)
#include "tst_proposte_shots.moc"
