// A form made of every form block over the aurora, in both themes, at desktop and at phone
// width, saved for a look when VELLUTARA_SHOTS names a folder.

#include "controls/form_blocks.h"
#include "controls/v_currency_field.h"
#include "controls/v_stat_card.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// The card draws the glyph on the right-hand side, whatever the alias says: kPiggyBank shows
// lucide's landmark and kTrafficLight its circle.
constexpr char32_t kRevenueGlyph = lucide::kTrendingUp;
constexpr char32_t kPiggyBank = lucide::kLandmark;
constexpr char32_t kTrafficLight = lucide::kCircle;

// The colour is fixed when the label is built, so the caller passes it from the same tokens as the
// page. The palette is copied, changed and set back because QWidget hands it out read-only. Plain
// text format keeps any markup characters in the value literal.
QLabel* plainLabel(const QString& value, const QColor& color, int pixels) {
    auto* label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixels);
    label->setFont(font);
    return label;
}

// What form() needs to reach after the page is built. Only the scope is owned here; the raw
// pointers refer to widgets placed under it, so they must not be used once the scope is gone.
struct BlocksPage {
    std::unique_ptr<VThemeScope> scope;
    AuroraBackground* aurora = new AuroraBackground;
    FieldRow* row = nullptr;
    StatRow* stats = nullptr;
    VSection* section = nullptr;
    QList<QWidget*> cards;
    // Also the first entry of cards, kept by its own name because its figure is the one checked
    // for shrinking.
    VStatCard* longValue = nullptr;
};

// Builds the page from the inside out: blocks into a column, the column into the aurora, the
// aurora into the scope. The tokens colour the labels and cards directly and also feed the scope,
// so both must come from the same theme.
BlocksPage makePage(const VTokens& tokens, QSize size) {
    BlocksPage page{std::make_unique<VThemeScope>(tokens)};
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(16);

    // The figure is long on purpose for the width check: in a phone card it has to be scaled below
    // 1.0, which form() verifies.
    page.longValue = new VStatCard({.label = QStringLiteral("Fatturato incassato 2025"),
                                    .value = QStringLiteral("1.284.903.117,45 €"),
                                    .icon = kRevenueGlyph});
    page.cards = {
        page.longValue,
        new VStatCard({.label = QStringLiteral("Salvadanaio tasse"),
                       .value = QStringLiteral("18.240,00 €"),
                       .icon = kPiggyBank,
                       .iconColor = tokens.primary}),
        new VStatCard({.label = QStringLiteral("Scaduto"),
                       .value = QStringLiteral("3.120,50 €"),
                       .icon = kTrafficLight,
                       .iconColor = tokens.destructive,
                       .valueColor = tokens.destructive,
                       .sub = QStringLiteral("4 fatture oltre la scadenza")}),
        new VStatCard({.label = QStringLiteral("Prossima scadenza"),
                       .value = QStringLiteral("16/06/2025"),
                       .icon = lucide::kCalendar}),
    };
    page.stats = new StatRow(page.cards, 4);
    column->addWidget(page.stats);

    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(14);
    fields->addWidget(
        new LField(QStringLiteral("Ragione sociale"),
                   new VTextField({.initialValue = QStringLiteral("Edilizia Rossi S.r.l."),
                                   .placeholder = QStringLiteral("es. Rossi S.r.l.")})));
    // Kept in the page because form() asks this row whether it is stacked, which must be true at
    // 402 pixels and false at 1100.
    page.row = new FieldRow(
        {new LField(QStringLiteral("Descrizione"),
                    new VTextField({.placeholder = QStringLiteral("Acconto lavori via Verdi")})),
         new LField(QStringLiteral("Importo"), new VCurrencyField({.value = 1234.5}))},
        QList<int>{2, 1});
    fields->addWidget(page.row);
    // The amounts agree with the field above: 271.59 is 22% of 1234.50, and together they make
    // 1506.09. They are fixed values, nothing here adds them up. Sconto has no value and Totale is
    // disabled, so the picture holds those two states as well.
    fields->addWidget(new FieldRow(
        {new LField(QStringLiteral("IVA"), new VCurrencyField({.value = 271.59})),
         new LField(QStringLiteral("Sconto"), new VCurrencyField(VCurrencyFieldOptions{})),
         new LField(QStringLiteral("Totale"),
                    new VCurrencyField({.value = 1506.09, .enabled = false}))}));
    auto* error = new FormError(QStringLiteral("Inserisci la data del movimento."));
    fields->addWidget(error);
    // Without a message: takes no room between the error above and the line below.
    fields->addWidget(new FormError);
    // This padding is what effectivePadding() must return on the desktop; on the phone the section
    // is expected to use 14 on each side instead.
    page.section = new VSection(
        {.title = QStringLiteral("Nuovo movimento"), .child = form, .padding = {22, 20, 22, 20}});
    column->addWidget(page.section);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (const char* line :
         {"Cantiere via Verdi 12 — 4.200,00 €", "Ristrutturazione bagno Bianchi — 2.850,00 €",
          "Rifacimento tetto condominio Aurora — 18.600,00 €"}) {
        // The lines are narrow literals with dashes and euro signs outside ASCII, so they are
        // decoded as UTF-8.
        rows->addWidget(plainLabel(QString::fromUtf8(line), tokens.foreground, 14));
    }
    rows->addWidget(plainLabel(QStringLiteral("3 commesse totali."), tokens.mutedForeground, 12));
    column->addWidget(new ContentCard(list, {16, 14, 16, 8}));
    // Takes the height left over, so the blocks keep to the top of a tall window instead of
    // spreading apart.
    column->addStretch(1);

    page.aurora->setChild(content);
    page.scope->setChild(page.aurora);
    applyToolkitTheme(page.scope.get(), buildToolkitTheme(tokens));
    // Sized before it is shown, so the window comes up at the width the checks are made for.
    page.scope->resize(size);
    page.scope->show();
    return page;
}

