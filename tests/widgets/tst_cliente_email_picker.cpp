// The client e-mail picker: reading a recipients text, which addresses it offers and in what
// order (main, certified, extra), when it shows at all, and what ticking an address in the
// open list reports, over the stand-in service's demo client and over given lists.

#include "controls/hoverable.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_popover.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "registry_window.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "widgets/cliente_email_picker.h"

#include <QHBoxLayout>
#include <QTest>

#include <stdexcept>

using namespace vellutara;
using test::RegistryWindow;
using test::waitUntil;
using Entry = ClienteEmailPicker::Entry;

// Lets a list of entries travel through QVariant as a test data column, which addColumn and QFETCH
// do in the entries test. The macro specialises a template in the global namespace, so it has to
// stand outside the anonymous namespace and ahead of the first use of the type.
Q_DECLARE_METATYPE(QList<ClienteEmailPicker::Entry>)

namespace {

// The caller of the picker: keeps the recipients text, logs every report and gives it back.
struct Recipients {
    // Read once by make() as the starting text, so a test sets it before calling make();
    // afterwards it follows the reports.
    QString value;
    // One element per report, oldest first, so its size also counts how often the picker reported.
    QStringList reported;
    // Not owned here: a parent widget or a smart pointer in the test deletes it.
    ClienteEmailPicker* picker = nullptr;

    // The callback captures this, so the Recipients must stay at the same address for as long as
    // the picker can report.
    ClienteEmailPicker* make(qint64 clienteId, std::optional<QString> email) {
        picker = new ClienteEmailPicker({.clienteId = clienteId,
                                         .email = std::move(email),
                                         .value = value,
                                         .onChanged = [this](const QString& text) {
                                             reported << text;
                                             value = text;
                                             // This runs inside the picker's own onChanged call.
                                             // Giving the text back is what lets the next toggle
                                             // build on the previous result and not on the
                                             // starting text.
                                             picker->setValue(text);
                                         }});
        return picker;
    }
};

// Ticks come in the order of checks(), which the tests compare position by position with the order
// of entries().
QList<bool> ticks(ClienteEmailPicker* picker) {
    QList<bool> shown;
    for (VCheckbox* check : picker->checks()) shown << check->value();
    return shown;
}

// Empty texts are sent as null, as the service does.
Cliente cliente(qint64 id, const QString& email, const QString& pec) {
    Json row{{"id", id}, {"nome_ragione_sociale", "Cliente"}};
    // A default Json is null, so the key is present with a null value and not missing.
    row["email"] = email.isEmpty() ? Json() : Json(email.toStdString());
    row["sdi_pec"] = pec.isEmpty() ? Json() : Json(pec.toStdString());
    return Cliente::of(row);
}

// A null etichetta leaves the key out of the row altogether, and the entry is then expected to
// have an empty label. Each row gets id 1, so two calls with the same texts give rows that are
// duplicates in full.
Rec extra(const char* email, const char* etichetta) {
    Json row{{"id", 1}, {"email", email}};
    if (etichetta)
        row["etichetta"] = etichetta;
    return Rec::of(row);
}

// Qt Test runs the private slots in order of declaration. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once per row.
class TestClienteEmailPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void parseEmails_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("semicolon, commas and a blank part")
            << "a@x.it; b@x.it,  ,c@x.it" << QStringList{"a@x.it", "b@x.it", "c@x.it"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("separators only") << " ;, ; " << QStringList{};
        // Reading the text does not merge repeats, which is why taking an address out has to
        // remove each occurrence.
        QTest::newRow("repeats kept, in order")
            << "b@x.it,a@x.it;b@x.it" << QStringList{"b@x.it", "a@x.it", "b@x.it"};
        QTest::newRow("no separator") << "  solo@x.it\t" << QStringList{"solo@x.it"};
    }
    void parseEmails() {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        // The qualification is needed: inside the class the plain name finds the test slot, which
        // takes no arguments and hides the free function.
        QCOMPARE(vellutara::parseEmails(text), addresses);
    }

