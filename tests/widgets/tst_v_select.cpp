/*
 * Drives VSelect from outside and checks what comes back: options go in, input arrives as clicks,
 * keys or values set through the assistant, and the checks read the select's state, its popover's
 * geometry, grabbed pixels, the offered fields and the accessibility interface. SelectWindow hosts
 * the selects, while Kept writes a reported value back with setValue, so a label read after a
 * choice has been through the whole round trip. The animation driver runs on a manual clock, so a
 * test that needs a spring to have finished must advance the clock before it measures. Layout and
 * focus are real, so the window must be ready before input is sent.
 */
#include "assistant_offers.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "core/springs.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "manual_clock.h"
#include "pixel_colours.h"
#include "pointer_window.h"
#include "shots.h"
#include "suite_main.h"

#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceClock;
using vellutara::test::assistantSets;
using vellutara::test::colourDistance;
using vellutara::test::rectInWindow;

namespace {

// The values are ints starting at 1 while indexes start at 0, so value 2 is index 1, "Contanti".
// The tests below rely on that offset and on these exact labels.
QList<VSelectItem> paymentMethods() {
    return {{1, QStringLiteral("Bonifico")},
            {2, QStringLiteral("Contanti")},
            {3, QStringLiteral("Carta di credito")}};
}

// A select that keeps what it is given, as screens do, and records the values it was given.
struct Kept {
    // Keeps repeats and order, so its size also counts the reports: choosing 2, 3 and 2 again
    // leaves three entries.
    QVariantList chosen;
    // Not owned. The callback dereferences it unchecked, so it must be set before the select can
    // report a value.
    VSelect* select = nullptr;
    // The returned function holds a pointer to this Kept, not a copy of it, so the Kept must
    // neither move nor die while the function can still be called.
    std::function<void(const QVariant&)> onChanged() {
        return [this](const QVariant& value) {
            chosen << value;
            select->setValue(value);
        };
    }
};

// Its add hides the one inherited from PointerWindow, which is why tests that place another kind
// of widget call window.PointerWindow::add by its full name.
struct SelectWindow : test::PointerWindow {
    using PointerWindow::PointerWindow;
    // With a Kept, its callback replaces whatever onChanged the options held. Without one the
    // options pass through untouched, so leaving out both gives a select with no onChanged.
    VSelect* add(VSelectOptions options, Kept* kept = nullptr) {
        // The wiring takes two steps: the callback has to be in the options before they are moved
        // into the select, but the pointer it uses exists only once the select has been built.
        if (kept)
            options.onChanged = kept->onChanged();
        auto* select = PointerWindow::add(new VSelect(std::move(options)), Qt::Alignment());
        if (kept)
            kept->select = select;
        return select;
    }
};

// The ink of the select's text: the pixel of its text area farthest from the box's fill.
QColor textInk(test::PointerWindow& window, VSelect* select) {
    // One shot serves the whole scan, so the fill and the ink are compared within the same frame.
    const QImage shot = window.shot();
    // The reference point must lie inside the box and clear of the text and border, or the
    // distances below would be measured from the wrong colour.
    const QColor fill = shot.pixelColor(test::inWindow(select, QPoint(6, select->height() / 2)));
    // Starting from the fill means that a blank text area returns the fill itself.
    QColor ink = fill;
    // Scans 60 columns from the left padding and leaves out 8 rows at the top and bottom: a select
    // 36 high is read from row 8 to row 27. Smoothed glyph edges blend ink with fill, so the
    // farthest pixel is the one nearest to the pure text colour.
    for (int x = VSelect::kPaddingLeft; x < VSelect::kPaddingLeft + 60; ++x) {
        for (int y = 8; y < select->height() - 8; ++y) {
            const QColor c = shot.pixelColor(test::inWindow(select, QPoint(x, y)));
            if (colourDistance(c, fill) > colourDistance(ink, fill))
                ink = c;
        }
    }
    return ink;
}

// A plain copy of one offered field, which stays valid after the JSON snapshot is gone. The
// options stay empty when the field lists none.
struct Field {
    QString label;
    QString value;
    QStringList options;
};

// No snapshot gives an empty list, so a caller that takes value(0) gets a blank Field and fails
// its comparison instead of reading out of range.
QList<Field> offeredFields() {
    QList<Field> fields;
    if (const auto snapshot = UiFields::snapshot()) {
        for (const Json& field : (*snapshot)["campi"]) {
            // The field is const, so operator[] cannot add a missing key: both keys must be
            // present. Both must also hold strings, as get throws on another type; for a select
            // the value is therefore the chosen label, not its number.
            Field each{QString::fromStdString(field["etichetta"].get<std::string>()),
                       QString::fromStdString(field["valore"].get<std::string>()),
                       {}};
            // This key is optional, so it is tested before it is read.
            if (field.contains("opzioni")) {
                for (const Json& option : field["opzioni"])
                    each.options << QString::fromStdString(option.get<std::string>());
            }
            fields << each;
        }
    }
    return fields;
}

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot it is named after, which then runs once per row.
class TestVSelect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; if it fails, Qt Test skips the tests, so none of them measures
    // text drawn in a substitute font.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs before each test and each data row, so none of them depends on the clock mode an
    // earlier one left behind.
    void init() { AnimationDriver::instance().setManualClock(true); }

