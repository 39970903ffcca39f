// The price-list page over the stand-in: the three levels as cards with their names from the
// registry, the search, the move buttons and the reorder they send, deletion at once, the item
// form (what enables saving, how a typed price is read, what a save sends, the failure line),
// the new-list dialog with the copy of a list, and "Stampa".

#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "layout/module_scaffold.h"
#include "registry_screens_app.h"
#include "screens/tariffario/nuovo_scope.h"
#include "screens/tariffario/tariffario_pdf_panel.h"
#include "screens/tariffario/tariffario_screen.h"
#include "screens/tariffario/tariffario_voce_form.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QTest>

using namespace vellutara;
using test::waitUntil;

Q_DECLARE_METATYPE(vellutara::LivelloTariffario)

namespace {

const QString kTariffarioPath = QStringLiteral("/api/webchat/tariffario");
const QString kReorder = QStringLiteral("/api/webchat/tariffario/reorder");

Json failure(const char* method, const QString& path, int status = 500) {
    return Json{{"method", method},
                {"path", path.toStdString()},
                {"action", "status"},
                {"status", status},
                {"body", {{"message", "Servizio non disponibile."}}}};
}

class TariffarioApp : public test::RegistryScreensApp {
public:
    // The demo list, or `voci` in its place.
    bool start(std::optional<Json> voci = std::nullopt, QSize size = QSize(1200, 900)) {
        if (voci)
            service.service().store().area(QStringLiteral("tariffario"))["voci"] = *voci;
        if (!RegistryScreensApp::start([] { return new TariffarioScreen; }, size))
            return false;
        return shown() && registryIn();
    }
    // The list drawn, its entrance played out.
    bool shown() {
        if (!until(screen()->body(), StatusViewBase::Shown::content))
            return false;
        playOut();
        return true;
    }
    TariffarioScreen* screen() const { return static_cast<TariffarioScreen*>(page); }
    bool registryIn() {
        return waitUntil([&] {
                   settle();
                   return !screen()->clienti().empty() && !screen()->cantieri().empty();
               }) &&
               shown();
    }
    QWidget* card(const QString& key) const {
        QWidget* found = screen()->findChild<QWidget*>(QStringLiteral("lista-") + key);
        return found && found->isVisible() ? found : nullptr;
    }
    QStringList cardKeys() const {
        QList<QWidget*> cards;
        for (QWidget* widget : screen()->findChildren<QWidget*>()) {
            if (widget->objectName().startsWith(u"lista-") && widget->isVisible())
                cards << widget;
        }
        std::sort(cards.begin(), cards.end(), [](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(a->window(), QPoint());
            const QPoint pb = b->mapTo(b->window(), QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList keys;
        for (QWidget* card : cards) keys << card->objectName().mid(6);
        return keys;
    }
    QWidget* row(qint64 id, const QWidget* in = nullptr) const {
        const QWidget* root = in ? in : screen();
        QWidget* found = root->findChild<QWidget*>(QStringLiteral("voce-") + QString::number(id));
        return found && found->isVisible() ? found : nullptr;
    }
    // The rows of a card, top to bottom.
    QList<qint64> rowIds(const QString& key) const {
        QList<QWidget*> rows;
        for (QWidget* widget : card(key)->findChildren<QWidget*>()) {
            if (widget->objectName().startsWith(u"voce-") && widget->isVisible())
                rows << widget;
        }
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) {
            return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
        });
        QList<qint64> ids;
        for (QWidget* row : rows) ids << row->objectName().mid(5).toLongLong();
        return ids;
    }
    bool refetched(int before) {
        return waitUntil([&] {
            settle();
            return sent(QStringLiteral("GET"), kTariffarioPath).size() > before && shown();
        });
    }
    int reads() const { return int(sent(QStringLiteral("GET"), kTariffarioPath).size()); }
    QStringList spoken(const QWidget* root) const {
        QStringList texts = test::textsIn(root);
        for (const QWidget* widget : root->findChildren<QWidget*>())
            if (!widget->accessibleName().isEmpty())
                texts << widget->accessibleName();
        return texts;
    }
    TariffarioVoceForm* openForm(QWidget* trigger) {
        click(trigger);
        QWidget* shown = dialog();
        return shown ? shown->findChild<TariffarioVoceForm*>() : nullptr;
    }
};

Json item(qint64 id, Json fields) {
    Json voce{{"id", id},
              {"cliente_id", nullptr},
              {"cantiere_id", nullptr},
              {"categoria", "Generale"},
              {"voce", "Voce"},
              {"unita", nullptr},
              {"prezzo", nullptr},
              {"note", nullptr}};
    for (auto& [key, value] : fields.items()) voce[key] = value;
    return voce;
}

class TestTariffarioScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The level comes from the two ids alone: a site's id wins, a client's id without a site
    // makes a client item, no client is general whatever the site says.
    void levels_data() {
        QTest::addColumn<Json>("fields");
        QTest::addColumn<LivelloTariffario>("level");
        QTest::newRow("no ids") << Json::object() << LivelloTariffario::generale;
        QTest::newRow("null client")
            << Json{{"cliente_id", nullptr}} << LivelloTariffario::generale;
        QTest::newRow("client") << Json{{"cliente_id", 3}} << LivelloTariffario::cliente;
        QTest::newRow("client, null site")
            << Json{{"cliente_id", 3}, {"cantiere_id", nullptr}} << LivelloTariffario::cliente;
        QTest::newRow("site and client")
            << Json{{"cliente_id", 3}, {"cantiere_id", 4}} << LivelloTariffario::cantiere;
        QTest::newRow("site without client")
            << Json{{"cantiere_id", 4}} << LivelloTariffario::cantiere;
    }
    void levels() {
        QFETCH(Json, fields);
        QFETCH(LivelloTariffario, level);
        QCOMPARE(livelloVoce(Rec::of(fields)), level);
    }

