// Typed input is never left behind without a question: on every page and in every dialog that
// holds it, each way out (a sidebar entry, a click outside, Escape, a notification, the
// assistant's navigation, the window's close, signing out, switching company) asks first,
// "Annulla" keeps the page and the text, leaving without saving goes, and "Salva" goes only
// once the save succeeded.

#include "accessible_walk.h"
#include "chat/chat_controller.h"
#include "chat/chat_overlay.h"
#include "controls/toast.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "fit_faults.h"
#include "labelled.h"
#include "layout/mobile_shell.h"
#include "layout/notif_row.h"
#include "layout/notification_bells.h"
#include "layout/side_menu_button.h"
#include "layout/sidebar_parts.h"
#include "layout/top_bar.h"
#include "screens/anagrafiche/cliente_form_view.h"
#include "screens/preventivi/preventivo_dialogs.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_control.h"
#include "whole_app.h"
#include "widgets/company_picker.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

// Named, not unnamed: the test class's lambdas hold these types.
namespace leaving {

// A page holding typed input, and the question it puts before it is left.
struct GuardedPage {
    QString start;
    // The button that opens the form on the start page; none when the page is the form.
    QString opener;
    QString field;
    QString question;
    QString stay;
    QString leave;
    // Empty when the question offers no save.
    QString save;
};

const QString kGenericStay = QStringLiteral("Annulla");
const QString kGenericLeave = QStringLiteral("Non salvare");
const QString kGenericSave = QStringLiteral("Salva");

// A dialog with no question of its own puts the dialogs' one.
GuardedPage guardedDialog(const QString& start, const QString& opener, const QString& field) {
    return {start,
            opener,
            field,
            QStringLiteral("Chiudere senza salvare?"),
            QStringLiteral("Annulla"),
            QStringLiteral("Chiudi senza salvare"),
            {}};
}

GuardedPage guardedPage(const QString& name) {
    if (name == u"fornitore")
        return guardedDialog(QStringLiteral("/fornitori"), QStringLiteral("Nuovo fornitore"),
                             QStringLiteral("Ragione sociale / Nome"));
    if (name == u"commessa")
        return guardedDialog(QStringLiteral("/cantieri"), QStringLiteral("Nuova commessa"),
                             QStringLiteral("Nome commessa"));
    if (name == u"scadenza")
        return guardedDialog(QStringLiteral("/scadenzario"), QStringLiteral("Nuova scadenza"),
                             QStringLiteral("Titolo"));
    if (name == u"movimento")
        return guardedDialog(QStringLiteral("/conto-bancario"), QStringLiteral("Nuovo movimento"),
                             QStringLiteral("Descrizione"));
    if (name == u"preventivo")
        return {QStringLiteral("/preventivi/101"),       {},
                QStringLiteral("Titolo / oggetto"),      QStringLiteral("Modifiche non salvate"),
                QStringLiteral("Continua a modificare"), QStringLiteral("Esci senza salvare"),
                QStringLiteral("Salva ed esci")};
    if (name == u"nuovo preventivo")
        return {QStringLiteral("/preventivi/nuovo"),     {},
                QStringLiteral("Titolo / oggetto"),      QStringLiteral("Modifiche non salvate"),
                QStringLiteral("Continua a modificare"), QStringLiteral("Esci senza salvare"),
                QStringLiteral("Salva ed esci")};
    if (name == u"fattura")
        return {QStringLiteral("/fatture"),
                QStringLiteral("Nuova fattura"),
                QStringLiteral("Riferimento ordine (nota interna)"),
                QStringLiteral("Chiudere senza salvare?"),
                QStringLiteral("Annulla"),
                QStringLiteral("Chiudi senza salvare"),
                {}};
    if (name == u"messaggio")
        return {QStringLiteral("/mail"),
                QStringLiteral("Nuovo messaggio"),
                QStringLiteral("Oggetto"),
                QStringLiteral("Chiudere il messaggio?"),
                QStringLiteral("Annulla"),
                QStringLiteral("Chiudi senza salvare"),
                {}};
    if (name == u"lavorazione")
        return {QStringLiteral("/registro-lavori"),
                QStringLiteral("Aggiungi lavorazione"),
                QStringLiteral("Note"),
                QStringLiteral("Salvare la lavorazione?"),
                kGenericStay,
                kGenericLeave,
                kGenericSave};
    if (name == u"scontrino")
        return {QStringLiteral("/scontrini"),
                QStringLiteral("Nuovo scontrino"),
                QStringLiteral("Descrizione"),
                QStringLiteral("Salvare lo scontrino?"),
                kGenericStay,
                kGenericLeave,
                kGenericSave};
    return {QStringLiteral("/clienti"),
            QStringLiteral("Nuovo cliente"),
            QStringLiteral("Ragione sociale / Nome"),
            QStringLiteral("Salvare il cliente?"),
            kGenericStay,
            kGenericLeave,
            kGenericSave};
}

// The forms with a question of their own, on pages and in dialogs.
const QStringList& guardedPageNames() {
    static const QStringList names{QStringLiteral("preventivo"), QStringLiteral("fattura"),
                                   QStringLiteral("messaggio"),  QStringLiteral("lavorazione"),
                                   QStringLiteral("scontrino"),  QStringLiteral("cliente")};
    return names;
}

// Those of them in a dialog, which Escape closes.
const QStringList& guardedDialogNames() {
    static const QStringList names{QStringLiteral("lavorazione"), QStringLiteral("scontrino")};
    return names;
}

// The dialogs that put the dialogs' one question.
const QStringList& plainDialogNames() {
    static const QStringList names{QStringLiteral("fornitore"), QStringLiteral("commessa"),
                                   QStringLiteral("scadenza"), QStringLiteral("movimento")};
    return names;
}

// The whole App on one page holding typed input, driven the way a person leaves it.
class LeavingApp : public test::WholeApp {
public:
    explicit LeavingApp(QSize size = QSize(1440, 900)) : WholeApp(size) {}

