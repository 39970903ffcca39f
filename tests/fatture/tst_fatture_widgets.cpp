// The invoice table blocks: month keys and labels (also malformed ones), the exchange-state
// badge, the due-date cell and the resend hint seen at fixed moments; the header band at the
// phone breakpoint, the row's phone labels, hover fill and whole-row tap, and the icon
// button's destructive form. Pictures of a small table light and dark, desktop and phone.

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "screens/fatture/fatture_widgets.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QTest>

using namespace vellutara;
using namespace vellutara::kit::tree;
using kit::AnimationDriver;

namespace {

Fattura tableFattura(const Json& object) {
    return Fattura::fromJson(object);
}

// A themed window of `width` holding `child` at the top.
struct TableWindow {
    // The theme scope is built first with the wanted tokens and then takes the page, so the child
    // is laid out and painted under that theme from its first show.
    VThemeScope scope;
    QWidget* page = new test::Backdrop;

    // The child gets less than the given width, because the page pads it by 16 on both sides: a
    // window of 600 leaves 568. Breakpoint tests therefore name the width of the window, not that
    // of the widget under test.
    TableWindow(int width, QWidget* child, const VTokens& tokens = VTokens::light(),
                int height = 420)
        : scope(tokens) {
        Column{padding(16), spacing(8), child}.applyTo(page);
        scope.setChild(page);
        scope.resize(width, height);
        // Tests read visibility and geometry as soon as the constructor returns, so the window has
        // to be shown and settled here. Without the show, isVisible() would be false for
        // everything inside it.
        scope.show();
        test::settle();
    }
};

// Toned texts come first and plain labels after them, so the list does not follow the order on
// screen; callers sort it or ask whether it contains a text. Empty plain labels are dropped but a
// visible empty ToneText is kept, so an exact comparison also catches a blank label that should
// have been hidden.
QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    for (const ToneText* text : root->findChildren<ToneText*>()) {
        // Visibility is asked relative to the window, so a text counts as hidden when it or a
        // parent below the window is hidden.
        if (text->isVisibleTo(root->window()))
            texts << text->text();
    }
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// Builds a row in which every text has an equal flexible share and stays on one line, while the
// fixed widget comes last and has no flex of its own.
QWidget* cellRow(const QStringList& cells, QWidget* fixed) {
    std::vector<Node> row{spacing(8)};
    for (const QString& cell : cells) row.push_back(Flex(1, new ToneText(cell, {.maxLines = 1})));
    row.push_back(fixed);
    return Row(row).build();
}

}  // namespace

