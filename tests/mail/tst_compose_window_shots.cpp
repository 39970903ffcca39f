// The compose window drawn light and dark, on a desktop window and on a phone: a new message
// with the mailbox's HTML signature, a continued reply draft with its quoted text, files and
// a drive share link in the attachment row, the documents a mail may attach, and the toast of
// a file over the send limit. Each picture reads as its theme and has its parts drawn;
// VELLUTARA_SHOTS keeps them for a look.

#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "fake_channels.h"
#include "kit/lazy_list.h"
#include "mail_window.h"
#include "screens/mail/compose_window.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/drive_attach_picker.h"

#include <QFile>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// Each scene passes its own `what`: two pictures in a row with the same one would get the same
// name, since phone and dark are fixed within a row.
QString composeShotName(const char* what, bool phone, bool dark) {
    return test::shotName(QStringLiteral("compose"), what, phone, dark);
}

// Kept as plain UTF-8 bytes, not a QString, because it goes straight into the stored draft's JSON.
// The adjacent literals join into one string with no line breaks between them.
const char kQuotedReply[] =
    "<div>Buongiorno Marco,<br>confermo il sopralluogo di venerdì alle 9:30.</div>"
    "<div><br></div><div>Giulia</div>"
    "<blockquote style=\"border-left:2px solid #ccc;padding-left:8px;color:#555\">"
    "<b>Da:</b> Marco Rossi<br>Possiamo vederci in cantiere venerdì mattina per il rilievo "
    "della copertura?</blockquote>";

}  // namespace

// Every data row plays four scenes one after another and takes five pictures, as the last scene is
// shot twice. Qt Test's checks return from the slot on failure, so a failed scene skips the later
// ones of its row, while the other rows still run.
class TestComposeWindowShots : public QObject {
    Q_OBJECT

    QTemporaryDir files_;

    // Makes a file of exactly `size` bytes, so a scene can steer the total that counts towards the
    // send limit. The files last as long as `files_`, beyond a single row; a later row asking for
    // the same name truncates and rewrites it.
    QString fileOf(const QString& name, qint64 size) {
        const QString path = files_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, 'x'));
        return path;
    }

