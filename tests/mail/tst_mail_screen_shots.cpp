// The mailbox page drawn light and dark, on a desktop window and on a phone: the inbox with its
// reader (the phone: the list, then the reading view), the bulk bar over a selection, and the
// compose window with its header, and a list that could not be read with its "Riprova". Each
// picture reads as its theme and has its parts drawn; VELLUTARA_SHOTS keeps them for a look.

#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "fake_channels.h"
#include "labelled.h"
#include "mail_window.h"
#include "screens/mail/compose_window.h"
#include "screens/mail/mail_folder_pane.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/mail_rows.h"
#include "screens/mail/mail_screen.h"
#include "shots.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

QString mailScreenShotName(const char* what, bool phone, bool dark) {
    return test::shotName(QStringLiteral("mail-screen"), what, phone, dark);
}

}  // namespace

class TestMailScreenShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addThemeRows(); }
    void shots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        const QSize size = phone ? QSize(390, 800) : QSize(1280, 800);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        test::FakePlatform platform;
        test::MailWindow window;
        QVERIFY(window.start(size, tokens));
        const auto place = [&window](QWidget* widget) {
            return test::placeIn(widget, window.scope.get());
        };
        auto* screen = window.add(new MailScreen);
        QVERIFY(waitUntil([&] {
            window.advance(test::StandInApp::kFrame);
            return screen->accounts() && !screen->isLoading() &&
                   (phone || (screen->reader() && !screen->reader()->isLoading()));
        }));
        window.playOut();

        // The inbox: on a desktop with the first message in the reader.
        const QImage inbox = window.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(inbox, dark));
        VERIFY_SHOT(test::blankFault(inbox, place(screen->list())));
        if (!phone) {
            VERIFY_SHOT(test::blankFault(inbox, place(screen->folderPane())));
            VERIFY_SHOT(test::blankFault(inbox, place(screen->reader())));
            VERIFY_SHOT(test::contrastFault(inbox, place(screen->folderPane()), 3.0));
        }
        QVERIFY(test::saveShot(inbox, mailScreenShotName("inbox", phone, dark)));

        // A selection: the bulk bar over the list.
        screen->toggleSelected(screen->messages().at(0).s("id"));
        screen->toggleSelected(screen->messages().at(2).s("id"));
        window.playOut();
        const QImage bulk = window.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(bulk, dark));
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("2 selezionati")));
        QVERIFY(test::saveShot(bulk, mailScreenShotName("bulk", phone, dark)));
        screen->clearSelection();
        window.playOut();

        // On a phone, the reading view of a tapped message.
        if (phone) {
            screen->openRow(screen->messages().front());
            QVERIFY(waitUntil([&] {
                window.advance(test::StandInApp::kFrame);
                return screen->reader() && !screen->reader()->isLoading();
            }));
            window.playOut();
            const QImage reading = window.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(reading, dark));
            VERIFY_SHOT(test::blankFault(reading, place(screen->reader())));
            QVERIFY(test::saveShot(reading, mailScreenShotName("reading", phone, dark)));
            screen->closeMessage();
            window.playOut();
        }

        // The compose window in the page's place, the header its own.
        screen->newMessage();
        QVERIFY(waitUntil([&] {
            window.advance(test::StandInApp::kFrame);
            return screen->compose() && !screen->compose()->signature().isEmpty();
        }));
        screen->compose()->to()->setText(QStringLiteral("amministratore@lebetulle.it"));
        screen->compose()->subject()->setText(QStringLiteral("Sopralluogo di venerdì"));
        window.playOut();
        const QImage compose = window.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(compose, dark));
        VERIFY_SHOT(test::blankFault(compose, place(screen->compose())));
        QVERIFY(test::labelled<VButton>(screen, QStringLiteral("Invia")));
        QVERIFY(test::saveShot(compose, mailScreenShotName("compose", phone, dark)));
    }

    // A message list that could not be read: the message with its "Riprova", which lists the
    // folder once the service answers.
    void failedList_data() { test::addThemeRows(); }
    void failedList() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        const QSize size = phone ? QSize(390, 800) : QSize(1280, 800);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        test::FakePlatform platform;
        test::MailWindow window;
        window.service.addRule({.method = "GET",
                                .path = "/api/webchat/connectors/microsoft365/3/mail",
                                .action = service::ControlRule::Action::Status});
        QVERIFY(window.start(size, tokens));
        auto* screen = window.add(new MailScreen);
        QVERIFY(waitUntil([&] {
            window.advance(test::StandInApp::kFrame);
            return screen->accounts() && !screen->isLoading() && screen->hasListError();
        }));
        window.playOut();
        const QImage failed = window.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(failed, dark));
        QVERIFY(test::saveShot(failed, mailScreenShotName("failed", phone, dark)));
        VButton* retry = test::labelled<VButton>(screen, QStringLiteral("Riprova"));
        QVERIFY(retry && !retry->isCollapsed());
        VERIFY_SHOT(test::blankFault(failed, test::placeIn(retry, window.scope.get())));

        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            window.advance(test::StandInApp::kFrame);
            return !screen->isLoading() && !screen->hasListError() && !screen->messages().empty();
        }));
        QVERIFY(!test::labelled<VButton>(screen, QStringLiteral("Riprova")));
    }
};

VELLUTARA_TEST_MAIN(TestMailScreenShots)
#include "tst_mail_screen_shots.moc"
