// The dashboard over the stand-in: the company select, the sections the preferences show, the
// summary's cards in their odd forms, the customiser and the year select saving and reading
// again, a save that fails, the entrance cascade, and the chart cards' moves and removal.

#include "controls/common_blocks.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_checkbox.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "demo_accounts.h"
#include "registry_screens_app.h"
#include "screens/dashboard/dashboard_cascade.h"
#include "screens/dashboard/dashboard_grid.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QDate>

using namespace vellutara;
using service::Json;

namespace {

// Runs the real dashboard page against a test service and checks both what it draws and what it
// sends. A test scripts answers with service rules keyed by these paths, starts the page, and
// polls while advancing the app's clock until the expected state appears. It then reads the cards
// back or compares the requests recorded under the same paths. Answers that must shape the first
// content have to be scripted before start(), because the page reads during it. Two tests at the
// cascade's level need no page and check the frame function alone.
const QString kSummary = QStringLiteral("/api/webchat/dashboard-summary");
const QString kPrefs = QStringLiteral("/api/webchat/dashboard-section-prefs");
// Also the base for changes to the list: the tests append /reorder for a new order and a card's
// id, such as /301, for a removal.
const QString kWidgets = QStringLiteral("/api/webchat/dashboard-widgets");

// Wraps the shared app fixture with lookups for the dashboard. The lookups walk the live widget
// tree on every call and keep nothing, so they can be used inside a wait while the page rebuilds
// its cards; a pointer they return may not outlive such a rebuild.
class DashboardApp : public test::RegistryScreensApp {
public:
    // Returns true once the summary's content is shown and the preferences have been asked for.
    // Tests whose summary fails must call the base start() instead, since this one waits for
    // content that would not come.
    bool start(const QString& email = demo::kOwnerEmail, const QString& code = demo::kTotpCode) {
        // The qualified name is needed: this class's own start() hides the inherited one, and an
        // unqualified call would look for it here.
        if (!RegistryScreensApp::start([] { return new DashboardScreen; }, QSize(1280, 900), email,
                                       code))
            return false;
        return until(screen()->summaryView(), StatusViewBase::Shown::content) &&
               test::waitUntil([&] {
                   // The second condition covers preferences that fail. The page then offers no
                   // customiser, so waiting for that alone would run into the timeout. It also
                   // means start() can return before the preferences' answer has been drawn.
                   advance(100);
                   return screen()->customizer() != nullptr || !sent(kPrefs).isEmpty();
               });
    }
    // The cast is unchecked. It holds because the factories passed to the base start() in this
    // class and its users create a DashboardScreen, and it needs a page that has been started.
    DashboardScreen* screen() const { return static_cast<DashboardScreen*>(page); }

    // Every later GET of `path` answers `body`.
    void answer(const QString& path, Json body, int status = 200) {
        // The high count keeps the rule in force through repeated reads, so a reload after a save
        // or a company switch gets the same body. A test that wants the service's own answer
        // afterwards has to clear the rules first.
        service.addRule(Json{{"method", "GET"},
                             {"path", path.toStdString()},
                             {"action", "status"},
                             {"status", status},
                             {"body", std::move(body)},
                             {"times", 1000}});
    }

    // Cards come in the grid's cell order, which the tests rely on: turnover, quotes, then jobs.
    // Without a grid the list is empty rather than an error, so a wait can poll it early; callers
    // check isEmpty() before first().
    QList<DashboardStatCard*> statCards() const {
        QList<DashboardStatCard*> cards;
        if (screen()->statGrid()) {
            // A cell is the animated wrapper and the card lies below it, hence the search among
            // its children. A cell without a stat card would add a null entry.
            for (QWidget* cell : screen()->statGrid()->cells())
                cards << cell->findChild<DashboardStatCard*>();
        }
        return cards;
    }
    QStringList statTitles() const {
        QStringList titles;
        for (DashboardStatCard* card : statCards()) titles << card->title();
        return titles;
    }
    // Waits for the content to be built again and the page to settle.
    bool settleContent() {
        // The turns come before the check because content is usually shown already when this is
        // called; asking at once would succeed on the old cards. Ten steps of 100 give answers
        // still on their way time to arrive and be drawn.
        for (int turn = 0; turn < 10; ++turn) advance(100);
        return until(screen()->summaryView(), StatusViewBase::Shown::content);
    }

    // The popover's rows (not their boxes), once it is open.
    QList<Hoverable*> customizerRows() const {
        // Rows are told from other hoverables by holding a checkbox somewhere below them. The
        // checkbox has to be excluded by type as well, because it turns up in the same search.
        QList<Hoverable*> rows;
        QWidget* surface =
            screen()->customizer() ? screen()->customizer()->popover()->state().surface() : nullptr;
        // No customiser or no surface gives an empty list, so customizerRow() then finds nothing
        // and returns null.
        if (!surface)
            return rows;
        for (Hoverable* row : surface->findChildren<Hoverable*>()) {
            if (!qobject_cast<VCheckbox*>(row) && row->findChild<VCheckbox*>())
                rows << row;
        }
        return rows;
    }
    // The match is exact on the accessible name, which is the section's visible label and not its
    // key; box() on the customiser takes the key, such as fatturato.
    Hoverable* customizerRow(const QString& label) const {
        for (Hoverable* row : customizerRows()) {
            if (row->accessibleName() == label)
                return row;
        }
        return nullptr;
    }
    // Opens through the popover's state rather than by a click on its trigger, then plays the
    // opening out so that the rows can be looked up and clicked. False means there is no
    // customiser or it did not stay open.
    bool openCustomizer() {
        DashboardSectionCustomizer* customizer = screen()->customizer();
        if (!customizer)
            return false;
        customizer->popover()->state().open();
        playOut();
        return customizer->popover()->state().isOpen();
    }