private Q_SLOTS:
    // Runs before the first row; if the fonts fail to register, Qt Test runs none of the pictures.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addThemeRows(); }
    // Each scene has a block of its own, so nothing typed, opened or attached carries over to the
    // next. The platform is declared before the window and so outlives it when the block ends.
    void shots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        const QSize size = phone ? QSize(390, 780) : QSize(1100, 720);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        // The pictures are grabs of `window.scope`, so a widget's place has to be taken relative
        // to that same widget for blankFault to look at the right pixels.
        const auto inWindow = [](test::MailWindow& window, QWidget* widget) {
            return test::placeIn(widget, window.scope.get());
        };

        {
            // A new message with the HTML signature under the body.
            test::FakePlatform platform;
            test::MailWindow window;
            QVERIFY(window.start(size, tokens));
            auto* compose =
                window.add(new Compose({.accountId = test::MailWindow::kUfficio,
                                        .to = QStringLiteral("amministratore@lebetulle.it")}));
            // The composer gets its signature some time after it is made; a picture taken sooner
            // could have an empty preview and fail the blank check below.
            QVERIFY(waitUntil([&] { return !compose->signature().isEmpty(); }));
            compose->subject()->setText(QStringLiteral("Sopralluogo copertura capannone"));
            compose->body()->setText(
                QStringLiteral("Buongiorno,\nle confermo il sopralluogo di venerdì alle 9:30 "
                               "per il rilievo della copertura.\n\nCordiali saluti"));
            window.playOut();
            const QImage shot = window.scope->grab().toImage();
            // Saved before it is judged, so a picture that fails its checks can still be looked
            // at.
            QVERIFY(test::saveShot(shot, composeShotName("new", phone, dark)));
            VERIFY_SHOT(test::themeFault(shot, dark));
            VERIFY_SHOT(test::blankFault(shot, inWindow(window, compose->signaturePreview())));
            VERIFY_SHOT(test::blankFault(shot, inWindow(window, compose->attachmentRow())));
        }
        {
            // "Allega documento" open on the quotes and invoices a mail may attach, their rows
            // built as they come into view.
            test::FakePlatform platform;
            test::MailWindow window;
            QVERIFY(window.start(size, tokens));
            auto* compose = window.add(new Compose({.accountId = test::MailWindow::kUfficio}));
            // The menu is opened only once the invoices have come, so that its list has rows to
            // show.
            QVERIFY(waitUntil([&] { return !compose->fatture().empty(); }));
            compose->documentMenu()->state().open();
            window.playOut();
            QWidget* surface = compose->documentMenu()->state().surface();
            QVERIFY(surface);
            // Searched for under the menu's own surface, so that no other lazy list in the window
            // can be taken for it.
            auto* rows = surface->findChild<kit::LazyList*>();
            QVERIFY(rows);
            const QImage shot = window.scope->grab().toImage();
            QVERIFY(test::saveShot(shot, composeShotName("documents", phone, dark)));
            VERIFY_SHOT(test::themeFault(shot, dark));
            VERIFY_SHOT(test::blankFault(shot, inWindow(window, rows)));
        }
        {
            // A reply saved as a draft and continued: its quoted text is edited as it was.
            test::FakePlatform platform;
            test::MailWindow window;
            QVERIFY(window.start(size, tokens));
            // A reference into the service's store, not a copy: the edits below change what the
            // composer will load, so they must come before it is made.
            Json& draft = window.service.service().store().area(
                QStringLiteral("mailbox"))["folders"]["3"]["drafts"][0];
            draft["subject"] = "RE: Sopralluogo copertura";
            draft["body"]["content"] = kQuotedReply;
            auto* compose = window.add(
                new Compose({.accountId = test::MailWindow::kUfficio,
                             .draftId = QString::fromStdString(draft["id"].get<std::string>())}));
            QVERIFY(waitUntil([&] { return !compose->body()->text().isEmpty(); }));
            window.playOut();
            const QImage shot = window.scope->grab().toImage();
            QVERIFY(test::saveShot(shot, composeShotName("draft", phone, dark)));
            VERIFY_SHOT(test::themeFault(shot, dark));
            // The opposite of the new message above, where the row must be drawn: this draft has
            // nothing attached, so the row must be hidden.
            QVERIFY(!compose->attachmentRow()->isVisible());
        }
        {
            // Files and a drive file too big to attach, sent as a link; then one more file
            // that would pass the limit.
            test::FakePlatform platform;
            test::MailWindow window;
            QVERIFY(window.start(size, tokens));
            auto* compose =
                window.add(new Compose({.accountId = test::MailWindow::kUfficio,
                                        .to = QStringLiteral("amministratore@lebetulle.it")}));
            compose->subject()->setText(QStringLiteral("Documentazione cantiere Le Betulle"));
            // Together 2,799,990 bytes, which must fit; the 200,000 of the later drawing make it
            // 2,999,990, which must not. Keep both sums on their side of the limit when changing a
            // size.
            platform.filePanels->openPaths = {
                fileOf(QStringLiteral("Computo metrico estimativo lotto B con varianti.pdf"),
                       1'400'000),
                fileOf(QStringLiteral("Foto sopralluogo.jpg"), 1'399'990)};
            compose->pickFiles();
            QVERIFY(waitUntil([&] { return compose->files().size() == 2; }));
            compose->pickFromDrive();
            DriveAttachPicker* picker = nullptr;
            // Each try moves the window on by a frame and looks the picker up afresh, since the
            // dialog, the picker in it and its entries may each appear on a different try.
            QVERIFY(waitUntil([&] {
                window.advance(test::StandInApp::kFrame);
                VDialogRoute* route = window.openDialog();
                picker = route ? route->page()->findChild<DriveAttachPicker*>() : nullptr;
                return picker && !picker->isLoading() && picker->items();
            }));
            window.playOut();
            auto* list = picker->findChild<kit::LazyList*>(QStringLiteral("entries"));
            // A row with no widget, or one that is not a menu item, is skipped. If the entry is
            // never found nothing is picked here, and the scene fails at a later wait.
            for (int row = 0; list && row < list->rowCount(); ++row) {
                auto* item = qobject_cast<VMenuItem*>(list->rowWidget(row));
                if (item && item->options().label == QStringLiteral("Note riunione.txt"))
                    item->activate();
            }
            window.settle();
            // Kept to tell the picker's dialog from the one that follows it.
            VDialogRoute* route = window.openDialog();
            for (VButton* button : route->page()->findChildren<VButton*>()) {
                if (button->options().label == QStringLiteral("Allega 1"))
                    button->activate();
            }
            // This also holds when no dialog is open at all, so the check after playOut makes sure
            // that the question about the link has really appeared.
            QVERIFY(waitUntil([&] {
                window.advance(test::StandInApp::kFrame);
                return window.openDialog() != route;
            }));
            window.playOut();
            QVERIFY(window.openDialog());
            // The words are matched as part of the rich label, so markup around them does not
            // matter.
            for (VButton* button : window.openDialog()->page()->findChildren<VButton*>()) {
                if (button->options().richLabel.contains(QStringLiteral("OK, usa il link")))
                    button->activate();
            }
            QVERIFY(waitUntil([&] { return compose->links().size() == 1; }));
            window.playOut();
            // Hidden, not deleted: they stay out of the picture but are still found as children of
            // the scope.
            for (VToast* toast : window.scope->findChildren<VToast*>()) toast->hide();
            const QImage shot = window.scope->grab().toImage();
            QVERIFY(test::saveShot(shot, composeShotName("attachments", phone, dark)));
            VERIFY_SHOT(test::themeFault(shot, dark));
            // Two files and one link: the drive file is counted in links(), not in files().
            QCOMPARE(compose->chips().size(), 3);
            // The row scrolls sideways: on a phone only the first chips are in view.
            VERIFY_SHOT(test::blankFault(shot, inWindow(window, compose->chips().first())));

            platform.filePanels->openPaths = {fileOf(QStringLiteral("Rilievo.dwg"), 200'000)};
            // Counted rather than taken as zero, because toasts hidden above may still be there;
            // only a number above this one shows that a new toast has come.
            const qsizetype toasts = window.scope->findChildren<VToast*>().size();
            compose->pickFiles();
            QVERIFY(
                waitUntil([&] { return window.scope->findChildren<VToast*>().size() > toasts; }));
            window.playOut();
            const QImage refused = window.scope->grab().toImage();
            QVERIFY(test::saveShot(refused, composeShotName("over-limit", phone, dark)));
            VERIFY_SHOT(test::themeFault(refused, dark));
            // The refused file was not added, and the two attached before it are kept.
            QCOMPARE(compose->files().size(), 2);
        }
    }
};

VELLUTARA_TEST_MAIN(TestComposeWindowShots)
#include "tst_compose_window_shots.moc"
