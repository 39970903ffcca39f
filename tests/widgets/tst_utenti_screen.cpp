// The users page over the stand-in: who may create users, the search, the columns in their
// fixed order, the memberships as badges, a new user with companies in the order they were
// ticked and the failure codes, a user's access saved with the memberships the dialog does not
// show, and the modules the user sees. The initial password stays out of the assistant's view.

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/status_view.h"
#include "controls/v_checkbox.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "core/aziende_api.h"
#include "core/ui_fields.h"
#include "registry_screens_app.h"
#include "screens/utenti/utente_dialogs.h"
#include "screens/utenti/utenti_screen.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

const QString kUsersPath = QStringLiteral("/api/webchat/team/users");

class UtentiApp : public test::RegistryScreensApp {
public:
    bool start(const QString& email = demo::kOwnerEmail, const QString& code = demo::kTotpCode) {
        if (!RegistryScreensApp::start([] { return new UtentiScreen; }, QSize(1200, 800), email,
                                       code))
            return false;
        return waitUntil([&] {
            advance(100);
            const auto shown = screen()->body()->shown();
            // The table builds its rows once it is laid out.
            return (shown == StatusViewBase::Shown::empty ||
                    (shown == StatusViewBase::Shown::content && manage(QString()) == nullptr &&
                     hasRows())) &&
                   !screen()->body()->isFading();
        });
    }
    UtentiScreen* screen() const { return static_cast<UtentiScreen*>(page); }
    // A second company owned by the demo owner, made through the service.
    void ownSecondCompany() {
        runTask(container()
                    .read(aziendeApiProvider)
                    ->creaAzienda(Json{{"name", "Ferri Servizi"},
                                       {"logoUrl", nullptr},
                                       {"copyModulesFromCompanyId", nullptr}}));
        container().invalidate(teamUsersProvider);
        waitUntil([&] {
            settle();
            const std::optional<Rec>& team = screen()->body()->params().data;
            return team && team->l("ownedCompanies").size() == 2;
        });
    }
    template <class Form>
    Form* open(VButton* button) {
        if (!press(button))
            return nullptr;
        QWidget* shown = dialog();
        return shown ? shown->findChild<Form*>() : nullptr;
    }
    bool hasRows() const {
        for (VButton* button : screen()->findChildren<VButton*>()) {
            if (button->options().label == u"Gestisci" && button->isVisible())
                return true;
        }
        return false;
    }
    VButton* manage(const QString& userName) {
        // The rows are built in the list's order; the buttons follow them.
        const std::vector<Rec> users = screen()->body()->params().data->l("users");
        QList<VButton*> buttons;
        for (VButton* button : screen()->findChildren<VButton*>()) {
            if (button->options().label == u"Gestisci" && button->isVisible())
                buttons << button;
        }
        for (int i = 0; i < int(users.size()) && i < buttons.size(); ++i) {
            if (users[i].s("name") == userName)
                return buttons[i];
        }
        return nullptr;
    }
};

class TestUtentiScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void membershipsBody() {
        QMap<qint64, QString> roles{{2, QStringLiteral("contabile")}};
        COMPARE_JSON(vellutara::membershipsBody({2, 1}, roles),
                     (Json::array({{{"companyId", 2}, {"role", "contabile"}},
                                   {{"companyId", 1}, {"role", "operatore"}}})));
    }

    // Ticking puts a company last; unticking and ticking again moves it to the end; a role
    // chosen is remembered through an untick.
    void companyOrder() {
        CompanyRoles roles;
        roles.tick(2, true);
        roles.tick(1, true);
        roles.choose(2, QStringLiteral("sola_lettura"));
        QCOMPARE(roles.order(), (QList<qint64>{2, 1}));
        roles.tick(2, false);
        roles.tick(2, true);
        QCOMPARE(roles.order(), (QList<qint64>{1, 2}));
        QCOMPARE(roles.role(2), QStringLiteral("sola_lettura"));
        QCOMPARE(roles.role(1), QStringLiteral("operatore"));
    }

    void failureMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("e-mail taken") << "email_taken"
                                      << "Esiste già un utente con questa email.";
        QTest::newRow("short password") << "errore: new_password_too_short"
                                        << "La password deve avere almeno 8 caratteri.";
        QTest::newRow("anything else") << "Errore interno."
                                       << "Impossibile creare l'utente.";
    }
    void failureMessage() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(NuovoUtente::failureMessage(message), shown);
    }

    // The owner's team: memberships as badges, a company not owned by its number; the search
    // by name or e-mail, never by company; the columns always in the table's order.
    void list() {
        UtentiApp app;
        QVERIFY(app.start());
        UtentiScreen* screen = app.screen();
        QVERIFY(screen->newButton()->options().onPressed);
        QStringList badges;
        for (VBadge* badge : screen->findChildren<VBadge*>()) badges << badge->options().label;
        QVERIFY2(badges.contains(QStringLiteral("Edil Ferri S.r.l.: owner")),
                 qPrintable(badges.join(u", ")));
        QVERIFY2(badges.contains(QStringLiteral("2: Amministratore")),
                 qPrintable(badges.join(u", ")));

        screen->setSearch(QStringLiteral(" RINALDI"));
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::content));
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("nuovo@vellutara.it")));
        QVERIFY(!test::textsIn(screen).contains(QStringLiteral("demo@vellutara.it")));
        screen->setSearch(QStringLiteral("Edil Ferri"));
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::empty));
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("Nessun utente trovato")));

        runTask(app.container()
                    .read(anagraficheApiProvider)
                    ->setModuleUiPref(QStringLiteral("utenti"), QStringLiteral("fields"),
                                      Json::array({"aziende", "nome"})));
        app.container().invalidate(moduleUiProvider(QStringLiteral("utenti")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return screen->columns() == QStringList({"nome", "aziende"});
        }));
    }

    // A user who owns no company sees the page with "Nuovo utente" off.
    void ownsNothing() {
        UtentiApp app;
        QVERIFY(app.start(demo::kOfficeEmail, QString()));
        QVERIFY(!app.screen()->newButton()->options().onPressed);
        QVERIFY(test::textsIn(app.screen()).contains(QStringLiteral("Nessun utente ancora")));
    }

    // What enables "Crea utente" (a password of 8 characters, blanks counting, and a ticked
    // company), the hidden password out of the assistant's view, the companies in the order
    // they were ticked with "operatore" for a company without a choice.
    void create() {
        UtentiApp app;
        QVERIFY(app.start());
        app.ownSecondCompany();
        auto* form = app.open<NuovoUtente>(app.screen()->newButton());
        QVERIFY(form);
        QCOMPARE(form->rows().size(), 2);
        app.type(app.textField(form, QStringLiteral("Nome")), QStringLiteral("Anna Bassi"));
        app.type(app.textField(form, QStringLiteral("Email")), QStringLiteral("anna@vellutara.it"));
        app.type(form->passwordField(), QStringLiteral("1234567"));
        app.click(form->rows()[1]->nameArea());
        QVERIFY(!form->createButton()->options().onPressed);
        app.type(form->passwordField(), QStringLiteral("        "));
        QVERIFY(form->createButton()->options().onPressed);

        const std::optional<Json> offered = UiFields::snapshot();
        QVERIFY(offered);
        const QString snapshot = QString::fromStdString(offered->dump());
        QVERIFY2(snapshot.contains(u"anna@vellutara.it"), qPrintable(snapshot));
        QVERIFY2(!snapshot.contains(u"Password iniziale") && !snapshot.contains(u"        "),
                 qPrintable(snapshot));

        app.click(form->rows()[0]->checkbox());
        form->rows()[0]->roleSelect()->chooseByText(QStringLiteral("contabile"));
        app.settle();
        app.type(form->passwordField(), QStringLiteral("Cantiere2027"));
        QVERIFY(app.press(form->createButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Utente creato.")));
        const Json body = app.sentBody("POST", kUsersPath);
        COMPARE_JSON(body["password"], Json("Cantiere2027"));
        COMPARE_JSON(body["companies"], (Json::array({{{"companyId", 3}, {"role", "operatore"}},
                                                      {{"companyId", 1}, {"role", "contabile"}}})));
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.screen()).contains(QStringLiteral("anna@vellutara.it"));
        }));
    }

    // A taken e-mail is told by its sentence and the dialog keeps what was typed.
    void createRefused() {
        UtentiApp app;
        QVERIFY(app.start());
        auto* form = app.open<NuovoUtente>(app.screen()->newButton());
        QVERIFY(form);
        app.type(app.textField(form, QStringLiteral("Nome")), QStringLiteral("Doppio"));
        app.type(app.textField(form, QStringLiteral("Email")), QStringLiteral("demo@vellutara.it"));
        app.type(form->passwordField(), QStringLiteral("abcdefgh"));
        app.click(form->rows()[0]->checkbox());
        QVERIFY(app.press(form->createButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(QStringLiteral("!Esiste già un utente con questa email."));
        }));
        QVERIFY(!form->isSaving());
        QCOMPARE(form->passwordField()->text(), QStringLiteral("abcdefgh"));
    }

    // Saving access sends the memberships the dialog shows and, unchanged, the one in a
    // company the signed-in user does not own; the modules section switches a module.
    void access() {
        UtentiApp app;
        QVERIFY(app.start());
        auto* form = app.open<AccessoUtente>(app.manage(QStringLiteral("Giulia Ferri")));
        QVERIFY(form);
        QCOMPARE(form->rows().size(), 1);
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(QStringLiteral("Accesso aggiornato."));
        }));
        COMPARE_JSON(
            app.sentBody("PATCH", kUsersPath + QStringLiteral("/1/companies")),
            (Json{{"companies", Json::array({{{"companyId", 1}, {"role", "owner"}},
                                             {{"companyId", 2}, {"role", "Amministratore"}}})}}));

        // The active company's modules, each ticked as the service says the user sees it.
        QVERIFY(waitUntil([&] {
            app.settle();
            return form->modules() && !form->moduleChecks().isEmpty();
        }));
        const Rec first = form->modules()->front();
        QCOMPARE(form->moduleChecks()[0]->value(), first.b("visible"));
        const QString modulePath =
            kUsersPath + QStringLiteral("/1/modules/") + QString::number(first.i("instanceId"));
        const int reads = app.sent("GET", kUsersPath + QStringLiteral("/1/modules")).size();
        app.click(form->moduleChecks()[0]);
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.sent("GET", kUsersPath + QStringLiteral("/1/modules")).size() > reads &&
                   !form->moduleChecks().isEmpty();
        }));
        COMPARE_JSON(app.sentBody("PATCH", modulePath), (Json{{"enabled", !first.b("visible")}}));
        // The section is drawn again from the service's new answer.
        QVERIFY(waitUntil([&] {
            app.settle();
            return !form->moduleChecks().isEmpty() &&
                   form->moduleChecks()[0]->value() == !first.b("visible");
        }));
    }

    // A role chosen for a shown company replaces the one the user had there.
    void changeRole() {
        UtentiApp app;
        QVERIFY(app.start());
        auto* form = app.open<AccessoUtente>(app.manage(QStringLiteral("Marco Rinaldi")));
        QVERIFY(form);
        form->rows()[0]->roleSelect()->chooseByText(QStringLiteral("sola_lettura"));
        app.settle();
        QVERIFY(app.press(form->saveButton()));
        const auto badgeShown = [&] {
            for (VBadge* badge : app.screen()->findChildren<VBadge*>()) {
                if (badge->options().label == u"Edil Ferri S.r.l.: sola_lettura")
                    return true;
            }
            return false;
        };
        QVERIFY(waitUntil([&] {
            app.settle();
            return badgeShown();
        }));
        COMPARE_JSON(
            app.sentBody("PATCH", kUsersPath + QStringLiteral("/2/companies")),
            (Json{{"companies", Json::array({{{"companyId", 1}, {"role", "sola_lettura"}}})}}));
    }

    // A module switch the service refuses is told; the section stays as the service had it.
    void moduleRefused() {
        UtentiApp app;
        QVERIFY(app.start());
        auto* form = app.open<AccessoUtente>(app.manage(QStringLiteral("Marco Rinaldi")));
        QVERIFY(form);
        QVERIFY(waitUntil([&] {
            app.settle();
            return form->moduleChecks().size() == 2;
        }));
        app.service.addRule(
            Json{{"method", "PATCH"},
                 {"path", (kUsersPath + QStringLiteral("/2/modules/12")).toStdString()},
                 {"action", "status"},
                 {"status", 500}});
        app.click(form->moduleChecks()[1]);
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(
                QStringLiteral("!Impossibile aggiornare la visibilità del modulo."));
        }));
        QVERIFY(form->moduleChecks()[1]->value());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestUtentiScreen)
#include "tst_utenti_screen.moc"