    // The demo client with a main, a certified and two extra addresses: the list in order,
    // ticks from the recipients text, taps on rows and on check boxes reporting the new text,
    // the ticks following at once while the list stays open.
    void demoClientRecipients() {
        RegistryWindow window;
        QVERIFY(window.start());
        Recipients recipients;
        // The first address belongs to no entry of this client. It gets no row in the list, yet it
        // must survive both taps below.
        recipients.value = QStringLiteral("a@b.it; presidente.lebetulle@gmail.com");
        ClienteEmailPicker* picker =
            window.add(recipients.make(1, QStringLiteral("amministratore@lebetulle.it")));
        // The main address comes from the argument, the others from answers that arrive later, so
        // a count of four means the loading is complete.
        QVERIFY(waitUntil([&] { return picker->entries().size() == 4; }));
        QCOMPARE(picker->entries(),
                 (QList<Entry>{{"amministratore@lebetulle.it", "Principale"},
                               {"lebetulle@pec.studiocolombo.it", "PEC"},
                               {"contabilita@studiocolombo.it", "Amministrazione"},
                               {"presidente.lebetulle@gmail.com", "Presidente"}}));
        window.settle();
        QVERIFY(picker->isVisible());
        // Exactly one request: building and refreshing the picker must not fetch the extra
        // addresses again.
        QCOMPARE(window.sent("GET", "/api/webchat/clienti/1/emails").size(), 1);

        // Screen readers say the button's word, not its icon glyph.
        QCOMPARE(picker->button()->accessibleName(), QStringLiteral("Destinatari"));
        test::clickThroughWindow(picker->button());
        window.playOut();
        QVERIFY(picker->popover()->state().isOpen());
        QCOMPARE(picker->popover()->state().surface()->width(),
                 int(ClienteEmailPicker::kPopoverWidth));
        QCOMPARE(picker->rows().size(), 4);
        QCOMPARE(ticks(picker), (QList<bool>{false, false, false, true}));

        // Row 1 is the certified address, not yet in the text, so it goes to the end. The whole
        // text is rebuilt on the way, and the original "; " comes back as ", ".
        test::clickThroughWindow(picker->rows().at(1));
        QCOMPARE(recipients.reported.last(),
                 QStringLiteral("a@b.it, presidente.lebetulle@gmail.com, "
                                "lebetulle@pec.studiocolombo.it"));
        QCOMPARE(ticks(picker), (QList<bool>{false, true, false, true}));
        // Entry 3 was ticked, so this tap removes it. The certified address added by the previous
        // tap is still there, which shows that the picker works from the text it was given back.
        test::clickThroughWindow(picker->checks().at(3));
        QCOMPARE(recipients.reported.last(),
                 QStringLiteral("a@b.it, lebetulle@pec.studiocolombo.it"));
        QCOMPARE(ticks(picker), (QList<bool>{false, true, false, false}));
        window.playOut();
        QVERIFY(picker->popover()->state().isOpen());
        // Two taps, two reports. If a tap on a check box also counted as a tap on its row, the
        // address would be toggled twice and a third report would appear.
        QCOMPARE(recipients.reported.size(), 2);
    }