    // Prices on the page and in the form, and the typed price as the save reads it: either
    // decimal mark, blank clears, anything else is refused rather than saved as no price.
    void prices() {
        QCOMPARE(prezzoRiga(30), QStringLiteral("30"));
        QCOMPARE(prezzoRiga(27.5), QStringLiteral("27.5"));
        QCOMPARE(prezzoCampo(30.0), QStringLiteral("30.0"));
        QCOMPARE(prezzoCampo(27.5), QStringLiteral("27.5"));
        QCOMPARE(prezzoCampo(std::nullopt), QString());
    }
    void typedPrice_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");  // -1: no price
        QTest::newRow("comma") << "12,50" << true << 12.5;
        QTest::newRow("thousands dot and comma") << "1.234,50" << true << 1234.5;
        QTest::newRow("point") << " 27.5 " << true << 27.5;
        QTest::newRow("blank clears") << "   " << true << -1.0;
        QTest::newRow("empty clears") << "" << true << -1.0;
        QTest::newRow("letters refused") << "a carico cliente" << false << -1.0;
        QTest::newRow("number with words refused") << "12 euro" << false << -1.0;
    }
    void typedPrice() {
        QFETCH(QString, typed);
        QFETCH(bool, readable);
        QFETCH(double, value);
        const PrezzoDigitato read = TariffarioVoceForm::leggiPrezzo(typed);
        QCOMPARE(read.leggibile, readable);
        QCOMPARE(read.valore.has_value(), value >= 0);
        if (read.valore)
            QCOMPARE(*read.valore, value);
    }