    VButton* buttonAnywhere(const QString& label) { return buttonIn(&view, label); }

    // Signed in, on `page.start`, with the form open and `typed` typed into its field.
    bool openAndType(const GuardedPage& page, const QString& typed) {
        if (!signInPastSplash(demo::kOwnerEmail, demo::kTotpCode))
            return false;
        app->router()->go(page.start);
        if (!page.opener.isEmpty()) {
            VButton* opener = nullptr;
            if (!passUntil([&] { return (opener = buttonAnywhere(page.opener)); }))
                return false;
            pass(300);
            press(opener);
        }
        QWidget* editor = nullptr;
        if (!passUntil([&] { return (editor = editorOf(page.field)) && editor->isEnabled(); }))
            return false;
        pass(500);
        editor->setFocus();
        // After what the field already holds.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, typed);
        pass(100);
        inDialog = VDialogRoute::of(editor) != nullptr;
        return textOf(page.field).endsWith(typed);
    }

    SideMenuButton* dashboardEntry() {
        for (SideMenuButton* entry : view.findChildren<SideMenuButton*>()) {
            if (entry->label() == u"Dashboard" && entry->isVisible())
                return entry;
        }
        return nullptr;
    }

    // Leaves the way `how` names, as a person does.
    bool tryToLeave(const QString& how) {
        if (how == u"sidebar") {
            SideMenuButton* entry = dashboardEntry();
            if (entry)
                entry->activate();
            return entry != nullptr;
        }
        if (how == u"fuori") {
            // A click where the sidebar's entry lies, sent to the window as the pointer's is:
            // over a dialog, its scrim takes it.
            SideMenuButton* entry = dashboardEntry();
            if (!entry)
                return false;
            QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {},
                              entry->mapTo(&view, entry->rect().center()));
            return true;
        }
        if (how == u"esc") {
            QWidget* focus = QApplication::focusWidget();
            if (!focus)
                return false;
            QTest::keyClick(focus, Qt::Key_Escape);
            return true;
        }
        if (how == u"notifica") {
            auto* bell = shell()->topBar()->findChild<MailNotifications*>();
            if (!bell || !passUntil([&] { return bell->count() > 0; }))
                return false;
            bell->bell()->activate();
            NotifRow* row = nullptr;
            if (!passUntil([&] {
                    const auto rows = bell->popover().surface()->findChildren<NotifRow*>();
                    row = rows.isEmpty() ? nullptr : rows.first();
                    return row != nullptr;
                }))
                return false;
            row->activate();
            return true;
        }
        if (how == u"assistente") {
            ChatController& chat = container().notifier(chatControllerProvider);
            chat.openDrawerFor(chat.currentModule().value_or(QStringLiteral("dashboard")));
            pass(300);
            QCoro::Task<> turn = chat.send({.text = QStringLiteral("Portami alla home #vai:/")});
            Q_UNUSED(turn);
            if (!passUntil([&] { return !chat.state().isLoading; }))
                return false;
            pass(ChatOverlay::kPollMs + 200);
            return true;
        }
        // The window's close: what the title strip's close button and the system both do.
        view.close();
        return true;
    }

    // Starts a change of session as a person does: "Esci" in the user menu, confirmed
    // ("uscita"), or the other company chosen in the picker ("azienda"), from the top bar and
    // sidebar on a desktop, the phone's top bar and bar entry on a phone. Gives the slug of the
    // company chosen, empty for a sign-out; null when a control was not found.
    std::optional<QString> changeSession(const QString& how) {
        if (how == u"uscita") {
            NavUser* user = nullptr;
            for (NavUser* each : view.findChildren<NavUser*>()) {
                if (each->isVisible())
                    user = each;
            }
            if (!user)
                return std::nullopt;
            user->trigger()->activate();
            if (!passUntil([&] { return user->popover().isOpen(); }))
                return std::nullopt;
            VMenuItem* esci = nullptr;
            for (VMenuItem* item : user->popover().surface()->findChildren<VMenuItem*>()) {
                if (item->options().label == u"Esci")
                    esci = item;
            }
            if (!esci)
                return std::nullopt;
            esci->activate();
            VDialogRoute* confirm =
                question(QStringLiteral("Dovrai effettuare di nuovo il login per accedere."));
            if (!confirm)
                return std::nullopt;
            pass(400);
            auto* button = confirm->page()->findChild<VButton*>(QStringLiteral("confirm"));
            if (!button)
                return std::nullopt;
            button->activate();
            return QString();
        }
        Hoverable* opener = nullptr;
        if (shell()->isPhoneLayout()) {
            for (BarItem* item : shell()->mobileShell()->barItems()) {
                if (item->label() == u"Azienda")
                    opener = item;
            }
        } else {
            opener = shell()->findChild<sidebar::CompanySwitcher*>();
        }
        if (!opener)
            return std::nullopt;
        opener->activate();
        CompanyPicker* picker = nullptr;
        if (!passUntil([&] {
                picker = view.findChild<CompanyPicker*>();
                return picker && picker->isVisible() && picker->cards().size() > 1;
            }))
            return std::nullopt;
        pass(400);
        for (CompanyCard* card : picker->cards()) {
            if (!card->isActiveCompany()) {
                const QString slug = card->company().slug;
                card->activate();
                return slug;
            }
        }
        return std::nullopt;
    }
    QString activeCompany() {
        const AuthState session = container().read(authProvider);
        const UserCompany* active = session.activeCompany();
        return active ? active->slug : QString();
    }
    // Whether the service has heard of a change of session.
    bool sessionChangeSent() const {
        return !sent(QStringLiteral("POST"), QStringLiteral("/api/webchat/auth/logout"))
                    .isEmpty() ||
               !sent(QStringLiteral("POST"), QStringLiteral("/api/webchat/auth/active-company"))
                    .isEmpty();
    }

