// The file viewer panel in a module page, against the stand-in service: the body each kind of
// document gets, signed envelopes opened by the service (signers in the title, its message
// when it refuses one), office previews (a workbook read here, one that cannot be read
// converted, the caller's PDF, the service's conversion, no Microsoft account and "Riprova"),
// saving to disk and to a drive, closing with an unsaved extracted document, a panel closed
// while its document is still coming or its workbook still read, a hostile workbook, the
// temporary files of "Apri con app", and pictures.

#include "controls/common_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/zoom_image.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/file_conversions.h"
#include "core/theme.h"
#include "core/xlsx_reader.h"
#include "demo_accounts.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "hostile_pdfs.h"
#include "hostile_pictures.h"
#include "kit/animation_driver.h"
#include "kit/background_pool.h"
#include "kit/provider_scope.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "plugins/pdf_structure.h"
#include "plugins/printing_plugin.h"
#include "service_session.h"
#include "shots.h"
#include "store.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "test_control.h"
#include "test_wait.h"
#include "widgets/drive_folder_picker.h"
#include "widgets/file_viewer_panel.h"
#include "widgets/pdf_view.h"
#include "widgets/xlsx_viewer.h"
#include "xlsx_hostile.h"

#include <QBuffer>

#include <qcoro/qcorosignal.h>

#include <QFile>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace vellutara;
using test::runTask;
using test::waitUntil;
using vellutara::kit::AnimationDriver;
using Corpo = FileViewerPanel::Corpo;

Q_DECLARE_METATYPE(FileViewerPanel::Corpo)

namespace {

const QString kExtract = QStringLiteral("/api/webchat/files/p7m-extract");
const QString kConvert = QStringLiteral("/api/webchat/files/office-to-pdf");
const QString kAccountsPath = QStringLiteral("/api/webchat/connectors/microsoft365/accounts");
const QString kUploadPath =
    QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive/upload");
const QString kContratto = QStringLiteral("Contratto appalto Le Betulle.pdf.p7m");
const QString kCapitolato = QStringLiteral("Capitolato Le Betulle.docx.p7m");
constexpr int kDialogOpened = 3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs;

QCoro::Task<QByteArray> deliver(QByteArray bytes) {
    co_return bytes;
}

BytesLoader given(const QByteArray& bytes) {
    return [bytes] {
        return deliver(bytes);
    };
}

QCoro::Task<QByteArray> refuse(std::optional<QString> serviceMessage) {
    if (serviceMessage)
        throw ApiError(500, *serviceMessage, std::nullopt);
    throw std::runtime_error("disco staccato");
    co_return {};
}

// A loader that answers when the test opens it, and counts its calls.
class Gate : public QObject {
    Q_OBJECT
public:
    QByteArray bytes;
    bool open = false;
    int calls = 0;

    BytesLoader loader() {
        return [this] {
            return wait(this);
        };
    }
    void release() {
        open = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();

private:
    static QCoro::Task<QByteArray> wait(Gate* gate) {
        ++gate->calls;
        if (!gate->open)
            co_await qCoro(gate, &Gate::opened);
        co_return gate->bytes;
    }
};

// The loaders a caller might pass, counting calls, with the bytes each gives.
struct Counted {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    BytesLoader of(const QByteArray& bytes) const {
        return [bytes, calls = calls] {
            ++*calls;
            return deliver(bytes);
        };
    }
};

// A page frame in a window under the service's client, where panels open.
struct PanelPage {
    QWidget window;
    VThemeScope* scope;
    ModuleScaffold* frame;

    PanelPage(test::ServiceSession& session, const VTokens& tokens = VTokens::light(),
              QSize size = QSize(1000, 700)) {
        kit::ProviderScope::installRoot(
            &window, {apiClientProvider.overrideWithValue(session.client.get())});
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scope = new VThemeScope(tokens);
        outer->addWidget(scope);
        auto* backdrop = new test::Backdrop;
        auto* column = new QVBoxLayout(backdrop);
        column->setContentsMargins(12, 12, 12, 12);
        frame = new ModuleScaffold({.title = QStringLiteral("Drive"), .child = new QWidget});
        column->addWidget(frame);
        scope->setChild(backdrop);
        window.resize(size);
        window.show();
        advance(0);
    }

    static void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        test::settle(0, 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FileViewerPanel* open(BytesLoader loader, const QString& name, BytesLoader pdfLoader = {}) {
        apriDocumento(frame->content(), std::move(loader), name, std::move(pdfLoader));
        advance(ModuleScaffold::kPanelInMs);
        return panel();
    }
    FileViewerPanel* panel() const {
        return frame->panel() ? frame->panel()->findChild<FileViewerPanel*>() : nullptr;
    }
    bool waitFor(const std::function<bool()>& done) {
        return waitUntil([&] {
            advance(16);
            return done();
        });
    }
    // Until the panel is gone, or the time has passed.
    bool closed() {
        return waitFor([&] { return !frame->isPanelOpen() && !panel(); });
    }
    QStringList toasts() const {
        QStringList messages;
        for (VToast* shown : window.findChildren<VToast*>()) {
            if (shown->isShown())
                messages << (shown->isError() ? QStringLiteral("!") : QString()) + shown->message();
        }
        return messages;
    }
    VButton* dialogButton(const QString& label) const {
        VDialogRoute* route = test::openDialog(&window);
        return route ? test::labelled<VButton>(route->page(), label) : nullptr;
    }
    DriveFolderPicker* picker() const {
        VDialogRoute* route = test::openDialog(&window);
        return route ? route->page()->findChild<DriveFolderPicker*>() : nullptr;
    }
};

// Presses an enabled button; false when there is none to press.
[[nodiscard]] bool pressIfEnabled(VButton* button) {
    if (!button || !button->options().onPressed)
        return false;
    button->options().onPressed();
    PanelPage::advance(16);
    return true;
}

// Every thread of the background pool held until release(), so work queued there waits.
class HeldPool {
public:
    HeldPool() : threads_(kit::backgroundPool().maxThreadCount()) {
        for (int i = 0; i < threads_; ++i)
            kit::backgroundPool().start([this] {
                started_.release();
                held_.acquire();
                left_.release();
            });
        started_.acquire(threads_);
    }
    ~HeldPool() { release(); }
    // Waits until every held task has left its semaphores: a thread still waking in one that
    // is destroyed under it can wait for ever, and the pool then has a thread fewer (the next
    // HeldPool, or the pool's wait at exit, never ends).
    void release() {
        held_.release(threads_);
        left_.acquire(threads_);
        threads_ = 0;
    }

private:
    int threads_;
    QSemaphore started_;
    QSemaphore held_;
    QSemaphore left_;
};

QByteArray pictureBytes() {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(180, 150, 110));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString pdfText(const QByteArray& pdf) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.pageCount() > 0 ? document.getAllText(0).text() : QString();
}

class TestFileViewerPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;
    std::unique_ptr<test::ServiceSession> session_;
    QTemporaryDir saves_;

