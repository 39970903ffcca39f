// The receipts sheet's panel over the stand-in, signed in as the demo owner (Google Drive and
// two Microsoft 365 accounts): the sheet generated for the session's company and filed on the
// drive under its name with the toast, nothing filed for a month without receipts, the drive's
// failure told while the sheet stays, the warning for receipts whose picture is missing, and
// "Invia per mail" with the client's address, the sheet's subject and text and the sheet
// attached under its file name.

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/file_helpers.h"
#include "fake_channels.h"
#include "labelled.h"
#include "mail_window.h"
#include "screens/scontrini/modulo_scontrini_panel.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"

#include <QPdfDocument>
#include <QTest>
#include <QUrlQuery>

using namespace vellutara;
using test::waitUntil;

namespace {

const QString kMailSendPath = QStringLiteral("/api/webchat/connectors/microsoft365/%1/mail/send");
const QString kGoogleUpload = QStringLiteral("/api/webchat/connectors/google-drive/7/drive/upload");

Cliente rossiWithEmail() {
    return Cliente::of(Json{{"id", 1},
                            {"nome_ragione_sociale", "Edilizia Rossi S.p.A."},
                            {"email", "amministrazione@ediliziarossi.it"}});
}

Cantiere villaSite() {
    return Cantiere::of(Json{{"id", 9}, {"cliente_id", 1}, {"nome", "villa rossi"}});
}

std::vector<Rec> panelReceipts() {
    return {Rec::of(Json{{"id", 1},
                         {"data", "2025-03-04"},
                         {"importo", 42.5},
                         {"descrizione", "Gasolio furgone"},
                         {"clienteId", 1},
                         {"cantiereId", 9}}),
            // Its file is not on the drive any more.
            Rec::of(Json{{"id", 2},
                         {"data", "2025-03-05"},
                         {"importo", 12},
                         {"descrizione", "Parcheggio"},
                         {"clienteId", 1},
                         {"cantiereId", 9},
                         {"connectorId", 3},
                         {"onedrivePath", "Scontrini/sparito.jpg"},
                         {"fileName", "sparito.jpg"}})};
}

}  // namespace

class TestModuloScontriniPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;
    std::unique_ptr<test::FakePlatform> platform_;

    QStringList toasts() const {
        QStringList messages;
        for (VToast* shown : window_->scope->findChildren<VToast*>()) {
            if (shown->isShown())
                messages << (shown->isError() ? QStringLiteral("!") : QString()) + shown->message();
        }
        return messages;
    }

    // The panel made as the screen makes it, without a parent, then put in the window.
    ModuloScontriniPanel* open(std::optional<Cantiere> cantiere, std::vector<Rec> items) {
        auto* panel = new ModuloScontriniPanel(rossiWithEmail(), std::move(cantiere),
                                               std::move(items), QDate(2025, 3, 17));
        window_->add(panel);
        if (!waitUntil([&] { return panel->pdfBytes().has_value() || panel->error(); }))
            return nullptr;
        window_->settle();
        return panel;
    }

    QList<service::ReceivedRequest> uploads() const {
        return window_->sent(QStringLiteral("POST"), kGoogleUpload);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start(QSize(1200, 800)));
    }
    void cleanup() {
        window_.reset();
        platform_.reset();
    }

    // The sheet of the site's receipts, with the title and file name of the site; it is filed
    // on Google Drive under that name and the toast says so; the receipt whose file is gone is
    // counted under the preview.
    void filedAndWarned() {
        ModuloScontriniPanel* panel = open(villaSite(), panelReceipts());
        QVERIFY(panel && panel->pdfBytes());
        const QByteArray pdf = *panel->pdfBytes();
        QVERIFY(pdf.startsWith("%PDF"));
        QVERIFY(test::textsIn(panel).contains(
            QStringLiteral("Modulo scontrini — Edilizia Rossi S.p.A. / villa rossi — Marzo 2025")));
        QVERIFY(waitUntil([&] {
            return toasts().contains(QStringLiteral("Modulo scontrini salvato sul drive."));
        }));
        QCOMPARE(uploads().size(), 1);
        const service::ReceivedRequest upload = uploads().front();
        QCOMPARE(upload.queryValue(QStringLiteral("name")),
                 QStringLiteral("Modulo Scontrini - villa rossi - Marzo 2025.pdf"));

        ToneText* warning = panel->missingWarning();
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), QStringLiteral("1 scontrino senza immagine nel modulo."));
        QCOMPARE(ModuloScontriniPanel::missingText(2),
                 QStringLiteral("2 scontrini senza immagine nel modulo."));
    }

    // A month without receipts gives a sheet to look at, but never replaces the month's sheet
    // on the drive with an empty one.
    void emptyMonthIsNotFiled() {
        ModuloScontriniPanel* panel = open(villaSite(), {});
        QVERIFY(panel && panel->pdfBytes());
        QVERIFY(!panel->missingWarning()->isVisible());
        // A month with receipts opened after it is filed: by then the empty one would have been
        // too, having started first.
        ModuloScontriniPanel* full = open(villaSite(), panelReceipts());
        QVERIFY(full && full->pdfBytes());
        QVERIFY(waitUntil([&] {
            return toasts().contains(QStringLiteral("Modulo scontrini salvato sul drive."));
        }));
        for (int turn = 0; turn < 10; ++turn) window_->advance(50);
        QCOMPARE(uploads().size(), 1);
        QCOMPARE(toasts().count(QStringLiteral("Modulo scontrini salvato sul drive.")), 1);
    }

    // Without any drive account the sheet stays on show and the failure is told.
    void driveFailureIsTold() {
        auto& store = window_->service.service().store();
        store.area(QStringLiteral("connectors"))["googleDrive"]["accounts"]["1"] = Json::array();
        store.area(QStringLiteral("connectors"))["microsoft365"]["accounts"]["1"] = Json::array();
        ModuloScontriniPanel* panel = open(std::nullopt, {panelReceipts().front()});
        QVERIFY(panel && panel->pdfBytes());
        QVERIFY(!panel->error());
        QVERIFY(waitUntil([&] {
            return toasts().contains(QStringLiteral(
                "!Salvataggio sul drive non riuscito: Nessun account Microsoft 365 collegato."));
        }));
        QVERIFY(!panel->missingWarning()->isVisible());
    }

    // The composer as the sheet fills it in; Invia hands the service the sheet under its file
    // name, and the panel goes back to the sheet.
    void mailCarriesTheSheet_data() {
        QTest::addColumn<bool>("site");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("file");
        QTest::newRow("site") << true << "Modulo scontrini — villa rossi — Marzo 2025"
                              << "In allegato il modulo scontrini di Marzo 2025 per la commessa "
                                 "villa rossi."
                              << "Modulo Scontrini - Villa rossi - Marzo 2025.pdf";
        QTest::newRow("whole client")
            << false << "Modulo scontrini — tutte le commesse — Marzo 2025"
            << "In allegato il modulo scontrini di Marzo 2025 per tutte le commesse."
            << "Modulo Scontrini - Edilizia Rossi S.p.A. - Marzo 2025.pdf";
    }
    void mailCarriesTheSheet() {
        QFETCH(bool, site);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QString, file);
        ModuloScontriniPanel* panel =
            open(site ? std::optional(villaSite()) : std::nullopt, panelReceipts());
        QVERIFY(panel && panel->pdfBytes());
        const QByteArray pdf = *panel->pdfBytes();

        test::clickThroughWindow(panel->mailButton());
        window_->playOut();
        QVERIFY(panel->isComposing());
        MailComposer* composer = panel->split()->composer();
        QVERIFY(composer);
        QCOMPARE(composer->to()->text(), QStringLiteral("amministrazione@ediliziarossi.it"));
        QCOMPARE(composer->subject()->text(), subject);
        QCOMPARE(composer->body()->text(), body);
        QVERIFY(waitUntil([&] { return composer->canSend(); }));
        test::clickThroughWindow(composer->sendButton());
        const QString send = kMailSendPath.arg(composer->account()->id);
        QVERIFY(waitUntil([&] { return !window_->sent(QStringLiteral("POST"), send).isEmpty(); }));
        const Json got = window_->lastBody(send);
        QCOMPARE(got["attachments"].size(), std::size_t(1));
        const Json& attached = got["attachments"][0];
        QCOMPARE(QString::fromStdString(attached["name"]), file);
        QCOMPARE(QString::fromStdString(attached["contentType"]),
                 QStringLiteral("application/pdf"));
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(attached["contentBytes"])), pdf);
        QVERIFY(waitUntil([&] { return !panel->isComposing(); }));
    }
};

VELLUTARA_TEST_MAIN(TestModuloScontriniPanel)
#include "tst_modulo_scontrini_panel.moc"
