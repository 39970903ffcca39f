// A working day in the shell, through the whole App and its real controls against the stand-in:
// sign in with the two-factor code, move through five modules by the sidebar, switch company,
// open both bells, open a mail notification (which marks the mail read), and sign out. Then the
// sidebar's current entry kept in sight, and a link to a page the App lacks kept in the frame.

#include "controls/otp_field.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "labelled.h"
#include "layout/app_shell.h"
#include "layout/app_sidebar_panel.h"
#include "layout/module_scaffold.h"
#include "layout/notification_bells.h"
#include "layout/side_menu_button.h"
#include "layout/sidebar_column.h"
#include "layout/sidebar_parts.h"
#include "layout/top_bar.h"
#include "screens/auth/sign_in_screen.h"
#include "screens/module_placeholder.h"
#include "shots.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "whole_app.h"
#include "widgets/company_picker.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

SideMenuButton* sidebarEntry(QWidget* shell, const QString& label) {
    for (SideMenuButton* button : shell->findChildren<SideMenuButton*>()) {
        if (button->label() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

}  // namespace

class TestShellJourney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void aDayInTheShell() {
        test::WholeApp app;
        QVERIFY(app.show());
        QVERIFY(app.passUntil([&] { return app.page<SignInScreen>() != nullptr; }));
        QVERIFY(app.passUntil([&] { return app.app->splash()->isGone(); }));

        // Sign in with e-mail, password and the code.
        SignInScreen* signIn = app.page<SignInScreen>();
        test::WholeApp::type(test::labelled<VFormField>(signIn, QStringLiteral("Email")),
                             demo::kOwnerEmail);
        test::WholeApp::type(test::labelled<VFormField>(signIn, QStringLiteral("Password")),
                             demo::kPassword);
        QTest::mouseClick(test::labelled<VButton>(signIn, QStringLiteral("Accedi")),
                          Qt::LeftButton);
        QVERIFY(app.passUntil([&] { return signIn->step() == SignInScreen::Step::totp; }));
        QTest::keyClicks(test::labelled<OtpField>(signIn, OtpField::accessibleLabel())->editor(),
                         demo::kTotpCode);
        QVERIFY(app.passUntil([&] { return app.shell() && app.shell()->page(); }));
        AppShell* shell = app.shell();
        QVERIFY(!shell->isPhoneLayout());

        // Five modules by the sidebar: the location, the active entry and the page follow.
        const QList<std::pair<QString, QString>> modules{
            {QStringLiteral("Clienti"), QStringLiteral("/clienti")},
            {QStringLiteral("Preventivi"), QStringLiteral("/preventivi")},
            {QStringLiteral("Fatture di Vendita"), QStringLiteral("/fatture")},
            {QStringLiteral("Registro Lavori"), QStringLiteral("/registro-lavori")},
            {QStringLiteral("Dashboard"), QStringLiteral("/")},
        };
        for (const auto& [label, path] : modules) {
            SideMenuButton* entry = nullptr;
            QVERIFY2(app.passUntil([&] { return (entry = sidebarEntry(shell, label)); }),
                     qPrintable(label));
            entry->activate();
            QVERIFY2(app.passUntil([&] {
                // A module still to be written shows its placeholder, a written one its frame.
                auto* placeholder = app.page<ModulePlaceholder>();
                ModuleScaffold* frame = ModuleScaffold::last();
                const bool shown = (placeholder && placeholder->isVisible()) ||
                                   (frame && frame->isVisible() && frame->title() == label);
                return app.location() == path && shown;
            }),
                     qPrintable(label + u' ' + app.location()));
            QVERIFY(sidebarEntry(shell, label)->active());
        }

        // Switch company through the sidebar's switcher and the picker.
        auto* switcher = shell->findChild<sidebar::CompanySwitcher*>();
        QVERIFY(switcher);
        switcher->activate();
        CompanyPicker* picker = nullptr;
        QVERIFY(app.passUntil([&] { return (picker = app.view.findChild<CompanyPicker*>()); }));
        CompanyCard* other = nullptr;
        CompanyCard* active = nullptr;
        for (CompanyCard* card : picker->cards()) (card->isActiveCompany() ? active : other) = card;
        QVERIFY(active && other);
        const QString otherSlug = other->company().slug;
        QVERIFY(otherSlug != active->company().slug);
        other->activate();
        QVERIFY(app.passUntil(
            [&] { return app.container().read(authProvider).activeCompanySlug() == otherSlug; }));
        QVERIFY(app.passUntil([&] { return switcher->nameLine() != QString(); }));

        // Both bells open; the system one lists the service's notifications.
        auto* mailBell = shell->topBar()->findChild<MailNotifications*>();
        auto* systemBell = shell->topBar()->findChild<SystemNotifications*>();
        QVERIFY(mailBell && systemBell);
        QVERIFY(app.passUntil([&] { return mailBell->count() > 0 && systemBell->count() > 0; }));
        systemBell->bell()->activate();
        QVERIFY(app.passUntil([&] { return systemBell->popover().isOpen(); }));
        QVERIFY(!systemBell->popover().surface()->findChildren<NotifRow*>().isEmpty());
        systemBell->bell()->activate();
        QVERIFY(app.passUntil([&] { return !systemBell->popover().isOpen(); }));

        // Opening a mail notification marks the mail read: it leaves the count at once, the
        // service hears of it, and the mail page is asked for.
        const qint64 mails = mailBell->count();
        mailBell->bell()->activate();
        QVERIFY(app.passUntil([&] { return mailBell->popover().isOpen(); }));
        NotifRow* row = nullptr;
        QVERIFY(app.passUntil([&] {
            const auto rows = mailBell->popover().surface()->findChildren<NotifRow*>();
            row = rows.isEmpty() ? nullptr : rows.first();
            return row != nullptr;
        }));
        app.service.clearReceived();
        row->activate();
        QVERIFY(app.passUntil([&] { return mailBell->count() == mails - 1; }));
        QVERIFY(app.passUntil([&] {
            for (const auto& request : app.service.received()) {
                if (request.path == u"/api/webchat/notifications/mark-read-by-mail")
                    return true;
            }
            return false;
        }));
        QVERIFY(app.location().startsWith(QStringLiteral("/mail?openMailId=")));

        // Sign out from the user menu, confirming: back on the sign-in page.
        NavUser* user = shell->topBar()->navUser();
        user->trigger()->activate();
        QVERIFY(app.passUntil([&] { return user->popover().isOpen(); }));
        VMenuItem* esci = nullptr;
        for (VMenuItem* item : user->popover().surface()->findChildren<VMenuItem*>()) {
            if (item->options().label == u"Esci")
                esci = item;
        }
        QVERIFY(esci);
        esci->activate();
        VDialogRoute* confirm = nullptr;
        QVERIFY(app.passUntil([&] { return (confirm = app.openDialog()); }));
        confirm->page()->findChild<VButton*>(QStringLiteral("confirm"))->activate();
        QVERIFY(app.passUntil([&] { return app.status() == AuthStatus::unauthenticated; }));
        QVERIFY(app.passUntil([&] { return app.page<SignInScreen>() != nullptr; }));
        QVERIFY(app.location().startsWith(QStringLiteral("/sign-in")));
    }

    // The sidebar's entry of the page on show is whole in the list's view, whether its page
    // was opened from the sidebar itself or by a link, on a window where the list runs past
    // the company card.
    void theCurrentEntryIsInSight_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("Mail pressed, 900 high") << 900 << QStringLiteral("Mail") << true;
        QTest::newRow("Mail by a link, 700 high") << 700 << QStringLiteral("Mail") << false;
        QTest::newRow("Documenti by a link, 640 high")
            << 640 << QStringLiteral("Documenti") << false;
    }
    void theCurrentEntryIsInSight() {
        QFETCH(int, height);
        QFETCH(QString, label);
        QFETCH(bool, pressed);
        test::WholeApp app(QSize(1440, height));
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.container().notifier(sidebarOpenProvider).set(true);
        AppShell* shell = app.shell();
        QScrollArea* list = shell->sidebarColumn()->panel()->scrollArea();
        SideMenuButton* entry = nullptr;
        QVERIFY(app.passUntil([&] { return (entry = sidebarEntry(shell, label)); }));
        const auto inSight = [&] {
            const QRect box(entry->mapTo(list->viewport(), QPoint(0, 0)), entry->size());
            return list->viewport()->rect().contains(box);
        };
        // Out of sight, or cut, before its page opens: the window is too short for the list.
        QVERIFY(!inSight());
        if (pressed) {
            QTest::mouseClick(entry, Qt::LeftButton, {},
                              entry->rect()
                                  .intersected(QRect(entry->mapFrom(list->viewport(), QPoint(0, 0)),
                                                     list->viewport()->size()))
                                  .center());
        } else {
            const QString route =
                label == u"Mail" ? QStringLiteral("/mail") : QStringLiteral("/documents");
            app.app->router()->go(route);
        }
        QVERIFY(app.passUntil([&] { return entry->active(); }));
        app.pass(600);
        QVERIFY2(inSight(), qPrintable(QStringLiteral("%1 at %2 in a view %3 high")
                                           .arg(label)
                                           .arg(entry->mapTo(list->viewport(), QPoint(0, 0)).y())
                                           .arg(list->viewport()->height())));
        QVERIFY(test::saveShot(
            app.view.grab(),
            QStringLiteral("sidebar-current-%1-%2.png").arg(label.toLower()).arg(height)));
    }

    // A link to a page the App does not have: the frame stays, with the page saying so, and
    // the sidebar still leads home.
    void anUnknownPageStaysInTheFrame() {
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/pagina-che-non-esiste"));
        // The page names the address asked for, to the eye and to a screen reader.
        const auto namesTheAddress = [&] {
            const QList<QWidget*> parts = app.shell()->page()->findChildren<QWidget*>();
            return std::any_of(parts.begin(), parts.end(), [](const QWidget* part) {
                return part->isVisible() && part->accessibleName() == u"/pagina-che-non-esiste";
            });
        };
        const bool inTheFrame = app.passUntil([&] {
            AppShell* shell = app.shell();
            return shell && shell->isVisible() && shell->page() && namesTheAddress() &&
                   shell->topBar()->title() == QStringLiteral("Pagina non trovata");
        });
        // Kept either way: the picture shows where the user was left.
        QVERIFY(test::saveShot(app.view.grab(), QStringLiteral("page-not-found-journey.png")));
        QVERIFY(inTheFrame);
        SideMenuButton* home = sidebarEntry(app.shell(), QStringLiteral("Dashboard"));
        QVERIFY(home);
        QTest::mouseClick(home, Qt::LeftButton);
        QVERIFY(app.passUntil([&] {
            return app.location() == QStringLiteral("/") &&
                   app.shell()->topBar()->title() != QStringLiteral("Pagina non trovata");
        }));
    }
};

VELLUTARA_TEST_MAIN(TestShellJourney)
#include "tst_shell_journey.moc"