    Json& store(const char* area) {
        return session_->service.service().store().area(QString::fromLatin1(area));
    }
    void connectMicrosoft(bool connected) {
        store("connectors")["microsoft365"]["accounts"]["4"] =
            connected ? Json::array({Json{{"id", 3}, {"label", "Ufficio"}, {"status", "attivo"}}})
                      : Json::array();
    }
    // A file of the demo OneDrive's "Documenti", as the drive holds it.
    QByteArray demoFile(const char* id) {
        for (const Json& item : store("onedrive")["drives"]["3"]) {
            if (item.value("name", std::string()) != "Documenti")
                continue;
            for (const Json& child : item["children"]) {
                if (child.value("id", std::string()) == id)
                    return QByteArray::fromBase64(
                        QByteArray::fromStdString(child["contentBase64"].get<std::string>()));
            }
        }
        return {};
    }
    QByteArray xlsxSample() {
        return QByteArray::fromBase64(
            QByteArray::fromStdString(store("onedrive")["samples"]["xlsx"].get<std::string>()));
    }
    QList<service::ReceivedRequest> sent(const QString& path) const {
        QList<service::ReceivedRequest> found;
        for (const auto& request : session_->service.received()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }
    void failNext(const char* method, const QString& path, int status, const char* message) {
        session_->service.addRule(Json{{"method", method},
                                       {"path", path.toStdString()},
                                       {"action", "status"},
                                       {"status", status},
                                       {"body", {{"message", message}}}});
    }
    static bool settledBody(FileViewerPanel* panel) {
        const Corpo shown = panel->corpo();
        return shown != Corpo::caricamento && shown != Corpo::preparazione;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        QVERIFY(saves_.isValid());
        AnimationDriver::instance().setManualClock(true);
    }
    void cleanupTestCase() { AnimationDriver::instance().setManualClock(false); }
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn(demo::kOfficeEmail));
    }
    void cleanup() {
        session_.reset();
        platform_.reset();
    }

