/*
 * Renders buttons in real windows, saves the pictures on request and checks chosen pixels against
 * colours worked out from the theme tokens. A board lays out variants, states and icon buttons in
 * one grid; two further tests build small rows of their own, for the focus ring and for a
 * phone-wide toolbar with a tooltip. The animation driver is shared by the whole run and set to a
 * manual clock at the start, so animations move only when a test advances it. The tests therefore
 * show and activate the window first, then give focus or move the pointer, then advance the clock
 * where an animation has to finish, and read pixels last.
 */
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_tooltip.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/palettes.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"

#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

using vellutara::test::Backdrop;

namespace {

// The label is returned without a parent; the caller has to add it to a layout, which gives it
// one. The size is set in pixels, so captions do not grow with the screen's font resolution.
QLabel* gridCaption(const QString& text, const VTokens& tokens) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.mutedForeground);
    label->setPalette(palette);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}

// The table is indexed by the enum's number, so its order has to follow the declaration of
// VVariant. A variant numbered 6 or higher would read past the end of the array.
const char* variantWord(VVariant variant) {
    static const char* names[] = {"primary",   "destructive", "outline",
                                  "secondary", "ghost",       "link"};
    return names[int(variant)];
}

// Sends an enter event by hand, and sendEvent delivers it before returning. The real pointer does
// not move, so several buttons can look hovered in one picture.
void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(4, 4), widget->mapToGlobal(QPointF(4, 4)),
                      widget->mapToGlobal(QPointF(4, 4)));
    QCoreApplication::sendEvent(widget, &enter);
}

// Every variant in every size, then the states, then icon buttons, on the page colour of
// one theme and palette.
struct ButtonBoard {
    // The scope is a member rather than a pointer, so the board's widgets live as long as the
    // board. The raw pointers below only point into that tree and must not be deleted by hand.
    VThemeScope scope;
    Backdrop* page = new Backdrop;
    QGridLayout* grid = new QGridLayout(page);
    // These three are the buttons whose pixels the test reads. The enabled and the disabled one
    // share label, icon, variant and size, so a difference in colour between them comes from the
    // disabled state alone.
    VButton* disabledPrimary = nullptr;
    VButton* enabledPrimary = nullptr;
    VButton* focused = nullptr;
    // The next free grid row, moved on by each section of the constructor: 0 for the captions, 1
    // to 6 for the variants, 7 for the state captions, 8 to 11 for the states, 12 for the icon
    // buttons. It ends at 13, the empty row that stretches.
    int row = 0;

