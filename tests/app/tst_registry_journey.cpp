// A client's life through the registry pages of the whole App over the stand-in: created through
// the duplicate check, given a building site, edited, refused deletion while the site stands,
// then deleted once the site is gone. Each step is checked in what the service received and in
// what the pages show.

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/lazy_list.h"
#include "kit/overlay_layer.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "screens/anagrafiche/cliente_detail_view.h"
#include "screens/anagrafiche/cliente_form_view.h"
#include "screens/anagrafiche/clienti_screen.h"
#include "screens/cantieri/cantiere_form_dialog.h"
#include "screens/cantieri/cantieri_screen.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QTest>

using namespace vellutara;

namespace {

const QString kClientiEndpoint = QStringLiteral("/api/webchat/clienti");
const QString kConflittoEndpoint = QStringLiteral("/api/webchat/clienti/check-conflitto");
const QString kCantieri = QStringLiteral("/api/webchat/cantieri");
const QString kName = QStringLiteral("Nuovi Orizzonti Costruzioni S.r.l.");
const QString kSite = QStringLiteral("Villetta Via dei Mille");

class JourneyApp : public test::WholeApp {
public:
    JourneyApp() : WholeApp(QSize(1440, 900)) {}

    // On `location`, with its page's body drawn.
    template <class Page>
    Page* open(const QString& location) {
        app->router()->go(location);
        passUntil([&] {
            Page* shown = page<Page>();
            return shown && shown->body() &&
                   shown->body()->shown() == StatusViewBase::Shown::content;
        });
        pass(300);
        return page<Page>();
    }

    // The shown button called `label` anywhere in the window, waited for: views and dialogs
    // come on show a frame after they are made.
    VButton* button(const QString& label) {
        VButton* found = nullptr;
        passUntil([&] { return found = test::labelled<VButton>(&view, label); });
        return found;
    }

    // Types into the page's search box as a person does.
    void search(ModuleScaffold* scaffold, const QString& text) {
        QWidget* editor = scaffold->searchBox()->editor();
        // A dialog that has just closed hands the focus back on its way out.
        passUntil([&] {
            editor->setFocus();
            return editor->hasFocus();
        });
        QTest::keyClicks(editor, text);
        pass(300);
    }

    void press(QWidget* control) {
        QVERIFY(control);
        QVERIFY(control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        pass(100);
    }

    void fill(const QWidget* root, const QString& label, const QString& text) {
        VTextField* field = nullptr;
        for (LField* shown : root->findChildren<LField*>()) {
            if (shown->isVisible() && shown->label() == label)
                field = shown->findChild<VTextField*>();
        }
        QVERIFY2(field, qPrintable(label));
        field->replaceText(text);
        pass(20);
    }

    // The icon button with `tooltip` in the row (or table line) that shows `text`.
    VIconButton* rowButton(const QWidget* root, const QString& text, const QString& tooltip) {
        for (VIconButton* button : root->findChildren<VIconButton*>()) {
            if (!button->isVisible() || button->options().tooltip != tooltip)
                continue;
            // Up to the first ancestor that shows the text: the button's own row, as long as
            // it holds only one such button.
            for (QWidget* up = button->parentWidget(); up && up != root; up = up->parentWidget()) {
                int alike = 0;
                for (VIconButton* other : up->findChildren<VIconButton*>())
                    alike += other->options().tooltip == tooltip ? 1 : 0;
                if (alike > 1)
                    break;
                if (test::textsIn(up).contains(text))
                    return button;
            }
        }
        return nullptr;
    }

    QStringList toasts() {
        QStringList messages;
        kit::OverlayLayer* layer = kit::OverlayLayer::of(app);
        for (kit::OverlayEntry* entry : layer ? layer->entries() : QList<kit::OverlayEntry*>()) {
            if (auto* shown = qobject_cast<VToast*>(entry->content()))
                messages << shown->message();
        }
        return messages;
    }

    Json lastBody(const QString& method, const QString& path) {
        const auto requests = sent(method, path);
        return requests.isEmpty() ? Json() : Json::parse(requests.last().body.toStdString());
    }
};

class TestRegistryJourney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void clientLife() {
        JourneyApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));

        // Created: the name is checked against the registry first, then stored, and the
        // summary of the stored record follows.
        auto* clienti = app.open<ClientiScreen>(QStringLiteral("/clienti"));
        QVERIFY(clienti);
        app.press(app.button(QStringLiteral("Nuovo cliente")));
        QVERIFY(clienti->form());
        app.fill(clienti->form(), QStringLiteral("Ragione sociale / Nome"), kName);
        app.fill(clienti->form(), QStringLiteral("Email"), QStringLiteral("info@orizzonti.it"));
        app.press(app.button(QStringLiteral("Crea cliente")));
        QVERIFY(app.passUntil([&] { return clienti->detail() != nullptr; }));
        QCOMPARE(app.sent("POST", kConflittoEndpoint).size(), 1);
        QCOMPARE(
            QString::fromStdString(
                app.lastBody("POST", kConflittoEndpoint)["nomeRagioneSociale"].get<std::string>()),
            kName);
        QCOMPARE(app.sent("POST", kClientiEndpoint).size(), 1);
        const qint64 id = clienti->detail()->cliente().id();
        QVERIFY(id > 0);
        QCOMPARE(clienti->detail()->cliente().nome(), kName);

