/*
 * Checks VButton from the outside: its measures, phone form, fills, springs and cached picture,
 * and its presses by pointer, keyboard, assistant and screen reader. ButtonWindow places a real
 * button in a window, the pointer helpers act through that window, and results are read from the
 * button's getters, from counters its action changes, or from the pixels of grab(). The animation
 * clock is manual throughout, so springs and the spinner move only when a test calls advance().
 * Buttons offered to the assistant sit in a list outside the window, and several tests compare
 * that whole list, so no button may outlive its test.
 */
#include "assistant_offers.h"
#include "controls/activity_spinner.h"
#include "controls/mix.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_tooltip.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::clickThroughWindow;
using vellutara::test::inWindow;
using vellutara::test::offeredButtons;
using vellutara::test::pointerAway;
using vellutara::test::pointerOnto;

namespace {

// A window of the fixture that adds buttons, hugging unless they expand.
struct ButtonWindow : test::PointerWindow {
    using PointerWindow::PointerWindow;
    // The alignment has to be read before the options are moved into the button. An empty
    // alignment lets the layout stretch an expanding button over the full width; AlignLeft leaves
    // the others at the width they ask for.
    VButton* add(VButtonOptions options) {
        const Qt::Alignment alignment = options.expand ? Qt::Alignment() : Qt::AlignLeft;
        return PointerWindow::add(new VButton(std::move(options)), alignment);
    }
};

// Presses a button the way the assistant does and returns its report, or nullopt when no offered
// button answered. The text may be a whole label or part of one: "bozza" finds "Salva bozza".
std::optional<QString> assistantClicks(const QString& label) {
    return UiFields::apply({{"action", "ui.click"}, {"pulsante", label.toStdString()}});
}

// Names the data rows. The array is indexed by the enumerator's value, so its order has to match
// VVariant; a variant added to the enum needs its name at the same place here, or the index runs
// off the end or picks a wrong name.
const char* variantTag(VVariant variant) {
    static const char* names[] = {"primary",   "destructive", "outline",
                                  "secondary", "ghost",       "link"};
    return names[int(variant)];
}

}  // namespace

// Lets the two enums serve as columns of test data. The macro specialises a Qt template and has to
// stand outside any namespace, which is why the anonymous one closes above and opens again below.
Q_DECLARE_METATYPE(VVariant)
Q_DECLARE_METATYPE(VSize)

// Draws its widget from the source's pixmap, as a popover's surface does.
class PixmapEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // sourcePixmap renders the widget and its children into a pixmap and sets offset to where that
    // pixmap belongs. In logical coordinates the painter's transform can stay as it is, and
    // drawing anywhere but at offset would shift the surface.
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        painter->drawPixmap(offset, pixmap);
    }
};

namespace {

// Each test builds its own window and counters. Actions capture those counters by reference, so
// they are valid only inside the test that made them.
class TestVButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure here stops the suite before its first test, since label widths and pictures depend
    // on the fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Set again before each test and data row. Nothing in the suite hands the clock back to real
    // time.
    void init() { AnimationDriver::instance().setManualClock(true); }

    // On a phone each size grows 8 pixels taller and its label 1 pixel larger, while paddings and
    // gap stay the same: "sm" goes from 30 to 38 and from 13 to 14.
    void metricsBySize_data() {
        QTest::addColumn<VSize>("size");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("paddingWithIcon");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("labelSize");
        QTest::newRow("normal") << VSize::normal << false << 36 << 14 << 18 << 8 << 14;
        QTest::newRow("normal phone") << VSize::normal << true << 44 << 14 << 18 << 8 << 15;
        QTest::newRow("sm") << VSize::sm << false << 30 << 11 << 13 << 6 << 13;
        QTest::newRow("sm phone") << VSize::sm << true << 38 << 11 << 13 << 6 << 14;
        QTest::newRow("lg") << VSize::lg << false << 42 << 18 << 24 << 8 << 14;
        QTest::newRow("lg phone") << VSize::lg << true << 50 << 18 << 24 << 8 << 15;
        QTest::newRow("icon") << VSize::icon << false << 34 << 0 << 0 << 8 << 14;
        QTest::newRow("icon phone") << VSize::icon << true << 42 << 0 << 0 << 8 << 15;
    }
    // The table, and buttons that are built by it: as tall as the size says, and as wide as
    // padding, icon box, gap and label add up to (the label's own width cancels out).
    void metricsBySize() {
        QFETCH(VSize, size);
        QFETCH(bool, phone);
        QFETCH(int, height);
        QFETCH(int, paddingWithIcon);
        QFETCH(int, padding);
        QFETCH(int, gap);
        QFETCH(int, labelSize);
        // The function is checked first, so a wrong number in the table shows up here and a button
        // that does not follow the table fails further down.
        const VButtonMetrics metrics = vButtonMetrics(size, phone);
        QCOMPARE(metrics.height, height);
        QCOMPARE(metrics.paddingWithLeading, paddingWithIcon);
        QCOMPARE(metrics.padding, padding);
        QCOMPARE(metrics.gap, gap);
        QCOMPARE(metrics.labelSize, labelSize);

        // The widths lie on either side of the 600-pixel breakpoint, so the window alone decides
        // whether the button uses the phone measures.
        ButtonWindow window(phone ? 420 : 800);
        QVERIFY(window.ready());
        const auto action = [] {
        };
        // keepLabel: the phone form must not replace what is measured here.
        VButton* withIcon = window.add({.keepLabel = true,
                                        .onPressed = action,
                                        .label = QStringLiteral("Salva"),
                                        .icon = lucide::kSave,
                                        .size = size});
        VButton* plain = window.add({.keepLabel = true,
                                     .onPressed = action,
                                     .label = QStringLiteral("Salva"),
                                     .size = size});
        QCOMPARE(withIcon->height(), height);
        QCOMPARE(plain->height(), height);
        // An icon-sized button is a square of the table's height, whether it was given an icon or
        // only a label, so the sum of the parts does not apply.
        if (size == VSize::icon) {
            QCOMPARE(withIcon->size(), QSize(height, height));
            QCOMPARE(plain->size(), QSize(height, height));
        } else {
            // For "normal" this is 2 * 14 + box + 8 - 2 * 18, which leaves exactly the icon box.
            // For "sm" it is the box plus 2, and for "lg" the box minus 4, because there the
            // padding shrinks by more than the gap adds.
            QCOMPARE(withIcon->width() - plain->width(),
                     2 * paddingWithIcon + VButton::kLeadingBox + gap - 2 * padding);
        }
    }

