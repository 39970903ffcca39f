// The compatibility controls: the buttons are VButtons of the right look; a select field
// without onChanged is inactive, labels and hints give their plain strings; the form field's
// length limit on typing and pasting; the alert dialog's action row or its empty space; the
// list row's taps, hover and fills; the round icon button without an action; the divider.

#include "controls/v_compat.h"
#include "controls/v_menu.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "dialogs.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceAndSettle;
using vellutara::test::kDialogInPlaceMs;
using vellutara::test::kFrameMs;
using vellutara::test::PointerWindow;
using vellutara::test::rectInWindow;

namespace {

// Reads the labels out of the field snapshot that the assistant is shown. It gives an empty list
// both when there is no snapshot and when the snapshot holds no fields, so a caller cannot tell
// the two apart. Both keys must be present, since the snapshot is read through a const reference
// and nlohmann's const operator[] does not insert a missing key.
QStringList offeredSelectLabels() {
    QStringList labels;
    if (const auto snapshot = UiFields::snapshot()) {
        for (const Json& field : (*snapshot)["campi"])
            labels << QString::fromStdString(field["etichetta"].get<std::string>());
    }
    return labels;
}

// Finds the first QLineEdit at any depth below the field, or null when there is none. The field's
// descendants keep ownership, so the pointer must not outlive the field.
QLineEdit* lineIn(QWidget* field) {
    return field->findChild<QLineEdit*>();
}

// Qt Test finds the private slots through the meta-object and runs each with the rows of the slot
// named like it plus "_data". A QFETCH must name a column of that slot and use the same type. A
// failed QVERIFY or QCOMPARE returns from the slot at once, so the lines after it may rely on what
// it checked.
class TestVCompat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. If it fails, Qt Test runs none of them, which matters
    // because the dialog test expects the family Inter.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // With the manual clock, time in animations moves only when a test advances it, so hover and
    // dialog states are the same at any machine speed.
    void init() { AnimationDriver::instance().setManualClock(true); }
    // Runs after each row, even a failed one. The driver is a single shared instance, so its clock
    // mode has to be put back here. Objects handed to deleteLater() would otherwise wait for an
    // event loop, and fields left over from one row could still be listed when
    // offeredSelectLabels() compares the whole list in the next.
    void cleanup() {
        AnimationDriver::instance().setManualClock(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The kind picks the class in the test's factory. The enums travel as int, so QTest needs no
    // metatype for them. Only the outline button is expected in the small size.
    void buttonsTakeTheirLook_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("size");
        QTest::newRow("outline") << 0 << int(VVariant::outline) << int(VSize::sm);
        QTest::newRow("filled") << 1 << int(VVariant::primary) << int(VSize::normal);
        QTest::newRow("text") << 2 << int(VVariant::ghost) << int(VSize::normal);
    }

    // Each is a VButton of its look and size with the child as label; without an action it
    // is dimmed and not offered; a rich child is shown but not offered.
    void buttonsTakeTheirLook() {
        QFETCH(int, kind);
        QFETCH(int, variant);
        QFETCH(int, size);
        // The three classes share the base VButton, so one set of checks serves them all. The
        // options are taken by value and moved on, as they hold the callback and the child.
        const auto make = [kind](VCompatButtonOptions options) -> VButton* {
            if (kind == 0)
                return new VOutlineButton(std::move(options));
            if (kind == 1)
                return new VFilledButton(std::move(options));
            return new VTextButton(std::move(options));
        };
        PointerWindow window;
        QVERIFY(window.ready());
        int presses = 0;
        VButton* active = window.add(make({.onPressed = [&presses] { ++presses; },
                                           .child = "Salva",
                                           .icon = lucide::kSmartphone}));
        // No onPressed is given here; that alone must dim the button and keep it from being
        // offered.
        VButton* idle = window.add(make({.child = "Annulla"}));
        // This one has an action, unlike the idle button, so being left out of the offer can come
        // only from its child: rich text leaves the plain label empty and goes to richLabel
        // instead.
        VButton* rich =
            window.add(make({.onPressed = [] {}, .child = VTextElement::rich("<b>Invia</b>")}));

        QCOMPARE(int(active->options().variant), variant);
        QCOMPARE(int(active->options().size), size);
        QCOMPARE(active->options().label, QStringLiteral("Salva"));
        QCOMPARE(active->options().icon, lucide::kSmartphone);
        QVERIFY(!active->options().keepLabel && !active->options().expand);
        QVERIFY(active->isOffered());
        // Clicking through the window rather than calling the handler also shows that the button
        // is the one that receives the pointer at its own place.
        test::clickThroughWindow(active);
        QCOMPARE(presses, 1);

        QCOMPARE(idle->drawOpacity(), VButton::kDisabledOpacity);
        QVERIFY(!idle->isOffered());
        QVERIFY(rich->options().label.isEmpty());
        QCOMPARE(rich->options().richLabel, QStringLiteral("<b>Invia</b>"));
        QVERIFY(!rich->isOffered());
    }

    // Without onChanged the field neither opens by click nor by key and is at half opacity;
    // with it, the chosen value reaches onChanged with its own type.
    void selectFieldOpensOnlyWithOnChanged() {
        PointerWindow window;
        QVERIFY(window.ready());
        const QList<VDropdownItem<int>> items = {{30, "30 giorni"}, {60, "60 giorni"}};
        // It has a value and items like the active field below, so the missing onChanged is the
        // only thing that can keep it shut.
        auto* inactive =
            window.add(new VSelectField(VSelectFieldOptions<int>{.value = 30, .items = items}),
                       Qt::Alignment());
        QVERIFY(!inactive->isSelectActive());
        QCOMPARE(inactive->drawOpacity(), 0.5);
        test::clickThroughWindow(inactive);
        QVERIFY(!inactive->isOpen());
        // Space is sent straight to the widget and so tests the key path by itself, apart from the
        // hit test that the click went through.
        QTest::keyClick(inactive, Qt::Key_Space);
        QVERIFY(!inactive->isOpen());

        QList<int> chosen;
        auto* active =
            window.add(new VSelectField(VSelectFieldOptions<int>{.value = 30,
                                                                 .items = items,
                                                                 .onChanged =
                                                                     [&chosen](const int& v) {
                                                                         chosen << v;
                                                                     }}),
                       Qt::Alignment());
        QCOMPARE(active->drawOpacity(), 1.0);
        QCOMPARE(active->selectedLabel(), QStringLiteral("30 giorni"));
        // None of these three was set above, so the checks pin the defaults: 36 high, a menu of at
        // most 320, and no menu width of its own.
        QCOMPARE(active->options().height, 36.0);
        QCOMPARE(active->options().menuMaxHeight, 320.0);
        QVERIFY(!active->options().menuWidth);
        test::clickThroughWindow(active);
        QVERIFY(active->isOpen());
        // The items are fetched only once the menu is known to be open. The second is clicked
        // because its value, 60, differs from the current 30; the list must then hold that int
        // once, not the label "60 giorni".
        const QList<VMenuItem*> menu = active->menuItems();
        QCOMPARE(menu.size(), 2);
        test::clickThroughWindow(menu[1]);
        QCOMPARE(chosen, QList<int>{60});
    }

    // The expected placeholder is also the expected label for the assistant, so an empty string in
    // the rich row stands for no offered label at all.
    void selectFieldLabelsAndHint_data() {
        QTest::addColumn<bool>("richHint");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("plain hint") << false << QStringLiteral("Pagamento");
        QTest::newRow("rich hint") << true << QString();
    }

    // A plain hint is the placeholder and the label for the assistant; a rich one gives
    // neither. An item with a rich child has an empty label.
    void selectFieldLabelsAndHint() {
        QFETCH(bool, richHint);
        QFETCH(QString, placeholder);
        PointerWindow window;
        QVERIFY(window.ready());
        const VTextElement hint =
            richHint ? VTextElement::rich("<i>Pagamento</i>") : VTextElement("Pagamento");
        // The values are QString here, where the test above uses int, and the menu height of 200
        // replaces the default of 320. The second item is rich, to show that its markup does not
        // leak into the plain label.
        auto* select = window.add(
            new VSelectField(VSelectFieldOptions<QString>{
                .items = {{"bonifico", "Bonifico"}, {"riba", VTextElement::rich("<b>RiBa</b>")}},
                .onChanged = [](const QString&) {},
                .menuMaxHeight = 200,
                .hint = hint}),
            Qt::Alignment());
        QCOMPARE(select->options().placeholder, placeholder);
        QCOMPARE(select->options().items.at(0).label, QStringLiteral("Bonifico"));
        QCOMPARE(select->options().items.at(1).label, QString());
        QCOMPARE(select->options().menuMaxHeight, 200.0);
        // Registered either way; an empty label keeps it out of what the assistant is shown.
        QVERIFY(select->isRegistered());
        // Compares the whole list, not just whether the label occurs: one entry, "Pagamento", for
        // the plain hint and none for the rich one. A field from an earlier test that was still
        // registered would make this fail.
        QCOMPARE(offeredSelectLabels(),
                 placeholder.isEmpty() ? QStringList() : QStringList{placeholder});
    }

    // The limit is 16 in every row. Typing and pasting have separate columns because keys arrive
    // one character at a time, while a paste brings the whole text in one change and has to be
    // cut: 14 characters plus "XYZ" keep only "XY".
    void textFormFieldLimitsLength_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        const QString sixteen = QStringLiteral("ABCDEFGHIJKLMNOP");
        QTest::newRow("a seventeenth typed character is refused")
            << QString() << sixteen + "Q" << QString() << sixteen;
        QTest::newRow("a longer paste is cut")
            << QString() << QString() << QStringLiteral("IT60X0542811101000000123456")
            << QStringLiteral("IT60X05428111010");
        QTest::newRow("a paste into a full field is refused")
            << sixteen << QString() << QStringLiteral("XY") << sixteen;
        QTest::newRow("a paste fills what is left")
            << QStringLiteral("ABCDEFGHIJKLMN") << QString() << QStringLiteral("XYZ")
            << QStringLiteral("ABCDEFGHIJKLMNXY");
        // Characters as the user sees them: a flag is one, though four code units.
        QTest::newRow("a flag counts as one character")
            << QString() << QString() << QStringLiteral("🇮🇹ABCDEFGHIJKLMNOP")
            << QStringLiteral("🇮🇹ABCDEFGHIJKLMNO");
    }