    // The question on show, when its title reads `title`.
    VDialogRoute* question(const QString& title) {
        VDialogRoute* shown = nullptr;
        passUntil([&] {
            shown = openDialog();
            return shown && test::textsIn(shown->page()).contains(title);
        });
        return shown && test::textsIn(shown->page()).contains(title) ? shown : nullptr;
    }
    bool answer(VDialogRoute* route, const QString& label) {
        pass(400);
        return route && press(buttonIn(route->page(), label));
    }

    // The client of the quote on show, typed into its search as a new name.
    bool typeQuoteClient(const QString& nome) {
        auto* combo = view.findChild<ClienteCombo*>();
        if (!combo)
            return false;
        QTest::mouseClick(combo->box(), Qt::LeftButton);
        pass(400);
        QWidget* surface = combo->popover()->state().surface();
        auto* search = surface ? surface->findChild<VTextField*>() : nullptr;
        if (!search)
            return false;
        search->editor()->setFocus();
        QTest::keyClicks(search->editor(), nome);
        QTest::keyClick(search->editor(), Qt::Key_Escape);
        pass(400);
        return true;
    }

    // The leaving of the way `how`, whole-window ones and changes of session alike.
    bool leave(const QString& how) {
        if (how == u"uscita" || how == u"azienda") {
            const std::optional<QString> chosen = changeSession(how);
            chosenCompany = chosen.value_or(QString());
            return chosen.has_value();
        }
        return tryToLeave(how);
    }
    // Whether that way of leaving has gone through.
    bool left(const QString& how, const QString& from) {
        if (how == u"chiusura")
            return !view.isVisible();
        if (how == u"uscita")
            return status() == AuthStatus::unauthenticated;
        if (how == u"azienda")
            return activeCompany() == chosenCompany;
        return location() != from;
    }

    // What the dialog on show, or else the window, says: to tell what came instead.
    QString shownTexts() {
        VDialogRoute* shown = openDialog();
        return test::textsIn(shown ? shown->page() : &view).join(u'|');
    }
    // The texts of the toasts on show.
    QStringList toasts() const {
        QStringList told;
        for (VToast* shown : view.findChildren<VToast*>()) told.append(shown->accessibleName());
        return told;
    }
    // The records of a list of the stand-in's store whose `key` reads `value`.
    int stored(const QString& area, const char* list, const char* key, const QString& value) {
        int count = 0;
        for (const service::Json& row : service.service().store().area(area)[list]) {
            if (row.is_object() && row.value(key, service::Json()) == value.toStdString())
                ++count;
        }
        return count;
    }
    int storedClients(const QString& name) {
        return stored(QStringLiteral("anagrafiche"), "clienti", "nome_ragione_sociale", name);
    }

    // Whether the form typed into stands in a dialog.
    bool inDialog = false;
    // The company a change of session chose.
    QString chosenCompany;
};

const QString kSaveWaitTitle = QStringLiteral("Salvataggio in corso");
const QString kClientsPath = QStringLiteral("/api/webchat/clienti");
// How late a slowed save's answer comes, in real time: long enough for a way out walked
// through menus on a busy machine to start while the save is still under way.
constexpr int kSlowAnswerMs = 5000;

}  // namespace leaving

using namespace leaving;

class TestLeaveGuard : public QObject {
    Q_OBJECT