    // Only a plain label with an action on a button that is neither destructive nor busy is
    // offered, and the assistant's press runs the action.
    void offeredToTheAssistant_data() {
        // Each refused row breaks a single condition and keeps the others as in the offered rows,
        // so a failure points at the condition that is no longer respected.
        QTest::addColumn<VVariant>("variant");
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("offered");
        for (const VVariant variant : {VVariant::primary, VVariant::outline, VVariant::secondary,
                                       VVariant::ghost, VVariant::link}) {
            QTest::addRow("%s", variantTag(variant)) << variant << true << false << false << true;
        }
        QTest::newRow("destructive") << VVariant::destructive << true << false << false << false;
        QTest::newRow("no action") << VVariant::primary << false << false << false << false;
        QTest::newRow("rich label") << VVariant::primary << true << true << false << false;
        QTest::newRow("busy") << VVariant::primary << true << false << true << false;
    }
    void offeredToTheAssistant() {
        QFETCH(VVariant, variant);
        QFETCH(bool, action);
        QFETCH(bool, rich);
        QFETCH(bool, loading);
        QFETCH(bool, offered);
        ButtonWindow window;
        QVERIFY(window.ready());
        int presses = 0;
        VButtonOptions options{.variant = variant, .size = VSize::normal, .loading = loading};
        // Leaving onPressed empty is what makes a button without an action; an empty lambda would
        // count as one.
        if (action)
            options.onPressed = [&] {
                ++presses;
            };
        // The label names nothing dangerous: only the button's own settings decide.
        if (rich) {
            // Without its markup this reads the same as the plain label. The button must still be
            // missing from the list, so rich text is not stripped and offered under its plain
            // words.
            options.richLabel = QStringLiteral("Apri <b>scheda</b>");
        } else {
            options.label = QStringLiteral("Apri scheda");
        }
        VButton* button = window.add(std::move(options));

        // The button's own answer, the published list and the effect of a click have to agree. For
        // a refused button the click returns nullopt and the action does not run.
        QCOMPARE(button->isOffered(), offered);
        QCOMPARE(offeredButtons().contains(QStringLiteral("Apri scheda")), offered);
        const std::optional<QString> report = assistantClicks(QStringLiteral("Apri scheda"));
        QCOMPARE(report.has_value(), offered);
        QCOMPARE(presses, offered ? 1 : 0);
        if (offered)
            QCOMPARE(*report, QStringLiteral("Ho premuto \"Apri scheda\"."));
        // Once the work is over, a busy button is offered again.
        if (loading) {
            // Only the loading flag stood in the way in this row; the action and the plain label
            // were there from the start.
            button->setLoading(false);
            QVERIFY(button->isOffered());
        }
    }