    void textFormFieldLimitsLength() {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        PointerWindow window;
        QVERIFY(window.ready());
        QStringList changes;
        auto* field = window.add(
            new VTextFormField({.initialValue = start,
                                .onChanged = [&changes](const QString& text) { changes << text; },
                                .decoration = {.hintText = "Codice"},
                                .maxLength = 16}));
        QLineEdit* line = lineIn(field);
        QVERIFY(line);
        line->setFocus();
        // Puts the cursor at the end with nothing selected. With a selection, the paste would
        // replace text instead of adding to it, and the full field would have room again.
        line->end(false);
        if (!typed.isEmpty())
            QTest::keyClicks(line, typed);
        if (!pasted.isEmpty()) {
            // The clipboard belongs to the whole application, so each paste sets its own text
            // first and relies on nothing left there.
            QGuiApplication::clipboard()->setText(pasted);
            line->paste();
        }
        // Both texts are compared, as a cut that reached only the field's value would leave the
        // line edit showing the refused characters.
        QCOMPARE(field->text(), expected);
        QCOMPARE(line->text(), expected);
        // A refused edit may report nothing, so with no reports the start text counts as the last
        // known value. Otherwise the last report must be the cut text, not the longer one before
        // the cut.
        QCOMPARE(changes.isEmpty() ? start : changes.last(), expected);
    }