    // The empty list for a missing element lets the waits compare sizes from the first turn on,
    // before the list's answer has arrived.
    QList<DashboardWidgetCard*> widgetCards() const {
        return screen()->widgets() ? screen()->widgets()->cards() : QList<DashboardWidgetCard*>();
    }
    // Ids in the order the cards stand, so comparing two of these lists checks both the content
    // and the order.
    QList<qint64> widgetIds() const {
        QList<qint64> ids;
        for (DashboardWidgetCard* card : widgetCards()) ids << card->widgetId();
        return ids;
    }
};

// The confirmation's own button: written as styled text, so the assistant is never offered it.
VButton* confirmButton(QWidget* dialog, const QString& label) {
    // Only a visible button with exactly this styled label counts. A plain button such as
    // "Annulla" is found with test::labelled instead; null is returned when nothing matches.
    for (VButton* button : dialog->findChildren<VButton*>()) {
        if (button->isVisible() && button->options().richLabel == label)
            return button;
    }
    return nullptr;
}

// The id doubles as the card's value, so one argument is enough to tell the cards apart. The keys
// follow what the list's answer carries for a chart of type number.
Json widget(qint64 id, const char* title) {
    return Json{{"id", id}, {"title", title}, {"chart_type", "number"}, {"data", {{"value", id}}}};
}

// Tests that show a page build their own app, so rules, recorded requests and saved preferences do
// not pass from one to the next. A slot ending in _data fills the table for the slot of the same
// name, and QFETCH there must use the same column names and types.
class TestDashboardScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before all the tests. When the fonts cannot be registered the check fails here and Qt
    // Test runs none of the test functions, instead of failing many of them on text and sizes.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // The owner has two companies: the select lists both in the session's order and shows
    // the active one. Choosing the other switches and reads its summary.
    void companySelect() {
        DashboardApp app;
        QVERIFY(app.start());
        VSelect* select = app.screen()->companySelect();
        QVERIFY(select);
        QCOMPARE(select->width(), 230);
        QCOMPARE(select->boxHeight(), 36.0);
        QCOMPARE(select->options().placeholder, QStringLiteral("Seleziona azienda"));
        QCOMPARE(select->options().items.size(), 2);
        QCOMPARE(select->options().items.at(0).label, QStringLiteral("Edil Ferri S.r.l."));
        QCOMPARE(select->options().items.at(1).label,
                 QStringLiteral("Ferri Restauri e Costruzioni S.n.c."));
        QCOMPARE(select->selectedLabel(), QStringLiteral("Edil Ferri S.r.l."));
        // Checked by its start because the title goes on with the year.
        QVERIFY(app.statTitles().first().startsWith(u"Fatturato"));

        // The start has already read the summary. Without clearing the record, the last check of
        // this test would be met by that earlier read and would prove nothing about the switch.
        app.service.clearReceived();
        // Calls the select's handler directly, as a choice from the menu would. The argument is
        // the company's slug, not the label shown, and the same slug must appear in the request
        // below.
        select->options().onChanged(QStringLiteral("ferri-restauri"));
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return select->selectedLabel() == u"Ferri Restauri e Costruzioni S.n.c.";
        }));
        COMPARE_JSON(app.sentBody("POST", QStringLiteral("/api/webchat/auth/active-company")),
                     (Json{{"companySlug", "ferri-restauri"}}));
        // The second company's turnover is not computed: its card says so.
        QVERIFY(test::waitUntil([&] {
            // The list is fetched on every turn because switching company rebuilds the cards, and
            // it may be empty in between; testing that first keeps first() from being called on an
            // empty list.
            app.advance(100);
            const auto cards = app.statCards();
            return !cards.isEmpty() && cards.first()->value() == u"—";
        }));
        QVERIFY(!app.sent("GET", kSummary).isEmpty());
    }

    void oneCompanyHasNoSelect() {
        DashboardApp app;
        // The empty code replaces the owner's default one: this account signs in without it.
        QVERIFY(app.start(demo::kOfficeEmail, QString()));
        QVERIFY(!app.screen()->companySelect());
    }

    // Which sections the preferences show: the stat cards in the grid, the accountant and
    // the to-do card; failed preferences show everything and offer no customiser.
    void sections_data() {
        // The columns are the preferences' sections as JSON text, the status they are answered
        // with, the stat titles in order, and whether the accountant card, the to-do card and the
        // customiser exist.
        QTest::addColumn<QByteArray>("sections");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("stats");
        QTest::addColumn<bool>("accountant");
        QTest::addColumn<bool>("todo");
        QTest::addColumn<bool>("customiser");
        // Taken from the clock because the turnover's title carries the current year here; a fixed
        // year would hold for twelve months at most.
        const QString year = QString::number(QDate::currentDate().year());
        const QStringList all{QStringLiteral("Fatturato ") + year, QStringLiteral("Preventivi"),
                              QStringLiteral("Commesse")};
        QTest::newRow("nothing chosen") << QByteArray("{}") << 200 << all << true << true << true;
        // Hiding one section closes the gap: the two remaining cards move up and keep their order.
        QTest::newRow("turnover hidden")
            << QByteArray(R"({"fatturato":{"visible":false}})") << 200
            << QStringList{QStringLiteral("Preventivi"), QStringLiteral("Commesse")} << true << true
            << true;
        QTest::newRow("no visible key shows it")
            << QByteArray(R"({"salvadanaio":{"params":{}},"commesse":{"visible":true}})") << 200
            << all << true << true << true;
        // Only a real false hides a section. The number 0 is not a boolean, so the savings section
        // stays and the accountant card is expected.
        QTest::newRow("visible not a truth value shows it")
            << QByteArray(R"({"salvadanaio":{"visible":0}})") << 200 << all << true << true << true;
        // The accountant card follows the key salvadanaio and the to-do card the key cose_da_fare;
        // neither affects the three stat cards.
        QTest::newRow("accountant and to-do hidden")
            << QByteArray(R"({"salvadanaio":{"visible":false},"cose_da_fare":{"visible":false}})")
            << 200 << all << false << false << true;
        QTest::newRow("all stat cards hidden")
            << QByteArray(
                   R"({"fatturato":{"visible":false},"preventivi":{"visible":false},"commesse":{"visible":false}})")
            << 200 << QStringList() << true << true << true;
        // At 500 the test answers with a message instead of these sections, so nothing is hidden:
        // three stat cards, both other cards, and no customiser to change what could not be read.
        QTest::newRow("preferences fail") << QByteArray(R"({"fatturato":{"visible":false}})") << 500
                                          << all << true << true << false;
    }
    void sections() {
        QFETCH(QByteArray, sections);
        QFETCH(int, status);
        QFETCH(QStringList, stats);
        QFETCH(bool, accountant);
        QFETCH(bool, todo);
        QFETCH(bool, customiser);
        DashboardApp app;
        // Must come before start(), which already reads the preferences. The body has the sections
        // on success and just a message on failure.
        app.answer(kPrefs,
                   status == 200 ? Json{{"sections", Json::parse(sections.toStdString())},
                                        {"sectionDefs", {{"fatturato", {{"label", "Fatturato"}}}}}}
                                 : Json{{"message", "Preferenze non disponibili."}},
                   status);
        QVERIFY(app.start());
        // start() may return once the preferences have been requested, with the default layout
        // still in view, so their answer needs this time to take effect.
        QVERIFY(app.settleContent());
        QCOMPARE(app.statTitles(), stats);
        // The grid has to exist even with no cells, as in the row that hides all stat cards.
        // Comparing cells with titles also shows that a hidden card leaves no empty place behind.
        QCOMPARE(app.screen()->statGrid()->cells().size(), stats.size());
        QCOMPARE(app.screen()->accountantCard() != nullptr, accountant);
        QCOMPARE(app.screen()->todoCard() != nullptr, todo);
        QCOMPARE(app.screen()->customizer() != nullptr, customiser);
    }

    // The summary's odd forms, each on the card that shows it.
    void summaryForms_data() {
        QTest::addColumn<QByteArray>("summary");
        // The fourth entry describes the year select: none for no select at all, no match for a
        // select with nothing chosen, and otherwise a year that must be among those offered. The
        // accountant column has the two lines under the heading; others has value and subtitle of
        // the second and third card.
        QTest::addColumn<QStringList>("turnover");  // title, value, subtitle, select items
        QTest::addColumn<QStringList>("accountant");
        QTest::addColumn<QStringList>("others");
        const QString year = QString::number(QDate::currentDate().year());
        // Without a turnover record the title falls back to the current year, the value to a dash,
        // and the select is left out. Missing counts read as 0: commesse has a count of 2 but no
        // aperte, which gives "0 attive".
        QTest::newRow("no turnover")
            << QByteArray(R"({"preventivi":{"count":4,"bozza":1},"commesse":{"count":2}})")
            << QStringList{QStringLiteral("Fatturato ") + year, QStringLiteral("—"),
                           QStringLiteral("non disponibile al momento"), QStringLiteral("none")}
            << QStringList{QStringLiteral("Salvadanaio tasse: ") + eur(0.0),
                           QStringLiteral("0 movimenti nel salvadanaio")}
            << QStringList{QStringLiteral("4"), QStringLiteral("1 in bozza"), QStringLiteral("2"),
                           QStringLiteral("0 attive")};
        // The record's own year wins over the current one in the title. 2019 is not among the
        // years offered, so the select is there but shows no choice. The savings arrive as the
        // text "99.9" and must still be read as a number.
        QTest::newRow("year outside the four")
            << QByteArray(
                   R"({"fatturato":{"anno":2019,"totale":1234.5,"proiezioneAnnua":2000},"salvadanaio":{"totaleAccantonato":"99.9","movimenti":7}})")
            << QStringList{QStringLiteral("Fatturato 2019"), eur(1234.5),
                           QStringLiteral("proiezione annua ") + eur(2000.0),
                           QStringLiteral("no match")}
            << QStringList{QStringLiteral("Salvadanaio tasse: ") + eur(99.9),
                           QStringLiteral("7 movimenti nel salvadanaio")}
            << QStringList{QStringLiteral("0"), QStringLiteral("0 in bozza"), QStringLiteral("0"),
                           QStringLiteral("0 attive")};
        // An empty deadline counts as none, so the first line falls back to the savings of 1234.5.
        // The second line still changes, because the accountant's record is present: it counts
        // communications, 0 here, and not the 3 movements.
        QTest::newRow("accountant with empty deadline")
            << QByteArray(
                   R"({"fatturato":{"anno":2026,"totale":10},"salvadanaio":{"totaleAccantonato":1234.5,"movimenti":3},"commercialista":{"prossimaScadenza":""}})")
            << QStringList{QStringLiteral("Fatturato 2026"), eur(10.0),
                           QStringLiteral("non disponibile al momento"), QStringLiteral("2026")}
            << QStringList{QStringLiteral("Salvadanaio tasse: ") + eur(1234.5),
                           QStringLiteral("0 comunicazioni recenti")}
            << QStringList{QStringLiteral("0"), QStringLiteral("0 in bozza"), QStringLiteral("0"),
                           QStringLiteral("0 attive")};
        // A deadline takes the whole first line in place of the savings. For the jobs, count 9 is
        // the value and aperte 5 the subtitle, so the two must not be swapped.
        QTest::newRow("accountant with deadline")
            << QByteArray(
                   R"({"commercialista":{"prossimaScadenza":"16/01 — F24 ritenute","comunicazioniRecenti":4},"commesse":{"count":9,"aperte":5}})")
            << QStringList{QStringLiteral("Fatturato ") + year, QStringLiteral("—"),
                           QStringLiteral("non disponibile al momento"), QStringLiteral("none")}
            << QStringList{QStringLiteral("16/01 — F24 ritenute"),
                           QStringLiteral("4 comunicazioni recenti")}
            << QStringList{QStringLiteral("0"), QStringLiteral("0 in bozza"), QStringLiteral("9"),
                           QStringLiteral("5 attive")};
    }
    void summaryForms() {
        QFETCH(QByteArray, summary);
        QFETCH(QStringList, turnover);
        QFETCH(QStringList, accountant);
        QFETCH(QStringList, others);
        DashboardApp app;
        app.answer(kSummary, Json::parse(summary.toStdString()));
        QVERIFY(app.start());
        QVERIFY(app.settleContent());
        const QList<DashboardStatCard*> cards = app.statCards();
        // Checked first, since the fixed positions used below would read past the end of a shorter
        // list.
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0]->title(), turnover[0]);
        QCOMPARE(cards[0]->value(), turnover[1]);
        QCOMPARE(cards[0]->subtitle(), turnover[2]);
        VSelect* years = cards[0]->yearSelect();
        if (turnover[3] == u"none") {
            QVERIFY(!years);
        } else {
            QVERIFY(years);
            // The years offered hang on the clock, not on the summary: a clock in 2025 gives 2023,
            // 2024, 2025 and 2026, whatever year the turnover is for.
            const int current = QDate::currentDate().year();
            QStringList offered;
            for (const VSelectItem& item : years->options().items) offered << item.label;
            QCOMPARE(offered,
                     (QStringList{QString::number(current - 2), QString::number(current - 1),
                                  QString::number(current), QString::number(current + 1)}));
            QCOMPARE(years->width(), 86);
            QCOMPARE(years->boxHeight(), 26.0);
            // The menu is wider than the closed box, 100 against 86. The option is optional, and
            // QCOMPARE needs both sides to be of the same type, hence the wrapped value.
            QCOMPARE(years->options().menuWidth, std::optional<double>(100.0));
            // Compares two truth values, so it fails both when a year outside the list gets
            // selected and when a year in the list does not.
            QCOMPARE(years->selectedIndex() == -1, turnover[3] == u"no match");
        }
        QStringList rest{cards[1]->value(), cards[1]->subtitle(), cards[2]->value(),
                         cards[2]->subtitle()};
        QCOMPARE(rest, others);
        // The whole list of texts is compared, so a leftover line, such as the savings beside a
        // deadline, fails the test too.
        QStringList lines = test::textsIn(app.screen()->accountantCard());
        QCOMPARE(lines, (QStringList{QStringLiteral("Commercialista")} + accountant));
    }

    // Counts below 1 in the outlined badge, from 1 in the solid one; the lock only on the
    // resources held.
    void pendingBadges() {
        DashboardApp app;
        app.answer(kSummary,
                   Json{{"pendingForMe",
                         {{"notificationsUnread", 0}, {"drafts", 1}, {"activeLocks", 12}}}});
        QVERIFY(app.start());
        QVERIFY(app.settleContent());
        // The rows come in the order notifications, drafts, locks, and the indexes below depend on
        // it. The counts 0, 1 and 12 give one value below the threshold, one exactly on it and one
        // with two digits.
        const QList<DashboardPending*> pending =
            app.screen()->todoCard()->findChildren<DashboardPending*>();
        QCOMPARE(pending.size(), 3);
        QCOMPARE(pending[0]->count(), 0);
        QVERIFY(!pending[0]->solid());
        // The two badges are different classes, so the outlined form is proved by the one being
        // present and the other absent.
        QVERIFY(pending[0]->findChild<VBadge*>() && !pending[0]->findChild<VBadgeUi*>());
        QVERIFY(pending[1]->solid() && pending[1]->findChild<VBadgeUi*>());
        QCOMPARE(pending[2]->findChild<VBadgeUi*>()->text(), QStringLiteral("12"));
        QVERIFY(pending[2]->findChild<LucideGlyph*>());
        QVERIFY(!pending[0]->findChild<LucideGlyph*>());
        // The name joins the count and the phrase, so a screen reader gets the number that is
        // otherwise drawn inside the badge.
        QCOMPARE(pending[2]->accessibleName(), QStringLiteral("12 risorse che ho in lavorazione"));
    }

    void gridColumns_data() {
        // The stat grid has three columns from 900 and the chart grid from 1000; the pairs 900/899
        // and 1000/999 pin those steps exactly. The step from one to two columns is bracketed by
        // 599 and 650 for both.
        QTest::addColumn<bool>("charts");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("stats 1200") << false << 1200 << 3;
        QTest::newRow("stats 900") << false << 900 << 3;
        QTest::newRow("stats 899") << false << 899 << 2;
        QTest::newRow("stats 650") << false << 650 << 2;
        QTest::newRow("stats 599") << false << 599 << 1;
        QTest::newRow("charts 1000") << true << 1000 << 3;
        QTest::newRow("charts 999") << true << 999 << 2;
        QTest::newRow("charts 650") << true << 650 << 2;
        QTest::newRow("charts 599") << true << 599 << 1;
    }
    void gridColumns() {
        QFETCH(bool, charts);
        QFETCH(int, width);
        QFETCH(int, columns);
        DashboardApp app;
        QVERIFY(app.start());
        // The charts come from a request of their own that start() does not wait for, so their
        // grid appears later than the stat grid.
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.screen()->widgets() && app.screen()->widgets()->grid();
        }));
        DashboardGrid* grid = charts ? app.screen()->widgets()->grid() : app.screen()->statGrid();
        // Resizes the grid itself rather than the window, so the width is exactly the row's and
        // page margins play no part. The height is the one the grid asks for at that width.
        grid->resize(width, grid->heightForWidth(width));
        QCOMPARE(grid->columns(), columns);
        // The cells of a row are equally wide, 16 apart.
        const QRectF first = grid->cellRect(0);
        // The gaps are taken off before dividing: 1200 wide with 3 columns leaves 1200 - 32 =
        // 1168, or 389.33 a cell, and 650 with 2 leaves 317. The quotient need not be whole, hence
        // the tolerance.
        QVERIFY(std::abs(first.width() - (width - 16.0 * (columns - 1)) / columns) < 1e-6);
        // With one column the next cell starts a new row, so there is no gap beside it to measure.
        // QRectF's right() is the true edge, so exactly 16 is expected without a correction.
        if (columns > 1)
            QVERIFY(std::abs(grid->cellRect(1).left() - first.right() - 16.0) < 1e-6);
    }

    // Each click on a row flips its box at once and saves the new value; the page reads the
    // preferences and the summary again and shows or hides the section. A section the page
    // does not draw can be switched too.
    void customiserSaves() {
        DashboardApp app;
        QVERIFY(app.start());
        QVERIFY(app.settleContent());
        QVERIFY(app.openCustomizer());
        QStringList labels;
        // Six rows against five sections drawn on the page: the last, the fiscal deadlines, has no
        // card of its own here.
        for (Hoverable* row : app.customizerRows()) labels << row->accessibleName();
        QCOMPARE(labels, (QStringList{QStringLiteral("Fatturato dell'anno"),
                                      QStringLiteral("Preventivi"), QStringLiteral("Commesse"),
                                      QStringLiteral("Commercialista e salvadanaio tasse"),
                                      QStringLiteral("Cose da fare"),
                                      QStringLiteral("Prossime scadenze fiscali")}));
        VCheckbox* fiscal = app.screen()->customizer()->box(QStringLiteral("scadenze_fiscali"));
        QVERIFY(fiscal && !fiscal->value());
        // This pointer is read again after the page has reloaded its preferences, so the boxes of
        // an open popover must survive that reload; building them anew would leave it dangling.
        VCheckbox* turnover = app.screen()->customizer()->box(QStringLiteral("fatturato"));
        QVERIFY(turnover->value());

        // Counted before the click, so the later comparison sees a new read and not the ones made
        // while starting.
        const int summaryReads = app.sent("GET", kSummary).size();
        app.click(app.customizerRow(QStringLiteral("Fatturato dell'anno")));
        // Stands right after the click with no clock step or wait for the request in between: the
        // box must not depend on the service's answer.
        QVERIFY(!turnover->value());
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.statTitles().size() == 2;
        }));
        // The body names the one section and its new value, not the whole set of preferences.
        COMPARE_JSON(app.sentBody("POST", kPrefs),
                     (Json{{"section", "fatturato"}, {"visible", false}}));
        QVERIFY(app.sent("GET", kSummary).size() > summaryReads);

        // Clicking the same row again while the popover stays open shows the card again.
        QVERIFY(app.screen()->customizer()->popover()->state().isOpen());
        app.click(app.customizerRow(QStringLiteral("Fatturato dell'anno")));
        QVERIFY(turnover->value());
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.statTitles().size() == 3;
        }));
        // The earlier request with false is still on record, so sentBody() has to give the latest
        // one for this to hold.
        COMPARE_JSON(app.sentBody("POST", kPrefs),
                     (Json{{"section", "fatturato"}, {"visible", true}}));

        // Clicks the box itself this time, where the two clicks before went to the row; both must
        // switch the value.
        app.click(fiscal);
        QVERIFY(fiscal->value());
        // This section changes nothing on the page that could be waited for, so the wait looks at
        // the request. The previous POST also matches the path, which is why the body is compared
        // and not just the presence of a request.
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return !app.sent("POST", kPrefs).isEmpty() &&
                   app.sentBody("POST", kPrefs) ==
                       Json{{"section", "scadenze_fiscali"}, {"visible", true}};
        }));
        // Saved on the service: the popover opened anew starts from it.
        app.screen()->customizer()->popover()->state().close();
        // Lets the closing finish before the popover is opened again; the box is then looked up
        // anew instead of using the pointer from the first opening.
        app.playOut();
        QVERIFY(app.openCustomizer());
        QVERIFY(app.screen()->customizer()->box(QStringLiteral("scadenze_fiscali"))->value());
    }

    // A save the service refuses: an error toast, the box keeps the user's value, nothing is
    // read again.
    void failedSaveToasts() {
        DashboardApp app;
        QVERIFY(app.start());
        QVERIFY(app.settleContent());
        QVERIFY(app.openCustomizer());
        // Added after the start and for POST alone, so the reads of the same path go on as before
        // and only the save is refused.
        app.service.addRule(Json{{"method", "POST"},
                                 {"path", kPrefs.toStdString()},
                                 {"action", "status"},
                                 {"status", 500},
                                 {"body", {{"message", "Servizio in manutenzione."}}}});
        // Both counts are taken before the click. Equal counts at the end show that a refused save
        // starts no reload, where a successful one reads again.
        const int prefsReads = app.sent("GET", kPrefs).size();
        const int summaryReads = app.sent("GET", kSummary).size();
        app.click(app.customizerRow(QStringLiteral("Commesse")));
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return !app.toasts().isEmpty();
        }));
        // The whole list is compared: one toast, made of the page's own sentence and the message
        // from the service's body.
        QCOMPARE(app.toasts(),
                 QStringList{QStringLiteral("!Preferenza della dashboard non salvata: Servizio in "
                                            "manutenzione.")});
        QVERIFY(!app.screen()->customizer()->box(QStringLiteral("commesse"))->value());
        QCOMPARE(app.sent("GET", kPrefs).size(), prefsReads);
        QCOMPARE(app.sent("GET", kSummary).size(), summaryReads);
        // The page still draws the card although its box is now off: the page follows the
        // preferences last read, the box the user's last click.
        QCOMPARE(app.statTitles().size(), 3);
    }

    // Choosing a year saves it as the turnover's parameter; the card then shows that year.
    void yearSelectSaves() {
        DashboardApp app;
        QVERIFY(app.start());
        QVERIFY(app.settleContent());
        VSelect* years = app.statCards().first()->yearSelect();
        QVERIFY(years);
        // Last year is among the years offered and differs from the one shown at the start, so the
        // title has to change for the wait to end.
        const int previous = QDate::currentDate().year() - 1;
        // The handler gets the option's value, here an integer, and not the label's text.
        years->options().onChanged(qint64(previous));
        // The card is looked up on every turn because saving rebuilds it; the select held in years
        // may be gone by then and is not used again.
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return !app.statCards().isEmpty() &&
                   app.statCards().first()->title() ==
                       QStringLiteral("Fatturato ") + QString::number(previous);
        }));
        // A year goes out as params without a visible key, and as a number, so this save does not
        // decide whether the section is shown.
        COMPARE_JSON(app.sentBody("POST", kPrefs),
                     (Json{{"section", "fatturato"}, {"params", {{"anno", previous}}}}));
        QCOMPARE(app.statCards().first()->yearSelect()->selectedLabel(), QString::number(previous));
    }

    // The accountant and the to-do card take their places first, the stat cards after; the
    // chart cards are not animated.
    void cascadeIndexes() {
        DashboardApp app;
        QVERIFY(app.start());
        app.playOut();
        // Here the cast doubles as the check that the card is itself an animated item; it gives
        // null for any other widget.
        auto* accountant = qobject_cast<DashboardCascadeItem*>(app.screen()->accountantCard());
        auto* todo = qobject_cast<DashboardCascadeItem*>(app.screen()->todoCard());
        QVERIFY(accountant && todo);
        QCOMPARE(accountant->index(), 0);
        QCOMPARE(todo->index(), 1);
        QList<int> stats;
        for (QWidget* cell : app.screen()->statGrid()->cells())
            stats << qobject_cast<DashboardCascadeItem*>(cell)->index();
        // Numbering goes on from the two cards before it, 0 and 1, so the three stat cards get 2,
        // 3 and 4 and enter last.
        QCOMPARE(stats, (QList<int>{2, 3, 4}));
        QVERIFY(app.screen()->widgets()->findChildren<DashboardCascadeItem*>().isEmpty());
        QVERIFY(app.screen()->cascade()->controller());
        // After playing out, the shared run must stand at its end, where the frame function gives
        // full opacity, no offset and full size.
        QCOMPARE(app.screen()->cascade()->controller()->value(), 1.0);
    }

    void cascadeFrames_data() {
        QTest::addColumn<int>("index");
        // t is the place in the whole run from 0 to 1, not in the item's own part of it. An item
        // goes from opacity 0, 14 below its place and scale 0.98 to opacity 1, no offset and scale
        // 1.
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("scale");
        QTest::newRow("first at start") << 0 << 0.0 << 0.0 << 14.0 << 0.98;
        QTest::newRow("first at its end") << 0 << 0.42 << 1.0 << 0.0 << 1.0;
        // Item 2 starts at 2 * 0.07 / 0.9, about 0.156, and at that very moment must still look as
        // it did at 0.
        QTest::newRow("third not yet begun") << 2 << 2 * 0.07 / 0.9 << 0.0 << 14.0 << 0.98;
        // By the same steps item 20 would start at about 1.56, after the run is over. Its start is
        // held at 0.8, and the next row shows that it still arrives by 1.
        QTest::newRow("late index starts at 0.8") << 20 << 0.8 << 0.0 << 14.0 << 0.98;
        QTest::newRow("late index ends at 1") << 20 << 1.0 << 1.0 << 0.0 << 1.0;
        // Item 4 starts near 0.31 and needs 0.42, so it is done at about 0.73 and must stay in
        // place for the rest of the run.
        QTest::newRow("any at the run's end") << 4 << 1.0 << 1.0 << 0.0 << 1.0;
    }
    void cascadeFrames() {
        QFETCH(int, index);
        QFETCH(double, t);
        QFETCH(double, opacity);
        QFETCH(double, offset);
        QFETCH(double, scale);
        const DashboardCascadeFrame frame = dashboardCascadeFrame(index, t);
        QVERIFY(std::abs(frame.opacity - opacity) < 1e-9);
        QVERIFY(std::abs(frame.offsetY - offset) < 1e-9);
        QVERIFY(std::abs(frame.scale - scale) < 1e-9);
    }

    // Midway the spring has the item partly in: visible, below its place, a little small.
    void cascadeMidway() {
        // Item 1 starts at 0.07 / 0.9, about 0.078; adding half of the 0.42 an item takes gives
        // the middle of its entrance, t = 0.288.
        const DashboardCascadeFrame frame = dashboardCascadeFrame(1, 0.078 + 0.21);
        QVERIFY(frame.opacity > 0.3 && frame.opacity < 1.0);
        // The bounds belong together: an item at least 0.3 of the way in has at most 0.7 of its 14
        // left, which is 9.8.
        QVERIFY(frame.offsetY > 0.0 && frame.offsetY < 14.0 * 0.7);
        QVERIFY(frame.scale > 0.98 && frame.scale < 1.0);
        // Later items lag behind earlier ones at the same moment.
        QVERIFY(dashboardCascadeFrame(3, 0.3).opacity < dashboardCascadeFrame(1, 0.3).opacity);
    }

    // Moving the second of three up sends the whole order with the two swapped, and waits for
    // the answer before the cards move.
    void moveSendsOrder_data() {
        // The index is the card's position from 0, while the order sent consists of ids. Second up
        // and first down swap the same pair, so both expect 2, 1, 3.
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QList<qint64>>("sent");
        QTest::newRow("second up") << 1 << true << QList<qint64>{2, 1, 3};
        QTest::newRow("second down") << 1 << false << QList<qint64>{1, 3, 2};
        QTest::newRow("first down") << 0 << false << QList<qint64>{2, 1, 3};
    }
    void moveSendsOrder() {
        QFETCH(int, index);
        QFETCH(bool, up);
        QFETCH(QList<qint64>, sent);
        DashboardApp app;
        // This rule keeps answering the old order even after the move, so the test can judge the
        // request and the new read, but not the final order; moveReadsBack does that.
        app.answer(
            kWidgets,
            Json{{"widgets", {widget(1, "Primo"), widget(2, "Secondo"), widget(3, "Terzo")}}});
        QVERIFY(app.start());
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.widgetIds().size() == 3;
        }));
        const QList<DashboardWidgetCard*> cards = app.widgetCards();
        // The ends of the list have no handler at all in the direction they cannot go, so a press
        // there has nothing to call.
        QVERIFY(!cards[0]->upButton()->options().onPressed);
        QVERIFY(!cards[2]->downButton()->options().onPressed);
        // Holds the answer back for 400 so that there is a moment between request and answer in
        // which the checks below can look at the cards.
        app.service.addRule(Json{{"method", "PATCH"},
                                 {"path", (kWidgets + QStringLiteral("/reorder")).toStdString()},
                                 {"action", "delay"},
                                 {"ms", 400}});
        const int reads = app.sent("GET", kWidgets).size();
        VIconButton* button = up ? cards[index]->upButton() : cards[index]->downButton();
        app.click(button);
        // Unlike the other waits this one does not advance the app's clock, so it stops as soon as
        // the request is seen, with the answer still held.
        QVERIFY(test::waitUntil(
            [&] { return !app.sent("PATCH", kWidgets + QStringLiteral("/reorder")).isEmpty(); }));
        // Made an array explicitly, then filled with numbers, to match the list of ids in the
        // request's body.
        Json ids = Json::array();
        for (const qint64 id : sent) ids.push_back(id);
        COMPARE_JSON(app.sentBody("PATCH", kWidgets + QStringLiteral("/reorder")),
                     (Json{{"orderedIds", ids}}));
        // Nothing moved, nothing read, until the answer.
        QCOMPARE(app.widgetIds(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(app.sent("GET", kWidgets).size(), reads);
        // The new read is the sign that the answer has been taken in: the page asks for the list
        // again and does not settle the order by itself.
        QVERIFY(test::waitUntil([&] {
            app.advance(50);
            return app.sent("GET", kWidgets).size() > reads;
        }));
    }

    // With the stand-in's own list: the order is kept on the service and read back.
    void moveReadsBack() {
        DashboardApp app;
        QVERIFY(app.start());
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.widgetIds().size() == 8;
        }));
        // A copy taken before the click; it is both the mark of change for the wait and the base
        // for the expected order.
        const QList<qint64> before = app.widgetIds();
        app.click(app.widgetCards()[1]->upButton());
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.widgetIds() != before;
        }));
        // Moving the second card up swaps positions 0 and 1 and must leave the other six where
        // they were.
        QList<qint64> expected = before;
        expected.swapItemsAt(0, 1);
        QCOMPARE(app.widgetIds(), expected);
    }

    // A single card can go neither up nor down; its buttons are drawn at 40 %.
    void singleCardCannotMove() {
        DashboardApp app;
        app.answer(kWidgets, Json{{"widgets", {widget(9, "Solo")}}});
        QVERIFY(app.start());
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.widgetIds().size() == 1;
        }));
        DashboardWidgetCard* card = app.widgetCards().first();
        // The look goes with the missing handler: faded for the two directions that are closed,
        // full for removal, which stays possible with one card.
        QCOMPARE(card->upButton()->drawOpacity(), 0.4);
        QCOMPARE(card->downButton()->drawOpacity(), 0.4);
        QCOMPARE(card->removeButton()->drawOpacity(), 1.0);
        app.click(card->upButton());
        app.click(card->downButton());
        // A request that must not happen cannot be waited for, so the clock runs on a little to
        // let one show itself before the record is checked.
        app.advance(300);
        QVERIFY(app.sent("PATCH", kWidgets + QStringLiteral("/reorder")).isEmpty());
    }

    // Removal asks first in the ordinary form; "Annulla" sends nothing, "Rimuovi" deletes the
    // card and reads the list again.
    void removeAsks() {
        DashboardApp app;
        QVERIFY(app.start());
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.widgetIds().size() == 8;
        }));
        DashboardWidgetCard* first = app.widgetCards().first();
        app.click(first->removeButton());
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        // The question quotes the first card's own title, which shows that the dialog was opened
        // for the card clicked. On failure all texts found are printed, joined by bars.
        const QStringList texts = test::textsIn(dialog);
        QVERIFY2(texts.contains(QStringLiteral("Rimuovere \"Incassato questo mese\"?")),
                 qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral(
            "Il widget viene tolto dalla tua dashboard. Puoi sempre chiederne uno nuovo alla chat "
            "in qualunque momento.")));
        VButton* confirm = confirmButton(dialog, QStringLiteral("Rimuovi"));
        QVERIFY(confirm);
        QCOMPARE(confirm->options().variant, VVariant::primary);
        app.click(test::labelled<VButton>(dialog, QStringLiteral("Annulla")));
        QVERIFY(app.dialogClosed());
        // Gives a delete sent in spite of "Annulla" time to reach the record before its absence is
        // checked.
        app.advance(300);
        QVERIFY(app.sent("DELETE", kWidgets + QStringLiteral("/301")).isEmpty());

        // The card is looked up again rather than taken from first, so the second round does not
        // rely on the widget from before the dialog.
        app.click(app.widgetCards().first()->removeButton());
        dialog = app.dialog();
        QVERIFY(dialog);
        app.click(confirmButton(dialog, QStringLiteral("Rimuovi")));
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.widgetIds().size() == 7;
        }));
        // Exactly one request: none from the cancelled round and no repeat from the confirmed one.
        // Its path ends in the id of the first card, 301.
        QCOMPARE(app.sent("DELETE", kWidgets + QStringLiteral("/301")).size(), 1);
        QVERIFY(!app.widgetIds().contains(301));
    }

    // While the list fails or is empty, nothing of the element is shown.
    void listHidden_data() {
        // A failed read, an empty list, a missing key and an object in place of the list must all
        // end the same way, with no cards and no error shown.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("failed") << 500 << QByteArray(R"({"message":"no"})");
        QTest::newRow("empty") << 200 << QByteArray(R"({"widgets":[]})");
        QTest::newRow("absent") << 200 << QByteArray(R"({})");
        QTest::newRow("not a list") << 200 << QByteArray(R"({"widgets":{"id":1}})");
    }
    void listHidden() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        DashboardApp app;
        app.answer(kWidgets, Json::parse(body.toStdString()), status);
        QVERIFY(app.start());
        // start() waits for the summary and the preferences, not for this list, so the request is
        // awaited here. The extra 500 after it leaves time for the answer, since an element that
        // stays empty gives no sign of its own.
        QVERIFY(test::waitUntil([&] {
            app.advance(100);
            return app.sent("GET", kWidgets).size() >= 1;
        }));
        app.advance(500);
        QVERIFY(app.screen()->widgets());
        QVERIFY(!app.screen()->widgets()->grid());
        // The element itself stays in the page, but with height 0 it takes up no room.
        QCOMPARE(app.screen()->widgets()->height(), 0);
        QVERIFY(app.screen()->widgets()->findChildren<DashboardWidgetCard*>().isEmpty());
        // The summary itself is not touched.
        QCOMPARE(app.screen()->summaryView()->shown(), StatusViewBase::Shown::content);
    }

    // The summary failing with nothing shown: the status view's error, whose retry reads again.
    // Over the stand-in, as the owner signs in: the unread count is the bell's, and the
    // accountant card leads to the accountant's page.
    void overTheStandIn() {
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        DashboardScreen* screen = nullptr;
        QWidget* accountant = nullptr;
        // The pointers are set on every turn, for the page appears some time after signing in, and
        // the order of the conditions keeps a null from being followed. The entrance must be over
        // as well, because until then the card is still moving and a click could miss it.
        QVERIFY(app.passUntil([&] {
            screen = app.page<DashboardScreen>();
            accountant = screen && screen->accountantCard()
                             ? screen->accountantCard()->findChild<QWidget*>(
                                   QStringLiteral("dashboard-commercialista"))
                             : nullptr;
            return accountant && accountant->isVisible() &&
                   !screen->cascade()->controller()->isAnimating();
        }));
        qint64 bell = -1;
        QVERIFY(app.passUntil([&] {
            const kit::AsyncValue<std::map<QString, qint64>> summary =
                app.container().read(notificationsSummaryProvider);
            if (!summary.value())
                return false;
            // The bell's number is the sum over all categories. It is set to 0 only once a value
            // is there, so -1 would show that nothing was read.
            bell = 0;
            for (const auto& [category, count] : *summary.value()) bell += count;
            return true;
        }));
        // Rules out a pass on 0 against 0, where the to-do card's count would match without having
        // been filled.
        QVERIFY(bell > 0);
        const QList<DashboardPending*> pending =
            screen->todoCard()->findChildren<DashboardPending*>();
        QVERIFY(!pending.isEmpty());
        QCOMPARE(pending.first()->count(), bell);

        // Without a position the click lands in the middle of the widget.
        QTest::mouseClick(accountant, Qt::LeftButton);
        QVERIFY(app.passUntil([&] { return app.location() == u"/commercialista"; }));
    }

    // A turnover or tax savings no real firm holds fail the summary as the service's fault,
    // with its retry: 1e16 € would print as the end of the range on the first card.
    void impossibleFiguresFailTheSummary_data() {
        // Each row has one bad figure in a record that is otherwise readable, and that one must
        // fail the whole summary rather than a single card.
        QTest::addColumn<QByteArray>("summary");
        QTest::newRow("turnover 1e16")
            << QByteArray(R"({"fatturato":{"anno":2026,"totale":1e16}})");
        // Written as text because JSON has no number for it. Figures sent as text are accepted
        // elsewhere, so the reader has to refuse this one after turning it into a number.
        QTest::newRow("turnover NaN")
            << QByteArray(R"({"fatturato":{"anno":2026,"totale":"NaN"}})");
        // A record with an empty total is an error, while a summary without the record is fine and
        // shows a dash, as the row for no turnover in summaryForms has it.
        QTest::newRow("no turnover in its record")
            << QByteArray(R"({"fatturato":{"anno":2026,"totale":null}})");
        // The total of 10 is fine here, so this row fails only if the projection is checked too.
        QTest::newRow("projection 1.23e29")
            << QByteArray(R"({"fatturato":{"anno":2026,"totale":10,"proiezioneAnnua":1.23e29}})");
        // Text needs a point for its decimals: "99.9" is read as a number, "12,50" is refused and
        // not cut to 12.
        QTest::newRow("savings with a comma")
            << QByteArray(R"({"salvadanaio":{"totaleAccantonato":"12,50","movimenti":1}})");
    }
    void impossibleFiguresFailTheSummary() {
        QFETCH(QByteArray, summary);
        DashboardApp app;
        app.answer(kSummary, Json::parse(summary.toStdString()));
        // Uses the base start() because this class's own one waits for content, and here the error
        // has to come first. No preferences are awaited either.
        QVERIFY(app.RegistryScreensApp::start([] { return new DashboardScreen; }));
        auto* screen = static_cast<DashboardScreen*>(app.page);
        QVERIFY(app.until(screen->summaryView(), StatusViewBase::Shown::error));
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("Risposta del server non valida.")));
        // Read as the stand-in writes it, the summary is shown.
        app.service.service().control().clearRules();
        // The rules have to be gone by now: the scripted answer holds for many reads, and the
        // retry would get the same bad figure again.
        app.click(screen->summaryView()->retryButton());
        QVERIFY(app.until(screen->summaryView(), StatusViewBase::Shown::content));
    }

    void summaryFailsThenRetries() {
        DashboardApp app;
        // This rule is built by hand without a times entry. The retry below is expected to succeed
        // with no rule cleared, so it must cover just the first read.
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", kSummary.toStdString()},
                                 {"action", "status"},
                                 {"status", 500},
                                 {"body", {{"message", "Riepilogo non disponibile."}}}});
        QVERIFY(app.RegistryScreensApp::start([] { return new DashboardScreen; }));
        auto* screen = static_cast<DashboardScreen*>(app.page);
        QVERIFY(app.until(screen->summaryView(), StatusViewBase::Shown::error));
        // For a refused request the service's own message is shown, unlike the fixed sentence used
        // when the figures cannot be read.
        QVERIFY(test::textsIn(screen).contains(QStringLiteral("Riepilogo non disponibile.")));
        app.click(screen->summaryView()->retryButton());
        QVERIFY(app.until(screen->summaryView(), StatusViewBase::Shown::content));
    }
};

}  // namespace

// Supplies the program's entry point for this one test class. Because the class with Q_OBJECT is
// declared in a source file, its generated moc code must be included after it, under this file's
// own name; without that the program does not link.
VELLUTARA_TEST_MAIN(TestDashboardScreen)
#include "tst_dashboard_screen.moc"