    // The registration follows the label and the action as they change.
    void registrationFollowsChanges() {
        // One button goes through the changes in sequence, and each step starts from the state the
        // previous one left.
        ButtonWindow window;
        QVERIFY(window.ready());
        QStringList pressed;
        VButton* button = window.add({.onPressed = [&] { pressed << QStringLiteral("salva"); },
                                      .label = QStringLiteral("Salva"),
                                      .variant = VVariant::outline,
                                      .size = VSize::sm});
        // Kept to show that a new label updates the existing registration: the id must be the same
        // after setLabel.
        const int id = button->fieldId();
        QCOMPARE(offeredButtons(), QStringList{QStringLiteral("Salva")});

        button->setLabel(QStringLiteral("Salva bozza"));
        QCOMPARE(offeredButtons(), QStringList{QStringLiteral("Salva bozza")});
        QCOMPARE(button->fieldId(), id);
        QVERIFY(assistantClicks(QStringLiteral("bozza")));
        QCOMPARE(pressed.size(), 1);

        // An empty function takes the button off the list, and its old id no longer presses
        // anything.
        button->setOnPressed({});
        QVERIFY(offeredButtons().isEmpty());
        QVERIFY(!assistantClicks(QString::number(id)));

        // A new action brings the button back under its current label. The last entry in pressed
        // shows that the new action ran and not the one it replaced.
        button->setOnPressed([&] { pressed << QStringLiteral("altro"); });
        QCOMPARE(offeredButtons(), QStringList{QStringLiteral("Salva bozza")});
        QVERIFY(assistantClicks(QStringLiteral("Salva bozza")));
        QCOMPARE(pressed.last(), QStringLiteral("altro"));

        button->setVariant(VVariant::destructive);
        QVERIFY(offeredButtons().isEmpty());

        // Made offerable again before the deletion, so that the empty list afterwards is owed to
        // the destructor and not to the destructive variant.
        button->setVariant(VVariant::ghost);
        delete button;
        QVERIFY(offeredButtons().isEmpty());
    }

    // On a 599-pixel window: which buttons take the phone form, and how big each one is.
    void phoneForm_data() {
        QTest::addColumn<VVariant>("variant");
        QTest::addColumn<VSize>("size");
        QTest::addColumn<bool>("keepLabel");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("height");
        // Taken together, the rows say that a button collapses when it has an icon, neither
        // keepLabel nor expand, and is either "sm" or an outline button of normal size. The
        // collapsed height of 42 equals the phone height of VSize::icon; the others keep their own
        // size's phone height, 44 or 50.
        const auto row = [](const char* name, VVariant variant, VSize size, bool keepLabel,
                            bool expand, bool icon, bool rich, bool collapsed, int height) {
            QTest::newRow(name) << variant << size << keepLabel << expand << icon << rich
                                << collapsed << height;
        };
        const auto o = VVariant::outline;
        const auto p = VVariant::primary;
        const auto n = VSize::normal;
        // variant, size, keepLabel, expand, icon, rich label; collapsed, height
        row("outline normal", o, n, false, false, true, false, true, 42);
        row("keepLabel", o, n, true, false, true, false, false, 44);
        row("lg", o, VSize::lg, false, false, true, false, false, 50);
        row("expand", o, n, false, true, true, false, false, 44);
        row("no icon", o, n, false, false, false, false, false, 44);
        row("primary normal", p, n, false, false, true, false, false, 44);
        row("destructive normal", VVariant::destructive, n, false, false, true, false, false, 44);
        row("primary sm", p, VSize::sm, false, false, true, false, true, 42);
        row("ghost sm", VVariant::ghost, VSize::sm, false, false, true, false, true, 42);
        row("rich label", o, n, false, false, true, true, true, 42);
    }
    void phoneForm() {
        QFETCH(VVariant, variant);
        QFETCH(VSize, size);
        QFETCH(bool, keepLabel);
        QFETCH(bool, expand);
        QFETCH(bool, icon);
        QFETCH(bool, rich);
        QFETCH(bool, collapsed);
        QFETCH(int, height);
        // 599 is the widest window that still counts as a phone.
        ButtonWindow window(599);
        QVERIFY(window.ready());
        // An icon of 0 means no icon. Such a button keeps its label, as there would be nothing
        // left to show.
        VButtonOptions options{.keepLabel = keepLabel,
                               .onPressed = [] {},
                               .icon = icon ? lucide::kSave : 0,
                               .variant = variant,
                               .size = size,
                               .expand = expand};
        if (rich) {
            options.richLabel = QStringLiteral("<i>Salva</i>");
        } else {
            options.label = QStringLiteral("Salva");
        }
        VButton* button = window.add(std::move(options));

        QCOMPARE(button->isCollapsed(), collapsed);
        QCOMPARE(button->height(), height);
        // A collapsed button shows only its icon, so a tooltip below it carries the label; for a
        // rich label the message stays empty. It is also withdrawn from the assistant, even with a
        // plain label and an action.
        if (collapsed) {
            QCOMPARE(button->size(), QSize(42, 42));
            QVERIFY(button->tooltip());
            QCOMPARE(button->tooltip()->message(), rich ? QString() : QStringLiteral("Salva"));
            QVERIFY(button->tooltip()->options().below);
            QVERIFY(!button->isOffered());
        } else {
            // With the label in view there is no tooltip, and the usual rules for offering apply.
            // Being wider than tall tells that the label takes up room.
            QVERIFY(!button->tooltip());
            QCOMPARE(button->isOffered(), !rich && variant != VVariant::destructive);
            QVERIFY(button->width() > height);
        }
        // Screen readers still hear the label.
        QCOMPARE(button->accessibleName(), QStringLiteral("Salva"));
    }