    // The field is a VTextField 36 high with radius 11 and the hint as placeholder; the
    // length limit runs before the screen's own formatters.
    void textFormFieldFormsItsField() {
        PointerWindow window;
        QVERIFY(window.ready());
        // A formatter gets the text before and after the edit and returns the text to keep. This
        // one needs only the second and drops whatever is not a digit.
        const VTextInputFormatter digitsOnly = [](const QString&, const QString& after) {
            QString digits;
            for (const QChar c : after) {
                if (c.isDigit())
                    digits += c;
            }
            return digits;
        };
        // Designated initialisers must follow the order in which the options struct declares its
        // members, and those left out keep their defaults. The checks on obscure and autofocus
        // below rest on those defaults.
        auto* field = window.add(new VTextFormField({.initialValue = "12",
                                                     .enabled = true,
                                                     .decoration = {.hintText = "CAP"},
                                                     .textAlign = Qt::AlignRight,
                                                     .inputFormatters = {digitsOnly},
                                                     .maxLength = 5,
                                                     .height = 36}));
        QCOMPARE(field->options().placeholder, QStringLiteral("CAP"));
        QCOMPARE(field->options().radius, 11.0);
        QCOMPARE(field->options().height, 36.0);
        QVERIFY(!field->options().obscure && !field->options().autofocus);
        QCOMPARE(field->options().textAlign, Qt::AlignRight);
        QLineEdit* line = lineIn(field);
        line->setFocus();
        line->end(false);
        // Cut to five first, then the letters go: "12a34" leaves four digits.
        QGuiApplication::clipboard()->setText(QStringLiteral("a345"));
        line->paste();
        QCOMPARE(field->text(), QStringLiteral("1234"));
    }

