// The register's document panels, opened from the register page over the stand-in: the
// monthly register filed on OneDrive with its save status, the hour sheet filed in the
// client's drive folder, download and print on the fake panels, the mail with the receipts
// sheet attached on the offer or through its dialog, and a receipts sheet that must not reach
// the drive because the month's receipts were not read or there were none.

#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "fake_channels.h"
#include "registro_app.h"
#include "screens/registro_lavori/registro_documenti.h"
#include "screens/registro_lavori/registro_parts.h"
#include "suite_main.h"
#include "widgets/drive_attach_picker.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/pdf_view.h"

#include <QFile>
#include <QTest>

using namespace vellutara;
using service::Json;
using test::waitUntil;

namespace {

const QString kScontriniPath = QStringLiteral("/api/webchat/scontrini");
// The placeholder takes the id of the account the composer sends from.
const QString kMailSendPath = QStringLiteral("/api/webchat/connectors/microsoft365/%1/mail/send");
// Google Drive marks a folder by this type alone, as folders and files are items of the same kind;
// driveFiles() uses it to leave folders out.
const QString kGoogleFolder = QStringLiteral("application/vnd.google-apps.folder");
// The demo owner's drives: the first Microsoft 365 account and the Google Drive account.
constexpr qint64 kOnedrive = 3;
// The service's store keys each drive by its account id written as text, so 7 is looked up as "7".
constexpr qint64 kGoogle = 7;

// November 2026 for the demo's first client, on both of its sites and on none.
const Json kNovembreConCantieri = Json::array({
    {{"id", 601},
     {"data", "2026-11-03"},
     {"cliente_id", 1},
     {"cantiere_id", 1},
     {"ore_lavoro", 8},
     {"totale_giornata", 240}},
    {{"id", 602},
     {"data", "2026-11-04"},
     {"cliente_id", 1},
     {"cantiere_id", 2},
     {"ore_lavoro", 6},
     {"ore_viaggio", 1},
     {"km", 20},
     {"totale_giornata", 205}},
    {{"id", 603},
     {"data", "2026-11-05"},
     {"cliente_id", 4},
     {"cantiere_id", 6},
     {"ore_lavoro", 4},
     {"totale_giornata", 120}},
});

// Three receipts of the month; the third names a OneDrive file that is not there, so the
// sheet lists it without its picture.
Json treScontrini() {
    // Receipts 71 and 72 name no file at all, while 73 names one that cannot be found. Only 73
    // counts as a picture left out, which is why the tests expect 1 and not 3. It also has no
    // category and no reimbursable flag.
    return Json::array({
        {{"id", 71},
         {"data", "2026-11-03"},
         {"importo", 42.5},
         {"categoria", "Carburante"},
         {"descrizione", "Gasolio furgone"},
         {"rimborsabile", true},
         {"clienteId", 1}},
        {{"id", 72},
         {"data", "2026-11-04"},
         {"importo", 18},
         {"categoria", "Materiali"},
         {"descrizione", "Silicone"},
         {"rimborsabile", false},
         {"clienteId", 1}},
        {{"id", 73},
         {"data", "2026-11-05"},
         {"importo", 9.9},
         {"descrizione", "Parcheggio"},
         {"clienteId", 1},
         {"provider", "onedrive"},
         {"connectorId", kOnedrive},
         {"onedrivePath", "Scontrini/mancante.jpg"},
         {"fileName", "mancante.jpg"}},
    });
}

// Builds a rule for the service: a request with this method and path gets this status and body
// instead of the usual answer. It must be added before the action that sends the request.
Json cannedAnswer(const char* method, const QString& path, int status, Json body) {
    return Json{{"method", method},
                {"path", path.toStdString()},
                {"action", "status"},
                {"status", status},
                {"body", std::move(body)}};
}

// A file stored without content gives empty bytes. So does looking up an absent path in the map of
// driveFiles(), so comparing with a real PDF fails in both cases.
QByteArray storedBytes(const Json& file) {
    if (file.contains("contentBase64"))
        return QByteArray::fromBase64(
            QByteArray::fromStdString(file["contentBase64"].get<std::string>()));
    return {};
}

// Goes down the tree and adds its files to `out`, with the path built on the way: inside "Registro
// Lavori/" a folder "2026" continues as "Registro Lavori/2026/". An entry without the "file" key
// is taken as a folder, and one without children simply adds nothing.
void walkOneDrive(const Json& children, const QString& parent, QMap<QString, QByteArray>& out) {
    for (const Json& entry : children) {
        const QString path = parent + QString::fromStdString(entry.value("name", std::string()));
        if (entry.contains("file"))
            out.insert(path, storedBytes(entry));
        else
            walkOneDrive(entry.value("children", Json::array()), path + QLatin1Char('/'), out);
    }
}

}  // namespace