    // The chosen item is the last whose value equals `value`; a value no item has shows the
    // placeholder in the muted colour and reads as an empty text.
    void shownValue_data() {
        // The column names and types must match the QFETCH lines of the test. Index -1 with an
        // empty label stands for no choice.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::newRow("second") << QVariant(2) << 1 << QStringLiteral("Contanti");
        // Value 3 sits at indexes 2 and 3, so a search that stopped at the first match would give
        // 2 and fail this row.
        QTest::newRow("last of equal values") << QVariant(3) << 3 << QStringLiteral("Carta");
        QTest::newRow("no such value") << QVariant(9) << -1 << QString();
        QTest::newRow("none") << QVariant() << -1 << QString();
    }
    void shownValue() {
        QFETCH(QVariant, value);
        QFETCH(int, index);
        QFETCH(QString, label);
        SelectWindow window;
        QVERIFY(window.ready());
        QList<VSelectItem> items = paymentMethods();
        // Repeats value 3 under another label, which makes the last-match rule visible.
        items.append({3, QStringLiteral("Carta")});
        VSelect* select = window.add({.value = value,
                                      .items = items,
                                      .onChanged = [](const QVariant&) {},
                                      .placeholder = QStringLiteral("Pagamento")});
        QCOMPARE(select->selectedIndex(), index);
        QCOMPARE(select->selectedLabel(), label);
        // The window holds a single select, so its field is the first one offered.
        const Field field = offeredFields().value(0);
        QCOMPARE(field.label, QStringLiteral("Pagamento"));
        QCOMPARE(field.value, label);
        // Both labels of the repeated value are offered; equal values are not merged.
        QCOMPARE(field.options,
                 (QStringList{QStringLiteral("Bonifico"), QStringLiteral("Contanti"),
                              QStringLiteral("Carta di credito"), QStringLiteral("Carta")}));
        const VTokens& tokens = VTokens::light();
        // Smoothing may keep the sampled ink from equalling a token exactly, so the checks ask
        // which of the two text colours it is nearer to.
        const QColor ink = textInk(window, select);
        if (index < 0) {
            QVERIFY2(colourDistance(ink, tokens.mutedForeground) <
                         colourDistance(ink, tokens.foreground),
                     qPrintable(ink.name()));
        } else {
            QVERIFY2(colourDistance(ink, tokens.foreground) <
                         colourDistance(ink, tokens.mutedForeground),
                     qPrintable(ink.name()));
        }
    }