    static void formsData(const QStringList& names) {
        QTest::addColumn<QString>("page");
        for (const QString& page : names) QTest::newRow(qPrintable(page)) << page;
    }
    static void guardedPagesData() { formsData(guardedPageNames()); }
    static void plainDialogsData() { formsData(plainDialogNames()); }
    // Staying keeps the page and every letter typed; leaving without saving then goes.
    static void asksBeforeLeaving(const QString& how) {
        QFETCH(QString, page);
        const GuardedPage guarded = guardedPage(page);
        LeavingApp app;
        const QString typed = QStringLiteral(" da non perdere");
        QVERIFY(app.openAndType(guarded, typed));
        const QString before = app.textOf(guarded.field);
        const QString location = app.location();

        QVERIFY(app.tryToLeave(how));
        VDialogRoute* asked = app.question(guarded.question);
        QVERIFY2(asked, qPrintable(app.location()));
        // Every answer is given the room its label needs, whichever way the question came.
        app.pass(400);
        VERIFY_SHOT(test::fitFault(asked->page()));
        QVERIFY(app.answer(asked, guarded.stay));
        app.pass(600);
        QCOMPARE(app.location(), location);
        QVERIFY(app.view.isVisible());
        QCOMPARE(app.textOf(guarded.field), before);

        QVERIFY(app.tryToLeave(how));
        asked = app.question(guarded.question);
        QVERIFY(asked);
        QVERIFY(app.answer(asked, guarded.leave));
        if (how == u"chiusura") {
            QVERIFY(app.passUntil([&] { return !app.view.isVisible(); }));
        } else if (app.inDialog && (how == u"fuori" || how == u"esc")) {
            // The dialog closes; the page under it stays.
            QVERIFY(app.passUntil([&] { return !app.editorOf(guarded.field); }));
            QCOMPARE(app.location(), location);
        } else {
            QVERIFY(app.passUntil([&] { return app.location() != location; }));
            QVERIFY(app.passUntil([&] { return !app.editorOf(guarded.field); }));
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // Each way out is its own function, so a run can take them side by side: the whole App is
    // made anew for every page and way.
    void asksBeforeLeavingBySidebar_data() { guardedPagesData(); }
    void asksBeforeLeavingBySidebar() { asksBeforeLeaving(QStringLiteral("sidebar")); }
    void asksBeforeLeavingByNotification_data() { guardedPagesData(); }
    void asksBeforeLeavingByNotification() { asksBeforeLeaving(QStringLiteral("notifica")); }
    void asksBeforeLeavingByAssistant_data() { guardedPagesData(); }
    void asksBeforeLeavingByAssistant() { asksBeforeLeaving(QStringLiteral("assistente")); }
    void asksBeforeLeavingByClosing_data() { guardedPagesData(); }
    void asksBeforeLeavingByClosing() { asksBeforeLeaving(QStringLiteral("chiusura")); }
    void asksBeforeLeavingByOutsideClick_data() { guardedPagesData(); }
    void asksBeforeLeavingByOutsideClick() { asksBeforeLeaving(QStringLiteral("fuori")); }
    void asksBeforeLeavingByEscape_data() { formsData(guardedDialogNames()); }
    void asksBeforeLeavingByEscape() { asksBeforeLeaving(QStringLiteral("esc")); }

    // The dialogs with no question of their own, every way out.
    void dialogsAskBySidebar_data() { plainDialogsData(); }
    void dialogsAskBySidebar() { asksBeforeLeaving(QStringLiteral("sidebar")); }
    void dialogsAskByOutsideClick_data() { plainDialogsData(); }
    void dialogsAskByOutsideClick() { asksBeforeLeaving(QStringLiteral("fuori")); }
    void dialogsAskByEscape_data() { plainDialogsData(); }
    void dialogsAskByEscape() { asksBeforeLeaving(QStringLiteral("esc")); }
    void dialogsAskByNotification_data() { plainDialogsData(); }
    void dialogsAskByNotification() { asksBeforeLeaving(QStringLiteral("notifica")); }
    void dialogsAskByAssistant_data() { plainDialogsData(); }
    void dialogsAskByAssistant() { asksBeforeLeaving(QStringLiteral("assistente")); }
    void dialogsAskByClosing_data() { plainDialogsData(); }
    void dialogsAskByClosing() { asksBeforeLeaving(QStringLiteral("chiusura")); }

    // A dialog holding nothing typed, or only what it opened with, closes at the first Escape
    // or click outside, with no question.
    void untouchedDialogsCloseAtOnce_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("how");
        for (const QString& page : guardedDialogNames() + plainDialogNames()) {
            for (const char* how : {"fuori", "esc"})
                QTest::newRow(qPrintable(page + u'-' + QString::fromLatin1(how)))
                    << page << QString::fromLatin1(how);
        }
    }
    void untouchedDialogsCloseAtOnce() {
        QFETCH(QString, page);
        QFETCH(QString, how);
        const GuardedPage guarded = guardedPage(page);
        LeavingApp app;
        // Typed and taken back: nothing is left to lose.
        QVERIFY(app.openAndType(guarded, QStringLiteral("x")));
        QTest::keyClick(app.editorOf(guarded.field), Qt::Key_Backspace);
        app.pass(100);
        QVERIFY(app.inDialog);
        const QString location = app.location();
        QVERIFY(app.tryToLeave(how));
        QVERIFY(app.passUntil([&] { return !app.editorOf(guarded.field); }));
        QCOMPARE(app.openDialog(), nullptr);
        QCOMPARE(app.location(), location);
    }

    // The question of a form with none of its own, the question over the work-entry and the
    // receipt dialogs, a quote that cannot be loaded, and the wait for a save under way (left
    // by the sidebar, and by the window's close after its time-out), light and dark, on a
    // desktop and on a phone: every answer on show inside the window.
    void pictures_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const char* what : {"domanda", "preventivo-non-caricato", "lavorazione", "scontrino",
                                 "attesa", "attesa-chiusura"}) {
            const bool wide =
                qstrcmp(what, "domanda") != 0 && qstrcmp(what, "preventivo-non-caricato") != 0;
            const QSize desktop = wide ? QSize(1440, 900) : QSize(1280, 800);
            for (const bool dark : {false, true}) {
                for (const QSize& size : {desktop, QSize(390, 844)}) {
                    const QString name =
                        QString::fromLatin1(what) + u'-' +
                        (dark ? QStringLiteral("dark") : QStringLiteral("light")) + u'-' +
                        (size.width() < 600 ? QStringLiteral("phone") : QStringLiteral("desktop"));
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(what) << dark << size;
                }
            }
        }
    }
    void pictures() {
        QFETCH(QString, what);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        LeavingApp app(size);
        // Before anything opens: a dialog keeps the tokens it opened with.
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        QStringList answers;
        if (what == u"domanda") {
            const GuardedPage guarded = guardedPage(QStringLiteral("cliente"));
            QVERIFY(app.openAndType(guarded, QStringLiteral("Impresa Colombo")));
            QVERIFY(app.tryToLeave(QStringLiteral("chiusura")));
            QVERIFY(app.question(guarded.question));
            answers = {guarded.stay, guarded.leave, guarded.save};
        } else if (what == u"lavorazione" || what == u"scontrino") {
            // Over the dialog it would close, asked by Escape.
            const GuardedPage guarded = guardedPage(what);
            QVERIFY(app.openAndType(guarded, QStringLiteral("Consegna materiale al cantiere")));
            QVERIFY(app.tryToLeave(QStringLiteral("esc")));
            QVERIFY(app.question(guarded.question));
            answers = {guarded.stay, guarded.leave, guarded.save};
        } else if (what.startsWith(u"attesa")) {
            // A new client's save that never ends, left by the sidebar or by the window's
            // close, whose wait offers to close anyway after its time-out.
            const GuardedPage guarded = guardedPage(QStringLiteral("cliente"));
            QVERIFY(app.openAndType(guarded, QStringLiteral("Impresa Colombo")));
            app.service.addRule(service::Json{{"method", "POST"},
                                              {"path", "/api/webchat/clienti/check-conflitto"},
                                              {"action", "hang"}});
            QVERIFY(app.press(app.buttonAnywhere(QStringLiteral("Crea cliente"))));
            const bool closing = what == u"attesa-chiusura";
            // A phone has no sidebar: its bar's "Azienda" leaves the page.
            const QString way = closing              ? QStringLiteral("chiusura")
                                : size.width() < 600 ? QStringLiteral("azienda")
                                                     : QStringLiteral("sidebar");
            QVERIFY(app.leave(way));
            QVERIFY(app.question(kSaveWaitTitle));
            answers = {QStringLiteral("Resta qui")};
            if (closing) {
                app.pass(kQuitAnywayAfterMs);
                answers.append(QStringLiteral("Chiudi comunque"));
            }
        } else {
            app.service.addRule(service::Json{{"method", "GET"},
                                              {"path", "/api/webchat/preventivi/102"},
                                              {"action", "status"},
                                              {"status", 503},
                                              {"times", 5}});
            QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
            app.app->router()->go(QStringLiteral("/preventivi/102"));
            QVERIFY(app.passUntil([&] { return app.buttonAnywhere(QStringLiteral("Riprova")); }));
            answers = {QStringLiteral("Riprova"), QStringLiteral("Chiudi")};
        }
        app.pass(1200);
        const QImage shot = app.view.grab().toImage();
        const QString name = QTest::currentDataTag();
        QVERIFY(test::saveShot(shot, QStringLiteral("leave-guard-") + name + ".png"));
        VERIFY_SHOT(test::themeFault(shot, dark));
        for (const QString& label : answers) {
            VButton* button = app.buttonAnywhere(label);
            QVERIFY2(button, qPrintable(label));
            const QRect place = test::placeIn(button, &app.view);
            QVERIFY2(app.view.rect().contains(place), qPrintable(label));
            VERIFY_SHOT(test::blankFault(shot, place));
        }
    }

    // Signing out and switching company end the pages of the session: the question comes
    // first. "Annulla" keeps the session, the page and the text; then "Non salvare", or a
    // "Salva" that succeeded, lets the change go on and the page goes, and a failed save keeps
    // it all. One function for each, as each runs long.
    void asksBeforeSigningOut_data() { changingSessionRows(QStringLiteral("uscita")); }
    void asksBeforeSigningOut() { changeSessionOnEveryPage(QStringLiteral("uscita")); }
    void asksBeforeSwitchingCompany_data() { changingSessionRows(QStringLiteral("azienda")); }
    void asksBeforeSwitchingCompany() { changeSessionOnEveryPage(QStringLiteral("azienda")); }

    void saveGoesOnlyOnceSaved_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("goes");
        QTest::newRow("preventivo salvato") << "preventivo"
                                            << "PATCH /api/webchat/preventivi/101" << true;
        QTest::newRow("cliente creato") << "cliente"
                                        << "POST /api/webchat/clienti" << true;
        // Without a client the quote cannot be saved: the page stays, nothing is created.
        QTest::newRow("preventivo senza cliente") << "nuovo preventivo"
                                                  << "POST /api/webchat/preventivi" << false;
    }
    void saveGoesOnlyOnceSaved() {
        QFETCH(QString, page);
        QFETCH(QString, request);
        QFETCH(bool, goes);
        const GuardedPage guarded = guardedPage(page);
        LeavingApp app;
        QVERIFY(app.openAndType(guarded, QStringLiteral("Cantiere Borgo Nuovo")));
        const QString location = app.location();
        app.service.clearReceived();

        QVERIFY(app.tryToLeave(QStringLiteral("sidebar")));
        VDialogRoute* asked = app.question(guarded.question);
        QVERIFY(asked);
        QVERIFY(app.answer(asked, guarded.save));
        const QString method = request.section(u' ', 0, 0);
        const QString path = request.section(u' ', 1);
        if (goes) {
            QVERIFY(app.passUntil([&] { return app.location() == QStringLiteral("/"); }));
            const auto saves = app.sent(method, path);
            QVERIFY(!saves.isEmpty());
            QVERIFY(saves.last().body.contains("Cantiere Borgo Nuovo"));
        } else {
            app.pass(1500);
            QCOMPARE(app.location(), location);
            QVERIFY(app.sent(method, path).isEmpty());
            QVERIFY(app.textOf(guarded.field).endsWith(QStringLiteral("Cantiere Borgo Nuovo")));
        }
    }

    // A save once begun ends, whichever way its page is left while it is under way: leaving
    // waits for it in "Salvataggio in corso", with no question (nothing is unsaved yet) and
    // nothing of the way out sent, then goes once the client is stored; a failed save keeps the
    // form, its error and its question; "Resta qui" gives up leaving while the save goes on.
    // The new client's duplicate check comes late, as on a slow line.
    void leavingWaitsForTheSave_data() {
        QTest::addColumn<QString>("how");
        // "salvato", "fallito" (the create refused) or "resta" ("Resta qui" pressed).
        QTest::addColumn<QString>("outcome");
        for (const char* how : {"sidebar", "azienda", "uscita", "chiusura", "notifica"})
            QTest::newRow(how) << QString::fromLatin1(how) << QStringLiteral("salvato");
        QTest::newRow("sidebar fallito") << "sidebar"
                                         << "fallito";
        QTest::newRow("chiusura fallito") << "chiusura"
                                          << "fallito";
        QTest::newRow("sidebar resta") << "sidebar"
                                       << "resta";
    }
    void leavingWaitsForTheSave() {
        QFETCH(QString, how);
        QFETCH(QString, outcome);
        const GuardedPage guarded = guardedPage(QStringLiteral("cliente"));
        const QString name = QStringLiteral("Impresa Colombo");
        LeavingApp app;
        QVERIFY(app.openAndType(guarded, name));
        const QString location = app.location();
        app.service.clearReceived();
        app.service.addRule(service::Json{{"method", "POST"},
                                          {"path", "/api/webchat/clienti/check-conflitto"},
                                          {"action", "delay"},
                                          {"ms", kSlowAnswerMs}});
        if (outcome == u"fallito")
            app.service.addRule(service::Json{{"method", "POST"},
                                              {"path", kClientsPath.toStdString()},
                                              {"action", "status"},
                                              {"status", 500}});
        QVERIFY(app.press(app.buttonAnywhere(QStringLiteral("Crea cliente"))));
        QVERIFY(app.sent(QStringLiteral("POST"), kClientsPath).isEmpty());

        QVERIFY(app.leave(how));
        VDialogRoute* wait = app.question(kSaveWaitTitle);
        QVERIFY2(wait, qPrintable(app.shownTexts()));
        QVERIFY(!test::textsIn(wait->page()).contains(guarded.question));
        QCOMPARE(app.location(), location);
        QVERIFY(app.view.isVisible());
        QVERIFY(!app.sessionChangeSent());
        if (outcome == u"resta")
            QVERIFY(app.answer(wait, QStringLiteral("Resta qui")));

        // The check's late answer, then the create, on the service's real clock.
        QVERIFY(app.passInStepUntil(
            [&] { return !app.sent(QStringLiteral("POST"), kClientsPath).isEmpty(); }));
        if (outcome == u"fallito") {
            VDialogRoute* asked = app.question(guarded.question);
            QVERIFY(asked);
            QCOMPARE(app.location(), location);
            QVERIFY(app.view.isVisible());
            QVERIFY(!app.sessionChangeSent());
            QVERIFY(test::textsIn(&app.view).contains(ClienteFormView::saveFailed()));
            QCOMPARE(app.textOf(guarded.field), name);
        } else if (outcome == u"resta") {
            QVERIFY(app.passUntil([&] { return app.storedClients(name) == 1; }));
            app.pass(1500);
            QCOMPARE(app.location(), location);
            QCOMPARE(app.openDialog(), nullptr);
        } else {
            QVERIFY(app.passInStepUntil([&] { return app.left(how, location); }));
            QCOMPARE(app.storedClients(name), 1);
            if (how != u"uscita" && how != u"chiusura")
                QVERIFY(app.toasts().contains(QStringLiteral("Cliente salvato.")));
        }
        QCOMPARE(app.sent(QStringLiteral("POST"), kClientsPath).size(), 1);
    }

    // A new quote left while its create is on its way is created once: leaving waits rather
    // than asking, so no second create goes out, and the page goes with no error.
    void quoteCreatedOnceWhenLeftDuringIt() {
        const GuardedPage guarded = guardedPage(QStringLiteral("nuovo preventivo"));
        const QString title = QStringLiteral("Cantiere Borgo Nuovo");
        LeavingApp app;
        QVERIFY(app.openAndType(guarded, title));
        QVERIFY(app.typeQuoteClient(QStringLiteral("Verdi Anna")));
        const QString location = app.location();
        const QString path = QStringLiteral("/api/webchat/preventivi");
        app.service.clearReceived();
        app.service.addRule(service::Json{{"method", "POST"},
                                          {"path", path.toStdString()},
                                          {"action", "delay"},
                                          {"ms", kSlowAnswerMs}});
        QVERIFY(app.press(app.buttonAnywhere(QStringLiteral("Crea preventivo"))));

        QVERIFY(app.tryToLeave(QStringLiteral("sidebar")));
        VDialogRoute* wait = app.question(kSaveWaitTitle);
        QVERIFY2(wait, qPrintable(app.shownTexts()));
        QCOMPARE(app.location(), location);
        QVERIFY(app.passInStepUntil([&] { return app.location() == QStringLiteral("/"); }));
        QCOMPARE(app.sent(QStringLiteral("POST"), path).size(), 1);
        QCOMPARE(app.stored(QStringLiteral("preventivi"), "preventivi", "titolo", title), 1);
        for (const QString& told : app.toasts())
            QVERIFY2(!told.startsWith(u"Impossibile") && !told.contains(u"già usato"),
                     qPrintable(told));
    }

    // The window's close during a save waits for it, saying so: an answer 8 s late still lands
    // and the window closes after it; with no answer at all, "Chiudi comunque" comes after the
    // time-out and closes it.
    void closingWaitsForTheSave_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("in ritardo") << "delay";
        QTest::newRow("mai") << "hang";
    }
    void closingWaitsForTheSave() {
        QFETCH(QString, answer);
        const GuardedPage guarded = guardedPage(QStringLiteral("cliente"));
        const QString name = QStringLiteral("Impresa Colombo");
        LeavingApp app;
        QVERIFY(app.openAndType(guarded, name));
        service::Json rule{{"method", "POST"},
                           {"path", kClientsPath.toStdString()},
                           {"action", answer.toStdString()}};
        if (answer == u"delay")
            rule["ms"] = 8000;
        app.service.addRule(rule);
        QVERIFY(app.press(app.buttonAnywhere(QStringLiteral("Crea cliente"))));
        QVERIFY(app.passInStepUntil(
            [&] { return !app.sent(QStringLiteral("POST"), kClientsPath).isEmpty(); }));

        QVERIFY(app.tryToLeave(QStringLiteral("chiusura")));
        VDialogRoute* wait = app.question(kSaveWaitTitle);
        QVERIFY(wait);
        QVERIFY(test::textsIn(wait->page()).join(u' ').contains(u"la finestra si chiuderà"));
        QVERIFY(app.view.isVisible());
        QVERIFY(!LeavingApp::buttonIn(wait->page(), QStringLiteral("Chiudi comunque")));
        if (answer == u"delay") {
            QVERIFY(app.passInStepUntil([&] { return !app.view.isVisible(); }, 15000));
            QCOMPARE(app.storedClients(name), 1);
            return;
        }
        app.pass(kQuitAnywayAfterMs - 1000);
        QVERIFY(app.view.isVisible());
        QVERIFY(!LeavingApp::buttonIn(wait->page(), QStringLiteral("Chiudi comunque")));
        app.pass(1500);
        // A screen reader hears the wait as a dialog of that title, with both its answers.
        const test::AccessibleWalk walk = test::walkFromWindow(&app.view);
        const test::WalkedInterface* dialog = walk.find(QAccessible::Dialog, kSaveWaitTitle);
        QVERIFY2(dialog, qPrintable(walk.dump()));
        QStringList heard;
        for (const test::WalkedInterface* inside : walk.under(dialog->object)) {
            if (inside->role == QAccessible::Button)
                heard.append(inside->name);
        }
        QCOMPARE(heard.size(), 3);
        QVERIFY2(heard.contains(QStringLiteral("Resta qui")), qPrintable(heard.join(u'|')));
        QVERIFY2(heard.contains(QStringLiteral("Chiudi comunque")), qPrintable(heard.join(u'|')));
        QVERIFY(app.answer(wait, QStringLiteral("Chiudi comunque")));
        QVERIFY(app.passUntil([&] { return !app.view.isVisible(); }));
        QCOMPARE(app.storedClients(name), 0);
    }

    // The other forms whose save has more than one step or closes its dialog: leaving while
    // the save is under way waits for it, sends it once, and the form goes once it is saved.
    void formsWaitForTheirSave_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("press");
        // The saving requests, slowed: a method and a path or a prefix ending in "*".
        QTest::addColumn<QString>("request");
        QTest::newRow("fornitore esc") << "fornitore"
                                       << "esc"
                                       << "Crea fornitore"
                                       << "POST /api/webchat/fornitori";
        QTest::newRow("fornitore sidebar") << "fornitore"
                                           << "sidebar"
                                           << "Crea fornitore"
                                           << "POST /api/webchat/fornitori";
        QTest::newRow("fattura sidebar") << "fattura"
                                         << "sidebar"
                                         << "Salva"
                                         << "* /api/webchat/fatture-bozze*";
        QTest::newRow("fattura chiusura") << "fattura"
                                          << "chiusura"
                                          << "Salva"
                                          << "* /api/webchat/fatture-bozze*";
    }
    void formsWaitForTheirSave() {
        QFETCH(QString, page);
        QFETCH(QString, how);
        QFETCH(QString, press);
        QFETCH(QString, request);
        const GuardedPage guarded = guardedPage(page);
        LeavingApp app;
        QVERIFY(app.openAndType(guarded, QStringLiteral("Impresa Colombo")));
        const service::Json slowed{{"method", request.section(u' ', 0, 0).toStdString()},
                                   {"path", request.section(u' ', 1).toStdString()},
                                   {"action", "delay"},
                                   {"ms", kSlowAnswerMs}};
        const service::ControlRule rule = service::ControlRule::fromJson(slowed);
        // The saves among what the service received: what the slowed rule matches, but reads.
        const auto saves = [&] {
            int count = 0;
            for (const service::ReceivedRequest& sent : app.service.received()) {
                const bool writes = sent.method != u"GET";
                count += writes && rule.matches(sent.method.toUtf8(), sent.path.toUtf8());
            }
            return count;
        };
        app.service.clearReceived();
        app.service.addRule(slowed);
        QVERIFY(app.press(app.buttonAnywhere(press)));

        QVERIFY(app.tryToLeave(how));
        VDialogRoute* wait = app.question(kSaveWaitTitle);
        QVERIFY2(wait, qPrintable(app.shownTexts()));
        QVERIFY(!test::textsIn(wait->page()).contains(guarded.question));
        QVERIFY(app.editorOf(guarded.field));
        QVERIFY(app.passInStepUntil([&] {
            return how == u"chiusura" ? !app.view.isVisible() : !app.editorOf(guarded.field);
        }));
        QCOMPARE(saves(), 1);
    }

    // A save does not hang on its page: a new client's form taken away while its duplicate
    // check is on its way (nothing in the App takes it away unasked now, so the test does)
    // still creates the client, once, and the window tells how it ended.
    void saveGoesOnWithoutItsPage() {
        const GuardedPage guarded = guardedPage(QStringLiteral("cliente"));
        const QString name = QStringLiteral("Impresa Colombo");
        LeavingApp app;
        QVERIFY(app.openAndType(guarded, name));
        app.service.addRule(service::Json{{"method", "POST"},
                                          {"path", "/api/webchat/clienti/check-conflitto"},
                                          {"action", "delay"},
                                          {"ms", kSlowAnswerMs}});
        QVERIFY(app.press(app.buttonAnywhere(QStringLiteral("Crea cliente"))));
        auto* form = app.view.findChild<ClienteFormView*>();
        QVERIFY(form && form->isSaving());
        delete form;

        QVERIFY(app.passInStepUntil([&] { return app.storedClients(name) == 1; }));
        QVERIFY(app.passUntil(
            [&] { return app.toasts().contains(QStringLiteral("Cliente salvato.")); }));
        QCOMPARE(app.sent(QStringLiteral("POST"), kClientsPath).size(), 1);
    }

