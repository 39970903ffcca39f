// The address fields over the stand-in service: the municipality search waits for the last
// key, drops an answer whose text has changed since it was asked, keeps the list on a
// failure and stops with its popover; choosing a municipality reports city, province and
// postal code; the foreign mode and back; the read-only form; the shown city line.

#include "controls/hoverable.h"
#include "controls/v_checkbox.h"
#include "controls/v_field_box.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "registry_window.h"
#include "suite_main.h"
#include "widgets/address_fields.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace vellutara;
using test::RegistryWindow;
using test::waitUntil;

namespace {

const QString kSearchPath = QStringLiteral("/api/webchat/comuni/search");

// The caller of the fields: it keeps the values, logs every report in order, and gives the
// values back at once, as a form's rebuild does.
struct AddressForm {
    AddressFieldsOptions values;
    QStringList log;
    AddressFields* fields = nullptr;

    AddressFieldsOptions options() {
        AddressFieldsOptions next;
        next.via = values.via;
        next.citta = values.citta;
        next.provincia = values.provincia;
        next.cap = values.cap;
        next.paese = values.paese;
        next.estero = values.estero;
        next.readOnly = values.readOnly;
        next.onVia = text("via", &AddressFieldsOptions::via);
        next.onCitta = text("citta", &AddressFieldsOptions::citta);
        next.onProvincia = text("provincia", &AddressFieldsOptions::provincia);
        next.onCap = text("cap", &AddressFieldsOptions::cap);
        next.onPaese = text("paese", &AddressFieldsOptions::paese);
        next.onEstero = [this](bool estero) {
            log << QStringLiteral("estero=%1").arg(estero);
            values.estero = estero;
            sync();
        };
        return next;
    }

    std::function<void(const QString&)> text(const char* name,
                                             QString AddressFieldsOptions::*slot) {
        return [this, name, slot](const QString& value) {
            log << QString::fromLatin1(name) + QLatin1Char('=') + value;
            values.*slot = value;
            sync();
        };
    }

    void sync() {
        if (fields)
            fields->setOptions(options());
    }
};

AddressFields* place(RegistryWindow& window, AddressForm& form) {
    form.fields = window.add(new AddressFields(form.options()));
    return form.fields;
}

ComuneSearch* openSearch(RegistryWindow& window, ComunePicker* picker) {
    test::clickThroughWindow(picker->box());
    window.playOut();
    return picker->search();
}

void typeSearch(RegistryWindow& window, ComuneSearch* search, const QString& keys) {
    QTest::keyClicks(search->field()->editor(), keys);
    window.settle();
}

QStringList labels(ComuneSearch* search) {
    QStringList shown;
    for (VMenuItem* item : search->items()) shown << item->options().label;
    return shown;
}

// Runs the search for `text` to its answer.
bool searchFor(RegistryWindow& window, ComuneSearch* search, const QString& text) {
    QSignalSpy settled(search, &ComuneSearch::searchSettled);
    search->field()->replaceText(text);
    window.advance(ComuneSearch::kDebounceMs);
    if (!waitUntil([&] { return !settled.isEmpty(); }))
        return false;
    // The popover measures and places the new list.
    window.playOut();
    return true;
}

class TestAddressFields : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void comuneText_data() {
        QTest::addColumn<QString>("citta");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all three") << "Bergamo"
                                   << "BG"
                                   << "24121"
                                   << "Bergamo (BG) — 24121";
        QTest::newRow("no province") << "Bergamo"
                                     << ""
                                     << "24121"
                                     << "Bergamo — 24121";
        QTest::newRow("no postal code") << "Bergamo"
                                        << "BG"
                                        << ""
                                        << "Bergamo (BG)";
        QTest::newRow("city alone") << "Bergamo"
                                    << ""
                                    << ""
                                    << "Bergamo";
        QTest::newRow("no city") << ""
                                 << "BG"
                                 << "24121"
                                 << "";
    }
    void comuneText() {
        QFETCH(QString, citta);
        QFETCH(QString, provincia);
        QFETCH(QString, cap);
        QFETCH(QString, shown);
        QCOMPARE(AddressFields::comuneText(citta, provincia, cap), shown);
    }