    // The form follows the window across the breakpoint, both ways.
    void phoneFormFollowsTheWindow() {
        // Starts one pixel below the breakpoint, so a step of a single pixel is enough to change
        // the form.
        ButtonWindow window(599);
        QVERIFY(window.ready());
        int presses = 0;
        VButton* button = window.add({.onPressed = [&] { ++presses; },
                                      .label = QStringLiteral("Filtra"),
                                      .icon = lucide::kSave,
                                      .variant = VVariant::outline,
                                      .size = VSize::normal});
        QVERIFY(button->isCollapsed());
        QVERIFY(offeredButtons().isEmpty());

        // 600 is the first width with the full form. The height of 36, not 44, shows that the
        // measures left the phone table together with the form, and the button returns to the
        // assistant's list.
        QVERIFY(window.resizeTo(600));
        QVERIFY(!button->isCollapsed());
        QCOMPARE(button->height(), 36);
        QVERIFY(button->width() > 36);
        QVERIFY(!button->tooltip());
        QCOMPARE(offeredButtons(), QStringList{QStringLiteral("Filtra")});

        // Going back has to undo all of it: the square size is restored and the registration
        // withdrawn.
        QVERIFY(window.resizeTo(599));
        QVERIFY(button->isCollapsed());
        QCOMPARE(button->size(), QSize(42, 42));
        QVERIFY(offeredButtons().isEmpty());
        // Collapsed, it still presses.
        clickThroughWindow(button);
        QCOMPARE(presses, 1);
    }

    void pointerAndKeyboardPress() {
        ButtonWindow window;
        QVERIFY(window.ready());
        int presses = 0;
        auto* field = new QLineEdit;
        // Placed above the button, so the field can hold the focus first and Tab leads from it to
        // the button.
        window.layout->insertWidget(0, field);
        VButton* button = window.add({.onPressed = [&] { ++presses; },
                                      .label = QStringLiteral("Salva"),
                                      .variant = VVariant::primary,
                                      .size = VSize::normal});
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);

        clickThroughWindow(button);
        QCOMPARE(presses, 1);
        QCOMPARE(window.page->presses, 0);  // the button took the press

        // Held, dragged off and released outside: no press.
        const QPoint centre = inWindow(button, button->rect().center());
        // Mouse events go to the window and not to the button, so Qt's own delivery decides which
        // widget gets them. While the mouse is held, the button keeps receiving moves from outside
        // its bounds.
        QTest::mousePress(window.scope.windowHandle(), Qt::LeftButton, {}, centre);
        QVERIFY(button->isPressed());
        // The button is 36 high, so its edge is 18 pixels from the centre and a point 80 pixels
        // down lies well outside. Leaving already ends the pressed state, before the release.
        QTest::mouseMove(window.scope.windowHandle(), centre + QPoint(0, 80));
        QVERIFY(!button->isPressed());
        QTest::mouseRelease(window.scope.windowHandle(), Qt::LeftButton, {},
                            centre + QPoint(0, 80));
        QCOMPARE(presses, 1);

        // A click leaves the focus where it was; Tab brings it to the button.
        field->setFocus();
        clickThroughWindow(button);
        QCOMPARE(presses, 2);
        // The click counted, yet the field kept the focus: a pointer press must not pull the user
        // out of what they are typing.
        QVERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(button->hasFocus());