    // Lists in the order of their first item per level; names from the registry, by id when
    // the registry does not hold them, and the site's scope carries the site's client.
    void cardsAndSources() {
        const std::vector<Rec> voci = Rec::list(Json::array({
            item(1, {{"cantiere_id", 9}, {"cliente_id", 6}}),
            item(2, {{"cliente_id", 3}}),
            item(3, {}),
            item(4, {{"cliente_id", 99}}),
            item(5, {{"cantiere_id", 77}}),
            item(6, {{"cliente_id", 3}}),
        }));
        const std::vector<Cliente> clienti =
            Cliente::list(Json::array({{{"id", 3}, {"nome_ragione_sociale", "Adda"}},
                                       {{"id", 6}, {"nome_ragione_sociale", "Brianza"}}}));
        const std::vector<Cantiere> cantieri =
            Cantiere::list(Json::array({{{"id", 9}, {"cliente_id", 6}, {"nome", "Filanda"}}}));
        const auto cards = TariffarioScreen::cards(voci, clienti, cantieri);
        QStringList keys, titles;
        for (const auto& card : cards) {
            keys << card.key;
            titles << card.title;
        }
        QCOMPARE(keys,
                 (QStringList{"generale", "cliente-3", "cliente-99", "cantiere-9", "cantiere-77"}));
        QCOMPARE(titles,
                 (QStringList{"Tariffario Generale", "Tariffario — Adda", "Tariffario — #99",
                              "Tariffario — Brianza / Filanda", "Tariffario —  / #77"}));
        QCOMPARE(cards[1].lista.voci.size(), std::size_t(2));
        QVERIFY((cards[3].scope == TariffarioScope{6, 9}));
        QVERIFY((cards[4].scope == TariffarioScope{std::nullopt, 77}));
        QVERIFY(cards[3].cliente && cards[3].cantiere && !cards[4].cantiere);

        const auto sources = TariffarioScreen::cloneSources(cards);
        QStringList labels;
        for (const CloneSource& source : sources) labels << NuovoScope::sourceLabel(source);
        QCOMPARE(labels, (QStringList{"Copia da: Generale (1 voce)", "Copia da: Adda (2 voci)",
                                      "Copia da: Cliente #99 (1 voce)",
                                      "Copia da: Brianza / Filanda (1 voce)",
                                      "Copia da:  / #77 (1 voce)"}));
    }

    // The demo lists as drawn: every level's card in order, rows with their price, unit and
    // note, the move buttons off at the ends of each group.
    void page() {
        TariffarioApp app;
        QVERIFY(app.start());
        QCOMPARE(app.cardKeys(), (QStringList{"generale", "cliente-1", "cliente-3", "cliente-6",
                                              "cantiere-4", "cantiere-9"}));
        const QStringList texts = app.spoken(app.screen());
        for (const char* expected :
             {"Tariffario Generale", "Tariffario — Condominio Le Betulle",
              "Tariffario — Immobiliare Adda S.r.l. / Palazzina Viale Piave - lotto B",
              "Override specifico per questa commessa."})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
        // Two cards to a row on a wide body.
        QCOMPARE(app.card("generale")->y(), app.card("cliente-1")->y());

        QVERIFY(test::textsIn(app.row(2)).contains(QStringLiteral("34.5")));
        QVERIFY(test::textsIn(app.row(1)).contains(QStringLiteral("38")));
        QVERIFY(test::textsIn(app.row(1)).contains(QStringLiteral("€/ora")));
        QVERIFY(app.spoken(app.row(9)).contains(QStringLiteral("a carico cliente")));
        QVERIFY(app.spoken(app.row(11)).contains(QStringLiteral("Non specificato nel listino")));
        // A note of "/" is no note.
        QVERIFY(!test::textsIn(app.row(21)).contains(QStringLiteral("/")));

        const auto enabled = [&](qint64 id, const char* tip) {
            VIconButton* button = app.iconButton(app.row(id), QString::fromUtf8(tip));
            return button && bool(button->options().onPressed);
        };
        QVERIFY(!enabled(1, "Sposta su") && enabled(1, "Sposta giù"));
        QVERIFY(enabled(2, "Sposta su") && enabled(2, "Sposta giù"));
        QVERIFY(enabled(6, "Sposta su") && !enabled(6, "Sposta giù"));
        // A group of one row.
        QVERIFY(!enabled(26, "Sposta su") && !enabled(26, "Sposta giù"));
    }