    // One letter asks nothing; three letters typed quickly send one search, for all three,
    // 220 ms after the last key; the answer fills the list in its order.
    void searchWaitsForTheLastKey() {
        RegistryWindow window;
        QVERIFY(window.start());
        AddressForm form;
        ComunePicker* picker = place(window, form)->comunePicker();
        QVERIFY(picker->showsHint());
        QCOMPARE(picker->boxText(), QStringLiteral("Cerca una città..."));

        ComuneSearch* search = openSearch(window, picker);
        QVERIFY(search);
        QVERIFY(search->field()->isFocused());
        QCOMPARE(search->message(), QStringLiteral("Scrivi almeno 2 caratteri..."));

        typeSearch(window, search, QStringLiteral("B"));
        window.advance(1000);
        QVERIFY(!search->isDebouncing());
        QVERIFY(!search->isBusy());
        QCOMPARE(search->message(), QStringLiteral("Scrivi almeno 2 caratteri..."));

        typeSearch(window, search, QStringLiteral("e"));
        window.advance(100);
        typeSearch(window, search, QStringLiteral("r"));
        // The wait began again with the last key: not at 120 ms after it, not at 219 ms.
        window.advance(ComuneSearch::kDebounceMs - 1);
        QVERIFY(search->isDebouncing());
        QVERIFY(!search->isBusy());
        // The clock alone, no turn of the event loop: the answer cannot have come yet.
        kit::AnimationDriver::instance().advance(1);
        QVERIFY(!search->isDebouncing());
        QVERIFY(search->isBusy());
        QCOMPARE(search->message(), QStringLiteral("Cerco..."));

        QVERIFY(waitUntil([&] { return !search->isBusy(); }));
        const auto requests = window.sent("GET", kSearchPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().queryValue("q"), std::optional<QString>("Ber"));
        const QStringList found{"Bergamo (BG) — 24121", "San Martino Buon Albergo (VR) — 37036"};
        QCOMPARE(labels(search), found);
        QVERIFY(search->message().isEmpty());

        // Nothing found, and back under two characters: the list empties without asking.
        QVERIFY(searchFor(window, search, QStringLiteral("Bxq")));
        QVERIFY(search->items().isEmpty());
        QCOMPARE(search->message(), QStringLiteral("Nessun comune trovato."));
        QVERIFY(searchFor(window, search, QStringLiteral("Ber")));
        QCOMPARE(search->items().size(), 2);
        window.service.clearReceived();
        search->field()->replaceText(QStringLiteral(" B "));
        window.advance(1000);
        QVERIFY(search->items().isEmpty());
        QCOMPARE(search->message(), QStringLiteral("Scrivi almeno 2 caratteri..."));
        QVERIFY(window.sent("GET", kSearchPath).isEmpty());
    }

