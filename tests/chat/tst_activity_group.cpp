// The activity rows of the transcript: the header's summary, opening and folding as the reply
// runs and ends, the five-line cut of result bodies, the to-do card, the live status row's
// seconds and headline, and pictures of them light and dark.

#include "chat/activity_group.h"
#include "controls/hoverable.h"
#include "controls/tone_text.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// Animations are run to their end in a single step: the spring's own duration plus 40 ms to spare.
// A shorter step could leave the heights read after it somewhere in the middle of a movement.
constexpr int kSettleMs = VSpring::smoothD + 40;

// Items from letters: T tool call, R tool result, K reasoning, D to-do list, P plan, H hook
// output, E error.
QList<CMsgPtr> itemsOf(const QString& kinds) {
    // The last argument of each item is a number fixed by its letter, so a repeated letter gives
    // separate objects with equal content: "KTRTRR" holds three results that differ in nothing but
    // their place in the list.
    QList<CMsgPtr> items;
    for (const QChar kind : kinds) {
        switch (kind.toLatin1()) {
            case 'T':
                items << std::make_shared<ToolMsg>("Leggo il file (a.txt)", "Read", "(a.txt)", 1);
                break;
            case 'R':
                items << std::make_shared<ToolResultMsg>("Read", "riga 1\nriga 2", "2 lines", 2);
                break;
            case 'K':
                items << std::make_shared<ThinkingMsg>("Prima controllo le fatture.", 3);
                break;
            case 'D':
                items << std::make_shared<TodoMsg>(
                    std::vector<TodoItem>{{"Leggere", "completed", "Leggendo"}}, 4);
                break;
            case 'P':
                items << std::make_shared<PlanMsg>("1. Leggere\n2. Scrivere", 5);
                break;
            case 'H':
                items << std::make_shared<HookMsg>("hook eseguito", 6);
                break;
            case 'E':
                items << std::make_shared<ErrorMsg>("connessione persa", 7);
                break;
            // A letter outside the set adds no item, so the list is then shorter than the string.
            default:
                break;
        }
    }
    return items;
}

// A window with tokens and a page holding the rows, as the transcript holds them.
struct RowsWindow {
    VThemeScope scope;
    test::Backdrop* page = new test::Backdrop;

    explicit RowsWindow(const VTokens& tokens = VTokens::light(), QSize size = {900, 700})
        : scope(tokens) {
        scope.setChild(page);
        // place() takes the row's width from the page, so the window gets its size here, before a
        // test lays out its first row.
        scope.resize(size);
        scope.show();
    }
    // Lays `row` out across the page at `top` as a list would: at its height for the width.
    void place(QWidget* row, int top = 16) {
        // Qt hides a widget when its parent changes, hence the show() at the end. The margins are
        // 16 px on both sides, so a page 900 wide gives a row of 868. The height is asked once: no
        // layout follows the row later, and a test that needs the new height after folding asks
        // rowHeight() or resizes the row itself.
        row->setParent(page);
        const int width = page->width() - 32;
        row->setGeometry(16, top, width, row->heightForWidth(width));
        row->show();
    }
    void advance(int ms) {
        // Moves the manual clock, then lets Qt deliver what the animation step has posted, such as
        // layout requests and repaints, so that the checks after it see the outcome.
        AnimationDriver::instance().advance(ms);
        QCoreApplication::processEvents();
    }
};