    explicit ButtonBoard(const VTokens& tokens) : scope(tokens) {
        scope.setChild(page);
        grid->setContentsMargins(28, 28, 28, 28);
        grid->setHorizontalSpacing(22);
        grid->setVerticalSpacing(18);
        // Does nothing when called. It is passed because a button without onPressed is drawn
        // disabled.
        const auto action = [] {
        };

        grid->addWidget(gridCaption(QStringLiteral("variant"), tokens), row, 0);
        const QStringList sizes{QStringLiteral("normal"), QStringLiteral("sm"),
                                QStringLiteral("lg"), QStringLiteral("icon"),
                                QStringLiteral("no icon")};
        // Column 0 holds the row names, so the headings start one column further right.
        for (int column = 0; column < sizes.size(); ++column)
            grid->addWidget(gridCaption(sizes[column], tokens), row, column + 1);
        ++row;
        for (const VVariant variant : {VVariant::primary, VVariant::destructive, VVariant::outline,
                                       VVariant::secondary, VVariant::ghost, VVariant::link}) {
            grid->addWidget(gridCaption(QString::fromLatin1(variantWord(variant)), tokens), row, 0);
            int column = 1;
            for (const VSize size : {VSize::normal, VSize::sm, VSize::lg, VSize::icon}) {
                auto* button = new VButton(
                    {.onPressed = action,
                     .label = QStringLiteral("Salva"),
                     .icon = variant == VVariant::destructive ? lucide::kTrash2 : lucide::kSave,
                     .variant = variant,
                     .size = size});
                if (variant == VVariant::primary && size == VSize::normal)
                    enabledPrimary = button;
                // Left alignment keeps the button at its own width; without it the cell could
                // stretch it and the sizes would no longer compare.
                grid->addWidget(button, row, column++, Qt::AlignLeft);
            }
            // After the four sizes column stands at 5, so the button without an icon lands under
            // the last heading.
            grid->addWidget(new VButton({.onPressed = action,
                                         .label = QStringLiteral("Nuovo preventivo"),
                                         .variant = variant,
                                         .size = VSize::normal}),
                            row, column, Qt::AlignLeft);
            ++row;
        }

        grid->addWidget(gridCaption(QStringLiteral("states"), tokens), row, 0);
        const QStringList states{QStringLiteral("disabled"), QStringLiteral("loading"),
                                 QStringLiteral("hovered"), QStringLiteral("focused"),
                                 QStringLiteral("expand")};
        for (int column = 0; column < states.size(); ++column)
            grid->addWidget(gridCaption(states[column], tokens), row, column + 1);
        ++row;
        // The states are shown for four variants; destructive and link appear only in the table
        // above.
        for (const VVariant variant :
             {VVariant::primary, VVariant::outline, VVariant::secondary, VVariant::ghost}) {
            // Leaving out onPressed is what disables this button.
            auto* disabled = new VButton({.label = QStringLiteral("Salva"),
                                          .icon = lucide::kSave,
                                          .variant = variant,
                                          .size = VSize::normal});
            if (variant == VVariant::primary)
                disabledPrimary = disabled;
            // A loading button still has its callback, so what it shows comes from the loading
            // flag and not from being disabled.
            auto* loading = new VButton({.onPressed = action,
                                         .label = QStringLiteral("Accedi"),
                                         .variant = variant,
                                         .size = VSize::normal,
                                         .loading = true});
            auto* hovered = new VButton({.onPressed = action,
                                         .label = QStringLiteral("Scarica"),
                                         .icon = lucide::kDownload,
                                         .variant = variant,
                                         .size = VSize::normal});
            auto* focus = new VButton({.onPressed = action,
                                       .label = QStringLiteral("Aggiungi"),
                                       .icon = lucide::kPlus,
                                       .variant = variant,
                                       .size = VSize::normal});
            auto* wide = new VButton({.onPressed = action,
                                      .label = QStringLiteral("Aggiorna ora"),
                                      .icon = lucide::kDownload,
                                      .variant = variant,
                                      .size = VSize::normal,
                                      .expand = true});
            grid->addWidget(disabled, row, 1, Qt::AlignLeft);
            grid->addWidget(loading, row, 2, Qt::AlignLeft);
            grid->addWidget(hovered, row, 3, Qt::AlignLeft);
            grid->addWidget(focus, row, 4, Qt::AlignLeft);
            // No alignment here: the expanding button is meant to fill its cell, and column 5 is
            // the one that takes the spare width.
            grid->addWidget(wide, row, 5);
            // Sent after the button has joined the grid, so its position is mapped through the
            // page. No leave event follows, and the hover stays for the grab.
            hover(hovered);
            // Only one widget in a window can hold the keyboard focus, so just the primary button
            // of this column is kept for the test to focus; the others in it are drawn without a
            // ring.
            if (variant == VVariant::primary)
                focused = focus;
            ++row;
        }

        grid->addWidget(gridCaption(QStringLiteral("icon buttons"), tokens), row, 0);
        auto* icons = new QWidget;
        auto* line = new QHBoxLayout(icons);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        // The options come by value and are moved into the button. The hover is sent once the
        // button is in the line, as in the state rows.
        const auto add = [&](VIconButtonOptions options, bool hovered) {
            auto* button = new VIconButton(std::move(options));
            line->addWidget(button);
            if (hovered)
                hover(button);
        };
        add({.icon = lucide::kX, .onPressed = action, .tooltip = QStringLiteral("Chiudi")}, false);
        add({.icon = lucide::kX, .onPressed = action, .tooltip = QStringLiteral("Chiudi")}, true);
        add({.icon = lucide::kTrash2, .onPressed = action, .destructive = true}, false);
        add({.icon = lucide::kTrash2, .onPressed = action, .destructive = true}, true);
        // This one gets no callback, unlike the other five.
        add({.icon = lucide::kPlus, .size = 36, .iconSize = 18}, false);
        // The colour is given as a function of the tokens, so the same options follow whichever
        // theme and palette the board was built with.
        add({.icon = lucide::kPlus,
             .onPressed = action,
             .size = 24,
             .iconSize = 14,
             .color =
                 [](const VTokens& v) {
                     return v.mutedForeground;
                 }},
            true);
        line->addStretch(1);
        // Spans columns 1 to 5, so the width of the icon line does not widen the first size
        // column.
        grid->addWidget(icons, row, 1, 1, 5);
        ++row;
        // Spare height goes to the empty last row and spare width to column 5. Without this the
        // grid would spread its rows apart and move the buttons.
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(5, 1);

        scope.resize(1100, 640);
    }
};

