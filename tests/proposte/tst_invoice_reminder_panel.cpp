// The payment reminder in the page's panel: the composer filled from the payload (recipient,
// subject, text, the client's address picker only with a client id), its title, no attachment,
// and its "Chiudi" closing the panel.

#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "proposte_app.h"
#include "screens/proposte/invoice_reminder_panel.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "widgets/cliente_email_picker.h"
#include "widgets/mail_composer.h"

#include <QTest>

using namespace vellutara;

namespace {

const QString kReminderType = QStringLiteral("fattura_scadenza_reminder");

}  // namespace

// Each row builds its own application and opens the reminder in it. `composer` and the pickers are
// borrowed from that application's widgets and end with it.
class TestInvoiceReminderPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProposteApp> app_;

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void cleanup() { app_.reset(); }

    void composer_data() {
        QTest::addColumn<Json>("payload");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("picker");

        // The other rows copy this payload and erase keys, so each differs from it only in what
        // its name says.
        const Json full{{"clienteId", 4},
                        {"clienteNome", "Bianchi & Figli S.n.c."},
                        {"clienteEmail", "info@bianchiefigli.it"},
                        {"suggestedEmailSubject", "Promemoria pagamento fattura n. 87/2026"},
                        {"suggestedEmailBody", "Gentili signori,\nla fattura è scaduta."}};
        QTest::newRow("everything")
            << full << QStringLiteral("Promemoria pagamento — Bianchi & Figli S.n.c.")
            << "info@bianchiefigli.it" << true;
        Json noEmail = full;
        noEmail.erase("clienteEmail");
        QTest::newRow("no address: nothing to send to yet")
            << noEmail << QStringLiteral("Promemoria pagamento — Bianchi & Figli S.n.c.") << ""
            << true;
        // The address stays in the payload, so the recipient is still filled. Only the picker,
        // which needs the id, and the name in the title are lost.
        Json noClient = full;
        noClient.erase("clienteId");
        noClient.erase("clienteNome");
        QTest::newRow("no client: no picker, title ends bare")
            << noClient << QStringLiteral("Promemoria pagamento — ") << "info@bianchiefigli.it"
            << false;
    }
    void composer() {
        QFETCH(Json, payload);
        QFETCH(QString, title);
        QFETCH(QString, to);
        QFETCH(bool, picker);
        app_ = std::make_unique<test::ProposteApp>();
        QVERIFY(app_->start());
        QVERIFY(app_->open(kReminderType, payload));
        auto* panel = app_->panel<InvoiceReminderPanel>();
        QVERIFY(panel);
        MailComposer* composer = panel->composer();
        // The composer tells the assistant its title among its own words.
        QVERIFY2(composer->assistantTitle().contains(QLatin1Char('"') + title + QLatin1Char('"')),
                 qPrintable(composer->assistantTitle()));
        // The row without an address expects an empty field, not a placeholder text in it.
        QCOMPARE(composer->to()->text(), to);
        QCOMPARE(composer->subject()->text(),
                 QString::fromStdString(payload.value("suggestedEmailSubject", std::string())));
        // The line break in the suggested text must arrive in the field unchanged.
        QCOMPARE(composer->body()->text(),
                 QString::fromStdString(payload.value("suggestedEmailBody", std::string())));
        QVERIFY(composer->chips().isEmpty());
        const QList<ClienteEmailPicker*> pickers = composer->findChildren<ClienteEmailPicker*>();
        // Checks only whether a picker exists, not how many there are.
        QCOMPARE(!pickers.isEmpty(), picker);
        // The loop does nothing in the row without a client, so the fixed id 4 is compared only
        // where the payload has it.
        for (ClienteEmailPicker* shown : pickers) {
            QCOMPARE(shown->options().clienteId, 4);
            // An address that is absent and one that is empty both compare as an empty string
            // here, which suits the row without "clienteEmail".
            QCOMPARE(shown->options().email.value_or(QString()), to);
        }
        // Without a recipient the composer cannot send, whatever accounts there are.
        if (to.isEmpty())
            QVERIFY(!composer->canSend());

        QVERIFY(app_->press(composer->closeButton()));
        QVERIFY(app_->panelClosed());
        // Closing sends nothing, so the page has no reason to reload.
        QCOMPARE(app_->changes, 0);
    }
};

VELLUTARA_TEST_MAIN(TestInvoiceReminderPanel)
#include "tst_invoice_reminder_panel.moc"