        // Space presses on release, holding the button down in between; Enter at once.
        QTest::keyPress(button, Qt::Key_Space);
        // Held down but not yet counted: presses stays at 2 until the key is released.
        QVERIFY(button->isPressed());
        QCOMPARE(presses, 2);
        QTest::keyRelease(button, Qt::Key_Space);
        QVERIFY(!button->isPressed());
        QCOMPARE(presses, 3);
        QTest::keyClick(button, Qt::Key_Return);
        // The Enter key of the numeric keypad is a different key code from Return and has to press
        // as well. The two raise the count from 3 to 5.
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(presses, 5);
        // Other keys are not presses.
        QTest::keyClick(button, Qt::Key_A);
        QCOMPARE(presses, 5);
    }

    // The ring marks keyboard focus only: not the focus a window gives its first control, nor
    // focus set by code, until a key is pressed there.
    void focusRingFollowsTheKeyboard() {
        ButtonWindow window;
        QVERIFY(window.ready());
        VButton* first = window.add({.onPressed = [] {},
                                     .label = QStringLiteral("Primo"),
                                     .variant = VVariant::outline,
                                     .size = VSize::normal});
        VButton* second = window.add({.onPressed = [] {},
                                      .label = QStringLiteral("Secondo"),
                                      .variant = VVariant::outline,
                                      .size = VSize::normal});
        // Focus given because the window became active, not because the user moved it there.
        first->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(first->hasFocus());
        QVERIFY(!first->showsFocusRing());
        // Sent to the first button, Tab moves the focus to the second, which shows the ring
        // because the keyboard brought it there.
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(second->showsFocusRing());
        QVERIFY(!first->showsFocusRing());
        first->setFocus(Qt::OtherFocusReason);
        QVERIFY(!first->showsFocusRing());
        // Shift presses nothing and moves no focus, so the ring that appears is owed to the key
        // press alone.
        QTest::keyClick(first, Qt::Key_Shift);
        QVERIFY(first->showsFocusRing());
    }

    // Without an action or while busy, neither the pointer nor the keyboard presses it; a
    // button without an action is dimmed and lets the press through to what lies behind.
    void disabledAndBusyIgnorePresses_data() {
        // Only a button that lacks an action and is not busy is dimmed. Busy takes precedence: the
        // row without an action keeps full opacity while its spinner runs.
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<double>("opacity");
        QTest::newRow("no action") << false << false << VButton::kDisabledOpacity;
        QTest::newRow("busy") << true << true << 1.0;
        QTest::newRow("no action, busy") << false << true << 1.0;
    }
    void disabledAndBusyIgnorePresses() {
        QFETCH(bool, action);
        QFETCH(bool, loading);
        QFETCH(double, opacity);
        ButtonWindow window;
        QVERIFY(window.ready());
        int presses = 0;
        VButtonOptions options{.label = QStringLiteral("Accedi"),
                               .icon = lucide::kSave,
                               .variant = VVariant::primary,
                               .size = VSize::normal,
                               .loading = loading};
        if (action)
            options.onPressed = [&] {
                ++presses;
            };
        VButton* button = window.add(std::move(options));
        QCOMPARE(button->drawOpacity(), opacity);
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);

        // The page behind counts one press in all three rows, so a busy button with an action lets
        // the click through as well.
        clickThroughWindow(button);
        QVERIFY(!button->isPressed());
        // Focus is set by code so that the keys surely reach the button; the refusal must come
        // from its state and not from missing focus.
        button->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(presses, 0);
        QCOMPARE(window.page->presses, 1);

        // No hover either.
        pointerAway(&window.scope);
        // The pointer left first, so this is a real entry. The button still records that the
        // pointer is inside, but does not treat that as hover.
        pointerOnto(button);
        QVERIFY(button->isPointerInside());
        QVERIFY(!button->isHovered());
        // Runs the whole length of the spring, so a value of 0 means that no hover began and not
        // merely that no time has passed.
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        QCOMPARE(button->hoverValue(), 0.0);

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible->state().disabled);

        // Given back its action and no longer busy, it presses again.
        button->setLoading(false);
        // The pointer has not moved since it entered. Hover must come on by itself once the button
        // can act, which works because the pointer's position was remembered while the button was
        // off.
        button->setOnPressed([&] { ++presses; });
        QVERIFY(button->isHovered());
        // The same interface object is asked again, so its state must be read from the button and
        // not kept from the first call.
        QVERIFY(!accessible->state().disabled);
        clickThroughWindow(button);
        QCOMPARE(presses, 1);
        QCOMPARE(button->drawOpacity(), 1.0);
    }

    // The hover and press values spring on the animation clock: part-way after two frames,
    // there at the spring's end, back the same way on leaving; the ghost fill follows.
    void hoverAndPressSpring() {
        ButtonWindow window;
        QVERIFY(window.ready());
        VButton* button = window.add({.onPressed = [] {},
                                      .label = QStringLiteral("Dettagli"),
                                      .variant = VVariant::ghost,
                                      .size = VSize::normal});
        // Six pixels from the left edge is inside the 18-pixel padding of a normal button without
        // an icon, so the label cannot colour the sample.
        const QPoint fillPoint(6, button->height() / 2);
        // Grabbed alone, the button is drawn over nothing: the fill's alpha shows.
        const auto fillAlpha = [&] {
            return button->grab().toImage().pixelColor(fillPoint).alpha();
        };
        const int duration = VSpring::snappy.duration();
        pointerAway(&window.scope);
        const int idle = fillAlpha();

        pointerOnto(button);
        QVERIFY(button->isHovered());
        // Hover is known at once, but its value stays at 0 until the clock moves.
        QCOMPARE(button->hoverValue(), 0.0);
        AnimationDriver::instance().advance(32);
        const double rising = button->hoverValue();
        // The bounds are wide on purpose: they ask only that the value is between its ends,
        // without fixing the curve of the spring.
        QVERIFY2(rising > 0.05 && rising < 0.9, qPrintable(QString::number(rising)));
        const int partly = fillAlpha();
        // Together with the first 32 ms this lands exactly on the spring's end, where the value
        // must be 1.0 and not just close to it.
        AnimationDriver::instance().advance(duration - 32);
        QCOMPARE(button->hoverValue(), 1.0);
        const int full = fillAlpha();
        QVERIFY2(idle < partly && partly < full,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(idle).arg(partly).arg(full)));
        // 0.08 * 255 is 20.4, so the full ghost fill has an alpha of 20.
        QCOMPARE(full, qRound(0.08 * 255));

        pointerAway(&window.scope);
        AnimationDriver::instance().advance(32);
        const double falling = button->hoverValue();
        QVERIFY2(falling > 0.1 && falling < 0.95, qPrintable(QString::number(falling)));
        // A full duration on top of the 32 ms already passed, so the spring is certainly over and
        // the fill must be back at its idle alpha.
        AnimationDriver::instance().advance(duration);
        QCOMPARE(button->hoverValue(), 0.0);
        QCOMPARE(fillAlpha(), idle);

        // The press springs too: part-way shrunk after a frame, not at once.
        const QPoint centre = inWindow(button, button->rect().center());
        // Pressed without a release, so the press value can be followed all the way up; the
        // release below then lets it spring back to 0.
        QTest::mousePress(window.scope.windowHandle(), Qt::LeftButton, {}, centre);
        QCOMPARE(button->pressValue(), 0.0);
        AnimationDriver::instance().advance(32);
        QVERIFY(button->pressValue() > 0.0 && button->pressValue() < 1.0);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        QCOMPARE(button->pressValue(), 1.0);
        QTest::mouseRelease(window.scope.windowHandle(), Qt::LeftButton, {}, centre);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        QCOMPARE(button->pressValue(), 0.0);
    }

    // The fills of the table, read where the label does not reach, at rest and hovered.
    void variantFills_data() {
        // Five variants, two themes and two hover states make 20 rows. The primary variant has
        // none, since the expectation below does not describe its fill.
        QTest::addColumn<VVariant>("variant");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("hovered");
        for (const VVariant variant : {VVariant::destructive, VVariant::outline,
                                       VVariant::secondary, VVariant::ghost, VVariant::link}) {
            for (const bool dark : {false, true}) {
                for (const bool hovered : {false, true}) {
                    QTest::addRow("%s %s%s", variantTag(variant), dark ? "dark" : "light",
                                  hovered ? " hovered" : "")
                        << variant << dark << hovered;
                }
            }
        }
    }
    void variantFills() {
        QFETCH(VVariant, variant);
        QFETCH(bool, dark);
        QFETCH(bool, hovered);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        const QColor tint = dark ? QColor(Qt::white) : QColor(Qt::black);
        const auto at = [](QColor color, double alpha) {
            color.setAlphaF(float(alpha));
            return color;
        };
        const double h = hovered ? 1.0 : 0.0;
        QColor expected;
        // From rest to hover, outline goes from 0.5 to 0.64 in the light theme and from 0.07 to
        // 0.21 in the dark one, secondary from 0.07 to 0.13 and ghost from 0 to 0.08. Destructive
        // stays opaque and takes 8% of white. The default case serves the link, which has no fill.
        switch (variant) {
            case VVariant::destructive:
                expected = hovered ? mix(tokens.destructive, Qt::white, 0.08) : tokens.destructive;
                break;
            case VVariant::outline:
                expected = at(Qt::white, (dark ? 0.07 : 0.5) + 0.14 * h);
                break;
            case VVariant::secondary:
                expected = at(tint, 0.07 + 0.06 * h);
                break;
            case VVariant::ghost:
                expected = at(tint, 0.08 * h);
                break;
            default:
                expected = QColor(0, 0, 0, 0);
                break;
        }
        ButtonWindow window(800, tokens);
        QVERIFY(window.ready());
        VButton* button = window.add({.onPressed = [] {},
                                      .label = QStringLiteral("Apri"),
                                      .variant = variant,
                                      .size = VSize::normal});
        pointerAway(&window.scope);
        if (hovered)
            pointerOnto(button);
        // Carries the spring to its end, so the fill is read at hover 0 or 1 and not somewhere
        // between.
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        // Grabbed alone, over nothing: the fill as drawn, alpha included.
        const QColor fill = button->grab().toImage().pixelColor(6, button->height() / 2);
        // One step of tolerance covers the rounding of a fractional alpha to 8 bits.
        QVERIFY2(std::abs(fill.alpha() - expected.alpha()) <= 1,
                 qPrintable(fill.name(QColor::HexArgb) + u' ' + expected.name(QColor::HexArgb)));
        // A fully transparent pixel holds no colour to compare. At an alpha of 20, one step of a
        // premultiplied channel is worth about 13 after conversion (255 / 20), hence the wider
        // slack for faint fills.
        if (expected.alpha() > 0) {
            // Premultiplied at low alpha, the channels come back a few steps off.
            const int slack = expected.alpha() < 64 ? 12 : 2;
            QVERIFY2(
                std::abs(fill.red() - expected.red()) <= slack &&
                    std::abs(fill.green() - expected.green()) <= slack &&
                    std::abs(fill.blue() - expected.blue()) <= slack,
                qPrintable(fill.name(QColor::HexArgb) + u' ' + expected.name(QColor::HexArgb)));
        }
    }

    // A control at rest is drawn once and its picture copied; after any change it shows what
    // drawing it afresh shows, never the picture of what it was.
    void restingPictureFollowsChanges_data() {
        // The names are matched below, and those starting with "icon button" are checked on the
        // icon button instead of the text button.
        QTest::addColumn<QString>("change");
        for (const char* change :
             {"label", "variant", "size", "icon", "disabled", "theme", "width", "icon button",
              "icon button colour", "icon button theme", "icon button disabled"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void restingPictureFollowsChanges() {
        QFETCH(QString, change);
        ButtonWindow window(800);
        QVERIFY(window.ready());
        VButton* button = window.add({.onPressed = [] {},
                                      .label = QStringLiteral("Segna incassata"),
                                      .icon = lucide::kCheck,
                                      .variant = VVariant::outline});
        // Of a set width, so a change of label keeps the picture's size.
        button->setFixedWidth(220);
        // The base class is named because ButtonWindow::add hides its overload for ready-made
        // widgets.
        auto* icon = window.PointerWindow::add(new VIconButton(
            {.icon = lucide::kTrash2, .onPressed = [] {}, .tooltip = QStringLiteral("Elimina")}));
        pointerAway(&window.scope);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        // Both branches are cast to QWidget because the conditional operator needs one common
        // type.
        QWidget* changed = change.startsWith(u"icon button") ? static_cast<QWidget*>(icon)
                                                             : static_cast<QWidget*>(button);
        // Besides giving the reference, this first grab lets the button store its resting picture;
        // the change that follows has to make that picture invalid.
        const QImage before = changed->grab().toImage();
        if (change == u"label")
            button->setLabel(QStringLiteral("Segna pagata"));
        else if (change == u"variant")
            button->setVariant(VVariant::destructive);
        else if (change == u"size")
            button->setSize(VSize::sm);
        else if (change == u"icon")
            button->setIcon(lucide::kSave);
        else if (change == u"disabled")
            button->setOnPressed({});
        else if (change == u"theme" || change == u"icon button theme")
            window.scope.setTokens(VTokens::darkTokens());
        else if (change == u"width")
            button->setFixedWidth(button->width() + 40);
        else if (change == u"icon button")
            icon->setIcon(lucide::kPencil);
        else if (change == u"icon button colour")
            icon->setColor([](const VTokens& tokens) { return tokens.destructive; });
        else if (change == u"icon button disabled")
            icon->setOnPressed({});
        // Layout and theme changes have to take effect, and any spring they start has to end,
        // before the button is at rest again.
        window.settle();
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        const QImage shown = changed->grab().toImage();
        // The order matters: shown may come from the stored picture, and only after the cache is
        // emptied is fresh sure to be drawn anew. Clearing earlier would hide a stale picture.
        QPixmapCache::clear();
        const QImage fresh = changed->grab().toImage();
        // Proves that the change is visible at all. Without this a change without effect, such as
        // a row name no branch matches, would pass the comparison below.
        QVERIFY(fresh != before);
        QCOMPARE(shown, fresh);
    }

    // Under a surface that draws through a graphics effect (a popover's), the button is drawn
    // all the same.
    void isDrawnUnderASurfaceWithAnEffect() {
        // The plain fixture is enough, as the button sits inside a surface and is not added to the
        // window directly.
        test::PointerWindow window;
        QVERIFY(window.ready());
        auto* surface = new QWidget;
        // setGraphicsEffect hands the effect to the surface, which deletes it.
        surface->setGraphicsEffect(new PixmapEffect(surface));
        auto* row = new QHBoxLayout(surface);
        row->setContentsMargins(12, 12, 12, 12);
        auto* button = new VButton({.onPressed = [] {},
                                    .label = QStringLiteral("Vedi tutte"),
                                    .variant = VVariant::primary});
        row->addWidget(button);
        window.add(surface);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        // The whole window is grabbed, because grabbing the button alone would leave out the
        // effect on its parent.
        const QImage shot = window.scope.grab().toImage();
        const QPoint inside = button->mapTo(&window.scope, QPoint(8, button->height() / 2));
        const QColor drawn = shot.pixelColor(inside);
        const QColor page = window.scope.tokens().background;
        // If the button were missing, this point would show little but the page's background. The
        // three channel differences are summed, so the fill may stand out in any of them.
        QVERIFY2(std::abs(drawn.red() - page.red()) + std::abs(drawn.green() - page.green()) +
                         std::abs(drawn.blue() - page.blue()) >
                     60,
                 qPrintable(drawn.name() + u' ' + page.name()));
    }

    // Busy, the spinner takes the icon's place and turns on the animation clock.
    void busyShowsATurningSpinner() {
        ButtonWindow window;
        QVERIFY(window.ready());
        // The buttons made here differ in their icon alone, so any difference between their
        // pictures could come only from the icon.
        const auto busy = [&](char32_t icon) {
            return window.add({.onPressed = [] {},
                               .label = QStringLiteral("Accedi"),
                               .icon = icon,
                               .variant = VVariant::secondary,
                               .size = VSize::normal,
                               .loading = true});
        };
        VButton* first = busy(lucide::kSave);
        VButton* second = busy(lucide::kDownload);
        VButton* idle = window.add({.onPressed = [] {},
                                    .label = QStringLiteral("Accedi"),
                                    .icon = lucide::kSave,
                                    .variant = VVariant::secondary,
                                    .size = VSize::normal});
        pointerAway(&window.scope);
        // Neither icon is drawn: the two busy buttons look the same, and unlike the idle one.
        QCOMPARE(first->grab().toImage(), second->grab().toImage());
        QVERIFY(first->grab().toImage() != idle->grab().toImage());
        // Turning busy must not change the width, or the controls around the button would jump.
        QCOMPARE(first->size(), idle->size());

        const QImage before = first->grab().toImage();
        const QImage idleBefore = idle->grab().toImage();
        // Moves the clock by one tick of the spinner, the smallest step that has to change the
        // picture. The idle button, grabbed at the same moments, must stay as it was.
        AnimationDriver::instance().advance(kSpinnerPeriodMs / kSpinnerTicks);
        QVERIFY(first->grab().toImage() != before);
        QCOMPARE(idle->grab().toImage(), idleBefore);
        // The remainder is taken from the period itself, so both steps add up to exactly one turn
        // even if the division rounded, and the first picture must come back.
        AnimationDriver::instance().advance(kSpinnerPeriodMs - kSpinnerPeriodMs / kSpinnerTicks);
        QCOMPARE(first->grab().toImage(), before);
    }

    // The link's label is underlined while the pointer is on it.
    void linkUnderlinesOnHover() {
        ButtonWindow window;
        QVERIFY(window.ready());
        // This label has no letters reaching below the baseline, so the underline falls on rows
        // that the plain text leaves empty.
        VButton* link = window.add({.onPressed = [] {},
                                    .label = QStringLiteral("Dimenticato?"),
                                    .variant = VVariant::link,
                                    .size = VSize::sm});
        pointerAway(&window.scope);
        const QImage plain = link->grab().toImage();
        pointerOnto(link);
        // No advance() comes before this grab: the underline has to appear at once, without
        // waiting for the hover spring.
        const QImage underlined = link->grab().toImage();
        // The underline adds ink below the text, in the primary colour.
        const auto inkRows = [&](const QImage& image) {
            // Counts the rows holding at least one pixel more than half opaque, leaving at the
            // first one found. Alpha can stand for ink here because a link has no fill of its own.
            int rows = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y).alpha() > 128) {
                        ++rows;
                        break;
                    }
                }
            }
            return rows;
        };
        QVERIFY(inkRows(underlined) > inkRows(plain));
    }

    // Screen readers: a button named by its label that can be pressed.
    void accessibleAsButton() {
        ButtonWindow window;
        QVERIFY(window.ready());
        int presses = 0;
        VButton* button = window.add({.onPressed = [&] { ++presses; },
                                      .label = QStringLiteral("Nuovo cliente"),
                                      .variant = VVariant::primary,
                                      .size = VSize::normal});
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Nuovo cliente"));
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through the accessibility interface has to run the same action as a click.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(presses, 1);

        button->setLabel(QStringLiteral("Nuovo fornitore"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Nuovo fornitore"));
        // The plain label is emptied first, so the name can come only from the rich one, with its
        // markup removed.
        button->setLabel(QString());
        button->setRichLabel(QStringLiteral("Nuovo <b>cantiere</b>"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Nuovo cantiere"));
    }

    // A press whose action deletes the button (a dialog closing) ends cleanly.
    void actionMayDeleteTheButton() {
        ButtonWindow window;
        QVERIFY(window.ready());
        // Declared before the button exists so that the action can capture it by reference; by the
        // time of a press it has been assigned. QPointer turns null when the button is deleted,
        // which the check below relies on.
        QPointer<VButton> button;
        button = window.add({.onPressed = [&] { delete button.data(); },
                             .label = QStringLiteral("Chiudi"),
                             .variant = VVariant::secondary,
                             .size = VSize::normal});
        // The report has to come back even though the button is gone by then, so nothing after the
        // action may touch the button.
        QVERIFY(assistantClicks(QStringLiteral("Chiudi")));
        QVERIFY(!button);
        QVERIFY(offeredButtons().isEmpty());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestVButton)
#include "tst_v_button.moc"
