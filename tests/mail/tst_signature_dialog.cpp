// The signature dialog against the stand-in mailbox: the text rules of its buttons and of the
// clipboard import, the stored signature read into the field and saved back, a failed read that
// never offers an empty field to save over the stored signature, a failed save that keeps the
// dialog and the text, and the pictures light and dark.

#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/mail_api.h"
#include "dialogs.h"
#include "kit/overlay_layer.h"
#include "labelled.h"
#include "mail_window.h"
#include "read_faults.h"
#include "screens/mail/signature_dialog.h"
#include "shots.h"
#include "suite_main.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

using namespace vellutara;
using test::settle;
using test::waitUntil;

namespace {

// The 3 is the connector id, the same one emptySignature() passes to api->signature(), and the
// path must stay that of the mailbox the dialog is opened for, MailWindow::kUfficio. Rules and
// request checks both match on it.
const QByteArray kPath = "/api/webchat/connectors/microsoft365/3/signature";

}  // namespace

// The three data-driven text tests call the signature functions directly and need no window. The
// others build a fresh MailWindow in window_, drive the dialog with mouse clicks, then compare the
// field, the toasts and what the service received. Dialog pointers are only borrowed, so window_
// has to live until a test has finished with them.
class TestSignatureDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;

    // Error toasts get the suffix " (errore)", so one string comparison checks both the wording
    // and the kind of toast. A page without an overlay layer gives an empty list.
    QStringList toasts() const {
        QStringList messages;
        kit::OverlayLayer* layer = kit::OverlayLayer::of(window_->page);
        for (kit::OverlayEntry* entry : layer ? layer->entries() : QList<kit::OverlayEntry*>()) {
            if (auto* shown = qobject_cast<VToast*>(entry->content()))
                messages << shown->message() +
                                (shown->isError() ? QStringLiteral(" (errore)") : QString());
        }
        return messages;
    }
    // Polls, because the toast follows an asynchronous reply. The match is on the whole string:
    // "Firma salvata." would not match the same message shown as an error.
    bool toastShown(const QString& message) {
        return waitUntil([&] {
            settle(16);
            return toasts().contains(message);
        });
    }
    // Returns null when the window does not start or no dialog appears, so callers check the
    // result before using it.
    SignatureDialog* open(const VTokens& tokens = VTokens::light(), QSize size = QSize(900, 720)) {
        window_ = std::make_unique<test::MailWindow>();
        if (!window_->start(size, tokens))
            return nullptr;
        showSignatureDialog(window_->page, test::MailWindow::kUfficio);
        SignatureDialog* dialog = nullptr;
        // showSignatureDialog() hands nothing back, so the dialog is looked up again on each pass.
        // Loading has to be over before a test sets its own text, since the read fills the same
        // field.
        waitUntil([&] {
            settle(16);
            dialog = shownDialog();
            return dialog && !dialog->isLoading();
        });
        settle(400);
        return dialog;
    }
    bool dialogOpen() { return shownDialog() != nullptr; }
    // Searches the widgets of the whole application, not just window_. The visibility check keeps
    // out a dialog that is hidden but not yet destroyed, which is what lets dialogOpen() turn
    // false on closing.
    static SignatureDialog* shownDialog() {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* dialog = qobject_cast<SignatureDialog*>(widget);
                dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs after each data row, failed ones included, so that shownDialog() cannot find a dialog
    // left from the row before.
    void cleanup() { window_.reset(); }

    void wrapping_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected");  // "-" for no change
        QTest::newRow("no selection") << "Cordiali Saluti" << 9 << 9 << "-";
        // Offsets count characters and the end is exclusive: "Cordiali " takes 0 to 8, so 9 to 15
        // is exactly "Saluti".
        QTest::newRow("word") << "Cordiali Saluti" << 9 << 15 << "Cordiali <b>Saluti</b>";
        QTest::newRow("backwards") << "Cordiali Saluti" << 15 << 9 << "Cordiali <b>Saluti</b>";
        // Offsets outside the text are refused, not clamped: -1 to 4 does not wrap "Cord", and 1
        // to 9 in the three letters of "abc" does not wrap "bc".
        QTest::newRow("negative") << "Cordiali Saluti" << -1 << 4 << "-";
        QTest::newRow("past the end") << "abc" << 1 << 9 << "-";
    }
    void wrapping() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, expected);
        const auto got = signature::wrapped(text, start, end, QStringLiteral("b"));
        // wrapped() returns no value when there is nothing to do; the dash stands for that in the
        // table.
        QCOMPARE(got.value_or(QStringLiteral("-")), expected);
    }

    void clearing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected");
        const QString html = QStringLiteral("<div><b>Giulia</b> <i>Ferri</i></div>");
        // An empty selection, here 0 to 0, means the whole text.
        QTest::newRow("whole text") << html << 0 << 0 << "Giulia Ferri";
        // Only the tags wholly inside the selection go: "<i>Ferri</i>" is 19..31.
        QTest::newRow("selection") << html << 19 << 31 << "<div><b>Giulia</b> Ferri</div>";
        // A selection cutting a tag in half leaves that tag alone.
        QTest::newRow("half a tag") << html << 20 << 31 << "<div><b>Giulia</b> <i>Ferri</div>";
    }
    void clearing() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, expected);
        QCOMPARE(signature::withoutTags(text, start, end), expected);
    }

    void clipboard_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<bool>("error");
        QTest::newRow("empty") << ""
                               << "" << true;
        // Without tags each line becomes its own div, a blank line becomes a div holding a break,
        // and &, < and > are escaped. "<035>" does not count as a tag.
        QTest::newRow("plain lines") << "Giulia Ferri\n\nTel & fax <035>"
                                     << "<div>Giulia Ferri</div><div><br></div>"
                                        "<div>Tel &amp; fax &lt;035&gt;</div>"
                                     << false;
        // A single real tag makes the whole clipboard HTML, appended as it is: the bare & is not
        // escaped and no div is added.
        QTest::newRow("one tag") << "Giulia <b>Ferri</b> & soci"
                                 << "Giulia <b>Ferri</b> & soci" << false;
    }
    void clipboard() {
        QFETCH(QString, clipboard);
        QFETCH(QString, appended);
        QFETCH(bool, error);
        const signature::Import import = signature::fromClipboard(clipboard);
        QCOMPARE(import.appended, appended);
        QCOMPARE(import.error, error);
    }

    // The stored signature fills the field; the buttons edit the selection; the clipboard
    // appends; "Salva firma" stores the text, says so and closes.
    void editsAndSaves() {
        SignatureDialog* dialog = open();
        QVERIFY(dialog);
        VTextController* html = dialog->controller();
        QVERIFY(html->text().startsWith(QStringLiteral("<table")));
        QVERIFY(dialog->field()->isVisible());

        // A known text replaces the stored table so that the offsets 9 to 15 select "Saluti".
        html->setText(QStringLiteral("Cordiali Saluti"));
        html->setSelection(9, 15);
        QTest::mouseClick(test::labelled<QWidget>(dialog, QStringLiteral("Grassetto")),
                          Qt::LeftButton);
        QCOMPARE(html->text(), QStringLiteral("Cordiali <b>Saluti</b>"));
        QVERIFY(dialog->previewHtml().contains(QStringLiteral("<b>Saluti</b>")));

        QApplication::clipboard()->setText(QStringLiteral("Via Roma 1"));
        QTest::mouseClick(test::labelled<QWidget>(dialog, QStringLiteral("Importa dagli appunti")),
                          Qt::LeftButton);
        QCOMPARE(html->text(), QStringLiteral("Cordiali <b>Saluti</b><div>Via Roma 1</div>"));
        QVERIFY(toastShown(QStringLiteral(
            "Importato come testo semplice: negli appunti non c'era formattazione HTML.")));

        QTest::mouseClick(test::labelled<QWidget>(dialog, QStringLiteral("Rimuovi formattazione")),
                          Qt::LeftButton);
        // The div around the imported line goes with the bold tags and nothing takes its place, so
        // the two pieces run together.
        QCOMPARE(html->text(), QStringLiteral("Cordiali SalutiVia Roma 1"));

        // Forgets earlier requests, so that the body compared below can only come from this save.
        window_->service.clearReceived();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(toastShown(QStringLiteral("Firma salvata.")));
        // Asks dialogOpen() and not the dialog pointer, which may no longer be valid once the
        // dialog has closed.
        QVERIFY(waitUntil([&] {
            settle(16);
            return !dialogOpen();
        }));
        QCOMPARE(QString::fromStdString(window_->lastBody(QString::fromLatin1(kPath)).dump()),
                 QStringLiteral(R"({"signature":"Cordiali SalutiVia Roma 1"})"));
    }

    // An emptied field shows the grey dash and saves an empty signature.
    void emptySignature() {
        SignatureDialog* dialog = open();
        QVERIFY(dialog);
        dialog->controller()->clear();
        QVERIFY(
            dialog->previewHtml().contains(QStringLiteral("<span style=\"color:#888\">—</span>")));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(toastShown(QStringLiteral("Firma salvata.")));
        // Reads the signature back through the API, which shows that the dash belongs to the
        // preview and is not what gets stored.
        const auto api = window_->container().read(mailApiProvider);
        QCOMPARE(test::runTask(api->signature(3)), QString());
    }

    // However the read fails, no field is offered and "Salva firma" stores nothing; "Riprova"
    // reads again and then the stored signature is there to edit.
    void failedRead_data() { test::addReadFaultRows(); }
    // Does not use open(), which waits for loading to end and leaves no room for a fault: the
    // time-out has to be set before start(), and the rule added before the dialog sends its read.
    void failedRead() {
        QFETCH(service::ControlRule::Action, fault);
        window_ = std::make_unique<test::MailWindow>();
        window_->receiveTimeoutMs = test::kHungReadTimeoutMs;
        QVERIFY(window_->start());
        window_->service.addRule(test::failedRead(kPath, fault));
        showSignatureDialog(window_->page, test::MailWindow::kUfficio);
        SignatureDialog* dialog = nullptr;
        // The longer limit leaves room for a read that fails only when the receive time-out runs
        // out.
        QVERIFY(waitUntil(
            [&] {
                settle(16);
                dialog = shownDialog();
                return dialog && dialog->loadFailed();
            },
            10000));
        settle(300);
        QVERIFY(!dialog->field()->isVisible());
        window_->service.clearReceived();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Gives a wrongly sent save time to reach the service; checked at once, the empty list
        // would prove nothing.
        settle(300);
        QVERIFY(window_->sent("POST", QString::fromLatin1(kPath)).isEmpty());
        QVERIFY(dialogOpen());

        // The fault rule is not removed here, so the second read succeeds only because the rule
        // from test::failedRead() no longer applies to it.
        QTest::mouseClick(test::labelled<QWidget>(dialog, QStringLiteral("Riprova")),
                          Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            settle(16);
            // Both conditions are needed: a failed read is not loading either, so the first alone
            // could hold before the retry has begun.
            return !dialog->isLoading() && !dialog->loadFailed();
        }));
        QVERIFY(dialog->controller()->text().startsWith(QStringLiteral("<table")));
        QVERIFY(dialog->field()->isVisible());
    }

    void failedSave() {
        SignatureDialog* dialog = open();
        QVERIFY(dialog);
        dialog->controller()->setText(QStringLiteral("Nuova firma"));
        // Only POST is matched, so reads of the same path are left alone. The toast expected below
        // is the dialog's own sentence, not the "Guasto." of this reply.
        window_->service.addRule(service::Json{{"method", "POST"},
                                               {"path", kPath.toStdString()},
                                               {"action", "status"},
                                               {"status", 500},
                                               {"body", service::Json{{"message", "Guasto."}}}});
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(toastShown(QStringLiteral("Salvataggio firma non riuscito. (errore)")));
        QVERIFY(dialogOpen());
        QVERIFY(!dialog->isSaving());
        QCOMPARE(dialog->controller()->text(), QStringLiteral("Nuova firma"));
    }

    void shots_data() { test::addThemeRows(); }
    void shots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        SignatureDialog* dialog = open(dark ? VTokens::darkTokens() : VTokens::light(),
                                       phone ? QSize(390, 760) : QSize(1000, 720));
        QVERIFY(dialog);
        // The picture is taken of the scope, the same widget placeIn() measures from below, so the
        // paper's rectangle can be used directly on the image.
        const QImage image = window_->scope->grab().toImage();
        test::saveShot(image, test::shotName(QStringLiteral("mail"), "signature", phone, dark));
        QVERIFY(test::insideParent(dialog->preview()));
        // The preview is white paper with dark ink in either theme.
        const QRect paper = test::placeIn(dialog->preview(), window_->scope.get());
        QVERIFY(test::luminance(test::groundColour(image, paper)) > 0.9);
        // An empty string means no fault. Brightness alone would also pass for a preview that drew
        // nothing on its paper.
        QCOMPARE(test::blankFault(image, paper), QString());
    }
};

VELLUTARA_TEST_MAIN(TestSignatureDialog)
#include "tst_signature_dialog.moc"