    // A click opens the list below the select, as wide as it (or `menuWidth`), at most
    // `menuMaxHeight` high, with the chosen item checked; choosing closes the list first,
    // then reports the value.
    void choosingFromTheList() {
        SelectWindow window(800);
        QVERIFY(window.ready());
        Kept kept;
        VSelect* select = window.add(
            {.value = 2, .items = paymentMethods(), .placeholder = QStringLiteral("Pagamento")},
            &kept);
        test::clickThroughWindow(select);
        QVERIFY(select->isOpen());
        // Lets the opening spring run its full length before the list is measured.
        advanceClock(VSpring::bouncy.duration());
        QWidget* list = select->popover().surface();
        QCOMPARE(rectInWindow(list).left(), rectInWindow(select).left());
        QCOMPARE(rectInWindow(list).width(), select->width());
        // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row
        // below it, and 6 is the gap. A select with top 10 and height 36 has bottom 45, and its
        // list starts at 52.
        QCOMPARE(rectInWindow(list).top(), rectInWindow(select).bottom() + 1 + 6);
        const QList<VMenuItem*> items = select->menuItems();
        QCOMPARE(items.size(), 3);
        QVERIFY(!items[0]->options().selected && items[1]->options().selected);
        QVERIFY(items[0]->options().checkable);
        // Items span the list less its padding on both sides.
        QCOMPARE(items[0]->width(), select->width() - 2 * VSelect::kMenuPadding);

        // Starts as true so that the check below also fails if the callback never runs.
        bool openWhenTold = true;
        // Replaces the callback that add installed, so it has to pass the value on to Kept itself;
        // otherwise neither the record nor the label would change.
        select->setOnChanged([&](const QVariant& value) {
            openWhenTold = select->isOpen();
            kept.onChanged()(value);
        });
        test::clickThroughWindow(items[2]);
        QVERIFY(!openWhenTold);
        QCOMPARE(kept.chosen, QVariantList{3});
        QCOMPARE(select->selectedLabel(), QStringLiteral("Carta di credito"));

        QList<VSelectItem> months;
        // The locale is named so that the labels do not depend on the machine's settings.
        for (int month = 1; month <= 12; ++month)
            months.append({month, QLocale(QLocale::Italian).monthName(month)});
        VSelect* narrow = window.add({.items = months,
                                      .onChanged = [](const QVariant&) {},
                                      .placeholder = QStringLiteral("Tipo"),
                                      .menuMaxHeight = 70.0,
                                      .menuWidth = 260.0});
        // Narrower than the 260 asked for the menu, so the width check can tell menuWidth from the
        // select's own width.
        narrow->setFixedWidth(180);
        // Lets the layout take up the fixed width before the list is opened against it.
        window.settle();
        narrow->popover().open();
        QCOMPARE(narrow->popover().surface()->width(), 260);
        // A cap below 120 is raised to it.
        QCOMPARE(narrow->popover().surface()->height(), 120);
    }

    // Without onChanged or disabled, a select does not open and is drawn at half opacity.
    void inactiveSelects_data() {
        // Each row removes just one of the two conditions, which shows that either one alone is
        // enough to keep the select shut.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withOnChanged");
        QTest::newRow("no onChanged") << true << false;
        QTest::newRow("disabled") << false << true;
    }
    void inactiveSelects() {
        QFETCH(bool, enabled);
        QFETCH(bool, withOnChanged);
        SelectWindow window;
        QVERIFY(window.ready());
        VSelectOptions options{.value = 1,
                               .items = paymentMethods(),
                               .placeholder = QStringLiteral("Pagamento"),
                               .enabled = enabled};
        if (withOnChanged)
            options.onChanged = [](const QVariant&) {
            };
        VSelect* select = window.add(std::move(options));
        QVERIFY(!select->isSelectActive());
        QCOMPARE(select->drawOpacity(), 0.5);
        test::clickThroughWindow(select);
        QVERIFY(!select->isOpen());
        // Sent straight to the select, since the keyboard is a separate way to open it and must be
        // refused as the click was.
        QTest::keyClick(select, Qt::Key_Space);
        QVERIFY(!select->isOpen());

        // Made active, it opens.
        select->setSelectEnabled(true);
        // Both setters run for both rows, so the two conditions hold from here on whichever one
        // the row had left out.
        select->setOnChanged([](const QVariant&) {});
        // The clock has not been advanced, so the opacity must change at once and not fade in.
        QCOMPARE(select->drawOpacity(), 1.0);
        test::clickThroughWindow(select);
        QVERIFY(select->isOpen());
        // Disabled while open: the list goes.
        select->setSelectEnabled(false);
        // Again without advancing the clock: the select must count as closed as soon as it is
        // disabled.
        QVERIFY(!select->isOpen());
    }

