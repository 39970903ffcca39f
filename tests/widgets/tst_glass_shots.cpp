// A window of glass over the aurora, in both themes and two palettes: the drawing checked on
// a few pixels and, when VELLUTARA_SHOTS names a folder, saved there to be looked at.

#include "controls/v_avatar.h"
#include "controls/v_badge_ui.h"
#include "controls/v_card.h"
#include "controls/v_separator.h"
#include "controls/v_spinner.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/glass.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vellutara;

namespace {

// Packs the items at their own widths from the left, since the trailing stretch takes the spare
// room. The row comes back without a parent: its layout adopts the items, and the caller must put
// the row into another widget, which then owns it.
QWidget* rowOf(std::initializer_list<QWidget*> items, int spacing = 8) {
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
    layout->addStretch();
    return widget;
}

// Hands the destructive badge back through the pointer because the test later samples its colour.
// The badge itself belongs to the returned widget tree, so the caller must not delete it.
QWidget* bar(VBadgeUi** destructiveBadge) {
    auto* badge = new VBadgeUi(QStringLiteral("errore"), true);
    *destructiveBadge = badge;
    auto* title = new QLabel(QStringLiteral("Cantieri"));
    title->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Inter"));
    // A size in pixels, unlike one in points, does not change with the screen's DPI, which keeps
    // the picture repeatable.
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* content = rowOf({title, new VSeparator, new VSpinner(16), new VSeparator,
                           new VBadgeUi(QStringLiteral("3"), false, true),
                           new VBadgeUi(QStringLiteral("12"), true, true), new VSeparator, badge,
                           new VAvatar(QStringLiteral("MR"))},
                          12);
    // The row has zero margins of its own, so the space between glass and content comes from this
    // wrapper's layout.
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->addWidget(content);
    return new VGlass(22, padded);
}

VCard* signInCard() {
    auto* badges =
        rowOf({new VBadgeUi(QStringLiteral("collegato")), new VBadgeUi(QStringLiteral("testato")),
               new VBadgeUi(QStringLiteral("errore"), true)});
    return new VCard(
        {new VCardHeader(QStringLiteral("Accedi"),
                         QStringLiteral("Inserisci l’e-mail e la password del tuo account per "
                                        "entrare nell’area della tua azienda.")),
         new VCardContent(badges),
         new VCardContent(
             rowOf({new VSpinner(20), new VSeparator, new VAvatar(QStringLiteral("AB"))}))});
}

GlassSurface* dialog() {
    auto* inner = new VCard(
        {new VCardHeader(QStringLiteral("Conferma"),
                         QStringLiteral("Il documento è stato inviato.")),
         new VCardContent(rowOf({new VBadgeUi(QStringLiteral("inviato")), new VSpinner(12)}))});
    // Replaces the card's style after it is built, which is how this surface gets a radius and
    // shadow of its own while its content stays that of an ordinary card.
    inner->setStyle({.radius = 26, .padding = {0, 24, 0, 24}, .shadows = {floatingShadow()}});
    return inner;
}

// Only scope owns anything here. The other two point at widgets inside its tree, so they are valid
// just as long as scope lives; moving the struct leaves the widgets where they are.
struct GlassWindow {
    std::unique_ptr<VThemeScope> scope;
    AuroraBackground* aurora;
    VBadgeUi* destructive;
};

GlassWindow makeWindow(const VTokens& tokens) {
    GlassWindow window{std::make_unique<VThemeScope>(tokens), new AuroraBackground, nullptr};
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(32, 24, 32, 32);
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(36);
    // The bar spans the three columns that the cards of the next row fill one by one.
    grid->addWidget(bar(&window.destructive), 0, 0, 1, 3);
    grid->addWidget(signInCard(), 1, 0, Qt::AlignTop);
    grid->addWidget(dialog(), 1, 1, Qt::AlignTop);
    grid->addWidget(new VCard({new VCardHeader(QStringLiteral("Reimposta password"),
                                               QStringLiteral("Ti invieremo un link."))}),
                    1, 2, Qt::AlignTop);
    grid->addWidget(
        new GlassSurface(
            new VCardContent(rowOf({new VBadgeUi(QStringLiteral("bozza")), new VSeparator,
                                    new VBadgeUi(QStringLiteral("7"), false, true)})),
            {.radius = 18, .padding = {0, 16, 0, 16}}),
        2, 0, Qt::AlignTop);
    // Row 3 holds no widget and takes the spare height, so the cards are not spread down the
    // window.
    grid->setRowStretch(3, 1);
    window.aurora->setChild(page);
    window.scope->setChild(window.aurora);
    applyToolkitTheme(window.scope.get(), buildToolkitTheme(tokens));
    // The test relies on this size: it compares the grab with it and samples the aurora at (1100,
    // 760), in the lower right where the grid places nothing.
    window.scope->resize(1200, 800);
    window.scope->show();
    return window;
}

class TestGlassShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Qt silently substitutes another font for an unknown family, so without this the texts
        // set in Inter could be drawn with other shapes and widths.
        QVERIFY(registerBundledFonts());
        // Nothing in this test advances the clock, so the spinners do not turn while the picture
        // is taken.
        kit::AnimationDriver::instance().setManualClock(true);
    }

    // QTest runs window() once for each row added here: two palettes by two themes make four, with
    // names such as "ambra dark".
    void window_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("palette");
        for (const char* palette : {"indaco", "ambra"}) {
            QTest::addRow("%s light", palette) << false << QString::fromLatin1(palette);
            QTest::addRow("%s dark", palette) << true << QString::fromLatin1(palette);
        }
    }
    void window() {
        QFETCH(bool, dark);
        QFETCH(QString, palette);
        const PaletteDef* def = kPalettes.find(palette);
        // Stops at a name missing from the palette table, before def is dereferenced below.
        QVERIFY(def);
        const VTokens& base = dark ? VTokens::darkTokens() : VTokens::light();
        // A palette has separate light and dark variants; the one taken must match the base
        // tokens.
        const VTokens tokens = base.withPalette(dark ? def->dark : def->light);
        GlassWindow window = makeWindow(tokens);
        // The aurora's image may not be ready when the window is shown, and a grab taken too early
        // could fail the aurora check below.
        QVERIFY(test::waitUntil([&] { return window.aurora->hasImage(); }));
        const QImage image = window.scope->grab().toImage();
        // A grab is measured in device pixels, so at a scale of 2 it would be 2400 × 1600. Passing
        // here means that widget coordinates can serve as image coordinates below.
        QCOMPARE(image.size(), QSize(1200, 800));

        // The aurora is there (not the bare background), and the destructive badge keeps
        // the danger colour in every palette, in the shade that carries its white text.
        QVERIFY(image.pixelColor(1100, 760) != tokens.background);
        // Five pixels in from the badge's left edge at half its height: a badge 22 high is sampled
        // at (5, 11), so that the point meets its fill and not its text.
        const QPoint badge = window.destructive->mapTo(window.scope.get(), QPoint(5, 0)) +
                             QPoint(0, window.destructive->height() / 2);
        QCOMPARE(image.pixelColor(badge), tone::underWhite(tokens.destructive));

        const QString name =
            QStringLiteral("glass-%1-%2.png")
                .arg(palette, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // The cards' titles read clearly over the glass and the aurora under it.
        for (const VCardHeader* header : window.scope->findChildren<VCardHeader*>())
            VERIFY_SHOT(test::contrastFault(image, test::placeIn(header, window.scope.get())));
        VERIFY_SHOT(test::themeFault(image, dark));
        QVERIFY(test::saveShot(image, name));
    }
};

}  // namespace

// The Q_OBJECT class is defined in a source file, so moc's output has to be included below it,
// where the class is already known.
VELLUTARA_TEST_MAIN(TestGlassShots)
#include "tst_glass_shots.moc"