private:
    // The rows of a change of session `how`: every page left without saving, saves that
    // succeed and one that fails, and the phone's own controls.
    static void changingSessionRows(const QString& how) {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        // The request of "Salva", with the typed text in its body; empty for "Non salvare".
        QTest::addColumn<QString>("save");
        // Whether the session changes after the second answer.
        QTest::addColumn<bool>("goes");
        const QSize desktop(1440, 900);
        const auto row = [&how](const QString& name) {
            return &QTest::newRow(qPrintable(name + u' ' + how));
        };
        for (const QString& page : guardedPageNames())
            *row(page) << page << desktop << QString() << true;
        *row(QStringLiteral("preventivo salva"))
            << "preventivo" << desktop << "PATCH /api/webchat/preventivi/101" << true;
        *row(QStringLiteral("cliente salva"))
            << "cliente" << desktop << "POST /api/webchat/clienti" << true;
        // Without a client the quote cannot be saved: the session stays as it is.
        *row(QStringLiteral("nuovo preventivo salva fallito"))
            << "nuovo preventivo" << desktop << "POST /api/webchat/preventivi" << false;
        // The phone's own controls: its top bar's menu and the bar's "Azienda".
        *row(QStringLiteral("cliente telefono"))
            << "cliente" << QSize(390, 844) << QString() << true;
    }
    void changeSessionOnEveryPage(const QString& how) {
        QFETCH(QString, page);
        QFETCH(QSize, size);
        QFETCH(QString, save);
        QFETCH(bool, goes);
        const GuardedPage guarded = guardedPage(page);
        LeavingApp app(size);
        const QString typed = QStringLiteral(" Cantiere Borgo Nuovo");
        QVERIFY(app.openAndType(guarded, typed));
        const QString before = app.textOf(guarded.field);
        const QString location = app.location();
        const QString company = app.activeCompany();
        QVERIFY(!company.isEmpty());
        app.service.clearReceived();

        std::optional<QString> chosen = app.changeSession(how);
        QVERIFY(chosen);
        VDialogRoute* asked = app.question(guarded.question);
        QVERIFY2(asked, qPrintable(app.location()));
        QVERIFY(!app.sessionChangeSent());
        QVERIFY(app.answer(asked, guarded.stay));
        app.pass(600);
        QCOMPARE(app.status(), AuthStatus::authenticated);
        QCOMPARE(app.activeCompany(), company);
        QVERIFY(!app.sessionChangeSent());
        QCOMPARE(app.location(), location);
        QCOMPARE(app.textOf(guarded.field), before);

        chosen = app.changeSession(how);
        QVERIFY(chosen);
        asked = app.question(guarded.question);
        QVERIFY(asked);
        QVERIFY(!app.sessionChangeSent());
        QVERIFY(app.answer(asked, save.isEmpty() ? guarded.leave : guarded.save));
        if (!save.isEmpty()) {
            const QString method = save.section(u' ', 0, 0);
            const QString path = save.section(u' ', 1);
            if (goes) {
                QVERIFY(app.passUntil([&] { return !app.sent(method, path).isEmpty(); }));
                QVERIFY(app.sent(method, path).last().body.contains(typed.trimmed()));
            } else {
                app.pass(1500);
                QVERIFY(app.sent(method, path).isEmpty());
            }
        }
        if (!goes) {
            QCOMPARE(app.status(), AuthStatus::authenticated);
            QCOMPARE(app.activeCompany(), company);
            QVERIFY(!app.sessionChangeSent());
            QCOMPARE(app.location(), location);
            QCOMPARE(app.textOf(guarded.field), before);
        } else if (how == u"uscita") {
            QVERIFY(app.passUntil([&] { return app.status() == AuthStatus::unauthenticated; }));
            QVERIFY(app.location().startsWith(QStringLiteral("/sign-in")));
        } else {
            QVERIFY(app.passUntil([&] { return app.activeCompany() == *chosen; }));
        }
        // The page the input was typed on is gone with it, here as after any way out.
        if (goes)
            QVERIFY(app.passUntil([&] { return !app.textOf(guarded.field).endsWith(typed); }));
    }
};

VELLUTARA_TEST_MAIN(TestLeaveGuard)
#include "tst_leave_guard.moc"