    // The assistant sets a select by an option's label or value; a text that is no option
    // does nothing; a select of whole numbers takes "2" for 2. A select without onChanged is
    // offered but its action changes nothing; a disabled one is not offered and its action is
    // inert.
    void assistant() {
        SelectWindow window;
        QVERIFY(window.ready());
        Kept kept;
        VSelect* select = window.add(
            {.value = 1, .items = paymentMethods(), .placeholder = QStringLiteral("Pagamento")},
            &kept);
        // Neither text matches in case: "pagamento" finds "Pagamento" and "contanti" picks value
        // 2.
        QCOMPARE(assistantSets(QStringLiteral("pagamento"), "contanti"),
                 std::optional<QString>(QStringLiteral("Ho impostato \"Pagamento\".")));
        QCOMPARE(kept.chosen, QVariantList{2});
        // A JSON number is matched against the option's value, where the call before matched a
        // label.
        QVERIFY(assistantSets(QStringLiteral("Pagamento"), 3));
        QCOMPARE(kept.chosen, (QVariantList{2, 3}));
        QVERIFY(assistantSets(QStringLiteral("Pagamento"), "2"));
        QCOMPARE(kept.chosen.last(), QVariant(2));
        // QVariant treats equal numbers of different numeric types as equal, so the comparison
        // above would also accept a double or a 64-bit 2. The type check makes sure the option's
        // own int is reported.
        QCOMPARE(kept.chosen.last().typeId(), QMetaType::Int);
        QVERIFY(!assistantSets(QStringLiteral("Pagamento"), "assegno"));
        // The same unknown text goes directly to the select, past the assistant's lookup, and must
        // be ignored there too. The record stays at 2, 3, 2.
        select->chooseByText(QStringLiteral("assegno"));
        QCOMPARE(kept.chosen.size(), 3);
        QCOMPARE(select->selectedLabel(), QStringLiteral("Contanti"));

        VSelect* readOnly = window.add(
            {.value = 1, .items = paymentMethods(), .placeholder = QStringLiteral("Sola lettura")});
        QVERIFY(readOnly->isRegistered());
        // An answer comes back although nothing is set, so an answer alone does not prove a
        // change; the label has to be checked as well.
        QVERIFY(assistantSets(QStringLiteral("Sola lettura"), "Contanti"));
        QCOMPARE(readOnly->selectedLabel(), QStringLiteral("Bonifico"));

        int disabledCalls = 0;
        VSelect* disabled = window.add({.value = 1,
                                        .items = paymentMethods(),
                                        .onChanged = [&](const QVariant&) { ++disabledCalls; },
                                        .placeholder = QStringLiteral("Bloccato"),
                                        .enabled = false});
        QVERIFY(!disabled->isRegistered());
        QVERIFY(!assistantSets(QStringLiteral("Bloccato"), "Contanti"));
        // "2" would match an enabled select's option, so the count staying at 0 shows that being
        // disabled is what stops it.
        disabled->chooseByText(QStringLiteral("2"));
        QCOMPARE(disabledCalls, 0);
        for (const Field& field : offeredFields())
            QVERIFY(field.label != QStringLiteral("Bloccato"));
        // Enabled again, it is offered again.
        disabled->setSelectEnabled(true);
        QVERIFY(assistantSets(QStringLiteral("Bloccato"), "Contanti"));
        // The refused attempts left the count at 0, so this 1 belongs to the call just made.
        QCOMPARE(disabledCalls, 1);

        // Without a placeholder, the UiFieldLabel around it names it.
        auto* row = new QWidget;
        auto* unnamed = new VSelect({.items = paymentMethods()}, row);
        // The captured pointer is the select that holds the function, so it is valid whenever the
        // select calls it.
        unnamed->setOnChanged([unnamed](const QVariant& value) { unnamed->setValue(value); });
        // The row has no layout to size its child, so the select is given its size by hand and the
        // row its height below.
        unnamed->resize(200, 36);
        window.PointerWindow::add(row, Qt::Alignment());
        row->setFixedHeight(40);
        // With neither placeholder nor label there is no name to find it by. The same call
        // succeeds once the row is labelled, so the label is what makes the difference.
        QVERIFY(!assistantSets(QStringLiteral("Metodo"), "Bonifico"));
        UiFieldLabel::set(row, QStringLiteral("Metodo"));
        QVERIFY(assistantSets(QStringLiteral("Metodo"), "Bonifico"));
        QCOMPARE(unnamed->selectedLabel(), QStringLiteral("Bonifico"));
    }