// The tests run the whole chain: showNovember() gives the page known entries, a button or
// openModulo() opens a panel, generated() waits for its PDF, and compose() goes on to the mail.
// Results are then compared with the service's drives, its received requests and the fake save and
// print panels. The waits advance the app's time themselves, frame by frame. Each test owns its
// app as a local, so the fake platform made in init() outlives it.
class TestRegistroDocumenti : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    // One folder for the whole class, removed with it. The tests that save use different file
    // names, so that none reads a file left by another.
    QTemporaryDir dir_;

    // A reference into the live store and not a copy: a change made through it is what the service
    // answers from next, and a later read sees what the panels have filed.
    static Json& store(test::RegistroApp& app, const char* area) {
        return app.service.service().store().area(QString::fromLatin1(area));
    }

    // The files on one of the owner's drives by path (Google files in the bin left out).
    static QMap<QString, QByteArray> driveFiles(test::RegistroApp& app, bool google,
                                                qint64 account) {
        // The two drives are stored differently: OneDrive as a tree, walked from the top, Google
        // Drive as a flat list whose items point to their parent, climbed from each file. Both end
        // as the same map from path to bytes.
        QMap<QString, QByteArray> out;
        const std::string key = std::to_string(account);
        if (!google) {
            Json& drives = store(app, "onedrive")["drives"];
            if (drives.contains(key))
                walkOneDrive(drives[key], QString(), out);
            return out;
        }
        Json& drives = store(app, "google_drive")["drives"];
        if (!drives.contains(key))
            return out;
        // Points at the items inside the store's array, which holds only as long as nothing is
        // added to it; the map does not leave this function.
        QMap<std::string, const Json*> byId;
        for (const Json& item : drives[key]) byId.insert(item.value("id", std::string()), &item);
        for (const Json& item : drives[key]) {
            if (QString::fromStdString(item.value("mimeType", std::string())) == kGoogleFolder ||
                item.value("trashed", false))
                continue;
            QStringList names{QString::fromStdString(item.value("name", std::string()))};
            // Only the first parent is followed, and each item is expected to have one.
            std::string parent = item["parents"].front().get<std::string>();
            // Climbs from the file to the top, putting each folder's name in front: a file in
            // "Novembre 2026" under "Moduli" becomes Moduli/Novembre 2026/file. It stops at "root"
            // or at a parent that is not in the list, and the path then starts from the last
            // folder known.
            while (parent != "root" && byId.contains(parent)) {
                const Json& folder = *byId.value(parent);
                names.prepend(QString::fromStdString(folder.value("name", std::string())));
                parent = folder["parents"].front().get<std::string>();
            }
            // The path is the key, so two files with the same name in the same folder would show
            // as one entry, the later in the list.
            out.insert(names.join(QLatin1Char('/')), storedBytes(item));
        }
        return out;
    }

    // Puts the three known entries in place of the demo's and moves the page to November 2026.
    // Every panel opened afterwards takes its month from here.
    static bool showNovember(test::RegistroApp& app) {
        app.service.addRule(
            cannedAnswer("GET", test::kRegistro, 200, {{"voci", kNovembreConCantieri}}));
        app.screen()->setMonth(QDate(2026, 11, 1));
        // The content state alone does not tell which month's entries are on show, so the number
        // of entries is waited for as well.
        return app.until(app.screen()->body(), StatusViewBase::Shown::content) && waitUntil([&] {
                   app.settle();
                   return app.screen()->mese().voci.size() == kNovembreConCantieri.size();
               });
    }

    // Finds the first panel of this type once its opening has been played, or returns null when
    // the wait runs out. The result of the wait is not needed, as the pointer says the same.
    template <class Panel>
    static Panel* panel(test::RegistroApp& app) {
        Panel* found = nullptr;
        waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            found = app.scope->findChild<Panel*>();
            return found != nullptr;
        });
        return found;
    }

    // True when the work is over, be it with a PDF or with an error. Callers that need the
    // document must still look at error() or pdfBytes().
    template <class Panel>
    static bool generated(test::RegistroApp& app, Panel* shown) {
        return waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return shown->pdfBytes().has_value() || shown->error().has_value();
        });
    }

    // Compares the whole message, not a part of it. An error toast has to be given with its
    // leading exclamation mark.
    static bool toastShown(test::RegistroApp& app, const QString& message) {
        return waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return app.toasts().contains(message);
        });
    }

    // The hour sheet of client 1, for all its sites or for `site`, its receipts answered by
    // `scontrini` (a status alone when it is a number).
    ModuloOrePanel* openModulo(test::RegistroApp& app, std::optional<qint64> site,
                               const Json& scontrini = Json::array()) {
        // The answer for the receipts is set before anything opens, since the panel may ask for
        // them as soon as it is shown. A number such as 503 becomes the status of a failed read;
        // an array becomes the list of a good one.
        if (scontrini.is_number())
            app.service.addRule(cannedAnswer("GET", kScontriniPath, scontrini.get<int>(),
                                             {{"error", "Servizio non disponibile"}}));
        else
            app.service.addRule(
                cannedAnswer("GET", kScontriniPath, 200, {{"scontrini", scontrini}}));
        if (!showNovember(app))
            return nullptr;
        // With a site the page's own method is called directly; without one, the button on the
        // client's summary card is pressed, as a user would.
        if (site)
            app.screen()->_moduloOre(1, *site);
        else if (!app.press(app.screen()->riepilogo()->card(1)->moduloButton()))
            return nullptr;
        // The panel is handed back only when its PDF or its error is there, so tests may read
        // either at once. The receipts can still be loading: tests that depend on them wait on
        // lettura() too.
        ModuloOrePanel* shown = panel<ModuloOrePanel>(app);
        if (!shown || !generated(app, shown))
            return nullptr;
        return shown;
    }

    // Opens the mail and plays the transition to its end. A true result guarantees that composer()
    // is not null, which the tests rely on when they use it unchecked.
    static bool compose(test::RegistroApp& app, ModuloOrePanel* shown) {
        if (!app.press(shown->mailButton()))
            return false;
        app.playOut();
        return shown->isComposing() && shown->composer();
    }

    // Looks up a text by its object name. A null root gives null instead of a crash, but callers
    // that read the text directly need the widget to be there.
    static ToneText* text(QWidget* root, const char* name) {
        return root ? root->findChild<ToneText*>(QString::fromLatin1(name)) : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // A new set of fakes for each test: the save path chosen and the lists of save requests and
    // print jobs would otherwise carry over, and checks such as "one save request" would count
    // those of earlier tests.
    void init() { platform_ = std::make_unique<test::FakePlatform>(); }
    void cleanup() { platform_.reset(); }

    // The register opens generating and saving at once, shows the document, files it on
    // OneDrive under the year and month and says so; Scarica writes the bytes and says where,
    // a cancelled Scarica says nothing, Stampa prints the same bytes.
    void registroSavedOnOnedrive() {
        test::RegistroApp app;
        QVERIFY(app.start(registroDocumenti()));
        QVERIFY(showNovember(app));
        // The panel as it opens, before the event loop has had a turn.
        VButton* stampa = app.screen()->stampaButton();
        // Clicked and looked up directly, without panel(): its wait would advance the app, and the
        // PDF could be ready before the opening state is read.
        QTest::mouseClick(stampa, Qt::LeftButton, {}, stampa->rect().center());
        auto* shown = app.scope->findChild<RegistroMensilePanel*>();
        QVERIFY(shown);
        // Confirms that the texts below really belong to the time before the PDF exists.
        QVERIFY(!shown->pdfBytes());
        const QStringList opening = test::textsIn(shown);
        QVERIFY(opening.contains(QStringLiteral("Registro lavoro — Novembre 2026")));
        QVERIFY(opening.contains(QStringLiteral("Genero il PDF...")));
        QVERIFY(opening.contains(QStringLiteral("Salvataggio su OneDrive...")));
        // Download and print have nothing to work on until the bytes are there, so both start
        // disabled.
        QVERIFY(!shown->downloadButton()->options().onPressed);
        QVERIFY(!shown->printButton()->options().onPressed);

        QVERIFY(generated(app, shown));
        QVERIFY(!shown->error());
        QVERIFY(shown->findChild<PdfView*>());
        QVERIFY(toastShown(app, QStringLiteral("Registro lavoro salvato su OneDrive.")));
        QCOMPARE(shown->salvataggio(), RegistroMensilePanel::Salvataggio::saved);
        QVERIFY(test::textsIn(shown).contains(QStringLiteral("Salvato su OneDrive")));
        // Copied once and compared with all three outputs: the file on the drive, the file
        // downloaded and the job printed must be the same document, not three drawings of it.
        const QByteArray pdf = *shown->pdfBytes();
        QCOMPARE(driveFiles(app, false, kOnedrive)
                     .value(QStringLiteral(
                         "Registro Lavori/2026/Novembre/Registro Lavoro - Novembre 2026.pdf")),
                 pdf);

        // An empty path is how the fake save panel answers when the user cancels.
        platform_->filePanels->savePath = std::nullopt;
        QVERIFY(app.press(shown->downloadButton()));
        // The request is recorded even when it is cancelled. Waiting for it makes sure that the
        // press was handled before the test concludes that no message came.
        QVERIFY(waitUntil([&] { return platform_->filePanels->saveRequests.size() == 1; }));
        // Gives a message time to appear, so that its absence below means something.
        app.playOut();
        // Only the download's message is looked for: the toast about OneDrive may still be on show
        // and is right to be there.
        for (const QString& message : app.toasts())
            QVERIFY2(!message.startsWith(QStringLiteral("Salvato in")), qPrintable(message));

        const QString path = dir_.filePath(QStringLiteral("registro.pdf"));
        platform_->filePanels->savePath = path;
        QVERIFY(app.press(shown->downloadButton()));
        QVERIFY(toastShown(app, QStringLiteral("Salvato in ") + path));
        QCOMPARE(platform_->filePanels->saveRequests.back().suggestedName,
                 QStringLiteral("Registro Lavoro - Novembre 2026.pdf"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), pdf);

        QVERIFY(app.press(shown->printButton()));
        QVERIFY(waitUntil([&] { return !platform_->printing->printed.empty(); }));
        QCOMPARE(platform_->printing->printed.front().pdf, pdf);
        // The print job bears the same name as the file offered for download.
        QCOMPARE(platform_->printing->printed.front().jobName,
                 QStringLiteral("Registro Lavoro - Novembre 2026.pdf"));
    }

    // Without a Microsoft 365 account the register is still shown and offered; the status
    // and the toast say the copy failed and why.
    void registroWithoutMicrosoftAccount() {
        test::RegistroApp app;
        QVERIFY(app.start(registroDocumenti()));
        // Empties the account list of every user in the live store. It comes before the panel
        // opens because the panel starts saving at once.
        for (auto& [user, accounts] : store(app, "connectors")["microsoft365"]["accounts"].items())
            accounts = Json::array();
        QVERIFY(showNovember(app));
        QVERIFY(app.press(app.screen()->stampaButton()));
        RegistroMensilePanel* shown = panel<RegistroMensilePanel>(app);
        QVERIFY(shown && generated(app, shown));
        // The reason follows the colon, so the user learns that an account is lacking and not just
        // that the copy failed.
        QVERIFY(toastShown(app, QStringLiteral("!Salvataggio su OneDrive non riuscito: Nessun "
                                               "account Microsoft 365 collegato.")));
        QCOMPARE(shown->salvataggio(), RegistroMensilePanel::Salvataggio::error);
        QVERIFY(test::textsIn(shown).contains(QStringLiteral("Salvataggio OneDrive non riuscito")));
        // A PDF begins with these four characters: the failed copy must not cost the user the
        // document itself.
        QVERIFY(shown->pdfBytes() && shown->pdfBytes()->startsWith("%PDF"));
        QVERIFY(shown->findChild<PdfView*>());
        QVERIFY(shown->downloadButton()->options().onPressed);
        QVERIFY(shown->printButton()->options().onPressed);
    }

    // One site: its name in the title, subject and body, no receipts read and no receipts
    // box; the sheet filed under the site's folder on Google Drive; Scarica and Stampa use the
    // site's file name.
    void moduloOreForOneSite() {
        test::RegistroApp app;
        QVERIFY(app.start(registroDocumenti()));
        ModuloOrePanel* shown = openModulo(app, 2);
        QVERIFY(shown);
        QVERIFY(!shown->error());
        QVERIFY(test::textsIn(shown).contains(
            QStringLiteral("Modulo ore — Condominio Le Betulle / Tetto box auto — Novembre 2026")));
        QVERIFY(toastShown(app, QStringLiteral("Modulo ore salvato sul drive.")));
        // Checked after the sheet has been saved, when a read made on opening would already have
        // been received.
        QVERIFY(app.sent(QStringLiteral("GET"), kScontriniPath).isEmpty());
        // The path goes down to the site: the client's folder, then Commesse, the site, and the
        // month. The sheet of all sites and the receipts sheet are not tied to a site and bear the
        // client's name instead.
        QCOMPARE(driveFiles(app, true, kGoogle)
                     .value(QStringLiteral("Clienti/Condominio Le Betulle/Commesse/Tetto box "
                                           "auto/Moduli Ore Mensili Compilati/Novembre 2026/"
                                           "Modulo Ore - Tetto box auto - Novembre 2026.pdf")),
                 *shown->pdfBytes());

        const QString path = dir_.filePath(QStringLiteral("ore.pdf"));
        platform_->filePanels->savePath = path;
        QVERIFY(app.press(shown->downloadButton()));
        QVERIFY(toastShown(app, QStringLiteral("Salvato in ") + path));
        QCOMPARE(platform_->filePanels->saveRequests.back().suggestedName,
                 QStringLiteral("Modulo Ore - Tetto box auto - Novembre 2026.pdf"));
        QVERIFY(app.press(shown->printButton()));
        QVERIFY(waitUntil([&] { return !platform_->printing->printed.empty(); }));
        QCOMPARE(platform_->printing->printed.front().pdf, *shown->pdfBytes());

        QVERIFY(compose(app, shown));
        MailComposer* composer = shown->composer();
        // The recipient, subject and body are filled in on opening, before anything is typed.
        QCOMPARE(composer->to()->text(), QStringLiteral("amministratore@lebetulle.it"));
        QCOMPARE(composer->subject()->text(),
                 QStringLiteral("Modulo ore — Tetto box auto — Novembre 2026"));
        QCOMPARE(composer->body()->text(),
                 QStringLiteral("In allegato il modulo ore di Novembre 2026 per la commessa "
                                "Tetto box auto."));
        // The box is not there at all, rather than hidden, and the second check makes sure that
        // its button is nowhere else in the panel.
        QVERIFY(!shown->scontriniBox());
        QVERIFY(!test::labelled<VButton>(shown, QStringLiteral("Allega modulo scontrini")));
        QVERIFY(app.press(composer->closeButton()));
        // Closing is animated, so the composing state ends some frames after the press.
        QVERIFY(waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return !shown->isComposing();
        }));
    }

    // All sites with three receipts: the offer counts them; "Sì" draws the receipts sheet,
    // files it, attaches it and says which receipt came without its picture; the mail sent
    // carries both PDFs; removed from the previews, the sheet's line and the offer come back.
    void offerAttachesTheReceiptsSheet() {
        test::RegistroApp app;
        QVERIFY(app.start(registroDocumenti()));
        ModuloOrePanel* shown = openModulo(app, std::nullopt, treScontrini());
        QVERIFY(shown);
        // The PDF and the receipts arrive independently, and openModulo() waits only for the
        // first. The offer depends on the second.
        QVERIFY(waitUntil([&] { return shown->lettura() == ModuloOrePanel::Lettura::loaded; }));
        const QList<service::ReceivedRequest> read =
            app.sent(QStringLiteral("GET"), kScontriniPath);
        // One read serves the panel, bounded by the client and by the first and last day of the
        // month.
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.front().queryValue(QStringLiteral("clienteId")), QStringLiteral("1"));
        QCOMPARE(read.front().queryValue(QStringLiteral("dataInizio")),
                 QStringLiteral("2026-11-01"));
        QCOMPARE(read.front().queryValue(QStringLiteral("dataFine")), QStringLiteral("2026-11-30"));

        QVERIFY(compose(app, shown));
        QWidget* box = shown->scontriniBox();
        QVERIFY(box && box->isVisible());
        QCOMPARE(shown->composer()->subject()->text(),
                 QStringLiteral("Modulo ore — tutte le commesse — Novembre 2026"));
        QVERIFY(test::textsIn(box).contains(
            QStringLiteral("Ci sono 3 scontrini di Novembre 2026 per Condominio Le Betulle — "
                           "vuoi allegare anche il modulo scontrini?")));
        QCOMPARE(text(box, "allegato")->text(),
                 QStringLiteral("Nessun modulo scontrini allegato."));

        QVERIFY(app.press(test::labelled<VButton>(box, QStringLiteral("Sì"))));
        // Drawing may be finished by the time the press returns, so either state is accepted here,
        // and the busy button is examined only if the work is still going on.
        QVERIFY(shown->isAttaching() || shown->allegato());
        if (shown->isAttaching()) {
            VButton* busy = test::labelled<VButton>(box, QStringLiteral("Genero..."));
            QVERIFY(busy && busy->options().loading && !busy->options().onPressed);
        }
        QVERIFY(waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return shown->allegato().has_value();
        }));
        const QString sheetName =
            QStringLiteral("Modulo Scontrini - Condominio Le Betulle - Novembre 2026.pdf");
        QCOMPARE(shown->allegato()->fileName, sheetName);
        // Of the three receipts only 73 names a file, and that one is not on the drive. A picture
        // that cannot be read is counted and told, but does not stop the sheet.
        QCOMPARE(shown->allegato()->immaginiMancanti, 1);
        QVERIFY(!shown->offersScontrini());
        QCOMPARE(text(box, "allegato")->text(), QStringLiteral("Allegato: ") + sheetName);
        // The texts are joined because the phrase is part of a longer one; a plain contains() on
        // the list would ask for an equal string.
        QVERIFY(
            test::textsIn(box).join('|').contains(QStringLiteral("1 scontrino senza immagine")));
        QVERIFY(toastShown(app, QStringLiteral("Modulo scontrini salvato sul drive.")));
        // Filed under the client, in a folder of its own for each month, and with the very bytes
        // that were attached.
        QCOMPARE(driveFiles(app, true, kGoogle)
                     .value(QStringLiteral("Clienti/Condominio Le Betulle/Modulo Scontrini "
                                           "Cliente/Novembre 2026/") +
                            sheetName),
                 shown->allegato()->bytes);
        // The previews are listed in order, the hour sheet first; the attachments of the mail
        // below follow the same order.
        QCOMPARE(shown->split()->stack()->key(), QStringLiteral("ore|scontrini"));

        MailComposer* composer = shown->composer();
        QVERIFY(waitUntil([&] { return composer->canSend(); }));
        // Both documents are copied before sending, so that what the service received is compared
        // with what was on show at that moment.
        const QByteArray ore = *shown->pdfBytes();
        const QByteArray scontrini = shown->allegato()->bytes;
        QVERIFY(app.press(composer->sendButton()));
        const QString send = kMailSendPath.arg(composer->account()->id);
        QVERIFY(waitUntil([&] { return !app.sent(QStringLiteral("POST"), send).isEmpty(); }));
        const Json got = app.lastBody(send);
        QCOMPARE(got["subject"].get<std::string>(),
                 std::string("Modulo ore — tutte le commesse — Novembre 2026"));
        // Two attachments, in a fixed order: hour sheet, then receipts sheet. Their content
        // travels as Base64 and is decoded before it is compared.
        QCOMPARE(got["attachments"].size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(got["attachments"][0]["name"]),
                 QStringLiteral("Modulo Ore - Condominio Le Betulle - Novembre 2026.pdf"));
        QCOMPARE(QByteArray::fromBase64(
                     QByteArray::fromStdString(got["attachments"][0]["contentBytes"])),
                 ore);
        QCOMPARE(QString::fromStdString(got["attachments"][1]["name"]), sheetName);
        QCOMPARE(QByteArray::fromBase64(
                     QByteArray::fromStdString(got["attachments"][1]["contentBytes"])),
                 scontrini);
        QVERIFY(toastShown(app, QStringLiteral("Modulo ore inviato per email.")));
        // After a successful send the composer closes by itself and the panel returns to the
        // previews.
        QVERIFY(waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return !shown->isComposing();
        }));

        // Back on the previews: "Togli" on the receipts sheet.
        app.playOut();
        QVERIFY(app.press(test::labelled<VButton>(shown, QStringLiteral("Togli"))));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !shown->allegato();
        }));
        // The mail is opened a second time and the box asked for again, instead of using the
        // pointer from the first time.
        QVERIFY(compose(app, shown));
        QCOMPARE(text(shown->scontriniBox(), "allegato")->text(),
                 QStringLiteral("Nessun modulo scontrini allegato."));
        // The offer was accepted and not declined, so it returns once the sheet is gone. In
        // declinedOfferAndDialog() the same removal leaves it hidden.
        QVERIFY(shown->offersScontrini());
        QVERIFY(test::labelled<VButton>(shown->scontriniBox(), QStringLiteral("Sì")));
    }

    // "No" hides the offer for as long as the panel is open; the dialog still opens, draws
    // and files the sheet, and "Seleziona" attaches it; removing it leaves the offer hidden.
    void declinedOfferAndDialog() {
        test::RegistroApp app;
        QVERIFY(app.start(registroDocumenti()));
        ModuloOrePanel* shown = openModulo(app, std::nullopt, treScontrini());
        QVERIFY(shown);
        QVERIFY(waitUntil([&] { return shown->lettura() == ModuloOrePanel::Lettura::loaded; }));
        QVERIFY(compose(app, shown));
        QWidget* box = shown->scontriniBox();
        // Declining removes the offer and its two buttons, but not the button that opens the
        // dialog, which is pressed next.
        QVERIFY(app.press(test::labelled<VButton>(box, QStringLiteral("No"))));
        QVERIFY(!shown->offersScontrini());
        QVERIFY(!test::labelled<VButton>(box, QStringLiteral("Sì")));

        QVERIFY(app.press(test::labelled<VButton>(box, QStringLiteral("Allega modulo scontrini"))));
        QWidget* page = app.dialog();
        QVERIFY(page);
        auto* picker = page->findChild<ScontriniPickerDialog*>();
        QVERIFY(picker);
        QVERIFY(test::textsIn(page).contains(
            QStringLiteral("Modulo scontrini — Condominio Le Betulle — Novembre 2026")));
        // Ends on an error as well, so that a failed drawing is reported by the check below and
        // not as a wait that ran out.
        QVERIFY(waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return picker->pdfBytes() || picker->error();
        }));
        QVERIFY(!picker->error());
        QVERIFY(toastShown(app, QStringLiteral("Modulo scontrini salvato sul drive.")));
        // Copied before the choice, because the picker must not be used once its dialog has
        // closed.
        const QByteArray drawn = *picker->pdfBytes();
        QVERIFY(app.press(picker->selectButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(waitUntil([&] {
            app.settle();
            return shown->allegato().has_value();
        }));
        // The sheet attached is the one previewed in the dialog, byte for byte; it is not drawn a
        // second time.
        QCOMPARE(shown->allegato()->bytes, drawn);
        QVERIFY(!shown->offersScontrini());

        // The composer's column takes the new sheet in with a fade.
        app.playOut();
        // Searched in the split view, where the previews are, while the composer is still open:
        // here the sheet is removed without leaving the mail.
        QVERIFY(app.press(test::labelled<VButton>(shown->split(), QStringLiteral("Togli"))));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !shown->allegato();
        }));
        QCOMPARE(text(box, "allegato")->text(),
                 QStringLiteral("Nessun modulo scontrini allegato."));
        QVERIFY(!shown->offersScontrini());
        QVERIFY(!test::labelled<VButton>(box, QStringLiteral("Sì")));
    }

    // A receipts sheet drawn from a list that could not be read, or from an empty month, is
    // previewed and can be attached, but never goes to the drive, where it would replace the
    // month's sheet with an emptier one; the dialog says why.
    void sheetWithoutReceiptsIsNotFiled_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("note");
        QTest::newRow("read failed")
            << 503
            << "Non è stato possibile leggere gli scontrini del mese: il modulo non li riporta "
               "e non è stato salvato sul drive.";
        QTest::newRow("no receipts") << 200
                                     << "Nessuno scontrino nel mese: il modulo non è stato "
                                        "salvato sul drive.";
    }
    void sheetWithoutReceiptsIsNotFiled() {
        QFETCH(int, status);
        QFETCH(QString, note);
        test::RegistroApp app;
        QVERIFY(app.start(registroDocumenti()));
        ModuloOrePanel* shown =
            openModulo(app, std::nullopt, status == 200 ? Json::array() : Json(status));
        QVERIFY(shown);
        // Waits for the read to end in either way, as one of the two rows never reaches the loaded
        // state.
        QVERIFY(waitUntil([&] { return shown->lettura() != ModuloOrePanel::Lettura::loading; }));
        // The hour sheet is filed on the drive in both rows. Its upload must be over before the
        // received requests are cleared, or it would be taken below for one made by the receipts
        // sheet.
        QVERIFY(toastShown(app, QStringLiteral("Modulo ore salvato sul drive.")));
        QVERIFY(compose(app, shown));
        QWidget* box = shown->scontriniBox();
        QVERIFY(!shown->offersScontrini());
        // Compared in both directions: the text must be there after the failed read and must not
        // be there for an empty month, which is no error.
        QCOMPARE(test::textsIn(box).join('|').contains(
                     QStringLiteral("Non è stato possibile leggere gli scontrini del mese.")),
                 status != 200);

        // From here on, any write to a drive can only come from the dialog and from what is chosen
        // in it.
        app.service.clearReceived();
        QVERIFY(app.press(test::labelled<VButton>(box, QStringLiteral("Allega modulo scontrini"))));
        QWidget* page = app.dialog();
        QVERIFY(page);
        auto* picker = page->findChild<ScontriniPickerDialog*>();
        QVERIFY(picker);
        QVERIFY(waitUntil([&] {
            app.advance(test::StandInApp::kFrame);
            return picker->pdfBytes() || picker->error();
        }));
        // A sheet is drawn in both rows: having no receipts to list is a reason not to file it,
        // not a reason to refuse it.
        QVERIFY(picker->pdfBytes());
        QVERIFY(test::textsIn(picker).contains(note));
        QVERIFY(app.press(picker->selectButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(waitUntil([&] {
            app.settle();
            return shown->allegato().has_value();
        }));
        // Leaves time for an upload or a toast that comes late, before the test looks for their
        // absence.
        app.playOut();
        for (const service::ReceivedRequest& request : app.service.received()) {
            const bool drive = request.path.contains(QStringLiteral("google-drive")) ||
                               request.path.contains(QStringLiteral("onedrive"));
            // Reading from a drive is allowed, for instance to look up a folder; any other method
            // would be a write and fails the test with its method and path.
            QVERIFY2(!drive || request.method == QStringLiteral("GET"),
                     qPrintable(request.method + QLatin1Char(' ') + request.path));
        }
        // The same rule seen from the drive itself: whatever was requested, no receipts sheet may
        // be found there.
        for (const QString& path : driveFiles(app, true, kGoogle).keys())
            QVERIFY2(!path.contains(QStringLiteral("Modulo Scontrini")), qPrintable(path));
        // The comparison is case-sensitive. The toasts write "scontrini" in lower case where file
        // names have a capital, and the toast of the hour sheet does not match.
        for (const QString& message : app.toasts())
            QVERIFY2(!message.contains(QStringLiteral("Modulo scontrini")), qPrintable(message));
    }

    // A receipts sheet that would take the mail past the send limit is refused with a message
    // that says so, and what was attached stays.
    void attachmentOverTheMailLimit() {
        test::RegistroApp app;
        QVERIFY(app.start(registroDocumenti()));
        ModuloOrePanel* shown = openModulo(app, std::nullopt, treScontrini());
        QVERIFY(shown && shown->pdfBytes());
        // What is left for the second document once the hour sheet is counted. A sheet of exactly
        // this size brings the sum to the limit and must be accepted; one byte more must be
        // refused, so the limit itself is still allowed.
        const qint64 room = kMailSendLimitBytes - shown->pdfBytes()->size();
        QVERIFY(
            shown->attach({.bytes = QByteArray(room, 'x'), .fileName = QStringLiteral("a.pdf")}));
        // Measured against the hour sheet alone, since a new receipts sheet would take the place
        // of the attached one: the sum would be the limit plus one byte.
        QVERIFY(!shown->attach(
            {.bytes = QByteArray(room + 1, 'y'), .fileName = QStringLiteral("b.pdf")}));
        // The refusal happens before anything is replaced, so the first sheet is still attached.
        QCOMPARE(shown->allegato()->fileName, QStringLiteral("a.pdf"));
        QVERIFY(toastShown(app, QStringLiteral("!Il modulo scontrini non è stato allegato: con il "
                                               "modulo ore supera il limite di invio (2,8 MB in "
                                               "totale).")));
    }
};

// The moc output included below belongs to the class declared in this source; the build needs it
// for the test slots to be found and run.
VELLUTARA_TEST_MAIN(TestRegistroDocumenti)
#include "tst_registro_documenti.moc"