    // The two row counts stand for the two ways the card can end: without an action row and with
    // one.
    void alertDialogEnds_data() {
        QTest::addColumn<int>("actionCount");
        QTest::newRow("no actions") << 0;
        QTest::newRow("two actions") << 2;
    }

    // With actions they sit in a row at the end, 8 apart; without, the card ends with 20
    // pixels of empty space below the content. The scrim dismisses it.
    void alertDialogEnds() {
        QFETCH(int, actionCount);
        PointerWindow window(800);
        QVERIFY(window.ready());
        // The flag is shared with the coroutine, which holds its own copy of the pointer. If a
        // check fails and the test returns while the dialog is still open, the flag lives on for
        // as long as the coroutine does.
        auto answered = std::make_shared<bool>(false);
        // The lambda captures nothing and takes its inputs as parameters, because parameters are
        // copied into the coroutine's frame while captures stay in the lambda object. The builder
        // is a local of that frame, so it also lasts across the co_await.
        auto run = [](QWidget* context, int count, std::shared_ptr<bool> done) -> QCoro::Task<> {
            VDialogBuilder builder = [count](VDialogRoute& route) {
                QList<QWidget*> actions;
                for (int i = 0; i < count; ++i) {
                    // The route is captured by reference, so a button must not be pressed once its
                    // route is gone. This test presses neither button and closes the dialog by the
                    // scrim.
                    actions << new VTextButton({.onPressed = [&route] { route.pop(true); },
                                                .child = i == 0 ? "Annulla" : "Conferma"});
                }
                return new VAlertDialog({.title = new QLabel(QStringLiteral("Nota di credito")),
                                         .content = new QLabel(QStringLiteral("Emessa.")),
                                         .actions = actions});
            };
            QCoro::Task<std::optional<bool>> task = showDialog<bool>(context, builder);
            co_await std::move(task);
            *done = true;
        };
        QCoro::Task<> task = run(window.page, actionCount, answered);
        // Under the manual clock the opening animation would not move by itself; positions are
        // measured only after this step, with the card in its final place.
        advanceAndSettle(window, kDialogInPlaceMs);
        VDialogRoute* route = test::openDialog(&window.scope);
        QVERIFY(route);
        QVERIFY(route->isBarrierDismissible());
        auto* alert = route->page()->findChild<VAlertDialog*>();
        QVERIFY(alert);
        QWidget* card = alert->frame()->card();
        auto* content = alert->findChild<QLabel*>();
        QVERIFY(content);
        QCOMPARE(alert->frame()->accessibleName(), QStringLiteral("Nota di credito"));
        // The title is a QLabel too, so the content is found by its text and not by its place
        // among the children.
        const QLabel* body = nullptr;
        for (const QLabel* label : alert->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Emessa."))
                body = label;
        }
        QVERIFY(body);
        // The default text style reaches the content.
        QCOMPARE(body->font().family(), QStringLiteral("Inter"));
        QCOMPARE(body->font().pixelSize(), 14);
        QCOMPARE(body->palette().color(QPalette::WindowText),
                 VThemeScope::of(window.page).foreground);

        const QRect cardArea = rectInWindow(card);
        if (actionCount == 0) {
            QVERIFY(!alert->actionRow());
            // QRect::bottom() is the last row inside the rectangle, so the difference is the
            // number of empty rows: a label ending at 179 in a card ending at 199 leaves 180 to
            // 199, which is 20.
            QCOMPARE(cardArea.bottom() - rectInWindow(body).bottom(), 20);
        } else {
            QWidget* row = alert->actionRow();
            QVERIFY(row && row->isVisible());
            const auto buttons = row->findChildren<VTextButton*>();
            QCOMPARE(buttons.size(), 2);
            const QRect first = rectInWindow(buttons[0]);
            const QRect second = rectInWindow(buttons[1]);
            // QRect::right() is the last column inside the rectangle, hence the extra 1: if the
            // first button ends at 179 and the second starts at 188, the gap is 188 - 179 - 1 = 8.
            QCOMPARE(second.left() - first.right() - 1, VAlertDialog::kActionGap);
            // At the end of the row, inside the frame's padding.
            QCOMPARE(rectInWindow(row).right(), second.right());
            // The comparison above would also hold for a narrow row at the left of the card; this
            // one makes sure that the buttons really stand at the right.
            QVERIFY(second.right() > cardArea.center().x());
        }
        // The point near the window's corner lies outside the card. The click goes to the native
        // window, so Qt's own hit test decides that the scrim receives it.
        QTest::mouseClick(window.scope.windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
        window.settle();
        // The flag means only that the await has ended, whatever the answer was. The coroutine
        // need not resume within the click itself, so the test waits for it.
        QVERIFY(test::waitUntil([&] { return *answered; }));
    }

    // All four combinations of the two flags are covered, as the fill depends on both while taps
    // and hover depend on enabled alone.
    void listRowTapsHoverAndFill_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selected");
        QTest::newRow("enabled") << true << false;
        QTest::newRow("enabled, selected") << true << true;
        QTest::newRow("disabled") << false << false;
        QTest::newRow("disabled, selected") << false << true;
    }