    // From the keyboard: Tab gives it the focus, Space opens the list at the chosen item, the
    // arrows move, Enter chooses, Escape closes and the focus comes back.
    void keyboard() {
        SelectWindow window;
        QVERIFY(window.ready());
        Kept kept;
        // Comes before the select in the tab order, so a single Tab leads from it to the select.
        auto* before = window.PointerWindow::add(new QLineEdit, Qt::Alignment());
        VSelect* select = window.add(
            {.value = 2, .items = paymentMethods(), .placeholder = QStringLiteral("Pagamento")},
            &kept);
        before->setFocus();
        // Keys go to the window and not to a widget, so they reach whatever holds the focus. That
        // matters once the list is open, because the focus then sits on a menu item.
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Tab);
        QVERIFY(select->hasFocus());
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Space);
        QVERIFY(select->isOpen());
        // The cast gives null if the focus is on anything but a menu item, which the next check
        // catches.
        auto* focused = qobject_cast<VMenuItem*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->options().label, QStringLiteral("Contanti"));
        QVERIFY(focused->isHighlighted());
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Down);
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Return);
        // Closing must show at once, without the clock being advanced.
        QVERIFY(!select->isOpen());
        QCOMPARE(kept.chosen, QVariantList{3});
        QVERIFY(select->hasFocus());

        // Down on a closed select opens the list, as Space does. It does not choose: the record
        // still has one entry at the end.
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Down);
        QVERIFY(select->isOpen());
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Escape);
        QVERIFY(!select->isOpen());
        QVERIFY(select->hasFocus());
        QCOMPARE(kept.chosen.size(), 1);
    }

    // A long list scrolls inside its cap, and the keyboard brings the focused item into view.
    void longListScrolls() {
        SelectWindow window;
        QVERIFY(window.ready());
        QList<VSelectItem> months;
        for (int month = 1; month <= 12; ++month)
            months.append({month, QLocale(QLocale::Italian).monthName(month)});
        VSelect* select = window.add({.value = 1,
                                      .items = months,
                                      .onChanged = [](const QVariant&) {},
                                      .placeholder = QStringLiteral("Mese"),
                                      .menuMaxHeight = 160.0});
        select->setFocus();
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Space);
        QWidget* list = select->popover().surface();
        QCOMPARE(list->height(), 160);
        // Ten steps from the first month, 1 + 10, land on the eleventh, which the cap of 160 would
        // hide without scrolling.
        for (int step = 0; step < 10; ++step)
            QTest::keyClick(window.scope.windowHandle(), Qt::Key_Down);
        auto* focused = qobject_cast<VMenuItem*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->options().label, QLocale(QLocale::Italian).monthName(11));
        const QRect shown = rectInWindow(focused);
        // contains wants the whole rectangle inside, so an item cut off at the list's edge fails.
        QVERIFY2(rectInWindow(list).contains(shown), "the focused item is scrolled out of view");
    }

    // A select of a busy firm's clients: the open list builds the items in view, not one per
    // client, and the keyboard still reaches every client, the chosen one at the opening and
    // the last one round from the first, each brought into view.
    void thousandsOfItems() {
        SelectWindow window;
        QVERIFY(window.ready());
        QList<VSelectItem> clients;
        // The number in the label equals the value, so "Cliente 5000" is value 5000 at index 4999.
        for (int index = 0; index < 10'000; ++index)
            clients.append({index + 1, QStringLiteral("Cliente %1").arg(index + 1)});
        Kept kept;
        VSelect* select = window.add(
            {.value = 5'000, .items = clients, .placeholder = QStringLiteral("Cliente")}, &kept);
        select->setFocus();
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Space);
        QVERIFY(select->isOpen());
        advanceClock(VSpring::bouncy.duration());
        // Fetched once and used again after the list has been closed and reopened, so the checks
        // rely on the same surface serving both openings.
        QWidget* list = select->popover().surface();
        // Folds three outcomes into one text: no item focused, focused but out of view, or the
        // plain label. A failed comparison then says which of them happened.
        const auto focusedLabel = [&]() -> QString {
            auto* focused = qobject_cast<VMenuItem*>(QApplication::focusWidget());
            if (!focused)
                return QStringLiteral("(none)");
            if (!rectInWindow(list).contains(rectInWindow(focused)))
                return QStringLiteral("(out of view) ") + focused->options().label;
            return focused->options().label;
        };
        QCOMPARE(focusedLabel(), QStringLiteral("Cliente 5000"));
        // Counts the item widgets that exist, not the clients. The limit of 100 is loose on
        // purpose: it tells a window of items from ten thousand without fixing the exact number.
        const qsizetype built = select->menuItems().size();
        QVERIFY2(built > 0 && built < 100, qPrintable(QString::number(built)));
        // The focused item must be among those the select reports, not one left over from an
        // earlier scroll position.
        QVERIFY(
            select->menuItems().contains(qobject_cast<VMenuItem*>(QApplication::focusWidget())));
        QVERIFY(qobject_cast<VMenuItem*>(QApplication::focusWidget())->options().selected);

        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Down);
        QCOMPARE(focusedLabel(), QStringLiteral("Cliente 5001"));
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Up);
        QCOMPARE(focusedLabel(), QStringLiteral("Cliente 5000"));
        // Round from the first to the last.
        select->popover().close();
        // Lets the closing spring finish before the list is opened again.
        advanceClock(VSpring::snappy.duration());
        // Setting the value from code reports nothing: the record at the end holds 10000 alone.
        select->setValue(1);
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Space);
        advanceClock(VSpring::bouncy.duration());
        QCOMPARE(focusedLabel(), QStringLiteral("Cliente 1"));
        // Up from index 0 wraps to index 9999, a jump over the entire list, and the item count
        // must still stay small after it.
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Up);
        QCOMPARE(focusedLabel(), QStringLiteral("Cliente 10000"));
        QVERIFY(select->menuItems().size() < 100);
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Return);
        QCOMPARE(kept.chosen, QVariantList{10'000});
        QCOMPARE(select->selectedLabel(), QStringLiteral("Cliente 10000"));
    }

    // The open list of ten thousand clients, light and dark, in a desktop window and on a
    // phone, saved for a look when VELLUTARA_SHOTS names a folder: just below the select and as
    // wide, every item legible over the surface.
    void openListPictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        // Four rows cover both themes at both sizes, and the file names below keep them apart.
        QTest::newRow("light desktop") << false << QSize(1440, 900);
        QTest::newRow("dark desktop") << true << QSize(1440, 900);
        QTest::newRow("light phone") << false << QSize(390, 844);
        QTest::newRow("dark phone") << true << QSize(390, 844);
    }
    void openListPictures() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // The same tokens go to the window and to the toolkit theme, so the page and the controls
        // are drawn from one palette.
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        SelectWindow window(size.width(), tokens);
        applyToolkitTheme(&window.scope, buildToolkitTheme(tokens));
        window.scope.resize(size);
        QVERIFY(window.ready());
        QList<VSelectItem> clients;
        for (int index = 0; index < 10'000; ++index)
            clients.append(
                {index + 1, QStringLiteral("Costruzioni Rossi %1 S.r.l.").arg(index + 1)});
        VSelect* select = window.add({.value = 2,
                                      .items = clients,
                                      .onChanged = [](const QVariant&) {},
                                      .placeholder = QStringLiteral("Cliente")});
        select->popover().open();
        // Goes 32 past the spring's duration and then runs the pending events, so the grab does
        // not catch the list halfway open.
        advanceClock(VSpring::bouncy.duration() + 32);
        QCoreApplication::processEvents();
        QVERIFY(select->isOpen());
        const QRect box = rectInWindow(select);
        const QRect list = rectInWindow(select->popover().surface());
        QCOMPARE(list.left(), box.left());
        QCOMPARE(list.width(), box.width());
        QCOMPARE(list.top(), box.bottom() + 1 + 6);
        // No menuMaxHeight is given here, so this is the default cap, which ten thousand items are
        // sure to fill.
        QCOMPARE(list.height(), 320);

        // One grab feeds both checks and the saved picture, so the file shows exactly what was
        // judged.
        const QImage shot = window.scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::contrastFault(shot, list));
        // The width picks the name: 390 is below 600, so the dark phone row gives
        // select-10000-dark-phone.png.
        QVERIFY(test::saveShot(
            shot,
            QStringLiteral("select-10000-%1-%2.png")
                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                     size.width() < 600 ? QStringLiteral("phone") : QStringLiteral("desktop"))));
    }

    // 36 high, 44 on a phone; the border and ring of an open select.
    void phoneHeightAndOpenLook() {
        SelectWindow phone(390);
        QVERIFY(phone.ready());
        VSelect* select = phone.add({.items = paymentMethods(),
                                     .onChanged = [](const QVariant&) {},
                                     .placeholder = QStringLiteral("Pagamento")});
        QCOMPARE(select->height(), 44);
        VSelect* short32 = phone.add({.items = paymentMethods(),
                                      .onChanged = [](const QVariant&) {},
                                      .placeholder = QStringLiteral("Tipo"),
                                      .height = 32.0});
        // A height given in the options wins over the phone's 44.
        QCOMPARE(short32->height(), 32);

        // Two pixels above the select's top edge, outside its own rectangle, where only the page
        // shows until the ring is drawn.
        const QPoint outside(select->width() / 2, -2);
        // Must be sampled before the list opens, as the ring will cover this point.
        const QColor page = phone.shot().pixelColor(test::inWindow(select, outside));
        select->popover().open();
        advanceClock(VSpring::snappy.duration());
        // The list was opened from code and not by a click, so being open is enough to bring the
        // hover look to its full value.
        QCOMPARE(select->hoverValue(), 1.0);
        const QColor ring = phone.shot().pixelColor(test::inWindow(select, outside));
        QVERIFY2(colourDistance(ring, page) > 20, qPrintable(ring.name() + u' ' + page.name()));
    }

    // Screen readers: a combo box named by its placeholder (or the label around it), whose
    // value is the chosen label.
    void screenReaders() {
        SelectWindow window;
        QVERIFY(window.ready());
        VSelect* select = window.add({.value = 1,
                                      .items = paymentMethods(),
                                      .onChanged = [](const QVariant&) {},
                                      .placeholder = QStringLiteral("Pagamento")});
        // Qt keeps and owns the interface, so it is not deleted here. It reads the select live,
        // which is why the same pointer sees the later changes of name and state.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(select);
        QCOMPARE(access->role(), QAccessible::ComboBox);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Pagamento"));
        QCOMPARE(access->text(QAccessible::Value), QStringLiteral("Bonifico"));
        // Set on the page, an ancestor of the select, and it takes precedence over the
        // placeholder.
        UiFieldLabel::set(window.page, QStringLiteral("Metodo di pagamento"));
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Metodo di pagamento"));
        UiFieldLabel::clear(window.page);
        select->setSelectEnabled(false);
        QVERIFY(access->state().disabled);
    }
};

}  // namespace

// Q_OBJECT stands in a .cpp file, so the moc output has to be included at the end, after the class
// is defined; without it the test class would not link.
VELLUTARA_TEST_MAIN(TestVSelect)
#include "tst_v_select.moc"
