/*
 * Checks small display widgets by laying them out in a themed window and reading back their
 * geometry, pixels and accessible names. Most tests build a CardScene, which shows the content
 * over white and settles the layout, so sizes and colours can be read right after its constructor.
 * Colours are compared with the tokens given to the scene, at points found by mapping a widget's
 * origin into the grabbed window. Animation time is moved by hand on one driver that the tests
 * share, so a spinner test cannot assume that the clock starts at zero.
 */
#include "controls/activity_spinner.h"
#include "controls/v_avatar.h"
#include "controls/v_badge_ui.h"
#include "controls/v_card.h"
#include "controls/v_separator.h"
#include "controls/v_spinner.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "pixel_colours.h"
#include "shots.h"
#include "suite_main.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

using vellutara::test::Backdrop;
using vellutara::test::paintOver;

namespace {

// A themed window with a white backdrop; `content` is laid out in it at its preferred size,
// top-left, with room around it.
struct CardScene {
    // The scope is the window itself: tests grab it for pixels and map widget origins into it.
    std::unique_ptr<VThemeScope> scope;
    Backdrop* backdrop;

    CardScene(const VTokens& tokens, QWidget* content, QSize size = {600, 500})
        : scope(std::make_unique<VThemeScope>(tokens)), backdrop(new Backdrop(Qt::white)) {
        auto* layout = new QVBoxLayout(backdrop);
        layout->setContentsMargins(20, 20, 20, 20);
        // Adding the content makes it a child of the backdrop. Without the alignment the layout
        // would stretch it to the full 560 px between the margins (600 - 2 × 20) and its own width
        // could not be checked.
        layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch();
        scope->setChild(backdrop);
        scope->resize(size);
        scope->show();
        // Showing and resizing leave layout requests in the event queue; delivering them here
        // makes the geometry final before a test reads it.
        QCoreApplication::sendPostedEvents();
    }
};

// A filler with a known height that is free to grow wider than 100 px, so a card's effect on its
// width can be seen. It has no parent until it is placed in something.
QWidget* block(int height) {
    auto* widget = new QWidget;
    widget->setFixedHeight(height);
    widget->setMinimumWidth(100);
    return widget;
}

// `in` has to be an ancestor of `widget`, as mapTo requires.
int top(QWidget* widget, QWidget* in) {
    return widget->mapTo(in, QPoint(0, 0)).y();
}

class TestCards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // Time now moves only through advance(), so a slow machine cannot add steps to an
        // animation between two checks.
        AnimationDriver::instance().setManualClock(true);
    }

    // 24 px above and below the column, 16 px between children and none before the first;
    // each child as wide as the card.
    void cardColumn_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("one child") << 1;
        QTest::newRow("two children") << 2;
        QTest::newRow("three children") << 3;
    }
    void cardColumn() {
        QFETCH(int, count);
        QList<QWidget*> children;
        // The heights differ (30, 40, 50), so children placed in the wrong order would give wrong
        // positions.
        for (int i = 0; i < count; ++i) children << block(30 + 10 * i);
        auto* card = new VCard(children);
        CardScene scene(VTokens::light(), card);

        // With three children the tops are 24, 70 and 126, and the loop leaves 126 + 50 + 16 = 192
        // here.
        int expectedTop = 24;
        for (QWidget* child : children) {
            QCOMPARE(top(child, card), expectedTop);
            QCOMPARE(child->mapTo(card, QPoint(0, 0)).x(), 0);
            QCOMPARE(child->width(), card->width());
            expectedTop += child->height() + 16;
        }
        // The loop adds a gap after the last child as well, so it is taken off before the bottom
        // space: 192 - 16 + 24 = 200 for three children.
        QCOMPARE(card->height(), expectedTop - 16 + 24);
        QCOMPARE(card->items(), children);
        QCOMPARE(card->style().radius, 24.0);
        QCOMPARE(card->style().highlightTop, 0.4);
        QCOMPARE(card->style().highlightBottom, 0.12);
        QVERIFY(card->style().shadows.isEmpty());
        QVERIFY(!card->style().fill);
    }

    // CardScene would give the card its preferred width. Here the layout has no margins and no
    // alignment, so the card is offered the window's whole 900 px and has to stop by itself.
    void cardIsAtMost384Wide() {
        auto* card = new VCard({block(40)});
        VThemeScope scope(VTokens::light());
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card);
        scope.setChild(holder);
        scope.resize(900, 400);
        scope.show();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(card->width(), 384);
    }

    // Title and description 8 px apart with 24 px of room at the sides; line boxes of
    // 1.1 × 19 and 20 px, however the fonts measure.
    void headerLayout() {
        // Long enough to wrap inside the card, which the check for at least two lines of 20 px
        // below depends on.
        const QString description = QStringLiteral(
            "Inserisci l’e-mail e la password del tuo account per entrare nell’area riservata "
            "della tua azienda.");
        auto* header = new VCardHeader(QStringLiteral("Accedi"), description);
        auto* content = new VCardContent(block(50));
        auto* card = new VCard({header, content});
        CardScene scene(VTokens::light(), card);

        QWidget* title = header->titleWidget();
        QWidget* text = header->description();
        QCOMPARE(title->geometry().topLeft(), QPoint(24, 0));
        QCOMPARE(title->width(), card->width() - 48);
        // 1.1 × 19 is 20.9, rounded up to a whole pixel.
        QCOMPARE(title->height(), 21);
        // QRect's bottom() is the last row inside, one less than top plus height. With a title of
        // 21 px that is 20, so the description starts at 20 + 1 + 8 = 29.
        QCOMPARE(text->y(), title->geometry().bottom() + 1 + 8);
        QCOMPARE(text->x(), 24);
        QVERIFY2(text->height() >= 40 && text->height() % 20 == 0,
                 qPrintable(QString::number(text->height())));
        QCOMPARE(header->height(), 21 + 8 + text->height());
        QCOMPARE(content->child()->mapTo(card, QPoint(0, 0)).x(), 24);
        QCOMPARE(content->child()->width(), card->width() - 48);
        // The card's top space, the header and the gap between two children, as in cardColumn().
        QCOMPARE(top(content, card), 24 + header->height() + 16);

        // The title reads as text, in the foreground colour; the description in the muted one.
        const QImage image = title->grab().toImage();
        // Smoothed edges of letters are blends, so the search is for a single pixel in the exact
        // foreground colour and stops at the first one.
        bool titleInk = false;
        for (int y = 0; y < image.height() && !titleInk; ++y) {
            for (int x = 0; x < image.width() && !titleInk; ++x)
                titleInk = image.pixelColor(x, y) == VTokens::light().foreground;
        }
        QVERIFY(titleInk);
    }

    // Another kind of description takes the description's font and muted colour.
    void headerRestylesAWidgetDescription() {
        auto* label = new QLabel(QStringLiteral("Ti invieremo un link"));
        auto* header = new VCardHeader(QStringLiteral("Password dimenticata"), label);
        CardScene scene(VTokens::darkTokens(), new VCard({header}));
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 VTokens::darkTokens().mutedForeground);
        QCOMPARE(label->font().pixelSize(), 14);
        // Changing the tokens while the label is on show must recolour it, so the header cannot
        // set the colour just once when it is built.
        scene.scope->setTokens(VTokens::light());
        QCOMPARE(label->palette().color(QPalette::WindowText), VTokens::light().mutedForeground);
    }

    void badgeSizes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("compact");
        // Widths are given as a range because they depend on how the font measures the text; equal
        // bounds, as for the circle, demand one exact size.
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::newRow("compact one digit: circle") << "3" << true << QSize(17, 17) << QSize(17, 17);
        // The least width is 18, one more than the height, so a second digit has to turn the
        // circle into a pill.
        QTest::newRow("compact two digits: wider")
            << "12" << true << QSize(18, 17) << QSize(30, 17);
        QTest::newRow("status word") << "collegato" << false << QSize(60, 20) << QSize(90, 21);
    }
    void badgeSizes() {
        QFETCH(QString, text);
        QFETCH(bool, compact);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        VBadgeUi badge(text, false, compact);
        const QSize size = badge.sizeHint();
        QVERIFY2(size.width() >= minimum.width() && size.width() <= maximum.width() &&
                     size.height() >= minimum.height() && size.height() <= maximum.height(),
                 qPrintable(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())));
        // The height is the font's line height plus 6 px, rounded up. The font is built here with
        // the same family, size and weight the badge is expected to use, so the two must change
        // together.
        if (!compact) {
            QFont font(QStringLiteral("Inter"));
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            QCOMPARE(size.height(), int(std::ceil(QFontMetricsF(font).height() + 6)));
        }
    }

    // Tabular figures: every count of the same length is as wide as any other.
    void badgeDigitsAreTabular() {
        // "1" is the narrowest digit in most proportional fonts, so "11" as the reference would
        // differ from "88" if the figures were not tabular.
        const int width = VBadgeUi(QStringLiteral("11"), false, true).sizeHint().width();
        for (const char* count : {"00", "47", "88", "99"})
            QCOMPARE(VBadgeUi(QString::fromLatin1(count), false, true).sizeHint().width(), width);
        QVERIFY(VBadgeUi(QStringLiteral("111"), false, true).sizeHint().width() > width);
    }

    // The pill is the primary colour, or the destructive one whatever the text says, in the
    // shade of it that is dark enough under the white text.
    void badgeColour_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("destructive");
        QTest::newRow("light, primary") << false << ""
                                        << "collegato" << false;
        QTest::newRow("light, destructive") << false << ""
                                            << "errore" << true;
        // "testato" is not an error word, which shows that the flag alone makes the badge
        // destructive.
        QTest::newRow("dark, destructive") << true << ""
                                           << "testato" << true;
        QTest::newRow("palette primary") << true << "ambra"
                                         << "12" << false;
    }
    void badgeColour() {
        QFETCH(bool, dark);
        QFETCH(QString, palette);
        QFETCH(QString, text);
        QFETCH(bool, destructive);
        VTokens tokens = dark ? VTokens::darkTokens() : VTokens::light();
        // A name that is not among the palettes gives null and leaves the plain tokens; "ambra"
        // replaces them with its dark or light half, matching the base chosen above.
        if (const PaletteDef* def = kPalettes.find(palette))
            tokens = tokens.withPalette(dark ? def->dark : def->light);
        auto* badge = new VBadgeUi(text, destructive);
        CardScene scene(tokens, badge);
        // The whole window is grabbed, not the badge alone, so that the backdrop can be seen at
        // the badge's corners.
        const QImage image = scene.scope->grab().toImage();
        const QPoint origin = badge->mapTo(scene.scope.get(), QPoint(0, 0));
        const int middle = badge->height() / 2;
        const QColor expected = tone::underWhite(destructive ? tokens.destructive : tokens.primary);
        // Both points lie five columns in from an end at half height, past the rounding and before
        // the text. In a badge 60 px wide they are columns 5 and 54, the last column being 59.
        QCOMPARE(image.pixelColor(origin + QPoint(5, middle)), expected);
        QCOMPARE(image.pixelColor(origin + QPoint(badge->width() - 6, middle)), expected);
        // The ends are round: the corners show the backdrop.
        QCOMPARE(image.pixelColor(origin), QColor(Qt::white));
    }

    // A white disc with its initials in the middle and a faint shadow below.
    void avatar() {
        auto* avatar = new VAvatar(QStringLiteral("MR"));
        // Dark tokens on purpose: the disc has to stay white where the theme is not.
        CardScene scene(VTokens::darkTokens(), avatar);
        QCOMPARE(avatar->size(), QSize(32, 32));
        const QImage image = scene.scope->grab().toImage();
        const QPoint origin = avatar->mapTo(scene.scope.get(), QPoint(0, 0));

        double sumX = 0;
        double sumY = 0;
        int ink = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Dark pixels are taken as the initials. Half a pixel is added to measure from
                // pixel centres, so ink filling columns 15 and 16 equally averages (15.5 + 16.5) /
                // 2 = 16, the middle of the disc.
                if (image.pixelColor(origin + QPoint(x, y)).red() < 160) {
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    ++ink;
                }
            }
        }
        // Shows that initials were drawn at all, and keeps the divisions below from dividing by
        // zero.
        QVERIFY(ink > 15);
        QVERIFY(std::abs(sumX / ink - 16) < 2.0);
        QVERIFY(std::abs(sumY / ink - 16) < 2.0);
        QCOMPARE(image.pixelColor(origin + QPoint(16, 2)), QColor(Qt::white));
        // Row 32 is the first one under the disc. The shadow there must be visible but faint,
        // between 200 and 250, and twelve rows further down it must have ended.
        const QColor below = image.pixelColor(origin + QPoint(16, 32));
        QVERIFY2(below.red() < 250, qPrintable(below.name()));
        QVERIFY(below.red() > 200);
        QCOMPARE(image.pixelColor(origin + QPoint(16, 44)), QColor(Qt::white));
    }

    // The spinner steps on the animation clock while shown, and not at all while hidden.
    void spinnerRunsOnlyWhileShown() {
        auto& driver = AnimationDriver::instance();
        // The driver is shared by the whole run, so later counts are compared with this one and
        // not with zero.
        const int tickersBefore = driver.tickerCount();
        auto* holder = new QWidget;
        auto* spinner = new VSpinner(16, holder);
        CardScene scene(VTokens::light(), holder);
        QVERIFY(spinner->isRunning());
        // The tick number wraps round, so the difference can be negative; adding a full turn first
        // corrects it. With 8 ticks, going from 6 to 1 gives (1 - 6 + 8) % 8 = 3 steps.
        const auto stepsFrom = [&](int tick) {
            return (spinner->activeTick() - tick + kSpinnerTicks) % kSpinnerTicks;
        };
        const qint64 stepMs = kSpinnerPeriodMs / kSpinnerTicks;
        // The clock may stand anywhere after earlier tests. With steps of 125 ms and the clock at
        // 300 it is 50 ms into a step, so this adds 75; otherwise the 130 ms below could cross two
        // boundaries and count as two steps.
        driver.advance(stepMs - driver.now() % stepMs);  // to the start of a step
        const int start = spinner->activeTick();
        driver.advance(130);
        QCOMPARE(stepsFrom(start), 1);
        driver.advance(875);
        QCOMPARE(stepsFrom(start), 0);  // one full turn a second

        // Only the parent is hidden, which must stop the spinner too. It has to leave the driver
        // altogether, not just stay still, or hidden spinners would keep the clock busy.
        holder->hide();
        QVERIFY(!spinner->isRunning());
        QCOMPARE(driver.tickerCount(), tickersBefore);
        const int resting = spinner->activeTick();
        driver.advance(300);
        QCOMPARE(spinner->activeTick(), resting);
        holder->show();
        QVERIFY(spinner->isRunning());
        // Taken again after showing, so the check does not depend on which tick the spinner
        // resumes from.
        const int shown = spinner->activeTick();
        driver.advance(250);
        QCOMPARE(stepsFrom(shown), 2);
        // Deleted while it is still shown and running: the destructor has to remove the ticker, or
        // the driver would go on calling a spinner that is gone.
        delete holder;
        QCOMPARE(driver.tickerCount(), tickersBefore);
    }

    // The bright tick drawn is the one the spinner is at, in the muted colour.
    void spinnerDrawsTheBrightTick() {
        auto* spinner = new VSpinner(24);
        CardScene scene(VTokens::light(), spinner);
        const QPoint origin = spinner->mapTo(scene.scope.get(), QPoint(0, 0));
        auto& driver = AnimationDriver::instance();
        for (int step = 0; step < 3; ++step) {
            const QImage image = scene.scope->grab().toImage();
            int darkest = -1;
            // Above the highest red value, 255, so the first tick looked at replaces it.
            int darkestValue = 1000;
            for (int i = 0; i < kSpinnerTicks; ++i) {
                // Tick 0 is at the top and the numbers go clockwise, sampled 8 px from the centre
                // of the 24 px spinner. With 8 ticks, tick 2 has sine 1 and cosine 0, which is the
                // point (20, 12), to the right of the centre.
                const double angle = i * 2 * M_PI / kSpinnerTicks;
                const QPoint point =
                    origin + QPoint(int(12 + 8 * std::sin(angle)), int(12 - 8 * std::cos(angle)));
                // Over white the most opaque tick in the muted colour is the darkest, so the
                // "bright" tick is found by the lowest value.
                const int value = image.pixelColor(point).red();
                if (value < darkestValue) {
                    darkestValue = value;
                    darkest = i;
                }
            }
            QCOMPARE(darkest, spinner->activeTick());
            // Moves on by several ticks, so that the match is checked at more than one place on
            // the circle.
            driver.advance(375);
        }
    }

    void separator() {
        auto* separator = new VSeparator;
        CardScene scene(VTokens::light(), separator);
        QCOMPARE(separator->size(), QSize(1, 24));
        const QImage image = scene.scope->grab().toImage();
        const QPoint origin = separator->mapTo(scene.scope.get(), QPoint(0, 0));
        // The border colour may be translucent, so the expected pixel is that colour painted over
        // the white backdrop, not the token itself.
        const QColor expected = paintOver(Qt::white, VTokens::light().border);
        QCOMPARE(image.pixelColor(origin + QPoint(0, 12)), expected);
        QCOMPARE(image.pixelColor(origin + QPoint(1, 12)), QColor(Qt::white));
    }

    // What a screen reader hears: badge words and card texts, and what the others are.
    void accessibility() {
        auto* header = new VCardHeader(QStringLiteral("Accedi"), QStringLiteral("Bentornato"));
        auto* badge = new VBadgeUi(QStringLiteral("errore"), true);
        auto* avatar = new VAvatar(QStringLiteral("MR"));
        auto* spinner = new VSpinner(16);
        auto* separator = new VSeparator;
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        for (QWidget* widget : {static_cast<QWidget*>(header), static_cast<QWidget*>(badge),
                                static_cast<QWidget*>(avatar), static_cast<QWidget*>(spinner),
                                static_cast<QWidget*>(separator)}) {
            layout->addWidget(widget);
        }
        auto* card = new VCard({holder});
        CardScene scene(VTokens::light(), card);

        // Ties a widget to the role and name it must report. An empty name in the table is an
        // expectation as well: the spinner, separator and card have no words of their own.
        struct Expectation {
            QWidget* widget;
            QAccessible::Role role;
            QString name;
        };
        const Expectation expectations[] = {
            {header->titleWidget(), QAccessible::StaticText, QStringLiteral("Accedi")},
            {header->description(), QAccessible::StaticText, QStringLiteral("Bentornato")},
            {badge, QAccessible::StaticText, QStringLiteral("errore")},
            {avatar, QAccessible::StaticText, QStringLiteral("MR")},
            {spinner, QAccessible::Animation, QString()},
            {separator, QAccessible::Separator, QString()},
            {card, QAccessible::Grouping, QString()},
        };
        for (const Expectation& expected : expectations) {
            QAccessibleInterface* interface =
                QAccessible::queryAccessibleInterface(expected.widget);
            QVERIFY(interface);
            QVERIFY2(interface->role() == expected.role, qPrintable(expected.name));
            QCOMPARE(interface->text(QAccessible::Name), expected.name);
        }
        // The interface has already been asked for once with the old text, so this shows that the
        // name is read from the badge each time and not kept from the first query.
        badge->setText(QStringLiteral("collegato"));
        QCOMPARE(QAccessible::queryAccessibleInterface(badge)->text(QAccessible::Name),
                 QStringLiteral("collegato"));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestCards)
#include "tst_cards.moc"