void pressAtStart(QWidget* widget) {
    // The point is 8 px from the left edge instead of the centre, so it does not depend on how
    // wide the header has been laid out.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

int rowHeight(const QWidget* row) {
    // Asks the row for its height instead of reading height(), which stays at what place() set
    // while the group folds and unfolds.
    return row->heightForWidth(row->width());
}

std::shared_ptr<ToolResultMsg> readResult(const QString& content) {
    // The third argument is the summary: liveStatusHeadline() expects this same "sintesi" in the
    // headline of a result.
    return std::make_shared<ToolResultMsg>("Read", content, "sintesi", 1);
}

QString shortLines(int count) {
    QStringList lines;
    // Joining leaves no newline after the last line, so 12 gives exactly twelve lines and not a
    // thirteenth blank one. A count of 0 gives an empty string.
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("riga %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// The last displayed line of the body any of which can be seen in the card (wrapped lines
// count), or -1 when the visible part ends inside a line: the cut falls between lines.
int lastVisibleLine(Collapsible* card) {
    // The card must have a body: bodyText() is null for a blank one, as blankBodyHasNoExpand()
    // checks, and nothing here guards against it.
    auto* text = qobject_cast<QTextEdit*>(card->bodyText());
    // The parent bounds what can be seen of the text, while the text widget itself may be taller
    // than that.
    const double visible = card->bodyText()->parentWidget()->height();
    QList<double> tops;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        // A line's y() counts from its own block, so the block's top is added to bring the lines
        // of all blocks into one scale. A block that wraps adds one entry for each displayed line.
        const double blockTop = text->document()->documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            tops << blockTop + block.layout()->lineAt(i).y();
    }
    tops << text->document()->size().height();
    int last = -1;
    while (last + 1 < tops.size() - 1 && tops.at(last + 1) < visible - 0.5) ++last;
    // Half a pixel of tolerance, here and in the loop, because the widget's height is a whole
    // number and the line positions are not.
    return tops.at(last + 1) <= visible + 0.5 ? last : -1;
}

}  // namespace

// Time stands still in this suite unless a test moves it: a test binds or presses a row, advances
// the shared animation clock through its RowsWindow, and then reads heights and open states. Where
// a check follows a bind or a press with no advance between, it is the immediate effect that is
// being tested. The driver is one instance for the whole process, so the clock's position carries
// over from test to test and only differences in time may be relied on.
class TestActivityGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fonts come first because line counts, wrapping and pictures depend on the text's
    // measures. With the manual clock an animation moves by the milliseconds a test asks for, not
    // by how fast the machine runs.
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    // The rows fix the summary's rules. Actions are counted by results and not by calls: "KTRTRR"
    // has two calls and three results and reads "3 azioni", while "TT" has none and falls back to
    // the generic text. The parts have a set order whatever the order of the items, and one error
    // replaces them all, icon included.
    void summary_data() {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<uint>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("una chiamata e il suo risultato")
            << "TR" << uint(lucide::kHammer) << "1 azione";
        QTest::newRow("ragionamento e tre risultati")
            << "KTRTRR" << uint(lucide::kHammer) << "ha ragionato · 3 azioni";
        QTest::newRow("solo un hook") << "H" << uint(lucide::kHammer) << "Dettagli tecnici";
        QTest::newRow("chiamate senza risultati")
            << "TT" << uint(lucide::kHammer) << "Dettagli tecnici";
        QTest::newRow("tutte le parti, nel loro ordine")
            << "PDRKR" << uint(lucide::kHammer)
            << "ha ragionato · 2 azioni · lista aggiornata · piano proposto";
        QTest::newRow("l'errore vince")
            << "KRDPE" << uint(lucide::kAlertTriangle) << "Attività (con un errore)";
        QTest::newRow("l'errore vince anche in testa")
            << "ER" << uint(lucide::kAlertTriangle) << "Attività (con un errore)";
    }
    void summary() {
        QFETCH(QString, kinds);
        QFETCH(uint, icon);
        QFETCH(QString, text);
        const QList<CMsgPtr> items = itemsOf(kinds);
        QCOMPARE(ActivityGroup::summary(items), (ActivitySummary{char32_t(icon), text}));

        // The pill is a button named by the summary.
        RowsWindow host;
        auto* group = new ActivityGroup;
        group->bind(items, false, std::make_shared<ActivityGroupMemory>());
        QCOMPARE(group->header()->accessibleName(), text);
    }

    // Steps: L bound while live, F bound finished, P the header pressed; after each, whether
    // the group is open.
    void openAndFold_data() {
        // The two strings go together character by character: open.at(i) is the state expected
        // after steps.at(i), so they must have the same length.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("open");
        QTest::newRow("aperto mentre è vivo, chiuso quando finisce") << "LLF"
                                                                     << "110";
        QTest::newRow("chiuso dall'utente mentre è vivo resta chiuso") << "LPLLF"
                                                                       << "10000";
        // Traced: L opens the group, the first P closes it, the second opens it again, the next L
        // leaves the user's choice alone, and F folds it because the run has ended.
        QTest::newRow("riaperto dall'utente mentre è vivo, chiuso alla fine") << "LPPLF"
                                                                              << "10110";
        QTest::newRow("dalla cronologia chiuso") << "FF"
                                                 << "00";
        // Folding belongs to the passage from live to finished. Here the first bind is already a
        // finished one, so the later F steps do not undo the press.
        QTest::newRow("aperto dall'utente dopo la fine resta aperto") << "FPFF"
                                                                      << "0111";
    }
    void openAndFold() {
        QFETCH(QString, steps);
        QFETCH(QString, open);
        RowsWindow host;
        auto* group = new ActivityGroup;
        const auto memory = std::make_shared<ActivityGroupMemory>();
        QList<CMsgPtr> items = itemsOf("KT");
        // The first step is taken before the row is placed, since place() measures the content;
        // the loop below therefore skips the bind for i == 0.
        group->bind(items, steps.front() == QLatin1Char('L'), memory);
        host.place(group);
        // 42 in all: 28 for the pill and 14 more that the row keeps around it when folded. An open
        // group has to exceed this by more than 40, so a mere rounding difference cannot pass for
        // open cards.
        const int folded = 28 + 14;
        for (int i = 0; i < steps.size(); ++i) {
            const QChar step = steps.at(i);
            if (step == QLatin1Char('P')) {
                pressAtStart(group->header());
            } else if (i > 0) {
                // Each bind after the first adds one result while a press adds none: "LLF" ends
                // with K, T, R, R and so with four cards.
                items += itemsOf("R");  // the run grows as events arrive
                group->bind(items, step == QLatin1Char('L'), memory);
            }
            host.advance(kSettleMs);
            const bool expected = open.at(i) == QLatin1Char('1');
            QVERIFY2(group->isOpen() == expected, qPrintable(QStringLiteral("step %1").arg(i)));
            // The open state is also written to the memory object, which is what lets another
            // widget, or this one after serving another row, take the state up again.
            QCOMPARE(memory->open, expected);
            // The height follows: the pill alone when folded, the cards below it when open.
            if (expected) {
                QCOMPARE(group->cards().size(), items.size());
                QVERIFY(rowHeight(group) > folded + 40);
            } else {
                QCOMPARE(rowHeight(group), folded);
            }
        }
    }

    // A widget the list gives to another row shows that row's state at once, not an
    // animation from the previous row's.
    void reboundToAnotherRow() {
        RowsWindow host;
        auto* group = new ActivityGroup;
        const auto live = std::make_shared<ActivityGroupMemory>();
        group->bind(itemsOf("KTR"), true, live);
        host.place(group);
        host.advance(kSettleMs);
        const int openHeight = rowHeight(group);
        QVERIFY(openHeight > 28 + 14);

        // No advance between this bind and the checks: if the change were animated, the height
        // read here would still be near that of the open row.
        group->bind(itemsOf("TR"), false, std::make_shared<ActivityGroupMemory>());
        QVERIFY(!group->isOpen());
        QCOMPARE(rowHeight(group), 28 + 14);

        // The same memory with newly made items: the state comes back through the memory, not
        // through the identity of the messages.
        group->bind(itemsOf("KTR"), true, live);
        QVERIFY(group->isOpen());
        QCOMPARE(rowHeight(group), openHeight);
        // The cards' own presses are kept per row too.
        Collapsible* reasoning = group->cards().at(0)->collapsible();
        QVERIFY(reasoning->isOpen());
        pressAtStart(reasoning->header());
        // The key is the item's position in the row: 0 for the reasoning, whose own number is 3.
        // The default is true so that a press that was never recorded would fail the check.
        QVERIFY(!live->itemOpen.value(0, true));
        // Binding a fresh memory in between makes the card drop the pressed state, so the closed
        // card found afterwards can have come from `live` alone.
        group->bind(itemsOf("KTR"), true, std::make_shared<ActivityGroupMemory>());
        group->bind(itemsOf("KTR"), true, live);
        QVERIFY(!group->cards().at(0)->collapsible()->isOpen());
    }

    void cardsStartOpen_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("open");
        QTest::newRow("risultato") << "R" << false;
        QTest::newRow("ragionamento") << "K" << true;
        QTest::newRow("errore") << "E" << true;
        QTest::newRow("hook") << "H" << false;
    }
    void cardsStartOpen() {
        QFETCH(QString, kind);
        QFETCH(bool, open);
        ActivityItem item(itemsOf(kind).front(), ActivityItem::startsOpen(*itemsOf(kind).front()),
                          {});
        QVERIFY(item.collapsible());
        QCOMPARE(item.collapsible()->isOpen(), open);
    }

    // Closed, a body shows its first five displayed lines; open, all of them.
    void fiveLineCut_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("lines");
        QTest::newRow("dodici righe brevi") << shortLines(12) << 12;
        QTest::newRow("cinque righe brevi") << shortLines(5) << 5;
        // An empty body asks the test to build one line that wraps into eight; it is never shown
        // empty.
        QTest::newRow("una riga lunga che va a capo") << QString() << 8;
    }
    void fiveLineCut() {
        QFETCH(QString, body);
        QFETCH(int, lines);
        RowsWindow host;
        // Measuring and laying out must use one width, because the number of displayed lines
        // depends on where the text wraps.
        constexpr int width = 320;
        if (body.isEmpty()) {
            // One line of words, just long enough to wrap into that many lines in the card.
            for (int words = 0; words < 400; ++words) {
                // Measures with a throwaway card and adds one word at a time until the count is
                // met. The limit of 400 words ends the loop in case it never is, and the
                // comparison of displayedLines() below then fails.
                if (Collapsible({.body = body}).displayedLines(width) == lines)
                    break;
                body += QStringLiteral("parola ");
            }
            QVERIFY(!body.contains(QLatin1Char('\n')));
        }
        auto* card = new Collapsible({.colour = Qt::green, .title = "Read", .body = body});
        QCOMPARE(card->displayedLines(width), lines);
        card->setParent(host.page);
        card->setGeometry(16, 16, width, card->heightForWidth(width));
        card->show();
        host.advance(10);

        // The two heights are computed for a given width and state without touching the widget;
        // the checks below compare them with what the card really shows before and after the
        // press.
        const int whole = card->bodyHeight(width, true);
        const int cut = card->bodyHeight(width, false);
        QCOMPARE(card->shownBodyHeight(), cut);
        // Counted from 0, so twelve lines closed give 4, and five lines give 4 as well.
        QCOMPARE(lastVisibleLine(card), std::min(lines, Collapsible::kClosedLines) - 1);
        // Five lines or fewer are not cut. Beyond that the heights must stand as the lines do:
        // with lines of 16 px, twelve make 192 and the cut 80, and 80 * 12 equals 192 * 5. The
        // tolerance of `lines` allows the cut to be one pixel off through rounding.
        if (lines <= Collapsible::kClosedLines) {
            QCOMPARE(cut, whole);
        } else {
            // Lines are all of one height: five of them, cut at a line's edge.
            QVERIFY(std::abs(cut * lines - whole * Collapsible::kClosedLines) <= lines);
        }

        pressAtStart(card->header());
        host.advance(kSettleMs);
        // No layout manages the card here, so it is given its new height by hand; with the old
        // geometry the opened body would have no room to show whole.
        card->resize(width, card->heightForWidth(width));
        QVERIFY(card->isOpen());
        QCOMPARE(card->shownBodyHeight(), whole);
        QCOMPARE(lastVisibleLine(card), lines - 1);
        // The view shows the text at the height it was measured at.
        QCOMPARE(card->bodyText()->height(), whole);
        // The document must fit in the measured height, or its last line would be cut or need
        // scrolling.
        QVERIFY(qobject_cast<QTextEdit*>(card->bodyText())->document()->size().height() <= whole);
    }

    void blankBodyHasNoExpand() {
        RowsWindow host;
        auto* item = new ActivityItem(readResult(QStringLiteral("  \n\t ")), false, {});
        host.place(item);
        Collapsible* card = item->collapsible();
        // Blanks, tabs and newlines count as no body: the text widget is not even made, and the
        // header is inactive.
        QVERIFY(!card->hasBody());
        QVERIFY(!card->header()->isActive());
        QVERIFY(!card->bodyText());
        const int height = rowHeight(item);
        // The press is sent all the same, and the clock is run to the end, so a card that began to
        // open late would be caught too.
        pressAtStart(card->header());
        host.advance(kSettleMs);
        QVERIFY(!card->isOpen());
        QCOMPARE(rowHeight(item), height);
        // The same card with a body does open on a press.
        auto* withBody = new ActivityItem(readResult(QStringLiteral("ok")), false, {});
        host.place(withBody, 120);
        QVERIFY(withBody->collapsible()->header()->isActive());
        pressAtStart(withBody->collapsible()->header());
        // Checked without an advance: isOpen() changes with the press itself and the animation
        // follows it.
        QVERIFY(withBody->collapsible()->isOpen());
    }

    void todoCard() {
        RowsWindow host;
        const auto todo = std::make_shared<TodoMsg>(
            std::vector<TodoItem>{
                {"Leggere le fatture", "completed", "Leggendo le fatture"},
                {"Sommare gli importi", "completed", "Sommando"},
                {"Scrivere il riepilogo", "in_progress", "Scrivendo il riepilogo"},
                {"Controllare l'IVA", "pending", "Controllando"},
                {"Inviare", "pending", "Inviando"}},
            1);
        auto* item = new ActivityItem(todo, false, {});
        host.place(item);
        QVERIFY(!item->collapsible());

        // `bottom` becomes the lowest top edge among the texts other than the count, so the count
        // line can be required to lie below them.
        int bottom = 0;
        ToneText* count = nullptr;
        ToneText* inProgress = nullptr;
        for (ToneText* text : item->findChildren<ToneText*>()) {
            // The texts may sit at different depths of the widget tree, so their positions are
            // compared in the item's coordinates and not in those of their parents.
            const int y = text->mapTo(item, QPoint(0, 0)).y();
            if (text->text() == QStringLiteral("2 of 5 completed"))
                count = text;
            else
                bottom = std::max(bottom, y);
            if (text->text() == QStringLiteral("Scrivere il riepilogo"))
                inProgress = text;
        }
        QVERIFY(count);
        QVERIFY2(count->mapTo(item, QPoint(0, 0)).y() > bottom, "the count line closes the card");

        // Only the item under way shows the form it is being done in, beneath it, in italics.
        const QList<QLabel*> forms = item->findChildren<QLabel*>();
        QCOMPARE(forms.size(), 1);
        QCOMPARE(forms.front()->text(), QStringLiteral("Scrivendo il riepilogo"));
        QVERIFY(forms.front()->font().italic());
        QVERIFY(inProgress);
        QVERIFY(forms.front()->mapTo(item, QPoint(0, 0)).y() >
                inProgress->mapTo(item, QPoint(0, 0)).y());
    }

    void liveStatusSeconds() {
        RowsWindow host;
        // Without a start: 0s, however long it shows.
        auto* idle = new LiveStatus({});
        host.place(idle);
        host.advance(3200);
        QCOMPARE(idle->elapsedSeconds(), 0);

        // The wall clock given to the status is built from the animation clock: base plus whatever
        // has been advanced since here. Both move together, so the seconds come out the same on
        // any machine.
        const qint64 origin = AnimationDriver::instance().now();
        const QDateTime base(QDate(2025, 3, 3), QTime(10, 0));
        auto* status = new LiveStatus([base] { return std::optional<QDateTime>(base); });
        // Set before the row is placed and shown, so that its first reading already comes from
        // this clock.
        status->setWallClock(
            [base, origin] { return base.addMSecs(AnimationDriver::instance().now() - origin); });
        host.place(status, 120);
        QCOMPARE(status->elapsedSeconds(), 0);
        for (int second = 1; second <= 3; ++second) {
            host.advance(1000);
            QCOMPARE(status->elapsedSeconds(), second);
        }
        // 3500 ms since the start still read 3: the seconds are cut, not rounded.
        host.advance(500);
        QCOMPARE(status->elapsedSeconds(), 3);
    }

    void liveStatusHeadline() {
        RowsWindow host;
        auto* status = new LiveStatus({});
        host.place(status);
        QCOMPARE(status->headline(), QStringLiteral("Sto pensando…"));

        status->setItem(std::make_shared<ThinkingMsg>("Controllo le fatture", 1));
        QVERIFY(status->headlineChanging());
        QCOMPARE(status->detail(), std::optional<QString>(QStringLiteral("Controllo le fatture")));
        // 300 ms are enough for the slide from the old headline to the new one to be over.
        host.advance(300);
        QVERIFY(!status->headlineChanging());

        // More reasoning: the same headline, the detail changes, nothing slides.
        status->setItem(std::make_shared<ThinkingMsg>("Poi sommo gli importi", 2));
        QVERIFY(!status->headlineChanging());
        // A further second makes sure that no slide starts later either.
        host.advance(1000);
        QVERIFY(!status->headlineChanging());

        // A result after reasoning is another headline, so this one slides. Its text is made from
        // the message's summary and not from its content, "ok".
        status->setItem(readResult(QStringLiteral("ok")));
        QVERIFY(status->headlineChanging());
        QCOMPARE(status->headline(), QStringLiteral("Ho ottenuto un risultato: sintesi"));
    }

    void pictures() {
        for (const bool dark : {false, true}) {
            const VTokens tokens = test::paletteTokens(u"indaco", dark);
            // A window for each theme, because the tokens are given when it is made. It is taller
            // than the default to hold the seven open items and the status row beneath them.
            RowsWindow host(tokens, {900, 1040});
            QList<CMsgPtr> items;
            items << std::make_shared<ThinkingMsg>(
                "L'utente chiede il fatturato di marzo: prima leggo le fatture emesse, poi "
                "sommo gli imponibili e tolgo le note di credito.",
                1);
            items << std::make_shared<ToolMsg>("Elenco fatture (marzo)",
                                               "mcp__server__vellutara_list_fatture", "(marzo)", 2);
            items << readResult(shortLines(12));
            items << std::make_shared<TodoMsg>(
                std::vector<TodoItem>{
                    {"Leggere le fatture", "completed", "Leggendo"},
                    {"Sommare gli imponibili", "completed", "Sommando"},
                    {"Togliere le note di credito", "in_progress", "Tolgo le note di credito"},
                    {"Scrivere il riepilogo", "pending", "Scrivendo"},
                    {"Controllare l'IVA", "pending", "Controllando"}},
                4);
            items << std::make_shared<PlanMsg>("1. Leggere le fatture\n2. Sommare\n3. Rispondere",
                                               5);
            items << std::make_shared<HookMsg>("", 6);
            items << std::make_shared<ErrorMsg>("Il servizio non ha risposto in tempo.", 7);
            auto* group = new ActivityGroup;
            // Bound as live, since a group bound as finished would start folded and the picture
            // would show the pill alone.
            group->bind(items, true, std::make_shared<ActivityGroupMemory>());
            host.place(group);
            host.advance(kSettleMs);
            // The group gets its final height before the status row is placed, because that row
            // takes its position from the group's bottom edge.
            group->resize(group->width(), rowHeight(group));

            const auto status = new LiveStatus({});
            status->setItem(items.at(1));
            host.place(status, group->geometry().bottom() + 8);
            host.advance(kSettleMs);

            const QImage image = host.scope.grab().toImage();
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            VERIFY_SHOT(test::themeFault(image, dark));
            VERIFY_SHOT(test::blankFault(image, test::placeIn(group->header(), &host.scope)));
            VERIFY_SHOT(test::contrastFault(image, test::placeIn(status, &host.scope), 3));
            QVERIFY(test::saveShot(image, QStringLiteral("activity_group_") + theme + ".png"));
        }
    }
};

VELLUTARA_TEST_MAIN(TestActivityGroup)
#include "tst_activity_group.moc"
