// The mail kit drawn light and dark, on a desktop window and on a phone: the recipient input
// with its suggestions open, the composer with both copy rows, the HTML signature and the
// attachment chips, and the PDF panel's composer face beside its preview. Each picture reads
// as its theme and has its parts drawn; VELLUTARA_SHOTS keeps them for a look.

#include "controls/safe_html_view.h"
#include "controls/v_button.h"
#include "controls/v_menu.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "fake_channels.h"
#include "mail_window.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/recipient_input.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// Builds a one-page PDF in memory: the painter draws on the writer, the writer writes to the
// buffer, and the buffer fills `bytes`. The result stands both for the panel's own document and
// for its extra attachment.
QByteArray quotePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(18);
    painter.setFont(font);
    // Positions are in the writer's units, 1200 to the inch by default: 400 is a third of an inch,
    // and the 8000 wide frame is about 6.7 inches, which fits an A4 page.
    painter.drawText(400, 800, QStringLiteral("Preventivo 7/2026 — Edil Ferri S.r.l."));
    painter.drawRect(400, 1200, 8000, 3000);
    // Ending the painter makes the writer finish the file while `bytes` is still being filled.
    // Left to the destructors, that would happen only after the return value had been formed.
    painter.end();
    return bytes;
}

QString kitShotName(const char* what, bool phone, bool dark) {
    return test::shotName(QStringLiteral("mail"), what, phone, dark);
}

}  // namespace

// Each data row runs two scenes in turn, the composer and the PDF panel, each in its own block so
// that the first window is gone before the second is built.
class TestMailShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the first picture, since text drawn without the bundled fonts would differ from
    // one machine to another. When it fails, Qt Test skips the test functions.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addThemeRows(); }
    void shots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        const QSize size = phone ? QSize(390, 780) : QSize(1180, 760);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        // Gives a widget's place relative to `window.scope`, the same widget the pictures are
        // grabbed from, so the area checked and the picture share their coordinates. The window is
        // a parameter because each scene has its own.
        const auto inWindow = [](test::MailWindow& window, QWidget* widget) {
            return test::placeIn(widget, window.scope.get());
        };

        {
            // The composer, both copy rows open, with the mailbox's HTML signature and chips.
            test::MailWindow window;
            QVERIFY(window.start(size, tokens));
            auto* composer = window.add(new MailComposer(
                {.to = QStringLiteral("amministratore@lebetulle.it, "),
                 .subject = QStringLiteral("Preventivo 7/2026 – rifacimento copertura capannone"),
                 .body = QStringLiteral("Buongiorno,\nin allegato il preventivo richiesto per il "
                                        "rifacimento della copertura.\n\nCordiali saluti"),
                 .attachmentLabels = {QStringLiteral("Preventivo 7-2026.pdf"),
                                      QStringLiteral("Computo metrico estimativo lotto B con "
                                                     "varianti e lattonerie.pdf")},
                 .title = QStringLiteral("Invia per email")}));
            // The signature arrives after the composer is built, so grabbing before it is there
            // would leave `signatureView()` with nothing to show to the blank check.
            QVERIFY(waitUntil([&] { return !composer->signature().isEmpty(); }));
            test::clickThroughWindow(composer->ccToggle());
            test::clickThroughWindow(composer->ccnToggle());
            composer->cc()->setText(QStringLiteral("contabilita@studiocolombo.it"));
            // Lets the opened copy rows come to rest before the grab; a picture taken halfway
            // would measure them in passing positions.
            window.playOut();
            const QImage shot = window.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            VERIFY_SHOT(test::blankFault(shot, inWindow(window, composer->signatureView())));
            VERIFY_SHOT(test::blankFault(shot, inWindow(window, composer->chips().first())));
            VERIFY_SHOT(test::contrastFault(shot, inWindow(window, composer->ccRow()), 3.0));
            QVERIFY(test::saveShot(shot, kitShotName("composer", phone, dark)));

            // The recipient input with the address book's suggestions under it.
            composer->to()->setText(QString());
            composer->toInput()->field()->editor()->setFocus();
            // The field was emptied above, so this one letter is the whole query. It has to match
            // at least two addresses, because the contrast check below reads the second row.
            QTest::keyClicks(composer->toInput()->field()->editor(), QStringLiteral("e"));
            QVERIFY(waitUntil([&] { return !composer->toInput()->rows().isEmpty(); }));
            window.playOut();
            const QImage list = window.scope->grab().toImage();
            // Saved ahead of the checks, so a list that fails on theme or contrast still leaves
            // its picture to look at.
            QVERIFY(test::saveShot(list, kitShotName("recipients", phone, dark)));
            VERIFY_SHOT(test::themeFault(list, dark));
            VERIFY_SHOT(test::contrastFault(
                list, inWindow(window, composer->toInput()->rows().at(1)), 3.0));
        }
        {
            // The PDF panel's composer face beside the preview.
            test::FakePlatform platform;
            test::MailWindow window;
            QVERIFY(window.start(size, tokens));
            const QByteArray pdf = quotePdf();
            auto* panel = window.add(new PdfMailPanel(
                {.title = QStringLiteral("Preventivo 7/2026"),
                 .fileName = QStringLiteral("Preventivo 7-2026.pdf"),
                 .generate = [pdf]() -> QCoro::Task<QByteArray> { co_return pdf; },
                 .composerBuilder =
                     [](QWidget*, std::function<void()> back,
                        std::function<QCoro::Task<QByteArray>()>) {
                         // Of its three arguments the builder uses only `back`, passed on as
                         // `onBack`; the attachment is named by its label alone.
                         return new MailComposer(
                             {.to = QStringLiteral("amministratore@lebetulle.it"),
                              .subject = QStringLiteral("Preventivo 7/2026"),
                              .body = QStringLiteral("Buongiorno,\nin allegato il preventivo."),
                              .onBack = back,
                              .attachmentLabels = {QStringLiteral("Preventivo 7-2026.pdf")},
                              .title = QStringLiteral("Invia per email")});
                     },
                 .extraAttachments = {{.id = QStringLiteral("computo"),
                                       .label = QStringLiteral("Computo metrico"),
                                       .fileName = QStringLiteral("Computo.pdf"),
                                       .bytes = pdf}}}));
            // `pdfBytes()` has no value until the `generate` coroutine has delivered, and the
            // preview has no page to draw before that.
            QVERIFY(waitUntil([&] { return panel->pdfBytes().has_value(); }));
            window.playOut();
            const QImage preview = window.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(preview, dark));
            QVERIFY(test::saveShot(preview, kitShotName("pdf-preview", phone, dark)));
            test::clickThroughWindow(panel->mailButton());
            window.playOut();
            // The first playOut lets the panel turn to its composer, which is then asked for its
            // signature; the second lets the layout settle around the signature before the grab.
            QVERIFY(waitUntil([&] { return !panel->split()->composer()->signature().isEmpty(); }));
            window.playOut();
            const QImage face = window.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(face, dark));
            VERIFY_SHOT(test::blankFault(face, inWindow(window, panel->split()->composer())));
            QVERIFY(test::saveShot(face, kitShotName("pdf-mail", phone, dark)));
        }
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the output of moc has to be included
// after it, or its meta-object would not be linked in.
VELLUTARA_TEST_MAIN(TestMailShots)
#include "tst_mail_shots.moc"