// Each slot with a partner ending in _data runs once per row of that table. The slots share no
// fixture of their own; what they do share is the process-wide animation driver, which is switched
// around each run.
class TestFattureWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fonts are registered once, before any text is measured. If this check fails, Qt Test runs
    // none of the test functions, so no later result rests on a fallback font.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Qt Test calls this before every data row. With the manual clock, animations move by the
    // amounts the test passes to advance(), so hover values do not depend on how fast the machine
    // is.
    void init() { AnimationDriver::instance().setManualClock(true); }
    // Runs after a failed check as well, so the driver, which outlives the test, is not left on
    // the manual clock.
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // The key is the first seven characters of the period start, and the label is worked out from
    // the key alone. A key with a month from 01 to 12 gets the Italian month name, and "none" gets
    // its own heading.
    void monthGroups_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("a day in March") << R"({"periodo_inizio":"2025-03-15"})"
                                        << "2025-03"
                                        << "Marzo 2025";
        QTest::newRow("December") << R"({"periodo_inizio":"2025-12-01"})"
                                  << "2025-12"
                                  << "Dicembre 2025";
        // "2025-3" is one character short of a full key, so it falls into the same group as an
        // invoice with no period.
        QTest::newRow("six characters") << R"({"periodo_inizio":"2025-3"})"
                                        << "none"
                                        << "Senza periodo di lavori";
        QTest::newRow("no period") << R"({})"
                                   << "none"
                                   << "Senza periodo di lavori";
        // Keys the service should not send are shown as written, never indexed blindly.
        QTest::newRow("slashes") << R"({"periodo_inizio":"2025/03/01"})"
                                 << "2025/03"
                                 << "2025/03";
        // The range of the month matters to the label and not to the key: invoices of month 13
        // still form a group, headed by the raw text.
        QTest::newRow("a thirteenth month") << R"({"periodo_inizio":"2025-13-01"})"
                                            << "2025-13"
                                            << "2025-13";
        QTest::newRow("month zero") << R"({"periodo_inizio":"2025-00-01"})"
                                    << "2025-00"
                                    << "2025-00";
        // Ten characters cut to seven give "marzo 2"; the cut does not look at what the characters
        // are.
        QTest::newRow("letters") << R"({"periodo_inizio":"marzo 2025"})"
                                 << "marzo 2"
                                 << "marzo 2";
    }

    void monthGroups() {
        QFETCH(QString, json);
        QFETCH(QString, key);
        QFETCH(QString, label);
        const Fattura f = tableFattura(Json::parse(json.toStdString()));
        QCOMPARE(periodoGroupKey(f), key);
        // The label is asked for the expected key, which the check above has just shown to equal
        // the real one. A wrong key ends the run there, so a failure here concerns the label
        // alone.
        QCOMPARE(periodoGroupLabel(key), label);
    }

    // States are matched without regard to case, as "done" and "Error" show. Finished and failed
    // states are solid; those under way and unknown ones are not. Colours are written as alpha,
    // red, green, blue.
    void sdiBadgeLooks_data() {
        QTest::addColumn<QString>("state");  // "<absent>" for none
        QTest::addColumn<QString>("text");   // empty: nothing shown
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("solid");
        QTest::newRow("done in lower case") << "done"
                                            << "Consegnata" << QRgb(0xFF2F6F5E) << true;
        QTest::newRow("received") << "RECEIVED"
                                  << "Ricevuta" << QRgb(0xFF2F6F5E) << true;
        QTest::newRow("error") << "Error"
                               << "Errore SdI" << QRgb(0xFFE7000B) << true;
        QTest::newRow("new") << "NEW"
                             << "In invio" << QRgb(0xFF64748B) << false;
        QTest::newRow("sent") << "SENT"
                              << "Inviata allo SdI" << QRgb(0xFF64748B) << false;
        // A state that is not recognised becomes the label exactly as received, in a grey
        // different from the one used for new and sent.
        QTest::newRow("unknown keeps its case") << "Pending"
                                                << "Pending" << QRgb(0xFF607D8B) << false;
        QTest::newRow("empty") << ""
                               << "" << QRgb(0) << false;
        QTest::newRow("absent") << "<absent>"
                                << "" << QRgb(0) << false;
    }

    void sdiBadgeLooks() {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(QRgb, colour);
        QFETCH(bool, solid);
        // The column holds a plain string, which cannot tell a missing state from an empty one, so
        // a marker text is turned into an empty optional. Both cases must give no badge, but they
        // reach that answer from different input.
        const std::optional<QString> given =
            state == QLatin1String("<absent>") ? std::nullopt : std::optional<QString>(state);
        // The badge is made without a parent, so the test has to own it; the smart pointer also
        // frees it when a check returns early.
        std::unique_ptr<VBadge> badge(sdiBadge(given));
        if (text.isEmpty()) {
            QVERIFY(!badge);
            return;
        }
        QVERIFY(badge);
        QCOMPARE(badge->options().label, text);
        QCOMPARE(badge->options().color->rgba(), colour);
        QCOMPARE(badge->options().solid, solid);
    }

    // An open invoice gets a note when it is overdue or due within 0 to 7 days, and its date is
    // then drawn unmuted. In all other cases the date is muted and the note is empty.
    void dueDates_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QRgb>("noteColour");
        // Today is 2025-03-10 in every row.
        QTest::newRow("open, due yesterday")
            << R"({"stato":"emessa","data_scadenza":"2025-03-09"})"
            << "09/03/2025" << false << "scaduta da 1 gg" << QRgb(0xFFE7000B);
        // Only the date part counts: 23:00 on the 10th is still today, not a day later.
        QTest::newRow("open, due today (a time after the date)")
            << R"({"stato":"emessa","data_scadenza":"2025-03-10T23:00:00"})"
            << "10/03/2025" << false << "scade oggi" << QRgb(0xFFD97706);
        // This row and the next hold the edge of the warning: the 17th is 10 + 7 and still gets a
        // note, the 18th is one day too far.
        QTest::newRow("open, due in 7 days")
            << R"({"stato":"emessa","data_scadenza":"2025-03-17"})"
            << "17/03/2025" << false << "scade tra 7 gg" << QRgb(0xFFD97706);
        QTest::newRow("open, due in 8 days") << R"({"stato":"emessa","data_scadenza":"2025-03-18"})"
                                             << "18/03/2025" << true << "" << QRgb(0);
        // February 2025 has 28 days, so the 8th lies 20 + 10 = 30 days before 10 March. A received
        // purchase counts as open just like an issued sale.
        QTest::newRow("open purchase, across a month")
            << R"({"tipo":"acquisto","stato":"ricevuta","data_scadenza":"2025-02-08"})"
            << "08/02/2025" << false << "scaduta da 30 gg" << QRgb(0xFFE7000B);
        // Payment ends the warning: the date is 68 days past, yet there is no note and the date is
        // muted.
        QTest::newRow("collected and overdue")
            << R"({"stato":"incassata","data_scadenza":"2025-01-01"})"
            << "01/01/2025" << true << "" << QRgb(0);
        QTest::newRow("no due date") << R"({"stato":"emessa"})"
                                     << "—" << true << "" << QRgb(0);
        // Text that cannot be read as an ISO date is shown unchanged, and no day count is
        // attempted.
        QTest::newRow("a due date that is no date")
            << R"({"stato":"emessa","data_scadenza":"31/12/2025"})"
            << "31/12/2025" << true << "" << QRgb(0);
    }

    void dueDates() {
        QFETCH(QString, json);
        QFETCH(QString, date);
        QFETCH(bool, muted);
        QFETCH(QString, note);
        QFETCH(QRgb, noteColour);
        // The current day is passed in, so the day counts hold whenever the suite runs.
        const ScadenzaLook look =
            scadenzaLook(tableFattura(Json::parse(json.toStdString())), QDate(2025, 3, 10));
        QCOMPARE(look.data, date);
        QCOMPARE(look.dataMuted, muted);
        QCOMPARE(look.nota, note);
        // The colour matters only next to a note, so the zero in rows without one is never
        // compared.
        if (!note.isEmpty())
            QCOMPARE(look.notaColour.rgba(), noteColour);
    }

    // A cell rebound as the list scrolls must show what a new cell for the same invoice shows:
    // no note, colour or name left behind by the invoice before.
    void dueDateCellRebinds() {
        const QDate today(2025, 3, 10);
        // The order makes each step undo the one before: red note, no note, amber note, then a
        // dash for no date. Sorting the list by kind would hide leftovers.
        const QList<QByteArray> sequence{R"({"stato":"emessa","data_scadenza":"2025-03-09"})",
                                         R"({"stato":"emessa","data_scadenza":"2025-03-18"})",
                                         R"({"stato":"emessa","data_scadenza":"2025-03-12"})",
                                         R"({"stato":"emessa"})"};
        // Records each visible text with its ink colour, then the accessible name, which nobody
        // would see go stale on screen. Hidden texts are left out, so a cell may keep an unused
        // note widget as long as it does not show.
        const auto drawn = [](const ScadenzaCell* cell) {
            QStringList lines;
            for (ToneText* text : cell->findChildren<ToneText*>())
                if (text->isVisibleTo(cell))
                    lines << text->text() + QLatin1Char('@') +
                                 text->inkColor().name(QColor::HexArgb);
            return lines << cell->accessibleName();
        };
        auto* reused =
            new ScadenzaCell(tableFattura(Json::parse(sequence.first().toStdString())), today);
        TableWindow shown(300, reused);
        for (const QByteArray& json : sequence) {
            const Fattura invoice = tableFattura(Json::parse(json.toStdString()));
            // The first pass binds the invoice the cell was built with, so setting the same
            // invoice twice is covered too.
            reused->setFattura(invoice, today);
            // The expected value is a new cell in a window of the same width and theme, so the
            // test needs no list of texts and colours to keep up to date.
            auto* fresh = new ScadenzaCell(invoice, today);
            TableWindow reference(300, fresh);
            QCOMPARE(drawn(reused), drawn(fresh));
        }
    }

    // The state cell of a row scrolled onto another invoice keeps its widgets: it must still
    // show, colour and place exactly what a new cell for that invoice would, with nothing left
    // over from the invoice before (an exchange badge, a resend hint, a filled pill).
    void stateCellRebinds_data() {
        QTest::addColumn<bool>("acquisto");
        QTest::addColumn<QStringList>("sequence");
        constexpr qint64 now = 1'750'000'000'000LL;
        // The placeholder has no quotes around it, so the instant arrives in the JSON as a number.
        const QString rejected =
            QStringLiteral(R"({"stato":"emessa","sdi_state":"ERROR","sdi_state_at":%1})");
        // The run passes from no exchange state to a solid badge, a live resend hint, an expired
        // one, an unknown state and an empty one. Both runs must end on an invoice without an
        // exchange state, because the last check of the test counts on it.
        QTest::newRow("sales") << false
                               << QStringList{R"({"stato":"emessa"})",
                                              R"({"stato":"incassata","sdi_state":"DONE"})",
                                              rejected.arg(now - 2 * 86'400'000LL),
                                              rejected.arg(now - 9 * 86'400'000LL),
                                              R"({"stato":"emessa","sdi_state":"MAYBE"})",
                                              R"({"stato":"emessa","sdi_state":""})"};
        // A purchase rejected by the exchange has no resend hint: it is not ours to send.
        QTest::newRow("purchases") << true
                                   << QStringList{R"({"stato":"pagata","sdi_state":"RECEIVED"})",
                                                  rejected.arg(now), R"({"stato":"ricevuta"})"};
    }
    void stateCellRebinds() {
        QFETCH(bool, acquisto);
        QFETCH(QStringList, sequence);
        // Must equal the instant in the data function: the rejections there are set 2 and 9 days
        // before it, and another value would change which hint appears.
        constexpr qint64 now = 1'750'000'000'000LL;
        // Describes the cell as text: label, colour, fill and box of every visible badge, then the
        // same for visible texts, then the size hint. Boxes are included because a hidden badge or
        // hint could still take up room and push the rest aside.
        const auto drawn = [](const StatoCell* cell) {
            const auto box = [](const QRect& rect) {
                return QStringLiteral(" %1,%2 %3x%4")
                    .arg(rect.x())
                    .arg(rect.y())
                    .arg(rect.width())
                    .arg(rect.height());
            };
            QStringList parts;
            for (VBadge* badge : cell->findChildren<VBadge*>()) {
                if (badge->isVisibleTo(cell))
                    parts << badge->options().label + QLatin1Char('@') +
                                 badge->color().name(QColor::HexArgb) +
                                 (badge->options().solid ? QStringLiteral(" solid") : QString()) +
                                 box(badge->geometry());
            }
            for (ToneText* text : cell->findChildren<ToneText*>())
                if (text->isVisibleTo(cell))
                    parts << text->text() + QLatin1Char('@') +
                                 text->inkColor().name(QColor::HexArgb) + box(text->geometry());
            // The size hint is added whatever the cell shows, so the list is always one entry
            // longer than the number of visible parts.
            return parts << box(QRect(QPoint(), cell->sizeHint()));
        };
        auto* reused = new StatoCell(acquisto);
        TableWindow shown(300, reused);
        for (const QString& json : sequence) {
            const Fattura invoice = tableFattura(Json::parse(json.toStdString()));
            reused->setFattura(invoice, now);
            auto* fresh = new StatoCell(acquisto);
            fresh->setFattura(invoice, now);
            TableWindow reference(300, fresh);
            // Positions are compared here, so layout work still pending after the rebind must be
            // finished in both windows first.
            test::settle();
            QCOMPARE(drawn(reused), drawn(fresh));
        }
        // The last invoice of each run has no exchange state: one badge, no hint.
        QCOMPARE(drawn(reused).size(), 2);
    }

    void monthBandRebinds() {
        // The band goes from title, total and gap to a bare title and back again, so both clearing
        // and restoring are covered. It is never shown, since margins, texts and accessible name
        // can be read without a window.
        GroupBand band(QStringLiteral("Marzo 2025"), QStringLiteral("3 fatture · 10,00 €"), true);
        band.setBand(QStringLiteral("Senza periodo di lavori"), QString(), false);
        QCOMPARE(band.accessibleName(), QStringLiteral("Senza periodo di lavori"));
        QCOMPARE(band.layout()->contentsMargins().top(), 0);
        QStringList texts;
        for (ToneText* text : band.findChildren<ToneText*>()) texts << text->text();
        // The total keeps its widget with an empty text, so two entries are expected. The
        // accessible name, by contrast, drops the total together with its separator.
        QCOMPARE(texts, (QStringList{QStringLiteral("Senza periodo di lavori"), QString()}));
        band.setBand(QStringLiteral("Aprile 2025"), QStringLiteral("1 fattura · 5,00 €"), true);
        QCOMPARE(band.layout()->contentsMargins().top(), GroupBand::kGapAbove);
        QCOMPARE(band.accessibleName(), QStringLiteral("Aprile 2025 · 1 fattura · 5,00 €"));
    }

    void resendHint_data() {
        // Minus one marks an absent instant, and the test then leaves the key out of the JSON
        // altogether.
        QTest::addColumn<qint64>("sdiStateAt");  // -1: absent
        QTest::addColumn<qint64>("updatedAt");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("colour");
        constexpr qint64 hour = 3600 * 1000LL;
        constexpr qint64 day = 24 * hour;
        constexpr qint64 now = 1'750'000'000'000LL;
        QTest::newRow("rejected 2 days ago")
            << now - 2 * day << qint64(0) << "rinvio possibile ancora 3 gg" << QRgb(0xFFD97706);
        // Of the 120 hours allowed 97 are gone; the 23 left are rounded up to 1 day.
        QTest::newRow("rejected 4 days and 1 hour ago")
            << now - 4 * day - hour << qint64(0) << "rinvio possibile ancora 1 gg"
            << QRgb(0xFFD97706);
        // Half an hour is less than one whole hour, so the count reads 0 days, but the deadline is
        // still ahead and the hint stays amber.
        QTest::newRow("half an hour before the deadline")
            << now - 5 * day + hour / 2 << qint64(0) << "rinvio possibile ancora 0 gg"
            << QRgb(0xFFD97706);
        // The hours left (−1) over 24, rounded up, are 0: past the deadline that would still
        // read as possible, so it says the term has run out.
        QTest::newRow("rejected 5 days and 1 hour ago")
            << now - 5 * day - hour << qint64(0) << "termine di rinvio scaduto" << QRgb(0xFFE7000B);
        // In whole hours this is the same 0 as half an hour before the deadline, so the choice of
        // text must rest on the exact instant and not on the rounded count.
        QTest::newRow("a second past the deadline")
            << now - 5 * day - 1000 << qint64(0) << "termine di rinvio scaduto" << QRgb(0xFFE7000B);
        QTest::newRow("rejected 6 days ago")
            << now - 6 * day << qint64(0) << "termine di rinvio scaduto" << QRgb(0xFFE7000B);
        // Without an instant for the state, the last change starts the five days: 5 - 2 = 3 left.
        QTest::newRow("no state instant: from the last change")
            << qint64(-1) << now - 2 * day << "rinvio possibile ancora 3 gg" << QRgb(0xFFD97706);
        // Counting from the last change would leave the full five days; the rejection six days ago
        // decides, so the term is over.
        QTest::newRow("the state instant wins over the last change")
            << now - 6 * day << now << "termine di rinvio scaduto" << QRgb(0xFFE7000B);
    }

    void resendHint() {
        QFETCH(qint64, sdiStateAt);
        QFETCH(qint64, updatedAt);
        QFETCH(QString, text);
        QFETCH(QRgb, colour);
        Json object{{"sdi_state", "ERROR"}, {"updated_at", updatedAt}};
        if (sdiStateAt >= 0)
            object["sdi_state_at"] = sdiStateAt;
        // The same instant as in the data function, from which all the offsets there are taken.
        const RinvioLook look = rinvioLook(tableFattura(object), 1'750'000'000'000LL);
        QCOMPARE(look.text, text);
        QCOMPARE(look.colour.rgba(), colour);
    }

    void headerHidesOnPhones_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::newRow("599: phone") << 599 << false;
        QTest::newRow("600: desktop") << 600 << true;
    }

    // The band shows at 600 and up and disappears below, following the window live.
    void headerHidesOnPhones() {
        QFETCH(int, width);
        QFETCH(bool, shown);
        // The columns passed in do not include "Azioni"; the header adds that caption itself,
        // which is what the text check below looks for.
        auto* header = new TableHeaderRow(
            {{QStringLiteral("Numero"), 17}, {QStringLiteral("Cliente"), 23}}, 272);
        TableWindow window(width, header);
        QCOMPARE(header->isVisible(), shown);
        if (shown)
            QVERIFY(shownTexts(header).contains(QStringLiteral("Azioni")));
        // Each row starts on one side of the breakpoint and crosses to the other, so the two rows
        // cover both hiding and showing again in a live window.
        window.scope.resize(shown ? 599 : 600, 420);
        test::settle();
        QCOMPARE(header->isVisible(), !shown);
    }

    // On a phone every flexible cell gets its own line; a missing or empty label shows
    // none, and the fixed slot stays on the row.
    void rowLabelsOnPhones() {
        auto* slot = new Slot(36, new IconBtn(lucide::kEye, QStringLiteral("Visualizza"), [] {}));
        // Three cells meet two labels: the first is named, the second has an empty label and the
        // third has none. Four texts are therefore expected, three values and one label.
        auto* row = new HoverRow(cellRow({QStringLiteral("FV 12"), QStringLiteral("Rossi Srl"),
                                          QStringLiteral("1.200,00 €")},
                                         slot),
                                 {QStringLiteral("Numero"), QString()});
        TableWindow window(599, row);
        // HoverRow puts its cells inside a PhoneStack; the cast gives null if that ever changes,
        // and the check stops the test before the pointer is used.
        auto* stack = qobject_cast<PhoneStack*>(row->content());
        QVERIFY(stack);
        QVERIFY(stack->isStacked());
        QStringList texts = shownTexts(row);
        // Sorted because the collected order is not the order on screen; the expected list below
        // is written in sorted order for the same reason.
        texts.sort();
        QStringList expected{QStringLiteral("1.200,00 €"), QStringLiteral("FV 12"),
                             QStringLiteral("Numero"), QStringLiteral("Rossi Srl")};
        QCOMPARE(texts, expected);
        QVERIFY(slot->isVisible());

        // Widening the same window must unstack the existing row and hide its label, without
        // building the row anew.
        window.scope.resize(800, 420);
        test::settle();
        QVERIFY(!stack->isStacked());
        QVERIFY(!shownTexts(row).contains(QStringLiteral("Numero")));
    }

    // A click on empty space in the row runs the tap; the pointer over it lights the fill
    // in 120 ms and leaving dims it again.
    void rowTapsAndLights() {
        // Declared before the row and its window because the tap callback holds a reference to it.
        int taps = 0;
        auto* row =
            new HoverRow(cellRow({QStringLiteral("FV 12")}, new Slot(60)), {}, [&taps] { ++taps; });
        TableWindow window(800, row, VTokens::darkTokens());
        QCOMPARE(row->cursor().shape(), Qt::PointingHandCursor);
        // The press lands 20 px in from the right edge, at the end with the empty slot and away
        // from the text, so the row itself has to take it.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 20, row->height() / 2));
        QCOMPARE(taps, 1);

        QCOMPARE(row->fill().rgba(), HoverRow::restFill(true).rgba());
        // Enter and leave are sent by hand, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(row, &enter);
        AnimationDriver::instance().advance(60);
        // At 60 of 120 ms the fill is under way. Only the open range is checked, so the test does
        // not fix the easing curve.
        QVERIFY(row->hoverValue() > 0.0 && row->hoverValue() < 1.0);
        // 60 + 80 = 140 ms, past the end of the fade, so the fill must now be exactly the hover
        // colour. In the dark theme that is white at alpha 36 of 255, twice the resting 18.
        AnimationDriver::instance().advance(80);
        QCOMPARE(row->fill().rgba(), QRgb(0x24FFFFFF));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        AnimationDriver::instance().advance(140);
        QCOMPARE(row->fill().rgba(), QRgb(0x12FFFFFF));
        // 0.70 × 255 = 178.5, which rounds to 179.
        QCOMPARE(HoverRow::hoverFill(false).alpha(), 179);  // white at 70 %
    }

    void iconButtons_data() {
        QTest::addColumn<QRgb>("colour");  // 0: none given
        QTest::addColumn<bool>("destructive");
        QTest::newRow("the invoice red") << QRgb(0xFFE7000B) << true;
        // The destructive form depends on an exact match: a blue channel of 0C instead of 0B
        // already gives an ordinary button.
        QTest::newRow("one step off the red") << QRgb(0xFFE7000C) << false;
        QTest::newRow("amber") << QRgb(0xFFD97706) << false;
        QTest::newRow("no colour") << QRgb(0) << false;
    }

    void iconButtons() {
        QFETCH(QRgb, colour);
        QFETCH(bool, destructive);
        int presses = 0;
        auto* active = new IconBtn(
            lucide::kTrash2, QStringLiteral("Elimina"), [&] { ++presses; },
            colour ? std::optional<QColor>(QColor::fromRgba(colour)) : std::nullopt);
        // The same button with an empty callback, which is how an action is switched off: it is
        // drawn at the disabled opacity and a click has nothing to run.
        auto* idle =
            new IconBtn(lucide::kTrash2, QStringLiteral("Elimina"), {},
                        colour ? std::optional<QColor>(QColor::fromRgba(colour)) : std::nullopt);
        TableWindow window(800, Row{active, idle}.build());
        QCOMPARE(active->options().destructive, destructive);
        QTest::mouseClick(active, Qt::LeftButton, {}, active->rect().center());
        QCOMPARE(presses, 1);
        QCOMPARE(active->drawOpacity(), 1.0);
        QCOMPARE(idle->drawOpacity(), VIconButton::kDisabledOpacity);
        QTest::mouseClick(idle, Qt::LeftButton, {}, idle->rect().center());
        // The count stays at 1, so the click on the idle button did not set off its neighbour.
        QCOMPARE(presses, 1);
    }

    // An empty slot keeps its width, so the cells after it stay in their columns.
    void emptySlotKeepsItsWidth() {
        auto* empty = new Slot(152);
        auto* full = new Slot(152, new IconBtn(lucide::kEye, QStringLiteral("Visualizza"), [] {}));
        // Left alignment keeps the column from stretching the slots to its own width, which would
        // hide the width under test.
        TableWindow window(800,
                           Column{Align(Qt::AlignLeft, empty), Align(Qt::AlignLeft, full)}.build());
        QCOMPARE(empty->width(), 152);
        QCOMPARE(full->width(), 152);
        // The child stands at the right end of its slot.
        auto* button = full->findChild<IconBtn*>();
        // QRect::right() is left + width - 1, so a button flush with the right end of a 152 px
        // slot ends at 151.
        QCOMPARE(button->geometry().right(), full->width() - 1);
    }

    void tablePictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light desktop") << false << 900;
        QTest::newRow("dark desktop") << true << 900;
        QTest::newRow("light phone") << false << 390;
        QTest::newRow("dark phone") << true << 390;
    }

    // A band, the header and rows with every colour cell: the ink stands out from the ground
    // and the phone form drops the header.
    void tablePictures() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The due-date cells and the resend hint below are built without a moment of their own, so
        // the sample dates are set relative to the present. With fixed dates the overdue, soon and
        // today looks would drift as time passes.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString soon = QDate::currentDate().addDays(3).toString(Qt::ISODate);
        const QString past = QDate::currentDate().addDays(-12).toString(Qt::ISODate);
        // One label for each flexible cell of the rows below; the button slots have none.
        const QStringList labels{QStringLiteral("Numero"), QStringLiteral("Cliente"),
                                 QStringLiteral("Scadenza"), QStringLiteral("Stato")};
        auto* column = new QWidget;
        // The list mixes a layout setting with the widgets. The header's column weights 17, 23, 17
        // and 20 must match those of the rows, and its 110 equals the sum of their fixed slots, 36
        // + 36 + 38.
        std::vector<Node> rows{spacing(6),
                               new TableHeaderRow({{QStringLiteral("Numero"), 17},
                                                   {QStringLiteral("Cliente"), 23},
                                                   {QStringLiteral("Scadenza"), 17},
                                                   {QStringLiteral("Stato"), 20}},
                                                  110),
                               new GroupBand(QStringLiteral("Marzo 2025"),
                                             QStringLiteral("3 fatture · 4.210,50 €"), false)};
        const std::vector<Json> invoices{
            {{"numero", "FV 2025/14"},
             {"cliente_nome", "Condominio Le Betulle"},
             {"stato", "emessa"},
             {"data_scadenza", past.toStdString()},
             {"sdi_state", "DONE"}},
            {{"numero", "FV 2025/15 (Rata 1 di 2)"},
             {"cliente_nome", "Immobiliare Valdarno di Ferri Giovanni & C. S.a.s."},
             {"stato", "emessa"},
             {"data_scadenza", soon.toStdString()},
             {"sdi_state", "SENT"}},
            {{"numero", "FV 2025/16"},
             {"cliente_nome", "Rossi Srl"},
             {"stato", "emessa"},
             {"data_scadenza", today.toStdString()},
             {"sdi_state", "ERROR"},
             {"sdi_state_at", now - 2 * 24 * 3600 * 1000LL}},
        };
        for (const Json& object : invoices) {
            const Fattura f = tableFattura(object);
            // The hint is built only for a rejected invoice; the others pass a null child, which
            // stands for nothing in that place.
            QWidget* stato =
                Column{spacing(4), Align(Qt::AlignLeft, sdiBadge(f.sdiState)),
                       f.sdiState == QStringLiteral("ERROR") ? new RinvioHint(f) : nullptr}
                    .build();
            QWidget* cells =
                Row{spacing(8),
                    Flex(17, new ToneText(f.numero, {.maxLines = 1})),
                    Flex(23, new ToneText(f.controparte(), {.maxLines = 1})),
                    Flex(17, new ScadenzaCell(f)),
                    Flex(20, stato),
                    new Slot(36, new IconBtn(lucide::kEye, QStringLiteral("Visualizza"), [] {})),
                    new Slot(36, new IconBtn(
                                     lucide::kTrash2, QStringLiteral("Elimina"), [] {},
                                     QColor::fromRgba(fatture_colours::kRosso))),
                    new Slot(38)}
                    .build();
            // The empty lambda still counts as a tap handler, so the rows are pictured in their
            // tappable form.
            rows.push_back(new HoverRow(cells, labels, [] {}));
        }
        // The "none" key gives the heading for invoices without a period. This band asks for the
        // gap above it because rows come before it, while the first band follows the header and
        // does not.
        rows.push_back(new GroupBand(periodoGroupLabel(QStringLiteral("none")),
                                     QStringLiteral("1 fattura · 120,00 €"), true));
        Column(rows).applyTo(column);
        TableWindow window(width, column, dark ? VTokens::darkTokens() : VTokens::light(), 620);
        QCOMPARE(column->findChild<TableHeaderRow*>()->isVisible(), width >= 600);
        const QImage shot = window.scope.grab().toImage();
        // A blank picture is ruled out first, since a contrast figure means little without
        // anything drawn. The contrast must pass in both themes, which catches ink that was not
        // switched along with the ground.
        QVERIFY(!test::isBlank(shot));
        QVERIFY(test::inkContrast(shot) > 3.0);
        // Theme and form both go into the name, so the four data rows write four separate
        // pictures.
        QVERIFY(test::saveShot(shot, QStringLiteral("fatture_table_%1_%2.png")
                                         .arg(dark ? "dark" : "light")
                                         .arg(width < 600 ? "phone" : "desktop")));
    }
};

// Supplies the program's entry point for this class. The moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file; without it the meta-object code would be missing
// at link time.
VELLUTARA_TEST_MAIN(TestFattureWidgets)
#include "tst_fatture_widgets.moc"