    // The body follows the name's extension whatever its case; a name without an extension,
    // or one the panel does not know, offers the default application. "Stampa" is there only
    // for a PDF; nothing asks the service.
    void bodyByKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Corpo>("corpo");
        QTest::newRow("pdf") << "Preventivo.pdf" << QByteArray("%PDF-1.4\n") << Corpo::pdf;
        QTest::newRow("pdf in capitals") << "REPORT.PDF" << QByteArray("%PDF-1.4\n") << Corpo::pdf;
        QTest::newRow("picture") << "Getto solaio.JPG" << QByteArray("\xff\xd8\xff")
                                 << Corpo::immagine;
        QTest::newRow("webp") << "logo.webp" << QByteArray("RIFF") << Corpo::immagine;
        QTest::newRow("text") << "Note riunione.txt" << QByteArray("Ordine del giorno")
                              << Corpo::testo;
        QTest::newRow("csv") << "ore.csv" << QByteArray("a;b\n1;2\n") << Corpo::testo;
        QTest::newRow("html is shown as text")
            << "pagina.htm" << QByteArray("<b>x</b>") << Corpo::testo;
        QTest::newRow("mail") << "messaggio.eml" << QByteArray("Subject: x") << Corpo::testo;
        QTest::newRow("archive") << "foto.zip" << QByteArray("PK") << Corpo::senzaAnteprima;
        QTest::newRow("no extension") << "LEGGIMI" << QByteArray("x") << Corpo::senzaAnteprima;
        QTest::newRow("svg is not a picture here")
            << "marchio.svg" << QByteArray("<svg/>") << Corpo::senzaAnteprima;
        QTest::newRow("ends with a dot") << "bozza." << QByteArray("x") << Corpo::senzaAnteprima;
    }
    void bodyByKind() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(Corpo, corpo);
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(bytes), name);
        QVERIFY(panel);
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));
        QCOMPARE(panel->corpo(), corpo);
        QCOMPARE(panel->bar()->titleLabel()->accessibleName(), name);
        QVERIFY(panel->apriButton()->isVisibleTo(panel));
        QVERIFY(panel->scaricaButton()->options().onPressed);
        QCOMPARE(panel->stampaButton()->isVisibleTo(panel), corpo == Corpo::pdf);
        QVERIFY(!panel->driveButton());
        switch (corpo) {
            case Corpo::pdf:
                QVERIFY(qobject_cast<PdfView*>(panel->bodyContent()));
                break;
            case Corpo::testo: {
                auto* text = qobject_cast<QTextEdit*>(panel->bodyContent());
                QVERIFY(text);
                QCOMPARE(text->toPlainText(), QString::fromUtf8(bytes));
                QCOMPARE(text->font().family(), monospaceFamily());
                break;
            }
            case Corpo::senzaAnteprima:
                QVERIFY(
                    test::labelled(panel->bodyContent(),
                                   QStringLiteral("Questo formato non ha un’anteprima interna.")));
                QVERIFY(test::labelled<VButton>(panel->bodyContent(),
                                                QStringLiteral("Apri con l’app predefinita")));
                break;
            default:
                break;
        }
        QVERIFY(sent(kExtract).isEmpty());
        QVERIFY(sent(kConvert).isEmpty());
    }

    // Before the bytes: a spinner, "Scarica" off and the others hidden; a failed loader says
    // so, with the service's message when there is one.
    void loadingAndLoaderFailure_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("headline");
        QTest::newRow("service error")
            << "Visura.pdf" << std::optional(QStringLiteral("File non trovato."))
            << "Impossibile aprire il documento.";
        QTest::newRow("any other failure")
            << "Visura.pdf" << std::optional<QString>() << "Impossibile aprire il documento.";
        QTest::newRow("envelope") << kContratto << std::optional(QStringLiteral("Accesso negato."))
                                  << "Impossibile estrarre il documento dal file firmato.";
    }
    void loadingAndLoaderFailure() {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, headline);
        PanelPage page(*session_);
        Gate gate;
        FileViewerPanel* panel = page.open(gate.loader(), name);
        QCOMPARE(panel->corpo(), Corpo::caricamento);
        QVERIFY(!panel->scaricaButton()->options().onPressed);
        QVERIFY(!panel->apriButton()->isVisibleTo(panel));
        QVERIFY(!panel->stampaButton()->isVisibleTo(panel));
        QCOMPARE(
            test::labelled(panel->bodyContent(),
                           QStringLiteral("Estraggo il documento dal file firmato...")) != nullptr,
            panel->isP7m());

        FileViewerPanel* failing = page.open([message] { return refuse(message); }, name);
        QVERIFY(page.waitFor([&] { return failing->corpo() == Corpo::fallito; }));
        QCOMPARE(failing->loadError(), message);
        QVERIFY(test::labelled(failing->bodyContent(), headline));
        if (message)
            QVERIFY(test::labelled(failing->bodyContent(), *message));
        QVERIFY(sent(kExtract).isEmpty());
        gate.release();
    }

    // Text is decoded without ever failing, and a huge file is cut where a character starts.
    void textDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QByteArray("Perché è così") << QStringLiteral("Perché è così");
        QTest::newRow("utf-8 with a byte order mark") << QByteArray(
                                                             "\xef\xbb\xbf"
                                                             "Cantiere")
                                                      << QStringLiteral("Cantiere");
        QTest::newRow("latin-1 from an old spreadsheet")
            << QByteArray("Qt\xe0;Unit\xe0\n") << QStringLiteral("Qtà;Unità\n");
        QTest::newRow("utf-8 with one stray byte")
            << QByteArray("città \xff fine") << QStringLiteral("città \uFFFD fine");
        QTest::newRow("utf-16 with its mark") << QByteArray(
                                                     "\xff\xfe"
                                                     "a\0\xe8\0",
                                                     6)
                                              << QStringLiteral("aè");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void textDecoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileViewerPanel::testoDi(bytes), text);
    }
    void hugeTextIsCut() {
        // "è" is two bytes: the cap falls inside one.
        QByteArray bytes = QByteArray(FileViewerPanel::kTextCapBytes - 1, 'a') + "èèè";
        const QString shown = FileViewerPanel::testoDi(bytes);
        QCOMPARE(shown.size(), FileViewerPanel::kTextCapBytes - 1);
        QVERIFY(!shown.contains(QChar(0xFFFD)));

        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(bytes), QStringLiteral("cantiere.log"));
        QVERIFY(page.waitFor([&] { return panel->corpo() == Corpo::testo; }));
        QVERIFY(panel->bodyContent()->findChild<ToneText*>(QStringLiteral("testoTagliato")));
        FileViewerPanel* small = page.open(given("breve"), QStringLiteral("breve.log"));
        QVERIFY(page.waitFor([&] { return small->corpo() == Corpo::testo; }));
        QVERIFY(!small->bodyContent()->findChild<ToneText*>(QStringLiteral("testoTagliato")));
    }

    // A text of one line as long as the view takes is shown whole, in lines it can lay out at
    // once: broken at spaces near the longest line's end, else anywhere; NULs as their symbol;
    // no more than a few marks on one letter. Text of ordinary lines is shown as it is.
    void longLinesAreShownInBoundedLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");  // with the breaks taken out
        QTest::addColumn<int>("lines");
        constexpr qsizetype kCap = FileViewerPanel::kTextCapBytes;
        QTest::newRow("one line of letters")
            << QByteArray(kCap, 'a') << QString(kCap, u'a')
            << int((kCap + FileViewerPanel::kLongestLine - 1) / FileViewerPanel::kLongestLine);
        QTest::newRow("one line of NUL bytes")
            << QByteArray(kCap, '\0') << QString(kCap, QChar(0x2400))
            << int((kCap + FileViewerPanel::kLongestLine - 1) / FileViewerPanel::kLongestLine);
        QTest::newRow("one letter under combining accents")
            << "e" + QByteArray("\xcc\x81").repeated(kCap / 2 - 2) + "nd"
            << "e" + QStringLiteral("\u0301").repeated(FileViewerPanel::kMostMarks) + "nd" << 1;
        // 5 characters a word: each line ends at its 200th word's space.
        QTest::newRow("one line of words") << QByteArray("muro ").repeated(30'000)
                                           << QStringLiteral("muro ").repeated(30'000) << 150;
        QTest::newRow("ordinary lines")
            << QByteArray("Perch\xc3\xa9 \xc3\xa8 cos\xc3\xac\nseconda riga e\xcc\x81")
            << QStringLiteral("Perché è cosìseconda riga e\u0301") << 2;
    }
    void longLinesAreShownInBoundedLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(int, lines);
        for (const bool dark : {false, true}) {
            PanelPage page(*session_, dark ? VTokens::darkTokens() : VTokens::light(),
                           QSize(900, 640));
            FileViewerPanel* panel = page.open(given(bytes), QStringLiteral("Ostile.txt"));
            QVERIFY(page.waitFor([&] { return panel->corpo() == Corpo::testo; }));
            // The body is the text itself, or holds it above the note of a cut text.
            auto* view = qobject_cast<QTextEdit*>(panel->bodyContent());
            if (!view)
                view = panel->bodyContent()->findChild<QTextEdit*>(QStringLiteral("testo"));
            QVERIFY(view && view->isVisible());
            QTextDocument* document = view->document();
            QCOMPARE(document->blockCount(), lines);
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                QVERIFY(block.length() - 1 <= FileViewerPanel::kLongestLine);
            QCOMPARE(document->toPlainText().remove(u'\n'), shown);
            QVERIFY(test::saveShot(
                page.window.grab().toImage(),
                QStringLiteral("file-viewer-riga-lunga-%1-%2.png")
                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'),
                         dark ? u"scuro" : u"chiaro")));
        }
    }

    // A signed PDF: the service opens the envelope named as given; the title names the signers;
    // the PDF is shown and printed as extracted.
    void signedPdfIsExtracted() {
        const QByteArray envelope = demoFile("01GF7DOCCONTRATTO");
        QVERIFY(!envelope.isEmpty());
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(envelope), kContratto);
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));
        QCOMPARE(panel->corpo(), Corpo::pdf);
        QCOMPARE(panel->nome(), QStringLiteral("Contratto appalto Le Betulle.pdf"));
        QCOMPARE(panel->mime(), QStringLiteral("application/pdf"));
        QCOMPARE(panel->bar()->titleLabel()->accessibleName(),
                 QStringLiteral("Contratto appalto Le Betulle.pdf  ·  firmato da Giulia Ferri, "
                                "Stefano Conti"));
        QVERIFY(pdfText(*panel->bytes()).contains(QStringLiteral("Contratto di appalto")));

        const QList<service::ReceivedRequest> requests = sent(kExtract);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("POST"));
        QCOMPARE(requests.first().queryValue(QStringLiteral("name")), kContratto);
        QCOMPARE(requests.first().header(QStringLiteral("content-type")),
                 QStringLiteral("application/octet-stream"));

        QVERIFY(pressIfEnabled(panel->stampaButton()));
        QVERIFY(page.waitFor([&] { return !platform_->printing->printed.empty(); }));
        QCOMPARE(platform_->printing->printed.front().pdf, *panel->bytes());
        QCOMPARE(platform_->printing->printed.front().jobName, panel->nome());
        VButton* drive = panel->driveButton();
        QVERIFY(drive);
        QCOMPARE(drive->options().label, QStringLiteral("Salva sul Drive"));
        QVERIFY(drive->options().onPressed);
    }

    // What the service refuses: its message under the body's text.
    // "Stampa" on a document the host's printing refuses says why, as the viewer does, and
    // sends nothing to a printer.
    void aDocumentThatCannotBePrintedSaysWhy() {
        host::PrintingPlugin realPrinting(nullptr);
        platform_->printing->rasteriser = &realPrinting;
        platform_->printing->printer = &realPrinting;
        const auto fakeAgain = qScopeGuard([this] {
            platform_->printing->rasteriser = nullptr;
            platform_->printing->printer = nullptr;
        });
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(test::hostile_pdf::mutualKids()),
                                           QStringLiteral("Contratto appalto.pdf"));
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));
        QVERIFY(pressIfEnabled(panel->stampaButton()));
        const QString expected = QLatin1Char('!') + host::PdfStructure::loopMessage();
        QVERIFY2(page.waitFor([&] { return page.toasts().contains(expected); }),
                 qPrintable(page.toasts().join(u'|')));
        QVERIFY(page.window.findChildren<QPrintDialog*>().isEmpty());
    }

    void envelopeRefused_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("message");
        const QString notEnvelope =
            QStringLiteral("Il file non è una busta firmata valida (CAdES / p7m).");
        QTest::newRow("not an envelope") << "testo" << notEnvelope;
        QTest::newRow("cut short") << "troncato" << notEnvelope;
        QTest::newRow("document changed after signing")
            << "alterato"
            << "La firma del file non corrisponde al documento.";
    }
    void envelopeRefused() {
        QFETCH(QString, fixture);
        QFETCH(QString, message);
        QByteArray bytes = demoFile("01GF7DOCCONTRATTO");
        QVERIFY(bytes.size() > 1000);
        if (fixture == u"testo") {
            bytes = QByteArray("questo non è un file firmato");
        } else if (fixture == u"troncato") {
            bytes.truncate(bytes.size() / 2);
        } else {
            const qsizetype at = bytes.indexOf("Committente");
            QVERIFY(at > 0);
            bytes[at] = 'c';
        }
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(bytes), QStringLiteral("Contratto.pdf.p7m"));
        QVERIFY(page.waitFor([&] { return panel->corpo() == Corpo::fallito; }));
        QCOMPARE(panel->loadError(), std::optional(message));
        QVERIFY(
            test::labelled(panel->bodyContent(),
                           QStringLiteral("Impossibile estrarre il documento dal file firmato.")));
        QVERIFY(test::labelled(panel->bodyContent(), message));
        QCOMPARE(panel->title(), QStringLiteral("Contratto.pdf.p7m"));
    }

    // Envelopes come as binary files and as base64 text, with or without PEM armour: the
    // service opens each to the same document and signers.
    void envelopeForms_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("binary") << "der";
        QTest::newRow("base64 in lines") << "base64";
        QTest::newRow("pem") << "pem";
    }
    void envelopeForms() {
        QFETCH(QString, form);
        const QByteArray der = demoFile("01GF7DOCCAPITOLATO");
        QByteArray lines;
        const QByteArray text = der.toBase64();
        for (qsizetype at = 0; at < text.size(); at += 64) lines += text.mid(at, 64) + "\r\n";
        const QByteArray body = form == u"der" ? der
                                : form == u"base64"
                                    ? lines
                                    : "-----BEGIN PKCS7-----\n" + lines + "-----END PKCS7-----\n";
        const DocumentoEstratto estratto =
            runTask(estraiP7m(session_->client.get(), kCapitolato, body));
        QCOMPARE(estratto.name, QStringLiteral("Capitolato Le Betulle.docx"));
        QCOMPARE(estratto.mime,
                 QStringLiteral("application/"
                                "vnd.openxmlformats-officedocument.wordprocessingml.document"));
        QCOMPARE(estratto.firmatari, QStringList{QStringLiteral("Stefano Conti")});
        QVERIFY(estratto.bytes.startsWith("PK\x03\x04"));
    }

    // Office documents: a workbook is read here, without the service; one that cannot be read
    // is converted; the caller's PDF serves a drive file; an extracted document always goes to
    // the service, whose PDF is shown.
    void officePreviews_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fixture");  // "xlsx", "broken", "docx", "envelope"
        QTest::addColumn<bool>("withPdfLoader");
        QTest::addColumn<Corpo>("corpo");
        QTest::addColumn<int>("pdfLoaderCalls");
        QTest::addColumn<int>("conversions");
        QTest::newRow("workbook read here") << "Computo.xlsx"
                                            << "xlsx" << true << Corpo::fogli << 0 << 0;
        QTest::newRow("macro workbook read here") << "Computo.XLSM"
                                                  << "xlsx" << false << Corpo::fogli << 0 << 0;
        QTest::newRow("unreadable workbook, caller's pdf")
            << "Rotto.xlsx"
            << "broken" << true << Corpo::pdfOffice << 1 << 0;
        QTest::newRow("unreadable workbook, converted")
            << "Rotto.xlsx"
            << "broken" << false << Corpo::pdfOffice << 0 << 1;
        QTest::newRow("document with the caller's pdf")
            << "Offerta.docx"
            << "docx" << true << Corpo::pdfOffice << 1 << 0;
        QTest::newRow("document converted") << "Offerta.docx"
                                            << "docx" << false << Corpo::pdfOffice << 0 << 1;
        QTest::newRow("extracted document converted despite a pdf loader")
            << kCapitolato << "envelope" << true << Corpo::pdfOffice << 0 << 1;
    }
    void officePreviews() {
        QFETCH(QString, name);
        QFETCH(QString, fixture);
        QFETCH(bool, withPdfLoader);
        QFETCH(Corpo, corpo);
        QFETCH(int, pdfLoaderCalls);
        QFETCH(int, conversions);
        connectMicrosoft(true);
        const QByteArray bytes = fixture == u"xlsx"       ? xlsxSample()
                                 : fixture == u"envelope" ? demoFile("01GF7DOCCAPITOLATO")
                                 : fixture == u"broken"   ? QByteArray("PK\x03\x04 rotto")
                                                          : QByteArray("PK\x03\x04 documento");
        const QByteArray callersPdf = QByteArray("%PDF-1.4\n%del chiamante\n");
        Counted pdfLoader;
        PanelPage page(*session_);
        FileViewerPanel* panel =
            page.open(given(bytes), name, withPdfLoader ? pdfLoader.of(callersPdf) : BytesLoader());
        QVERIFY(page.waitFor([&] { return panel->hasBytes() && settledBody(panel); }));
        QCOMPARE(panel->corpo(), corpo);
        QCOMPARE(*pdfLoader.calls, pdfLoaderCalls);
        const QList<service::ReceivedRequest> converted = sent(kConvert);
        QCOMPARE(converted.size(), conversions);
        if (corpo == Corpo::fogli) {
            QVERIFY(panel->bodyContent()->findChild<XlsxViewer*>());
            QVERIFY(sent(kAccountsPath).isEmpty());
            QVERIFY(!panel->stampaButton()->isVisibleTo(panel));
        } else {
            QVERIFY(qobject_cast<PdfView*>(panel->bodyContent()));
            QVERIFY(panel->stampaButton()->isVisibleTo(panel));
        }
        if (conversions > 0) {
            QCOMPARE(converted.first().queryValue(QStringLiteral("accountId")),
                     QStringLiteral("3"));
            QCOMPARE(converted.first().queryValue(QStringLiteral("name")), panel->nome());
            QVERIFY(pressIfEnabled(panel->stampaButton()));
            QVERIFY(page.waitFor([&] { return !platform_->printing->printed.empty(); }));
            QVERIFY(pdfText(platform_->printing->printed.front().pdf).contains(panel->nome()));
        }
    }

    // No Microsoft account: the office error with "Riprova", which converts once an account
    // is there; a refusal of the service shows its message; any other failure the fixed text.
    void officeErrorsAndRetry() {
        connectMicrosoft(false);
        PanelPage page(*session_);
        FileViewerPanel* panel =
            page.open(given("PK\x03\x04 allegato"), QStringLiteral("Allegato mail.docx"));
        QVERIFY(page.waitFor([&] { return panel->hasBytes() && settledBody(panel); }));
        QCOMPARE(panel->corpo(), Corpo::erroreOffice);
        QCOMPARE(panel->officeError(), std::optional(FileViewerPanel::noMicrosoftAccountMessage()));
        QVERIFY(test::labelled(panel->bodyContent(), FileViewerPanel::noMicrosoftAccountMessage()));
        QVERIFY(sent(kConvert).isEmpty());
        QVERIFY(panel->scaricaButton()->options().onPressed);

        failNext("POST", kConvert, 502, "Conversione non riuscita: riprova più tardi.");
        connectMicrosoft(true);
        QVERIFY(pressIfEnabled(
            test::labelled<VButton>(panel->bodyContent(), QStringLiteral("Riprova"))));
        QVERIFY(page.waitFor([&] { return settledBody(panel); }));
        QCOMPARE(panel->officeError(),
                 std::optional(QStringLiteral("Conversione non riuscita: riprova più tardi.")));

        QVERIFY(pressIfEnabled(
            test::labelled<VButton>(panel->bodyContent(), QStringLiteral("Riprova"))));
        QVERIFY(page.waitFor([&] { return panel->corpo() == Corpo::pdfOffice; }));
        QCOMPARE(sent(kConvert).size(), 2);
        QVERIFY(!panel->officeError());

        FileViewerPanel* other = page.open(given("PK"), QStringLiteral("Offerta.pptx"),
                                           [] { return refuse(std::nullopt); });
        QVERIFY(page.waitFor([&] { return other->hasBytes() && settledBody(other); }));
        QCOMPARE(other->officeError(), std::optional(FileViewerPanel::officeFailedMessage()));
    }

    // The conversion is done only for the caller's own account, for office names, on a body.
    void conversionIsTheCallersOwn() {
        ApiClient* client = session_->client.get();
        const auto convert = [&](qint64 account, const QString& name, const QByteArray& bytes) {
            return runTask(convertiInPdf(client, account, name, bytes));
        };
        connectMicrosoft(false);
        try {
            convert(3, QStringLiteral("a.docx"), "PK");
            QFAIL("an account of another user converted");
        } catch (const ApiError& error) {
            QCOMPARE(error.status(), std::optional(404));
        }
        connectMicrosoft(true);
        QVERIFY(pdfText(convert(3, QStringLiteral("Offerta.docx"), "PK"))
                    .contains(QStringLiteral("Offerta.docx")));
        for (const auto& [name, bytes, status] :
             {std::tuple{QStringLiteral("script.sh"), QByteArray("PK"), 415},
              std::tuple{QStringLiteral("vuoto.docx"), QByteArray(), 400},
              std::tuple{QStringLiteral("a.docx"), QByteArray("PK"), 404}}) {
            try {
                convert(status == 404 ? 99 : 3, name, bytes);
                QFAIL(qPrintable(QStringLiteral("%1 was converted").arg(name)));
            } catch (const ApiError& error) {
                QCOMPARE(error.status(), std::optional(status));
                QVERIFY(!error.message().isEmpty());
            }
        }
    }

    // "Scarica" offers a plain name, writes the bytes and counts as saved; so closing an
    // extracted document then asks nothing. A cancelled panel saves nothing.
    void savingToDisk() {
        const QByteArray envelope = demoFile("01GF7DOCCONTRATTO");
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(envelope), kContratto);
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));

        platform_->filePanels->savePath.reset();
        QVERIFY(pressIfEnabled(panel->scaricaButton()));
        QVERIFY(page.waitFor([&] { return platform_->filePanels->saveRequests.size() == 1; }));
        QVERIFY(!panel->isSaved());

        const QString path = saves_.filePath(QStringLiteral("contratto.pdf"));
        platform_->filePanels->savePath = path;
        QVERIFY(pressIfEnabled(panel->scaricaButton()));
        QVERIFY(page.waitFor([&] { return panel->isSaved(); }));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), *panel->bytes());
        QCOMPARE(platform_->filePanels->saveRequests.back().suggestedName, panel->nome());
        QVERIFY(page.toasts().contains(QStringLiteral("Salvato in ") + path));
        QCOMPARE(panel->driveButton()->options().label, QStringLiteral("Salvato"));

        QVERIFY(pressIfEnabled(panel->bar()->backButton()));
        QVERIFY(page.closed());
        QVERIFY(!test::openDialog(&page.window));
    }

    // A name that came with a path is offered as a plain name.
    void savePanelGetsAPlainName() {
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given("x"), QStringLiteral("../../Fattura 12/2026.txt"));
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));
        platform_->filePanels->savePath.reset();
        QVERIFY(pressIfEnabled(panel->scaricaButton()));
        QVERIFY(page.waitFor([&] { return !platform_->filePanels->saveRequests.empty(); }));
        const QString offered = platform_->filePanels->saveRequests.front().suggestedName;
        QVERIFY(!offered.contains(u'/'));
        QVERIFY(!offered.startsWith(u'.'));
        QVERIFY(offered.endsWith(QStringLiteral("2026.txt")));
    }

    // Closing an extracted document not saved asks first: "Annulla" stays, "Scegli dove
    // salvare" with the picker dismissed stays, "Chiudi senza salvare" closes.
    void closingAsksForAnUnsavedEnvelope() {
        const QByteArray envelope = demoFile("01GF7DOCCONTRATTO");
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(envelope), kContratto);
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));

        QVERIFY(pressIfEnabled(panel->bar()->backButton()));
        PanelPage::advance(kDialogOpened);
        VDialogRoute* asking = test::openDialog(&page.window);
        QVERIFY(asking);
        QVERIFY(test::labelled(asking->page(), QStringLiteral("Salvare il documento?")));
        QVERIFY(pressIfEnabled(page.dialogButton(QStringLiteral("Annulla"))));
        QVERIFY(page.waitFor([&] { return !test::openDialog(&page.window); }));
        QVERIFY(page.panel() == panel);

        QVERIFY(pressIfEnabled(panel->bar()->backButton()));
        PanelPage::advance(kDialogOpened);
        QVERIFY(pressIfEnabled(page.dialogButton(QStringLiteral("Scegli dove salvare"))));
        QVERIFY(page.waitFor([&] { return page.picker() != nullptr; }));
        test::openDialog(&page.window)->dismiss();
        QVERIFY(page.waitFor([&] { return !test::openDialog(&page.window); }));
        PanelPage::advance(ModuleScaffold::kPanelOutMs);
        QVERIFY(page.panel() == panel);
        QVERIFY(!panel->isSaved());
        QVERIFY(sent(kUploadPath).isEmpty());

        QVERIFY(pressIfEnabled(panel->bar()->backButton()));
        PanelPage::advance(kDialogOpened);
        QVERIFY(pressIfEnabled(page.dialogButton(QStringLiteral("Chiudi senza salvare"))));
        QVERIFY(page.closed());
    }

    // "Salva sul Drive": the picker offers the extracted name, the upload carries the document
    // and its type; a failed upload leaves it unsaved, with the toast, and closing asks again.
    void savingToADrive() {
        connectMicrosoft(true);
        const QByteArray envelope = demoFile("01GF7DOCCONTRATTO");
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given(envelope), kContratto);
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));

        const auto chooseAndSave = [&] {
            QVERIFY(pressIfEnabled(panel->driveButton()));
            QVERIFY(page.waitFor([&] { return page.picker() && page.picker()->target(); }));
            QCOMPARE(page.picker()->target()->name, panel->nome());
            page.picker()->save();
        };

        failNext("POST", kUploadPath, 500, "Spazio esaurito.");
        chooseAndSave();
        QVERIFY(page.waitFor([&] { return sent(kUploadPath).size() == 1 && !panel->isSaving(); }));
        QVERIFY(!panel->isSaved());
        QVERIFY(page.toasts().contains(QStringLiteral("!Salvataggio sul Drive non riuscito.")));
        QCOMPARE(panel->driveButton()->options().label, QStringLiteral("Salva sul Drive"));
        QVERIFY(panel->driveButton()->options().onPressed);

        chooseAndSave();
        QVERIFY(page.waitFor([&] { return panel->isSaved(); }));
        const service::ReceivedRequest upload = sent(kUploadPath).last();
        QCOMPARE(upload.queryValue(QStringLiteral("path")), panel->nome());
        QCOMPARE(upload.header(QStringLiteral("content-type")), QStringLiteral("application/pdf"));
        QVERIFY(page.toasts().contains(QStringLiteral("Salvato in Drive / ") + panel->nome()));
        QCOMPARE(panel->driveButton()->options().label, QStringLiteral("Salvato"));
        // It may be saved again.
        QVERIFY(panel->driveButton()->options().onPressed);

        QVERIFY(pressIfEnabled(panel->bar()->backButton()));
        QVERIFY(page.closed());
    }

    // A panel closed while its document is still coming changes nothing when it arrives: no
    // extraction and no conversion are asked for afterwards.
    void closedBeforeTheLoaderAnswers() {
        connectMicrosoft(true);
        PanelPage page(*session_);
        Gate gate;
        gate.bytes = demoFile("01GF7DOCCAPITOLATO");
        QPointer<FileViewerPanel> panel = page.open(gate.loader(), kCapitolato);
        QCOMPARE(gate.calls, 1);
        ModulePanel::close(page.frame->content());
        QVERIFY(page.closed());
        QVERIFY(!panel);
        gate.release();
        PanelPage::advance(16);
        test::settle(0, 6);
        QVERIFY(sent(kExtract).isEmpty());

        // Closed while the service extracts: nothing is converted after.
        session_->service.addRule(Json{{"method", "POST"},
                                       {"path", kExtract.toStdString()},
                                       {"action", "delay"},
                                       {"ms", 300}});
        panel = page.open(given(gate.bytes), kCapitolato);
        QVERIFY(page.waitFor([&] { return !sent(kExtract).isEmpty(); }));
        ModulePanel::close(page.frame->content());
        QVERIFY(page.closed());
        // Long enough for the delayed answer to come and be dropped.
        QVERIFY(!waitUntil(
            [&] { return !sent(kAccountsPath).isEmpty() || !sent(kConvert).isEmpty(); }, 1500));
    }

    // A workbook of under a kilobyte whose shared string nests 20 000 runs opens as its sheet,
    // with the text read once.
    void hostileWorkbookOpensAsItsSheet() {
        PanelPage page(*session_);
        const QByteArray bytes = test::nestedRunsWorkbook(20000);
        QVERIFY(bytes.size() < 1024);
        FileViewerPanel* panel = page.open(given(bytes), QStringLiteral("Ostile.xlsx"));
        QVERIFY(page.waitFor([&] { return panel->hasBytes() && settledBody(panel); }));
        QCOMPARE(panel->corpo(), Corpo::fogli);
        auto* viewer = panel->bodyContent()->findChild<XlsxViewer*>();
        QVERIFY(viewer);
        QVERIFY(viewer->sheets().value(0).rows.value(0).value(0) == QString(20000, u'x'));
        QVERIFY(sent(kAccountsPath).isEmpty());
    }

    // A workbook past the reader's limits (a styles part of a million formats, zipped in a
    // few kilobytes) is converted like any other; when that fails too, the office error says
    // first why it was not read here.
    void refusedWorkbookSaysWhy_data() {
        QTest::addColumn<int>("formats");
        QTest::addColumn<int>("codeLength");
        QTest::addColumn<bool>("withPdfLoader");
        QTest::addColumn<QString>("then");
        QTest::newRow("a million formats, no account to convert")
            << 1'000'000 << 100'000 << false << FileViewerPanel::noMicrosoftAccountMessage();
        QTest::newRow("one format too many, the caller's pdf fails")
            << 65'537 << 10 << true << FileViewerPanel::officeFailedMessage();
    }
    void refusedWorkbookSaysWhy() {
        QFETCH(int, formats);
        QFETCH(int, codeLength);
        QFETCH(bool, withPdfLoader);
        QFETCH(QString, then);
        connectMicrosoft(false);
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(
            given(test::stylesBombWorkbook(formats, codeLength)), QStringLiteral("Stili.xlsx"),
            withPdfLoader ? BytesLoader([] { return refuse(std::nullopt); }) : BytesLoader());
        QVERIFY(page.waitFor([&] { return panel->hasBytes() && settledBody(panel); }));
        QCOMPARE(panel->corpo(), Corpo::erroreOffice);
        const QString shown =
            QStringLiteral("Il file Excel è troppo grande per essere letto. ") + then;
        QCOMPARE(panel->officeError(), std::optional(shown));
        QVERIFY(test::labelled(panel->bodyContent(), shown));
    }

    // Closing the panel while a workbook of many formats of one long code is read calls the
    // read off, and the background thread is soon free.
    void closingEndsAStylesRead() {
        PanelPage page(*session_);
        QPointer<FileViewerPanel> panel = page.open(
            given(test::stylesBombWorkbook(65'536, 100'000)), QStringLiteral("Stili.xlsx"));
        // Closed once the read has started, whether it is still under way or not.
        QVERIFY(page.waitFor([&] { return panel->letturaFogli() != nullptr; }));
        const std::shared_ptr<XlsxReadControl> reading = panel->letturaFogli();
        ModulePanel::close(page.frame->content());
        QVERIFY(page.closed());
        QVERIFY(!panel);
        QVERIFY(reading->isCancelled());
        QVERIFY(waitUntil([] { return kit::backgroundPool().waitForDone(0); }));
    }

    // Closing the panel while its workbook waits to be read calls the read off: it never
    // charges an element.
    void closingCallsOffTheWorkbookRead() {
        PanelPage page(*session_);
        std::shared_ptr<XlsxReadControl> reading;
        {
            HeldPool pool;
            QPointer<FileViewerPanel> panel =
                page.open(given(xlsxSample()), QStringLiteral("Computo.xlsx"));
            QVERIFY(page.waitFor([&] { return panel->isPreparing(); }));
            reading = panel->letturaFogli();
            QVERIFY(reading);
            ModulePanel::close(page.frame->content());
            QVERIFY(page.closed());
            QVERIFY(!panel);
        }
        kit::backgroundPool().waitForDone();
        QCOMPARE(reading->charged(), qint64(0));
        QVERIFY(reading->isCancelled());
        PanelPage::advance(16);
        QVERIFY(sent(kAccountsPath).isEmpty());
    }

    // "Apri con app" writes a file each time and the panel deletes them when it goes; a
    // refusal of the system says so and deletes its copy at once, and a launcher is never
    // written.
    void openingWithTheDefaultApplication() {
        PanelPage page(*session_);
        FileViewerPanel* panel = page.open(given("Ordine del giorno"), QStringLiteral("Note.txt"));
        QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));
        QVERIFY(pressIfEnabled(panel->apriButton()));
        QVERIFY(pressIfEnabled(panel->apriButton()));
        const QStringList paths = panel->temporaryPaths();
        QCOMPARE(paths.size(), 2);
        for (const QString& path : paths) QVERIFY(QFile::exists(path));
        QCOMPARE(platform_->urlOpener->opened.size(), 2);

        platform_->urlOpener->systemAccepts = false;
        QVERIFY(pressIfEnabled(panel->apriButton()));
        QCOMPARE(panel->temporaryPaths().size(), 2);
        QVERIFY(page.toasts().contains(QLatin1Char('!') + FileViewerPanel::noApplicationMessage()));
        // The copy no application took is not left behind.
        QCOMPARE(platform_->urlOpener->opened.size(), 3);
        const QFileInfo refused(platform_->urlOpener->opened.last().toLocalFile());
        QCOMPARE(refused.fileName(), QStringLiteral("vellutara_Note.txt"));
        QVERIFY(!refused.exists());
        QVERIFY(!QFileInfo::exists(refused.absolutePath()));

        QVERIFY(pressIfEnabled(panel->bar()->backButton()));
        QVERIFY(page.closed());
        // The default application gets its time to open the file first.
        QVERIFY(page.waitFor([&] {
            PanelPage::advance(1000);
            return !QFile::exists(paths[0]) && !QFile::exists(paths[1]);
        }));

        platform_->urlOpener->systemAccepts = true;
        FileViewerPanel* launcher =
            page.open(given("#!/bin/sh\nrm -rf ~\n"), QStringLiteral("installa.sh"));
        QVERIFY(page.waitFor([&] { return launcher->hasBytes(); }));
        const int openedBefore = int(platform_->urlOpener->opened.size());
        QVERIFY(pressIfEnabled(launcher->apriButton()));
        QVERIFY(launcher->temporaryPaths().isEmpty());
        QCOMPARE(int(platform_->urlOpener->opened.size()), openedBefore);
        const QStringList shown = page.toasts();
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](const QString& message) {
            return message.startsWith(QStringLiteral("!«installa.sh»"));
        }));
    }

    // The answer of an extraction: signers of any JSON kind become text; a document that is
    // not base64 is malformed.
    void extractionAnswer() {
        const DocumentoEstratto read = documentoEstratto(Json{{"contentBase64", "Y2lhbw=="},
                                                              {"name", "a.txt"},
                                                              {"mime", "text/plain"},
                                                              {"firmatari", {"Ada", 7, true}}});
        QCOMPARE(read.bytes, QByteArray("ciao"));
        QCOMPARE(read.firmatari, (QStringList{"Ada", "7", "true"}));
        QVERIFY(documentoEstratto(Json{{"contentBase64", ""}}).firmatari.isEmpty());
        QVERIFY_THROWS_EXCEPTION(DataError, documentoEstratto(Json{{"contentBase64", "@@@"}}));
        QVERIFY_THROWS_EXCEPTION(DataError, documentoEstratto(Json{{"name", "a.txt"}}));
    }

    // Pictures: a PDF, a workbook, a signed envelope, a failure, pictures that cannot be shown
    // (bytes that are none, a drawing named like a photo) and a workbook past the reader's limits
    // that could not be converted either, light and dark, on a desktop window and a phone.
    void pictures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        for (const char* kind :
             {"pdf", "pdf-ostile", "xlsx", "p7m", "errore", "immagine-illeggibile", "immagine-svg",
              "immagine-in-caricamento", "xlsx-troppo-grande", "stampa-rifiutata"}) {
            for (const bool dark : {false, true}) {
                for (const bool phone : {false, true}) {
                    QTest::addRow("%s %s %s", kind, dark ? "scuro" : "chiaro",
                                  phone ? "telefono" : "desktop")
                        << QString::fromLatin1(kind) << dark << phone;
                }
            }
        }
    }
    void pictures() {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        const QByteArray envelope = demoFile("01GF7DOCCONTRATTO");
        std::optional<HeldPool> held;
        host::PrintingPlugin realPrinting(nullptr);
        const auto fakeAgain = qScopeGuard([this] {
            platform_->printing->rasteriser = nullptr;
            platform_->printing->printer = nullptr;
        });
        const bool refused = kind == u"stampa-rifiutata";
        const bool full = kind == u"xlsx-troppo-grande" || kind == u"pdf-ostile" || refused;
        const QSize desktop = full ? QSize(1440, 900) : QSize(1100, 720);
        PanelPage page(*session_, dark ? VTokens::darkTokens() : VTokens::light(),
                       phone ? QSize(390, refused ? 844 : 780) : desktop);
        FileViewerPanel* panel = nullptr;
        if (kind == u"pdf" || kind == u"p7m") {
            const QByteArray pdf =
                runTask([](ApiClient* client, QByteArray bytes) -> QCoro::Task<QByteArray> {
                    const DocumentoEstratto estratto = co_await estraiP7m(
                        client, QStringLiteral("Contratto.pdf.p7m"), std::move(bytes));
                    co_return estratto.bytes;
                }(session_->client.get(), envelope));
            // The page the rasteriser would give, drawn here from the document itself.
            QBuffer source;
            source.setData(pdf);
            source.open(QIODevice::ReadOnly);
            QPdfDocument document;
            document.load(&source);
            const QSizeF points = document.pagePointSize(0);
            platform_->printing->pages = {
                document.render(0, (points * PdfView::kDpi / 72.0).toSize())};
            panel = kind == u"pdf" ? page.open(given(pdf), QStringLiteral("Contratto appalto.pdf"))
                                   : page.open(given(envelope), kContratto);
        } else if (kind == u"pdf-ostile") {
            // A page tree that loops, refused by the host's own rasteriser with its reason.
            platform_->printing->rasteriser = &realPrinting;
            panel = page.open(given(test::hostile_pdf::mutualKids()),
                              QStringLiteral("Contratto appalto.pdf"));
        } else if (refused) {
            // Behind AES-256 and a password asked for: "Stampa" says why not, with no dialog.
            platform_->printing->rasteriser = &realPrinting;
            platform_->printing->printer = &realPrinting;
            panel = page.open(given(test::hostile_pdf::encryptedPageUnpackingTo(
                                  1024, "segreto", test::hostile_pdf::Cipher::aes256)),
                              QStringLiteral("Contratto appalto.pdf"));
            QVERIFY(page.waitFor([&] { return panel->hasBytes(); }));
            QVERIFY(pressIfEnabled(panel->stampaButton()));
            QVERIFY2(page.waitFor([&] { return !page.toasts().isEmpty(); }),
                     qPrintable(page.toasts().join(u'|')));
            QCOMPARE(page.toasts(), QStringList{QStringLiteral(
                                        "!Il documento PDF è protetto da password; aprilo con "
                                        "un programma che la chieda")});
            QVERIFY(page.window.findChildren<QPrintDialog*>().isEmpty());
        } else if (kind == u"xlsx") {
            panel =
                page.open(given(xlsxSample()), QStringLiteral("Computo metrico Via Roma 12.xlsx"));
        } else if (kind == u"xlsx-troppo-grande") {
            connectMicrosoft(false);
            panel = page.open(given(test::stylesBombWorkbook(65'537, 10)),
                              QStringLiteral("Computo metrico Via Roma 12.xlsx"));
        } else if (kind == u"immagine-illeggibile") {
            panel = page.open(given("non è una foto"), QStringLiteral("Foto cantiere.jpg"));
            QVERIFY(page.waitFor([&] {
                auto* image = qobject_cast<ZoomImage*>(panel->bodyContent());
                return image && image->showing() == ZoomImage::Showing::unshowable;
            }));
        } else if (kind == u"immagine-svg") {
            // A drawing named like a photo: refused by its content, with the reason.
            panel =
                page.open(given(test::heavyDrawing()), QStringLiteral("Pianta piano terra.png"));
            QVERIFY(page.waitFor([&] {
                auto* image = qobject_cast<ZoomImage*>(panel->bodyContent());
                return image && image->showing() == ZoomImage::Showing::unshowable;
            }));
            QCOMPARE(qobject_cast<ZoomImage*>(panel->bodyContent())->refusal(),
                     PictureRefusal::vector);
        } else if (kind == u"immagine-in-caricamento") {
            // The pool held, so the picture is still being decoded when it is taken.
            held.emplace();
            panel = page.open(given(pictureBytes()), QStringLiteral("Foto cantiere.png"));
        } else {
            panel = page.open(given("garbage"), QStringLiteral("Contratto firmato.pdf.p7m"));
        }
        QVERIFY(page.waitFor([&] { return settledBody(panel); }));
        if (auto* view = qobject_cast<PdfView*>(panel->bodyContent()))
            QVERIFY(page.waitFor([&] { return !view->isLoading(); }));
        if (kind == u"pdf-ostile") {
            auto* view = qobject_cast<PdfView*>(panel->bodyContent());
            QVERIFY(view && view->errorText());
            QCOMPARE(*view->errorText(), host::PdfStructure::loopMessage());
        }
        PanelPage::advance(500);
        const QImage shot = page.window.grab().toImage();
        if (auto* image = qobject_cast<ZoomImage*>(panel->bodyContent()))
            QCOMPARE(image->showing(),
                     held ? ZoomImage::Showing::decoding : ZoomImage::Showing::unshowable);
        held.reset();
        // A white page fills much of the picture; the frame around it follows the theme.
        VERIFY_SHOT(test::themeFault(shot, dark, test::placeIn(panel->bar(), &page.window)));
        VERIFY_SHOT(test::contrastFault(
            shot, test::placeIn(panel->bar()->titleLabel(), &page.window), 3.0));
        QVERIFY(test::saveShot(
            shot, QStringLiteral("file-viewer-%1-%2-%3.png")
                      .arg(kind, dark ? "dark" : "light", phone ? "phone" : "desktop")));
        if (refused) {
            // The toast whole in the window, its text read on it in either theme.
            const QList<VToast*> toasts = page.window.findChildren<VToast*>();
            QCOMPARE(toasts.size(), 1);
            const QRect place = test::placeIn(toasts.front(), &page.window);
            QVERIFY(page.window.rect().contains(place));
            VERIFY_SHOT(test::blankFault(shot, place));
            VERIFY_SHOT(test::contrastFault(shot, place, 4.5));
        }
        if (kind == u"xlsx-troppo-grande") {
            QVERIFY(panel->officeError());
            QWidget* said = test::labelled(panel->bodyContent(), *panel->officeError());
            QVERIFY(said && said->isVisible());
            // Every line of the message shown, the buttons under it in the middle.
            QVERIFY(said->height() >= said->heightForWidth(said->width()));
            QWidget* body = panel->bodyContent();
            auto* retry = test::labelled<VButton>(body, QStringLiteral("Riprova"));
            auto* open =
                test::labelled<VButton>(body, QStringLiteral("Apri con l’app predefinita"));
            QVERIFY(retry && open && retry->isVisible() && open->isVisible());
            const int before = retry->mapTo(body, QPoint(0, 0)).x();
            const int after = body->width() - open->mapTo(body, QPoint(open->width(), 0)).x();
            QVERIFY2(std::abs(before - after) <= 2,
                     qPrintable(QStringLiteral("%1 | %2").arg(before).arg(after)));
            VERIFY_SHOT(test::contrastFault(shot, test::placeIn(said, &page.window), 3.0));
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFileViewerPanel)
#include "tst_file_viewer_panel.moc"