// Each test builds its own window, but the animation driver is shared and its clock runs on from
// one test to the next. Tests therefore advance by a duration and do not count on an absolute
// time.
class TestButtonShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With the manual clock, time passes for the animations only through advance(), so a picture
    // is taken at the same point of an animation on a fast or a slow machine.
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    // Every variant × size and the states, light and dark, in two palettes; saved for a look
    // when VELLUTARA_SHOTS names a folder. What a picture cannot show by accident is checked:
    // the dimming of a disabled button, the glow under a primary one and the focus ring
    // outside its rectangle.
    void boardInBothThemesAndTwoPalettes_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("palette");
        // Two palettes in two themes make four rows. addRow builds the row name in printf style,
        // as in "dark ambra".
        for (const char* palette : {"indaco", "ambra"}) {
            QTest::addRow("light %s", palette) << false << QString::fromLatin1(palette);
            QTest::addRow("dark %s", palette) << true << QString::fromLatin1(palette);
        }
    }
    void boardInBothThemesAndTwoPalettes() {
        QFETCH(bool, dark);
        QFETCH(QString, palette);
        const VTokens tokens = test::paletteTokens(palette, dark);
        ButtonBoard board(tokens);
        board.scope.show();
        board.scope.activateWindow();
        // Keyboard focus takes effect only in an active window, so the test waits here before it
        // sets the focus.
        QVERIFY(QTest::qWaitForWindowActive(&board.scope));
        // The Tab reason matters: the ring belongs to focus that came from the keyboard.
        board.focused->setFocus(Qt::TabFocusReason);
        // Moves the clock a whole snappy spring ahead, so animations of that length have reached
        // their end, then lets waiting events be handled before the grab.
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        QCoreApplication::processEvents();

        const QImage shot = board.scope.grab().toImage();
        // Reads the colour at a point given in the widget's own coordinates. The point may lie
        // outside the widget, as with y at -3, because it is mapped into the whole window. Logical
        // positions are used as image pixels, which holds at a device pixel ratio of 1.
        const auto at = [&](QWidget* widget, QPoint point) {
            return shot.pixelColor(widget->mapTo(&board.scope, point));
        };

        const QString name =
            QStringLiteral("buttons-%1-%2.png")
                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), palette);
        VERIFY_SHOT(test::themeFault(shot, dark));
        // Saved before the pixel checks, since a failed check leaves the function and the picture
        // is then most useful.
        QVERIFY(test::saveShot(shot, name));

        // Disabled: the same fill at 45% over the page, so nearer the page colour.
        const QPoint inside(6, board.enabledPrimary->height() / 2);
        const QColor enabled = at(board.enabledPrimary, inside);
        const QColor disabled = at(board.disabledPrimary, inside);
        const QColor page = tokens.background;
        // Sum of the three channel differences, from 0 to 765. On a white page a grey fill of 100
        // is 465 away; at 45% it becomes about 185 and is only 210 away, so the disabled button
        // has to come out nearer.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        QVERIFY2(distance(disabled, page) < distance(enabled, page),
                 qPrintable(disabled.name() + QLatin1Char(' ') + enabled.name()));

        // The glow reaches below the primary button's rectangle.
        const QPoint under(board.enabledPrimary->width() / 2, board.enabledPrimary->height() + 4);
        // Any difference from the page colour counts, so this shows that a glow is there but not
        // how strong it is. The rows are 18 pixels apart, so a point 4 pixels down still lies in
        // the gap and not on the next button.
        QVERIFY(at(board.enabledPrimary, under) != page);

        // The focus ring is drawn outside the focused button, in the ring colour (translucent
        // in the palettes) over the page.
        const QColor ring = at(board.focused, QPoint(board.focused->width() / 2, -3));
        // Ordinary alpha blending, channel by channel: page × (1 − alpha) + ring × alpha. A page
        // value of 1.0 under a ring value of 0.4 at alpha 0.5 gives 0.7.
        const double alpha = tokens.ring.alphaF();
        const QColor expected =
            QColor::fromRgbF(float(page.redF() * (1 - alpha) + tokens.ring.redF() * alpha),
                             float(page.greenF() * (1 - alpha) + tokens.ring.greenF() * alpha),
                             float(page.blueF() * (1 - alpha) + tokens.ring.blueF() * alpha));
        // The limit of 40 is for the three channels together, about 13 each, so small blending
        // differences do not fail the test.
        QVERIFY2(distance(ring, expected) < 40, qPrintable(ring.name() + u' ' + expected.name()));
    }

    // A phone-wide toolbar: the outline and small buttons show their icon alone, the primary
    // one keeps its label, and a collapsed button's tooltip is shown below it.
    // A button without a shadow still draws its focus ring outside its rectangle while the
    // keyboard holds it, and leaves nothing there once the focus moves on.
    void ringOfAShadowlessButton_data() {
        // The variant travels as an int and is turned back into VVariant where the button is made.
        QTest::addColumn<int>("variant");
        QTest::newRow("outline") << int(VVariant::outline);
        QTest::newRow("ghost") << int(VVariant::ghost);
        QTest::newRow("secondary") << int(VVariant::secondary);
    }
    void ringOfAShadowlessButton() {
        QFETCH(int, variant);
        const VTokens tokens = VTokens::light();
        VThemeScope scope(tokens);
        auto* page = new Backdrop;
        auto* line = new QHBoxLayout(page);
        line->setContentsMargins(28, 28, 28, 28);
        line->setSpacing(22);
        // Makes two buttons of the same variant: one is measured, the other is there to take the
        // focus away from it.
        const auto make = [&](const QString& label) {
            auto* button = new VButton({.onPressed = [] {},
                                        .label = label,
                                        .icon = lucide::kPlus,
                                        .variant = VVariant(variant)});
            line->addWidget(button, 0, Qt::AlignLeft);
            return button;
        };
        VButton* button = make(QStringLiteral("Segna incassata"));
        VButton* other = make(QStringLiteral("Visualizza"));
        line->addStretch(1);
        scope.setChild(page);
        scope.resize(520, 110);
        scope.show();
        scope.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&scope));
        // What the window shows, not a fresh rendering: a ring left behind on screen counts.
        const auto above = [&] {
            // Pending paint events have to be handled first, or the screen would still show the
            // state before the last focus change.
            QCoreApplication::processEvents();
            const QImage shot = scope.screen()->grabWindow(scope.winId()).toImage();
            return shot.pixelColor(button->mapTo(&scope, QPoint(button->width() / 2, -3)));
        };
        const QColor bare = above();
        // The starting colour must be exactly the page's. It then serves as the base for the
        // expected blend and as the value to return to at the end.
        QCOMPARE(bare, tokens.background);

        // The window hands its first control the focus without a ring; the keyboard brings it.
        other->setFocus(Qt::TabFocusReason);
        // The focus goes to the other button first because this one may already hold it from the
        // window's activation, and setFocus on a widget that has the focus does nothing, so the
        // Tab reason would not arrive.
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->showsFocusRing());
        const QColor ring = above();
        const double alpha = tokens.ring.alphaF();
        // The same alpha blending as in the board test, for one channel: under is what was there
        // before, ink is the ring.
        const auto blend = [&](double under, double ink) {
            return float(under * (1 - alpha) + ink * alpha);
        };
        const QColor expected = QColor::fromRgbF(blend(bare.redF(), tokens.ring.redF()),
                                                 blend(bare.greenF(), tokens.ring.greenF()),
                                                 blend(bare.blueF(), tokens.ring.blueF()));
        const int distance = std::abs(ring.red() - expected.red()) +
                             std::abs(ring.green() - expected.green()) +
                             std::abs(ring.blue() - expected.blue());
        QVERIFY2(distance < 40, qPrintable(ring.name() + u' ' + expected.name()));

        other->setFocus(Qt::TabFocusReason);
        // Confirms that the focus really moved before the old place is read; otherwise the next
        // check could fail for the wrong reason.
        QVERIFY(other->showsFocusRing());
        // An exact comparison, unlike the tolerance of 40 used for the ring, so even a faint
        // remainder fails.
        QCOMPARE(above(), bare);
    }

    void phoneRowWithTooltip_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void phoneRowWithTooltip() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        VThemeScope scope(tokens);
        auto* page = new Backdrop;
        scope.setChild(page);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        column->addLayout(row);
        column->addStretch(1);
        const auto action = [] {
        };
        // The four buttons cover the cases of collapsing: outline at normal size and primary at
        // small size give up their label, primary at normal size keeps it, and a small one keeps
        // it because of keepLabel.
        auto* filter = new VButton({.onPressed = action,
                                    .label = QStringLiteral("Filtra"),
                                    .icon = lucide::kDownload,
                                    .variant = VVariant::outline,
                                    .size = VSize::normal});
        auto* add = new VButton({.onPressed = action,
                                 .label = QStringLiteral("Aggiungi"),
                                 .icon = lucide::kPlus,
                                 .variant = VVariant::primary,
                                 .size = VSize::sm});
        auto* save = new VButton({.onPressed = action,
                                  .label = QStringLiteral("Salva"),
                                  .icon = lucide::kSave,
                                  .variant = VVariant::primary,
                                  .size = VSize::normal});
        auto* kept = new VButton({.keepLabel = true,
                                  .onPressed = action,
                                  .label = QStringLiteral("Esporta"),
                                  .icon = lucide::kDownload,
                                  .variant = VVariant::secondary,
                                  .size = VSize::sm});
        for (VButton* button : {filter, add, kept, save}) row->addWidget(button);
        row->addStretch(1);
        // The narrow width is what makes the labels collapse; no option on the buttons asks for
        // it.
        scope.resize(402, 200);
        scope.show();
        scope.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&scope));

        QVERIFY(filter->isCollapsed() && add->isCollapsed());
        QVERIFY(!save->isCollapsed() && !kept->isCollapsed());
        // A collapsed button is a square of 42, while the labelled ones keep the height of their
        // size: 44 for normal and 38 for small.
        QCOMPARE(filter->size(), QSize(42, 42));
        QCOMPARE(save->height(), 44);
        QCOMPARE(kept->height(), 38);

        // The place where the tip is expected: from 8 pixels below the button, as wide as the
        // button and 20 high, which makes 42 × 20 = 840 pixels.
        const QRect below(filter->mapTo(&scope, QPoint(0, filter->height() + 8)),
                          QSize(filter->width(), 20));
        // Taken before the pointer moves, as the picture without a tip to compare against.
        const QImage before = scope.grab().toImage();
        // The pointer is first put in the bottom left corner, so that the next move really enters
        // the button even if it was resting there.
        QTest::mouseMove(scope.windowHandle(), QPoint(2, scope.height() - 2));
        // Goes through the window and so through Qt's own pointer handling, unlike the enter event
        // that hover() sends by hand.
        QTest::mouseMove(scope.windowHandle(), filter->mapTo(&scope, filter->rect().center()));
        // One step covers both the waiting time and the spring, so the tip has appeared and
        // settled.
        AnimationDriver::instance().advance(VTooltip::kShowDelayMs + VSpring::bouncy.duration());
        // The pointer is tested first, so a tip that was not created fails the check instead of
        // being dereferenced.
        QVERIFY(filter->tooltip() && filter->tooltip()->state() == VTooltip::State::Shown);
        const QImage shot = scope.grab().toImage();
        // The tip now covers most of the place below the button.
        int changed = 0;
        // bottom() and right() of a QRect are the last row and column inside it, hence <= in both
        // loops.
        for (int y = below.top(); y <= below.bottom(); ++y) {
            for (int x = below.left(); x <= below.right(); ++x) {
                const QColor now = shot.pixelColor(x, y);
                const QColor was = before.pixelColor(x, y);
                // A pixel counts as changed when its lightness, from 0 to 255, moves by more than
                // 20, which leaves out small variations.
                changed += std::abs(now.lightness() - was.lightness()) > 20;
            }
        }
        // More than half of the 840 pixels, so at least 421, must have changed. On failure the
        // count is printed.
        QVERIFY2(changed > below.width() * below.height() / 2,
                 qPrintable(QString::number(changed)));

        const QString name = QStringLiteral("buttons-phone-%1-indaco.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        VERIFY_SHOT(test::themeFault(shot, dark));
        QVERIFY(test::saveShot(shot, name));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestButtonShots)
#include "tst_button_shots.moc"