// Qt Test runs initTestCase first, then form once for each row that form_data adds.
class TestFormBlocksShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // From here animations move only when the test calls advance(), so a picture does not
        // depend on the machine's speed.
        AnimationDriver::instance().setManualClock(true);
    }

    // Two themes by two sizes give four rows, named for instance "phone dark".
    void form_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("desktop %s", theme) << dark << QSize(1100, 820);
            QTest::addRow("phone %s", theme) << dark << QSize(402, 1400);
        }
    }
    // What a picture cannot show by accident is checked: the field row stacks and the
    // section takes its phone padding only on the phone, the cards go four or two to a line,
    // and the long figure is shrunk to fit its card.
    void form() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        BlocksPage page = makePage(tokens, size);
        QVERIFY(QTest::qWaitForWindowExposed(page.scope.get()));
        // The aurora's image may come after the window is exposed; a grab made earlier would lack
        // the background that the contrast check reads through the glass.
        QVERIFY(test::waitUntil([&] { return page.aurora->hasImage(); }));
        AnimationDriver::instance().advance(1000);

        // The limit only has to tell the two test widths apart: 402 is below 600 and 1100 above
        // it.
        const bool phone = size.width() < 600;
        QCOMPARE(page.row->isStacked(), phone);
        QCOMPARE(page.section->effectivePadding(),
                 phone ? QMargins(14, 14, 14, 14) : QMargins(22, 20, 22, 20));
        const int perLine = page.stats->perLine(page.stats->width());
        QCOMPARE(perLine, phone ? 2 : 4);
        // The first two cards share a line at both widths. The third starts a second line when
        // there are two to a line, so it lies lower on the phone and must not on the desktop.
        QCOMPARE(page.cards.at(1)->y(), page.cards.at(0)->y());
        QCOMPARE(page.cards.at(2)->y() > page.cards.at(0)->y(), phone);
        if (phone)
            QVERIFY(page.longValue->valueScale() < 1.0);

        // The scope is grabbed whole, so a card's place is translated into the scope's coordinates
        // before its pixels are judged.
        const QImage shot = page.scope->grab().toImage();
        const QString name = QStringLiteral("form-blocks-%1-%2.png")
                                 .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                      dark ? QStringLiteral("dark") : QStringLiteral("light"));
        VERIFY_SHOT(test::themeFault(shot, dark));
        // A stat card's figures read clearly over its glass.
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(page.cards.at(0), page.scope.get())));
        QVERIFY(test::saveShot(shot, name));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFormBlocksShots)
#include "tst_form_blocks_shots.moc"