    // The search keeps matching items (description, category or note), hides cards with none
    // (the general card too) and the move buttons; blanks keep everything.
    void search() {
        TariffarioApp app;
        QVERIFY(app.start());
        app.screen()->setSearch(QStringLiteral("  PONTEGGIO"));
        QVERIFY(app.shown());
        QCOMPARE(app.cardKeys(), (QStringList{"generale", "cantiere-4"}));
        QCOMPARE(app.rowIds(QStringLiteral("generale")), (QList<qint64>{12, 13}));
        QVERIFY(!app.iconButton(app.row(12), QStringLiteral("Sposta su")));

        app.screen()->setSearch(QStringLiteral("a carico"));
        QVERIFY(app.shown());
        QCOMPARE(app.rowIds(QStringLiteral("generale")), (QList<qint64>{9}));

        app.screen()->setSearch(QStringLiteral("   "));
        QVERIFY(app.shown());
        QCOMPARE(app.cardKeys().size(), 6);
        QVERIFY(app.iconButton(app.row(12), QStringLiteral("Sposta su")));
    }

    // No items: only the general card, saying so, with nothing to print; typing hides it.
    void emptyList() {
        TariffarioApp app;
        QVERIFY(app.start(Json::array()));
        QCOMPARE(app.cardKeys(), QStringList{"generale"});
        QWidget* card = app.card(QStringLiteral("generale"));
        QVERIFY(test::textsIn(card).contains(TariffarioScreen::nessunaVoce()));
        QVERIFY(!test::labelled<VButton>(card, QStringLiteral("Stampa"))->options().onPressed);
        app.screen()->setSearch(QStringLiteral("x"));
        QVERIFY(app.shown());
        QVERIFY(app.cardKeys().isEmpty());
    }

    // A price no real price list holds fails the list as the service's fault, with its retry;
    // an item without a price is listed (the demo has some).
    void impossiblePriceFailsTheList_data() {
        QTest::addColumn<QByteArray>("prezzo");
        QTest::newRow("1e16 euro") << QByteArray("1e16");
        QTest::newRow("1.23e29 euro") << QByteArray("1.23e29");
        QTest::newRow("NaN") << QByteArray(R"("NaN")");
        QTest::newRow("decimal comma") << QByteArray(R"("12,50")");
    }
    void impossiblePriceFailsTheList() {
        QFETCH(QByteArray, prezzo);
        TariffarioApp app;
        const auto voci = [&app]() -> Json& {
            return app.service.service().store().area(QStringLiteral("tariffario"))["voci"];
        };
        voci() = Json::array(
            {item(1, {{"prezzo", 12}}), item(2, {{"prezzo", Json::parse(prezzo.toStdString())}})});
        QVERIFY(app.RegistryScreensApp::start([] { return new TariffarioScreen; }));
        QVERIFY(app.until(app.screen()->body(), StatusViewBase::Shown::error));
        QVERIFY(test::textsIn(app.screen())
                    .contains(QStringLiteral("Risposta del server non valida.")));
        QVERIFY(!app.row(1));
        voci()[1]["prezzo"] = nullptr;
        app.click(app.screen()->body()->retryButton());
        QVERIFY(app.shown());
        QVERIFY(app.row(1) && app.row(2));
    }

    // A move sends the group's ids with the two swapped, and the rows follow once read again;
    // a refused move says so and leaves the rows.
    void reorder() {
        TariffarioApp app;
        QVERIFY(app.start());
        const int before = app.reads();
        app.click(app.iconButton(app.row(1), QStringLiteral("Sposta giù")));
        QVERIFY(waitUntil([&] { return !app.sent(QStringLiteral("PATCH"), kReorder).isEmpty(); }));
        COMPARE_JSON(app.sentBody(QStringLiteral("PATCH"), kReorder),
                     (Json{{"orderedIds", {2, 1, 3, 4, 5, 6}}}));
        QVERIFY(app.refetched(before));
        QVERIFY(waitUntil([&] {
            app.settle();
            const QList<qint64> ids = app.rowIds(QStringLiteral("generale"));
            return ids.mid(0, 3) == QList<qint64>({2, 1, 3});
        }));
        // The other groups kept their places.
        QCOMPARE(app.rowIds(QStringLiteral("generale")).mid(6, 5),
                 (QList<qint64>{7, 8, 9, 10, 11}));

        app.service.addRule(failure("PATCH", kReorder));
        app.click(app.iconButton(app.row(8), QStringLiteral("Sposta su")));
        QVERIFY(waitUntil([&] {
            return app.toasts().contains(QStringLiteral("!Impossibile riordinare le voci."));
        }));
        QCOMPARE(app.rowIds(QStringLiteral("generale")).mid(6, 2), (QList<qint64>{7, 8}));
    }