    // Taps and hover only while enabled; the selected fill stays whatever else holds.
    void listRowTapsHoverAndFill() {
        QFETCH(bool, enabled);
        QFETCH(bool, selected);
        PointerWindow window(600, VTokens::darkTokens());
        QVERIFY(window.ready());
        int taps = 0;
        // The pointer is kept because the row restyles the label it is given: size and colour are
        // checked on this very label after the row is built.
        auto* subtitle = new QLabel(QStringLiteral("12 elementi"));
        auto* row = window.add(new VListRow({.leading = new LucideGlyph(lucide::kFolder, 16, {}),
                                             .title = new QLabel(QStringLiteral("Loghi")),
                                             .subtitle = subtitle,
                                             .onTap = [&taps] { ++taps; },
                                             .selected = selected,
                                             .enabled = enabled}),
                               Qt::Alignment());
        const VTokens& tokens = VThemeScope::of(row);
        QCOMPARE(row->accessibleName(), QStringLiteral("Loghi"));
        QCOMPARE(subtitle->font().pixelSize(), 12);
        QCOMPARE(subtitle->palette().color(QPalette::WindowText), tokens.mutedForeground);

        // Starting from outside makes the next move a true entry into the row, wherever the
        // pointer was left before.
        test::pointerAway(&window.scope);
        test::pointerOnto(row);
        AnimationDriver::instance().advance(1000);
        window.settle();
        // The hover value is compared as a yes or no, so the one line demands a full hover of an
        // enabled row and rules it out for a disabled one.
        QCOMPARE(row->hoverValue() > 0.99, enabled);
        QCOMPARE(row->cursor().shape(), enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (selected) {
            QColor fill = tokens.primary;
            fill.setAlphaF(0.12f);
            // The pointer is still on the row here, so an exact match also shows that no hover
            // veil is mixed into the selected fill.
            QCOMPARE(row->background(), fill);
        } else {
            // The tolerance is for the alpha only: the hover may stop just short of 1, and a
            // colour keeps its alpha in steps.
            QVERIFY(qAbs(row->background().alphaF() - (enabled ? 0.07 : 0.0)) < 0.002);
        }
        // A tap of a disabled row reaches what lies behind it.
        test::clickThroughWindow(row);
        QCOMPARE(taps, enabled ? 1 : 0);
        // The page behind counts the presses that get through to it, so exactly one of the two
        // counters moves for each row.
        QCOMPARE(window.page->presses, enabled ? 0 : 1);
    }

    // The light theme's hover veil is stronger; a row without onTap hovers but shows the arrow.
    void listRowHoverInTheLightTheme() {
        PointerWindow window(600);
        QVERIFY(window.ready());
        // Neither enabled nor onTap is set, so the row is enabled by default. The dark theme's
        // veil is 0.07, this one 0.5.
        auto* row = window.add(new VListRow(
            {.leading = new LucideGlyph(lucide::kFile, 16, {}), .title = new QLabel("logo.png")}));
        test::pointerAway(&window.scope);
        test::pointerOnto(row);
        AnimationDriver::instance().advance(1000);
        window.settle();
        QVERIFY(qAbs(row->background().alphaF() - 0.5) < 0.002);
        QCOMPARE(row->cursor().shape(), Qt::ArrowCursor);
    }

    // Without onPressed it is drawn exactly as an active one, hovers the same, and a press
    // does nothing; an active one shrinks while held and runs its action.
    void iconButtonWithoutAction() {
        PointerWindow window;
        QVERIFY(window.ready());
        int presses = 0;
        auto* idle = window.add(new VIconButtonW(
            {.icon = new LucideGlyph(lucide::kFile, 16, {}), .tooltip = QStringLiteral("Allega")}));
        auto* active = window.add(new VIconButtonW({.icon = new LucideGlyph(lucide::kFile, 16, {}),
                                                    .onPressed = [&presses] { ++presses; },
                                                    .tooltip = QStringLiteral("Allega")}));
        QCOMPARE(idle->size(), QSize(32, 32));
        QCOMPARE(idle->accessibleName(), QStringLiteral("Allega"));
        // The two buttons differ only in onPressed, so equal pixels prove that a missing action
        // leaves no trace in the drawing.
        QCOMPARE(idle->grab().toImage(), active->grab().toImage());

        QList<QImage> hovered;
        // The idle button comes first on purpose: when the pointer moves on to the active one and
        // the clock advances again, the idle one's hover has time to fade. Its later grab is
        // therefore the resting image.
        for (VIconButtonW* button : {idle, active}) {
            test::pointerOnto(button);
            AnimationDriver::instance().advance(1000);
            window.settle();
            QVERIFY(button->hoverValue() > 0.99);
            hovered << button->grab().toImage();
        }
        QCOMPARE(hovered[0], hovered[1]);
        QVERIFY(hovered[0] != idle->grab().toImage());

        test::pointerOnto(idle);
        QTest::mousePress(window.scope.windowHandle(), Qt::LeftButton, {},
                          test::inWindow(idle, idle->rect().center()));
        // Checked between press and release, as after the release the button would not be held in
        // either case.
        QVERIFY(!idle->isPressed());
        QTest::mouseRelease(window.scope.windowHandle(), Qt::LeftButton, {},
                            test::inWindow(idle, idle->rect().center()));
        QCOMPARE(presses, 0);

        QTest::mousePress(window.scope.windowHandle(), Qt::LeftButton, {},
                          test::inWindow(active, active->rect().center()));
        QVERIFY(active->isPressed());
        // The held button must look different from the idle one, which shows the shrinking in
        // pixels and not only in the state flag.
        QVERIFY(active->grab().toImage() != idle->grab().toImage());
        QTest::mouseRelease(window.scope.windowHandle(), Qt::LeftButton, {},
                            test::inWindow(active, active->rect().center()));
        QCOMPARE(presses, 1);
    }

    // A 1-pixel line in the border colour across the width offered.
    void dividerSpansTheWidth() {
        PointerWindow window(400);
        QVERIFY(window.ready());
        auto* divider = window.add(new VDivider, Qt::Alignment());
        QCOMPARE(divider->height(), 1);
        // In a window 400 wide the page offers 352, and the empty alignment lets the divider fill
        // all of it.
        QCOMPARE(divider->width(), 400 - 48);
        QImage image(divider->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background that render() paints by default. The
        // image starts transparent, so the alpha read below comes from the line itself.
        divider->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor border = VThemeScope::of(divider).border;
        // Samples columns 0, 176 and 351: both ends and the middle, so a line that stops short at
        // either side is caught.
        for (const int x : {0, divider->width() / 2, divider->width() - 1}) {
            const QColor drawn = image.pixelColor(x, 0);
            // Alpha is stored premultiplied: a step of rounding per channel.
            QVERIFY(qAbs(drawn.red() - border.red()) <= 2 &&
                    qAbs(drawn.green() - border.green()) <= 2 &&
                    qAbs(drawn.blue() - border.blue()) <= 2 && drawn.alpha() == border.alpha());
        }
    }

    // The ink well is its child, pressable under the hand cursor only with a tap.
    void inkWellRunsItsTap() {
        PointerWindow window;
        QVERIFY(window.ready());
        int taps = 0;
        // The well takes its accessible name from the label it wraps; no name is passed to it.
        auto* well = window.add(new VInkWell(new QLabel("Fattura 12/2025"), [&taps] { ++taps; }));
        auto* idle = window.add(new VInkWell(new QLabel("Bozza")));
        QCOMPARE(well->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(idle->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(well->accessibleName(), QStringLiteral("Fattura 12/2025"));
        test::clickThroughWindow(well);
        // The count must still be 1 after this click, so the well without a tap neither fails nor
        // sets off its neighbour's action.
        test::clickThroughWindow(idle);
        QCOMPARE(taps, 1);
    }
};

}  // namespace

// The test class is in an unnamed namespace and visible only in this source, so both this line and
// the moc include must stand here, after its definition.
VELLUTARA_TEST_MAIN(TestVCompat)
#include "tst_v_compat.moc"