    // Taking an address out removes it wherever it appears (exact case), putting one in
    // appends it; the second of three taken out leaves the first and third.
    void toggling_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reported");
        // Removal rewrites the rest as well: the blank part between the commas disappears and the
        // two remaining addresses are joined with ", ".
        QTest::newRow("second of three") << "a@x.it; b@x.it,  ,c@x.it"
                                         << "b@x.it"
                                         << "a@x.it, c@x.it";
        QTest::newRow("every occurrence") << "b@x.it,a@x.it;b@x.it"
                                          << "b@x.it"
                                          << "a@x.it";
        QTest::newRow("appended at the end") << "a@x.it"
                                             << "b@x.it"
                                             << "a@x.it, b@x.it";
        // An empty text has no parts, so the result must not begin with a separator.
        QTest::newRow("into an empty text") << ""
                                            << "b@x.it"
                                            << "b@x.it";
        QTest::newRow("case matters") << "B@x.it"
                                      << "b@x.it"
                                      << "B@x.it, b@x.it";
    }
    void toggling() {
        QFETCH(QString, value);
        QFETCH(QString, address);
        QFETCH(QString, reported);
        Recipients recipients;
        recipients.value = value;
        // Declared after recipients, so the picker is destroyed first, while the object its
        // callback points to still exists. No window is needed and no list has loaded: toggling
        // depends on the text alone, not on the addresses offered.
        std::unique_ptr<ClienteEmailPicker> picker(recipients.make(1, std::nullopt));
        picker->toggle(address);
        // Comparing the whole list also checks that one toggle reports exactly once.
        QCOMPARE(recipients.reported, QStringList{reported});
    }

    // Which addresses are offered, from given lists; fewer than two hide the picker, which
    // then takes no room in its row.
    void entries_data() {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("pec");
        // The client's extra addresses: none, three (one repeated), or a failed request.
        QTest::addColumn<QString>("extras");
        QTest::addColumn<QList<Entry>>("expected");
        const QList<Entry> three{{"e1@x.it", "Cantiere"}, {"e2@x.it", ""}, {"e1@x.it", "Cantiere"}};
        QTest::newRow("main only") << std::optional<QString>("m@x.it") << ""
                                   << "none" << QList<Entry>{{"m@x.it", "Principale"}};
        QTest::newRow("certified equal to main, listed once")
            << std::optional<QString>("m@x.it") << "m@x.it"
            << "none" << QList<Entry>{{"m@x.it", "Principale"}};
        // Two entries are the smallest number that shows the picker.
        QTest::newRow("main and certified")
            << std::optional<QString>("m@x.it") << "pec@x.it"
            << "none" << QList<Entry>{{"m@x.it", "Principale"}, {"pec@x.it", "PEC"}};
        QTest::newRow("no main, certified and extras, repeats kept")
            << std::optional<QString>() << "pec@x.it"
            << "three" << QList<Entry>{{"pec@x.it", "PEC"}} + three;
        QTest::newRow("empty main counts as none") << std::optional<QString>("") << ""
                                                   << "three" << three;
        QTest::newRow("failed extras count as none")
            << std::optional<QString>("m@x.it") << ""
            << "fail" << QList<Entry>{{"m@x.it", "Principale"}};
    }
    void entries() {
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, pec);
        QFETCH(QString, extras);
        QFETCH(QList<Entry>, expected);
        // Client 3 is a decoy whose addresses must never be offered. Client 7 has a null main
        // address, so the main entry can come only from the email given to the picker, while the
        // certified one comes from this list.
        std::vector<Cliente> clienti{cliente(3, "altro@x.it", "altro@pec.it"),
                                     cliente(7, QString(), pec)};
        RegistryWindow window;
        QVERIFY(window.start({clientiProvider.overrideWithValue(clienti),
                              clienteEmailsProvider.overrideWith(
                                  [extras](kit::Ref, qint64 id) -> QCoro::Task<std::vector<Rec>> {
                                      // The lambda is a coroutine, so the exception is stored in
                                      // the task and reaches whoever awaits it, as a failed
                                      // request would; it does not escape from the call itself.
                                      if (extras == QLatin1String("fail"))
                                          throw std::runtime_error("non raggiungibile");
                                      // Asking for another client's id yields nothing, so a picker
                                      // that passed the wrong id would fail the rows with extras.
                                      if (id != 7 || extras == QLatin1String("none"))
                                          co_return std::vector<Rec>{};
                                      co_return std::vector<Rec>{extra("e1@x.it", "Cantiere"),
                                                                 extra("e2@x.it", nullptr),
                                                                 extra("e1@x.it", "Cantiere")};
                                  })}));
        Recipients recipients;
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Set explicitly because the position check at the end of the test counts on this gap.
        line->setSpacing(10);
        auto* before = new QWidget;
        before->setFixedSize(40, 20);
        line->addWidget(before);
        line->addWidget(recipients.make(7, email));
        auto* after = new QWidget;
        after->setFixedSize(40, 20);
        line->addWidget(after);
        line->addStretch(1);
        window.add(row);
        window.settle();

        ClienteEmailPicker* picker = recipients.picker;
        QCOMPARE(picker->entries(), expected);
        const bool shown = expected.size() >= 2;
        QCOMPARE(picker->isVisible(), shown);
        // With the picker hidden the second box starts at 0 + 40 + 10 = 50. A picker that was
        // merely zero wide but still visible would bring a second gap and push it to 60.
        if (!shown)
            QCOMPARE(after->x(), before->x() + before->width() + 10);
    }

    // While the lists load nothing shows; the picker appears once they have come.
    void hiddenWhileLoading() {
        RegistryWindow window;
        QVERIFY(window.start());
        // Both lists: the client list and the client's extra addresses.
        window.service.addRule(Json{{"method", "GET"},
                                    {"path", "/api/webchat/clienti*"},
                                    {"action", "delay"},
                                    {"ms", 300},
                                    {"times", 2}});
        Recipients recipients;
        // The delay rule must already be in place here, since creating the picker is what leads to
        // the requests.
        ClienteEmailPicker* picker =
            window.add(recipients.make(6, QStringLiteral("amministrazione@edilbrianza.it")));
        // The single entry is the main address, known from the argument without any loading. One
        // is below the two needed to show, so the picker stays hidden until the delayed answers
        // add the other three.
        QVERIFY(picker->entries().size() == 1);
        QVERIFY(!picker->isVisible());
        QVERIFY(waitUntil([&] { return picker->entries().size() == 4; }));
        QVERIFY(picker->isVisible());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestClienteEmailPicker)
#include "tst_cliente_email_picker.moc"