    // Thousands of items over thirty-one lists are built a step at a time: four cards, each
    // with its first fifty rows (a category's heading over its first row), and a button under
    // each that says how many more it adds and how many are left. The search reaches every
    // item, built or not, and a move sends its whole group.
    void longListComesAStepAtATime() {
        // The general list: a first category of 30 items, a second of 2 970; then thirty
        // clients' lists of a hundred items each.
        Json voci = Json::array();
        for (int index = 0; index < 6'000; ++index) {
            const bool general = index < 3'000;
            voci.push_back(item(
                1'000'000 + index,
                {{"cliente_id", general ? Json() : Json(100 + (index - 3'000) / 100)},
                 {"categoria", general && index % 100 == 0 ? "Trasferta Italia" : "Manodopera"},
                 {"voce", "Voce " + std::to_string(index)},
                 {"prezzo", 10 + index % 50}}));
        }
        TariffarioApp app;
        QVERIFY(app.start(voci));
        QCOMPARE(app.cardKeys(),
                 (QStringList{"generale", "cliente-100", "cliente-101", "cliente-102"}));
        QWidget* general = app.card(QStringLiteral("generale"));
        QList<qint64> ids = app.rowIds(QStringLiteral("generale"));
        QCOMPARE(ids.size(), 50);
        QCOMPARE(ids[29], 1'002'900);
        QCOMPARE(ids[30], 1'000'001);
        const QStringList headings = test::textsIn(general);
        QVERIFY(headings.contains(QStringLiteral("Trasferta Italia")));
        QVERIFY(headings.contains(QStringLiteral("Manodopera")));
        // A category's first row, under its heading, stands in line with the others.
        const auto left = [&](qint64 id) {
            return app.row(id)->mapTo(general, QPoint()).x();
        };
        QCOMPARE(left(1'000'001), left(1'000'000));
        QCOMPARE(left(1'000'001), left(1'000'002));

        auto* moreRows = test::labelled<VButton>(
            general, QStringLiteral("Mostra altre 50 voci (ne restano 2950)"));
        QVERIFY(moreRows);
        app.click(moreRows);
        app.settle();
        QCOMPARE(app.rowIds(QStringLiteral("generale")).size(), 100);
        QCOMPARE(moreRows->options().label,
                 QStringLiteral("Mostra altre 50 voci (ne restano 2900)"));

        auto* moreCards = test::labelled<VButton>(
            app.screen(), QStringLiteral("Mostra altri 4 tariffari (ne restano 27)"));
        QVERIFY(moreCards);
        app.click(moreCards);
        app.settle();
        QCOMPARE(app.cardKeys().size(), 8);
        QCOMPARE(app.rowIds(QStringLiteral("cliente-106")).size(), 50);

        // The second row of the long category, moved down: the ids of all its 2 970 items. The
        // page read again still shows what was open.
        const int before = app.reads();
        app.click(app.iconButton(app.row(1'000'001), QStringLiteral("Sposta giù")));
        QVERIFY(waitUntil([&] { return !app.sent(QStringLiteral("PATCH"), kReorder).isEmpty(); }));
        const Json order = app.sentBody(QStringLiteral("PATCH"), kReorder)["orderedIds"];
        QCOMPARE(order.size(), std::size_t(2'970));
        QCOMPARE(order[0].get<qint64>(), 1'000'002);
        QCOMPARE(order[1].get<qint64>(), 1'000'001);
        QCOMPARE(order[2].get<qint64>(), 1'000'003);
        QVERIFY(app.refetched(before));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.rowIds(QStringLiteral("generale")).mid(30, 2) ==
                   QList<qint64>{1'000'002, 1'000'001};
        }));
        QCOMPARE(app.cardKeys().size(), 8);
        QCOMPARE(app.rowIds(QStringLiteral("generale")).size(), 100);

        app.screen()->setSearch(QStringLiteral("voce 2999"));
        QVERIFY(app.shown());
        QCOMPARE(app.cardKeys(), QStringList{"generale"});
        QCOMPARE(app.rowIds(QStringLiteral("generale")), QList<qint64>{1'002'999});
    }

    // Deletion goes at once; the last item of a client's list takes its card with it; a
    // refusal says so.
    void deletion() {
        TariffarioApp app;
        QVERIFY(app.start(Json::array({item(1, {}), item(2, {{"cliente_id", 2}})})));
        QVERIFY(app.card(QStringLiteral("cliente-2")));
        app.service.addRule(failure("DELETE", kTariffarioPath + QStringLiteral("/2")));
        app.click(app.iconButton(app.row(2), QStringLiteral("Elimina")));
        QVERIFY(waitUntil([&] {
            return app.toasts().contains(QStringLiteral("!Impossibile eliminare la voce."));
        }));
        QVERIFY(app.card(QStringLiteral("cliente-2")));

        const int before = app.reads();
        app.click(app.iconButton(app.row(2), QStringLiteral("Elimina")));
        QVERIFY(
            waitUntil([&] { return app.toasts().contains(QStringLiteral("Voce eliminata.")); }));
        QVERIFY(app.refetched(before));
        QVERIFY(waitUntil([&] { return !app.card(QStringLiteral("cliente-2")); }));
        QCOMPARE(app.cardKeys(), QStringList{"generale"});
    }

    // Editing: the fields start from the item; a typed price is read with either mark, blank
    // clears it, an unreadable one stops the save with a message and sends nothing.
    void editPrice_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Json>("sent");
        QTest::newRow("thousands") << "1.234,50" << Json(1234.5);
        QTest::newRow("comma") << "12,50" << Json(12.5);
        QTest::newRow("cleared") << "" << Json(nullptr);
        QTest::newRow("unreadable") << "dodici" << Json();
    }
    void editPrice() {
        QFETCH(QString, typed);
        QFETCH(Json, sent);
        TariffarioApp app;
        QVERIFY(app.start());
        TariffarioVoceForm* form =
            app.openForm(app.iconButton(app.row(1), QStringLiteral("Modifica")));
        QVERIFY(form);
        QCOMPARE(form->prezzo(), QStringLiteral("38.0"));
        QCOMPARE(form->categoria(), QStringLiteral("Montaggio in sede"));
        QCOMPARE(test::labelOf(form->saveButton()), QStringLiteral("Salva modifiche"));
        app.type(app.textField(form, QStringLiteral("Prezzo")), typed);
        QVERIFY(app.press(form->saveButton()));
        const QString path = kTariffarioPath + QStringLiteral("/1");
        if (sent.is_null() && typed == u"dodici") {
            app.settle();
            QCOMPARE(form->errorLine()->message(), TariffarioVoceForm::prezzoIllegibile());
            QVERIFY(app.sent(QStringLiteral("PATCH"), path).isEmpty());
            QCOMPARE(form->prezzo(), typed);
            return;
        }
        QVERIFY(app.dialogClosed());
        const Json body = app.sentBody(QStringLiteral("PATCH"), path);
        COMPARE_JSON(body, (Json{{"categoria", "Montaggio in sede"},
                                 {"voce", "Tariffa oraria operaio specializzato"},
                                 {"unita", "€/ora"},
                                 {"prezzo", sent},
                                 {"note", ""}}));
        QVERIFY(app.toasts().contains(QStringLiteral("Voce aggiornata.")));
    }

    // A new item of a site's list: "Crea voce" waits for a description (a blank counts), the
    // body names the site and its client, texts go as typed; a refusal keeps the form open
    // with the service's message.
    void newItem() {
        TariffarioApp app;
        QVERIFY(app.start());
        QWidget* card = app.card(QStringLiteral("cantiere-4"));
        TariffarioVoceForm* form =
            app.openForm(test::labelled<VButton>(card, QStringLiteral("Voce")));
        QVERIFY(form);
        QCOMPARE(form->categoria(), QStringLiteral("Generale"));
        QVERIFY(!form->saveButton()->options().onPressed);
        app.type(app.textField(form, QStringLiteral("Voce")), QStringLiteral(" "));
        QVERIFY(form->saveButton()->options().onPressed);
        app.type(app.textField(form, QStringLiteral("Voce")), QStringLiteral("Gru a torre "));
        app.type(app.textField(form, QStringLiteral("Prezzo")), QStringLiteral("95"));

        app.service.addRule(failure("POST", kTariffarioPath, 422));
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(waitUntil([&] { return form->errorLine()->message().has_value(); }));
        QCOMPARE(*form->errorLine()->message(), QStringLiteral("Servizio non disponibile."));
        QVERIFY(form->saveButton()->options().onPressed);

        const int before = app.reads();
        QVERIFY(app.press(form->saveButton()));
        QVERIFY(app.dialogClosed());
        COMPARE_JSON(app.sentBody(QStringLiteral("POST"), kTariffarioPath),
                     (Json{{"categoria", "Generale"},
                           {"voce", "Gru a torre "},
                           {"unita", ""},
                           {"prezzo", 95.0},
                           {"note", ""},
                           {"clienteId", 3},
                           {"cantiereId", 4}}));
        QVERIFY(app.toasts().contains(QStringLiteral("Voce di tariffario creata.")));
        QVERIFY(app.refetched(before));
        QVERIFY(waitUntil([&] { return app.rowIds(QStringLiteral("cantiere-4")).size() == 4; }));
    }

    // The new-list dialog: Continua waits for a client; copying a list creates its items one
    // by one for the new scope with only the keys they have, then reads the list again.
    void copyList() {
        TariffarioApp app;
        QVERIFY(app.start());
        app.click(test::labelled<VButton>(app.screen(),
                                          QStringLiteral("Tariffario per cliente/commessa")));
        QWidget* shown = app.dialog();
        QVERIFY(shown);
        auto* nuovo = shown->findChild<NuovoScope*>();
        QVERIFY(nuovo);
        QCOMPARE(nuovo->clone(), QStringLiteral("generale"));
        QVERIFY(!nuovo->cantiereSelect());
        QVERIFY(!nuovo->continueButton()->options().onPressed);
        nuovo->clienteSelect()->chooseByText(QStringLiteral("2"));
        app.settle();
        QVERIFY(waitUntil([&] {
            app.settle();
            return nuovo->cantiereSelect() && nuovo->cantiereSelect()->options().items.size() == 2;
        }));
        nuovo->cantiereSelect()->chooseByText(QStringLiteral("3"));
        app.settle();
        nuovo->sourceSelect()->chooseByText(QStringLiteral("cliente-3"));
        app.settle();
        QVERIFY(nuovo->continueButton()->options().onPressed);
        const int before = app.reads();
        app.click(nuovo->continueButton());
        QVERIFY(waitUntil([&] {
            return app.toasts().contains(
                QStringLiteral("Tariffario creato con 2 voci copiate — modificabili qui sotto."));
        }));
        const auto posts = app.sent(QStringLiteral("POST"), kTariffarioPath);
        QCOMPARE(posts.size(), 2);
        COMPARE_JSON(Json::parse(posts[0].body.toStdString()),
                     (Json{{"categoria", "Montaggio in sede"},
                           {"voce", "Tariffa oraria operaio specializzato"},
                           {"unita", "€/ora"},
                           {"prezzo", 37.0},
                           {"clienteId", 2},
                           {"cantiereId", 3}}));
        COMPARE_JSON(Json::parse(posts[1].body.toStdString()),
                     (Json{{"categoria", "Trasferta Italia"},
                           {"voce", "Ore di viaggio"},
                           {"note", "incluse nel prezzo a corpo"},
                           {"clienteId", 2},
                           {"cantiereId", 3}}));
        QVERIFY(app.refetched(before));
        QVERIFY(waitUntil([&] { return app.card(QStringLiteral("cantiere-3")) != nullptr; }));
    }

    // Starting from nothing opens the item form for the new list; a copy that fails part way
    // says so and shows what was created.
    void newListEmptyOrFailing() {
        TariffarioApp app;
        QVERIFY(app.start());
        app.click(test::labelled<VButton>(app.screen(),
                                          QStringLiteral("Tariffario per cliente/commessa")));
        auto* nuovo = app.dialog()->findChild<NuovoScope*>();
        nuovo->clienteSelect()->chooseByText(QStringLiteral("2"));
        nuovo->sourceSelect()->chooseByText(QStringLiteral("vuoto"));
        app.settle();
        app.click(nuovo->continueButton());
        QVERIFY(waitUntil([&] {
            app.advance(app.kFrame);
            VDialogRoute* route = app.openDialog();
            return route && route->page() && route->page()->findChild<TariffarioVoceForm*>();
        }));
        TariffarioVoceForm* form = app.openDialog()->page()->findChild<TariffarioVoceForm*>();
        QCOMPARE(TariffarioVoceForm::subtitle({2, std::nullopt}),
                 QStringLiteral("Vale per tutte le commesse di questo cliente."));
        QVERIFY(!form->isEdit());
        app.openDialog()->pop(QVariant());
        QVERIFY(app.dialogClosed());

        Json second = failure("POST", kTariffarioPath);
        app.service.addRule(Json{{"method", "POST"},
                                 {"path", kTariffarioPath.toStdString()},
                                 {"action", "delay"},
                                 {"ms", 0}});
        second["times"] = 1;
        app.click(test::labelled<VButton>(app.screen(),
                                          QStringLiteral("Tariffario per cliente/commessa")));
        nuovo = app.dialog()->findChild<NuovoScope*>();
        nuovo->clienteSelect()->chooseByText(QStringLiteral("5"));
        app.settle();
        app.service.addRule(second);
        const int before = app.reads();
        app.click(nuovo->continueButton());
        QVERIFY(waitUntil([&] {
            return app.toasts().contains(QStringLiteral("!Impossibile clonare il tariffario."));
        }));
        QVERIFY(app.refetched(before));
        QVERIFY(waitUntil([&] { return app.card(QStringLiteral("cliente-5")) != nullptr; }));
        QCOMPARE(app.rowIds(QStringLiteral("cliente-5")).size(), 1);
    }

    // "Stampa" prints the card's whole list, whatever the search shows, in the page's panel.
    void printOpensThePanel() {
        TariffarioApp app;
        QVERIFY(app.start());
        app.screen()->setSearch(QStringLiteral("specializzato"));
        QVERIFY(app.shown());
        QWidget* card = app.card(QStringLiteral("cliente-1"));
        QCOMPARE(app.rowIds(QStringLiteral("cliente-1")).size(), 1);
        app.click(test::labelled<VButton>(card, QStringLiteral("Stampa")));
        app.playOut();
        QVERIFY(app.screen()->scaffold()->isPanelOpen());
        auto* panel = app.screen()->scaffold()->panel()->findChild<TariffarioPdfPanel*>();
        QVERIFY(panel);
        QVERIFY(waitUntil([&] { return panel->pdfBytes().has_value(); }));
        QVERIFY(
            test::textsIn(panel).contains(QStringLiteral("Tariffario — Condominio Le Betulle")));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestTariffarioScreen)
#include "tst_tariffario_screen.moc"