        // A site for the new client, chosen in the site dialog by its id.
        auto* cantieri = app.open<CantieriScreen>(QStringLiteral("/cantieri"));
        QVERIFY(cantieri);
        app.press(app.button(QStringLiteral("Nuova commessa")));
        CantiereFormDialog* dialog = nullptr;
        QVERIFY(app.passUntil([&] {
            dialog = app.view.findChild<CantiereFormDialog*>();
            return dialog && dialog->isVisible();
        }));
        app.pass(400);
        app.fill(dialog, QStringLiteral("Nome commessa"), kSite);
        auto* select = dialog->findChild<VSelect*>();
        QVERIFY(select);
        select->chooseByText(QString::number(id));
        app.pass(50);
        app.press(dialog->saveButton());
        QVERIFY(app.passUntil([&] { return app.sent("POST", kCantieri).size() == 1; }));
        // The list is long: the search brings the new site into view.
        app.search(cantieri->scaffold(), QStringLiteral("villetta"));
        QVERIFY(app.passUntil([&] { return test::textsIn(cantieri).contains(kSite); }));
        QCOMPARE(app.lastBody("POST", kCantieri)["clienteId"].get<qint64>(), id);
        QVERIFY(test::textsIn(cantieri).contains(kName));

        // Edited from the list: the form goes back to the summary with the new data.
        clienti = app.open<ClientiScreen>(QStringLiteral("/clienti"));
        QVERIFY(clienti);
        app.search(clienti->scaffold(), QStringLiteral("orizzonti"));
        app.pass(300);
        app.press(app.rowButton(clienti, kName, QStringLiteral("Modifica")));
        QVERIFY(clienti->form() && clienti->form()->isEdit());
        app.fill(clienti->form(), QStringLiteral("Telefono"), QStringLiteral("+39 035 123456"));
        app.press(app.button(QStringLiteral("Salva modifiche")));
        QVERIFY(app.passUntil([&] { return clienti->detail() != nullptr; }));
        QCOMPARE(app.sent("POST", kConflittoEndpoint).size(), 1);
        const QString path = kClientiEndpoint + QLatin1Char('/') + QString::number(id);
        QCOMPARE(app.lastBody("PATCH", path)["telefono"].get<std::string>(),
                 std::string("+39 035 123456"));
        QCOMPARE(clienti->detail()->cliente().telefono(),
                 std::optional<QString>(QStringLiteral("+39 035 123456")));

        // Deleting the client while its site stands is refused, and the client stays.
        // The summary comes on show a frame after it is made.
        QVERIFY(app.passUntil([&] {
            return clienti->detail() && clienti->detail()->bar()->backButton()->isVisible();
        }));
        app.press(clienti->detail()->bar()->backButton());
        QVERIFY(app.passUntil([&] { return clienti->list() != nullptr; }));
        app.pass(300);
        app.press(app.rowButton(clienti, kName, QStringLiteral("Elimina")));
        QVERIFY(app.passUntil([&] {
            return app.toasts().join(u'|').contains(QStringLiteral("commesse collegate"));
        }));
        QCOMPARE(app.sent("DELETE", path).size(), 1);
        QVERIFY(test::textsIn(clienti).contains(kName));

        // The site goes, then the client can.
        cantieri = app.open<CantieriScreen>(QStringLiteral("/cantieri"));
        QVERIFY(cantieri);
        app.search(cantieri->scaffold(), QStringLiteral("villetta"));
        QVERIFY(app.passUntil([&] { return test::textsIn(cantieri).contains(kSite); }));
        app.press(app.rowButton(cantieri, kSite, QStringLiteral("Elimina")));
        QVERIFY(app.passUntil([&] { return !test::textsIn(cantieri).contains(kSite); }));

        clienti = app.open<ClientiScreen>(QStringLiteral("/clienti"));
        QVERIFY(clienti);
        app.search(clienti->scaffold(), QStringLiteral("orizzonti"));
        app.pass(300);
        app.press(app.rowButton(clienti, kName, QStringLiteral("Elimina")));
        QVERIFY(app.passUntil(
            [&] { return app.toasts().contains(QStringLiteral("Cliente eliminato.")); }));
        QVERIFY(app.passUntil([&] {
            return clienti->body() && clienti->body()->shown() == StatusViewBase::Shown::empty;
        }));
        QCOMPARE(app.sent("DELETE", path).size(), 2);
        QVERIFY(app.passUntil([&] { return !test::textsIn(clienti).contains(kName); }));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestRegistryJourney)
#include "tst_registry_journey.moc"
