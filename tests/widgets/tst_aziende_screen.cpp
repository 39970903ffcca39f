// The companies page over the stand-in: the cards by role, a new company with a copy of the
// custom modules of an owned one, the session read again after saving (and a save that counts
// although that read fails), and the edit of a company by its owner.

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/v_badge_ui.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "core/aziende_api.h"
#include "registry_screens_app.h"
#include "screens/aziende/azienda_dialogs.h"
#include "screens/aziende/aziende_screen.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

const QString kCompanies = QStringLiteral("/api/webchat/companies");
const QString kMePath = QStringLiteral("/api/webchat/auth/me");

class AziendeApp : public test::RegistryScreensApp {
public:
    bool start(const QString& email = demo::kOwnerEmail, const QString& code = demo::kTotpCode) {
        if (!RegistryScreensApp::start([] { return new AziendeScreen; }, QSize(1200, 800), email,
                                       code))
            return false;
        return until(screen()->body(), StatusViewBase::Shown::content) && waitUntil([&] {
                   advance(100);
                   return card(1) || card(2);
               });
    }
    AziendeScreen* screen() const { return static_cast<AziendeScreen*>(page); }
    // The card on show: a list read again replaces the cards, and the old ones go later.
    QWidget* card(qint64 id) const {
        for (QWidget* card :
             screen()->findChildren<QWidget*>(QStringLiteral("azienda-") + QString::number(id))) {
            if (card->isVisible())
                return card;
        }
        return nullptr;
    }
    template <class Form>
    Form* open(QWidget* from, const QString& label) {
        if (!press(test::labelled<VButton>(from, label)))
            return nullptr;
        QWidget* shown = dialog();
        return shown ? shown->findChild<Form*>() : nullptr;
    }
    QStringList sessionCompanies() {
        QStringList names;
        const AuthState session = container().read(authProvider);
        for (const UserCompany& company : session.companies()) names << company.name;
        return names;
    }
};

class TestAziendeScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void createdMessage_data() {
        QTest::addColumn<qint64>("copied");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << qint64(0) << "Azienda creata.";
        QTest::newRow("three") << qint64(3) << "Azienda creata, 3 moduli copiati.";
    }
    void createdMessage() {
        QFETCH(qint64, copied);
        QFETCH(QString, message);
        QCOMPARE(NuovaAzienda::createdMessage(copied), message);
    }

    void cardWidth() {
        QCOMPARE(AziendeGrid::cardWidth(699), 699);
        QCOMPARE(AziendeGrid::cardWidth(700), 344);
        QCOMPARE(AziendeGrid::cardWidth(1012), 500);
    }

    // The owner's company has the filled "owner" badge and "Modifica"; another role shows its
    // own word and no edit.
    void cards() {
        AziendeApp app;
        QVERIFY(app.start());
        QWidget* owned = app.card(1);
        QWidget* other = app.card(2);
        QVERIFY(owned && other);
        QCOMPARE(owned->findChild<VBadgeUi*>()->text(), QStringLiteral("owner"));
        QVERIFY(test::labelled<VButton>(owned, QStringLiteral("Modifica")));
        QVERIFY(test::textsIn(owned).contains(QStringLiteral("P.IVA: 04821730167")));
        QCOMPARE(other->findChild<VBadge*>()->options().label, QStringLiteral("Amministratore"));
        QVERIFY(!test::labelled<VButton>(other, QStringLiteral("Modifica")));
        // Two cards side by side on a wide page.
        QCOMPARE(owned->y(), other->y());
    }

    // A name of blanks keeps "Crea azienda" off; the name goes as typed with no logo and the
    // owned company to copy from; the count of copied modules is told, the list and the
    // session are read again, and the session lists the new company.
    void createWithModules() {
        AziendeApp app;
        QVERIFY(app.start());
        auto* form = app.open<NuovaAzienda>(app.screen(), QStringLiteral("Nuova azienda"));
        QVERIFY(form);
        QVERIFY(form->copySelect());
        QCOMPARE(form->copySelect()->options().items.size(), 1);
        VTextField* name = app.textField(form, QStringLiteral("Nome azienda"));
        app.type(name, QStringLiteral("   "));
        QVERIFY(!form->createButton()->options().onPressed);
        app.type(name, QStringLiteral(" Ferri Impianti "));
        form->copySelect()->chooseByText(QStringLiteral("1"));  // Edil Ferri S.r.l.
        app.settle();
        app.service.clearReceived();
        QVERIFY(app.press(form->createButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Azienda creata, 2 moduli copiati.")));
        COMPARE_JSON(app.sentBody("POST", kCompanies), (Json{{"name", " Ferri Impianti "},
                                                             {"logoUrl", nullptr},
                                                             {"copyModulesFromCompanyId", 1}}));
        QVERIFY(!app.sent("GET", kMePath).isEmpty());
        QVERIFY(app.sessionCompanies().contains(QStringLiteral("Ferri Impianti")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.screen()).contains(QStringLiteral("Ferri Impianti"));
        }));
    }

    // The company is made even when the session cannot be read afterwards: the dialog closes
    // as after any creation, so a second press cannot make a second company.
    void createCountsWhenSessionReadFails() {
        AziendeApp app;
        QVERIFY(app.start());
        auto* form = app.open<NuovaAzienda>(app.screen(), QStringLiteral("Nuova azienda"));
        QVERIFY(form);
        app.type(app.textField(form, QStringLiteral("Nome azienda")), QStringLiteral("Seconda"));
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", kMePath.toStdString()},
                                 {"action", "status"},
                                 {"status", 500},
                                 {"body", {{"error", "Errore interno."}}}});
        QVERIFY(app.press(form->createButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Azienda creata.")));
        QVERIFY(!app.toasts().contains(QStringLiteral("!Impossibile creare l'azienda.")));
        QCOMPARE(app.sent("POST", kCompanies).size(), 1);
        QVERIFY(waitUntil([&] {
            app.settle();
            return test::textsIn(app.screen()).contains(QStringLiteral("Seconda"));
        }));
    }

    // A refused creation keeps the dialog with what was typed.
    void createRefused() {
        AziendeApp app;
        QVERIFY(app.start());
        auto* form = app.open<NuovaAzienda>(app.screen(), QStringLiteral("Nuova azienda"));
        QVERIFY(form);
        app.type(app.textField(form, QStringLiteral("Nome azienda")), QStringLiteral("Terza"));
        app.service.addRule(Json{{"method", "POST"},
                                 {"path", kCompanies.toStdString()},
                                 {"action", "status"},
                                 {"status", 500}});
        QVERIFY(app.press(form->createButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(QStringLiteral("!Impossibile creare l'azienda."));
        }));
        QVERIFY(!form->isSaving());
        QCOMPARE(form->name(), QStringLiteral("Terza"));
        QVERIFY(form->createButton()->options().onPressed);
    }

    // A user who owns no company sees no edit and no copy choice.
    void notOwner() {
        AziendeApp app;
        QVERIFY(app.start(demo::kOfficeEmail, QString()));
        QVERIFY(!test::labelled<VButton>(app.screen(), QStringLiteral("Modifica")));
        auto* form = app.open<NuovaAzienda>(app.screen(), QStringLiteral("Nuova azienda"));
        QVERIFY(form);
        QVERIFY(!form->copySelect());
    }

    // The edit sends the ten keys, an empty country as null and no logo as an empty text; the
    // new name reaches the session.
    void edit() {
        AziendeApp app;
        QVERIFY(app.start());
        auto* form = app.open<ModificaAzienda>(app.card(1), QStringLiteral("Modifica"));
        QVERIFY(form);
        QVERIFY(!form->estero());
        VTextField* name = app.textField(form, QStringLiteral("Nome"));
        app.type(name, QStringLiteral(" "));
        QVERIFY(!form->saveButton()->options().onPressed);
        app.type(name, QStringLiteral("Edil Ferri S.p.A."));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        QVERIFY(app.toasts().contains(QStringLiteral("Dati azienda aggiornati.")));
        const Json body = app.sentBody("PATCH", kCompanies + QStringLiteral("/1"));
        QCOMPARE(body.size(), std::size_t(10));
        COMPARE_JSON(body["sedePaese"], Json());
        COMPARE_JSON(body["logoUrl"], Json(""));
        COMPARE_JSON(body["name"], Json("Edil Ferri S.p.A."));
        QVERIFY(app.sessionCompanies().contains(QStringLiteral("Edil Ferri S.p.A.")));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestAziendeScreen)
#include "tst_aziende_screen.moc"