    // An answer is dropped when the text has changed since its search began, and kept when
    // only a blank was added at the end.
    void answersForAnOldTextAreDropped_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another text") << "Trev"
                                      << "Ber" << false;
        QTest::newRow("a blank added") << "Trev"
                                       << "Trev " << true;
    }
    void answersForAnOldTextAreDropped() {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(bool, kept);
        RegistryWindow window;
        QVERIFY(window.start());
        AddressForm form;
        ComuneSearch* search = openSearch(window, place(window, form)->comunePicker());
        QSignalSpy settled(search, &ComuneSearch::searchSettled);
        window.service.addRule(Json{{"method", "GET"},
                                    {"path", kSearchPath.toStdString()},
                                    {"action", "delay"},
                                    {"ms", 400}});

        search->field()->replaceText(first);
        window.advance(ComuneSearch::kDebounceMs);
        QVERIFY(waitUntil([&] { return window.sent("GET", kSearchPath).size() == 1; }));
        search->field()->replaceText(then);
        if (!kept) {
            // The newer search goes out and answers at once, before the older one.
            window.advance(ComuneSearch::kDebounceMs);
            QVERIFY(waitUntil([&] { return settled.size() == 1; }));
            QCOMPARE(settled.at(0).at(0).toString(), then);
            QCOMPARE(settled.at(0).at(1).toBool(), true);
            QCOMPARE(labels(search).first(), QStringLiteral("Bergamo (BG) — 24121"));
        }
        QVERIFY(waitUntil([&] { return settled.size() == (kept ? 1 : 2); }));
        QCOMPARE(settled.last().at(0).toString(), first);
        QCOMPARE(settled.last().at(1).toBool(), kept);
        QVERIFY(!search->isBusy());
        QCOMPARE(labels(search).first(), kept ? QStringLiteral("Treviglio (BG) — 24047")
                                              : QStringLiteral("Bergamo (BG) — 24121"));
    }

    // A failed search shows no error: the list keeps what it had and the busy mark goes.
    void aFailedSearchKeepsTheList() {
        RegistryWindow window;
        QVERIFY(window.start());
        AddressForm form;
        ComuneSearch* search = openSearch(window, place(window, form)->comunePicker());
        QVERIFY(searchFor(window, search, QStringLiteral("Trev")));
        const QStringList before = labels(search);
        QCOMPARE(before.size(), 4);

        window.service.addRule(Json{{"method", "GET"},
                                    {"path", kSearchPath.toStdString()},
                                    {"action", "status"},
                                    {"status", 500}});
        QSignalSpy settled(search, &ComuneSearch::searchSettled);
        QVERIFY(searchFor(window, search, QStringLiteral("Ber")));
        QCOMPARE(settled.last().at(1).toBool(), false);
        QVERIFY(!search->isBusy());
        QCOMPARE(labels(search), before);
    }

    // Closing the popover ends its search: the pending wait asks nothing afterwards, and the
    // next opening starts with an empty text and no results.
    void closingEndsTheSearch() {
        RegistryWindow window;
        QVERIFY(window.start());
        AddressForm form;
        ComunePicker* picker = place(window, form)->comunePicker();
        ComuneSearch* search = openSearch(window, picker);
        QVERIFY(searchFor(window, search, QStringLiteral("Trev")));
        window.service.clearReceived();

        const QPointer<ComuneSearch> first = search;
        search->field()->replaceText(QStringLiteral("Ber"));
        window.advance(100);
        QTest::keyClick(search->field()->editor(), Qt::Key_Escape);
        window.playOut();
        QVERIFY(!picker->popover()->state().isOpen());
        QVERIFY(first.isNull());
        window.advance(1000);
        QVERIFY(window.sent("GET", kSearchPath).isEmpty());

        search = openSearch(window, picker);
        QVERIFY(search);
        QVERIFY(search->controller()->text().isEmpty());
        QVERIFY(search->items().isEmpty());
        QCOMPARE(search->message(), QStringLiteral("Scrivi almeno 2 caratteri..."));
    }

    // Choosing reports the city, the province and the postal code in that order, leaves the
    // street and the country alone and closes the popover; the picker then shows the choice,
    // and the next list ticks it.
    void choosingAMunicipalityFillsTheFields() {
        RegistryWindow window;
        QVERIFY(window.start());
        AddressForm form;
        form.values.via = QStringLiteral("Via dei Mille 42");
        form.values.paese = QStringLiteral("Italia");
        AddressFields* fields = place(window, form);
        QCOMPARE(fields->provinciaShown(), QStringLiteral("—"));
        QCOMPARE(fields->capShown(), QStringLiteral("—"));
        ComunePicker* picker = fields->comunePicker();
        ComuneSearch* search = openSearch(window, picker);
        QVERIFY(searchFor(window, search, QStringLiteral("Trev")));
        QCOMPARE(search->items().at(0)->options().label, QStringLiteral("Treviglio (BG) — 24047"));
        QVERIFY(!search->items().at(0)->options().selected);

        test::clickThroughWindow(search->items().at(0));
        QCOMPARE(form.log, (QStringList{"citta=Treviglio", "provincia=BG", "cap=24047"}));
        QVERIFY(!picker->popover()->state().isOpen());
        window.playOut();
        QCOMPARE(form.values.via, QStringLiteral("Via dei Mille 42"));
        QCOMPARE(form.values.paese, QStringLiteral("Italia"));
        QCOMPARE(picker->boxText(), QStringLiteral("Treviglio (BG) — 24047"));
        QVERIFY(!picker->showsHint());
        QCOMPARE(fields->provinciaShown(), QStringLiteral("BG"));
        QCOMPARE(fields->capShown(), QStringLiteral("24047"));
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(picker->box());
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Città"));
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("Treviglio (BG) — 24047"));

        search = openSearch(window, picker);
        QVERIFY(searchFor(window, search, QStringLiteral("Trev")));
        QList<bool> ticked;
        for (VMenuItem* item : search->items()) ticked << item->options().selected;
        QCOMPARE(ticked, (QList<bool>{true, false, false, false}));
    }

    // Abroad every part is free text starting from the values given; what is typed is
    // reported and never rewritten; back in Italy the kept values show.
    void foreignModeAndBack() {
        RegistryWindow window;
        QVERIFY(window.start());
        AddressForm form;
        form.values.citta = QStringLiteral("Bergamo");
        form.values.provincia = QStringLiteral("BG");
        form.values.cap = QStringLiteral("24121");
        AddressFields* fields = place(window, form);
        QVERIFY(fields->paeseField() == nullptr);

        test::clickThroughWindow(fields->modeRow(), QPoint(fields->modeRow()->width() / 2, 4));
        window.settle();
        QCOMPARE(form.log, QStringList{"estero=1"});
        QVERIFY(fields->modeCheck()->value());
        QVERIFY(fields->comunePicker() == nullptr);
        QVERIFY(fields->provinciaBox() == nullptr);
        QCOMPARE(fields->paeseField()->text(), QString());
        QCOMPARE(fields->paeseField()->options().placeholder,
                 QStringLiteral("Es. Francia, Svizzera..."));
        QCOMPARE(fields->cittaField()->text(), QStringLiteral("Bergamo"));
        QCOMPARE(fields->provinciaField()->text(), QStringLiteral("BG"));
        QCOMPARE(fields->capField()->text(), QStringLiteral("24121"));
        QCOMPARE(fields->cittaField()->objectName(), QStringLiteral("citta-e"));

        form.log.clear();
        QTest::keyClicks(fields->paeseField()->editor(), QStringLiteral("CH"));
        fields->provinciaField()->replaceText(QStringLiteral("Ticino"));
        fields->capField()->replaceText(QStringLiteral("6900"));
        QCOMPARE(form.log, (QStringList{"paese=C", "paese=CH", "provincia=Ticino", "cap=6900"}));
        // The caller's next values leave the text being typed alone.
        form.values.paese = QStringLiteral("Svizzera");
        form.sync();
        QCOMPARE(fields->paeseField()->text(), QStringLiteral("CH"));

        // The check box itself switches back; the Italian fields show what the caller kept.
        form.log.clear();
        test::clickThroughWindow(fields->modeCheck());
        window.settle();
        QCOMPARE(form.log, QStringList{"estero=0"});
        QVERIFY(fields->paeseField() == nullptr);
        QCOMPARE(fields->comunePicker()->boxText(), QStringLiteral("Bergamo (Ticino) — 6900"));
        QCOMPARE(fields->provinciaShown(), QStringLiteral("Ticino"));
        QCOMPARE(fields->capShown(), QStringLiteral("6900"));

        // And abroad again: fresh fields from the values now.
        fields->modeCheck()->activate();
        window.settle();
        QCOMPARE(fields->paeseField()->text(), QStringLiteral("Svizzera"));
    }

    // Read-only: the mode row, the check box and every field ignore input; the picker is
    // half transparent and does not open.
    void readOnlyIgnoresInput() {
        RegistryWindow window;
        QVERIFY(window.start());
        AddressForm form;
        form.values.readOnly = true;
        form.values.via = QStringLiteral("Via Roma 1");
        AddressFields* fields = place(window, form);

        test::clickThroughWindow(fields->modeRow(), QPoint(fields->modeRow()->width() / 2, 4));
        test::clickThroughWindow(fields->modeCheck());
        fields->modeCheck()->activate();
        ComunePicker* picker = fields->comunePicker();
        test::clickThroughWindow(picker->box());
        window.playOut();
        QVERIFY(form.log.isEmpty());
        QVERIFY(!picker->popover()->state().isOpen());
        QCOMPARE(picker->drawOpacity(), 0.5);
        QVERIFY(!fields->viaField()->isEnabled());
        QVERIFY(!fields->modeCheck()->isEnabled());

        // Unlocked by the caller, it answers again.
        form.values.readOnly = false;
        form.sync();
        QCOMPARE(picker->drawOpacity(), 1.0);
        QVERIFY(fields->viaField()->isEnabled());
        test::clickThroughWindow(picker->box());
        window.playOut();
        QVERIFY(picker->popover()->state().isOpen());
        QTest::keyClick(picker->search()->field()->editor(), Qt::Key_Escape);
        window.playOut();

        // Locked abroad: the free fields are disabled too.
        fields->modeCheck()->activate();
        window.settle();
        QVERIFY(form.values.estero);
        form.values.readOnly = true;
        form.sync();
        for (VTextField* field : {fields->paeseField(), fields->cittaField(),
                                  fields->provinciaField(), fields->capField()}) {
            QVERIFY(!field->isEnabled());
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestAddressFields)
#include "tst_address_fields.moc"
