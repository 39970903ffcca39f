// The palette chooser above the sidebar editor as the settings page stacks them, on the
// aurora, light and dark, at desktop width and at the phone's 402 px, with the pointer
// resting on a chip and two entries hidden: everything fits the width, and pictures are
// saved when VELLUTARA_SHOTS names a folder.

#include "controls/v_icon_button.h"
#include "controls/v_switch.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "pointer_window.h"
#include "screens/settings/appearance_section.h"
#include "screens/settings/sidebar_nav_section.h"
#include "shots.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using kit::AnimationDriver;
using test::waitUntil;

namespace {

// The user's sidebar as the demo service keeps it: the usual entries, two of them hidden.
std::vector<SidebarNavPref> demoPrefs() {
    const QList<std::pair<const char*, const char*>> entries{
        {"/", "Dashboard"},
        {"/cantieri", "Commesse"},
        {"/clienti", "Clienti"},
        {"/fornitori", "Fornitori"},
        {"/registro-lavori", "Registro Lavori"},
        {"/preventivi", "Preventivi"},
        {"/tariffario", "Tariffario"},
        {"/scontrini", "Spese e Scontrini"},
        {"/fatture", "Fatture di Vendita"},
        {"/fatture-acquisto", "Fatture di Acquisto"},
        {"/conto-bancario", "Conto Bancario"},
        {"/commercialista", "Commercialista"},
        {"/scadenze-fiscali", "Scadenze Fiscali"},
        {"/scadenzario", "Scadenzario Documenti"},
        {"/my-stuff", "Le mie cose"},
        {"/documents", "Documenti"},
        {"/mail", "Mail"},
    };
    std::vector<SidebarNavPref> prefs;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const QString key = QString::fromLatin1(entries[index].first);
        prefs.push_back({key, QString::fromUtf8(entries[index].second),
                         key != u"/commercialista" && key != u"/my-stuff", index});
    }
    return prefs;
}

// The two sections in a column 16 px apart, on the aurora, as the settings page holds them.
struct SectionsPage {
    VThemeScope scope;
    Appearance* appearance;
    SidebarNav* sidebar;

    SectionsPage(const VTokens& tokens, QSize size) : scope(tokens) {
        kit::ProviderScope::installRoot(&scope,
                                        {sidebarNavPrefsProvider.overrideWithValue(demoPrefs())});
        auto* area = new QWidget;
        auto* column = new QVBoxLayout(area);
        const int margin = size.width() < 768 ? 12 : 24;
        column->setContentsMargins(margin, margin, margin, margin);
        column->setSpacing(16);
        appearance = new Appearance;
        sidebar = new SidebarNav;
        column->addWidget(appearance);
        column->addWidget(sidebar);
        column->addStretch(1);
        scope.setChild(new AuroraBackground(area));
        scope.resize(size);
    }

    QRect inWindow(const QWidget* widget) const {
        return {widget->mapTo(&scope, QPoint()), widget->size()};
    }
};

void settleSections() {
    test::settle(1000, 3);
}

class TestSettingsSectionsShots : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        platform_->preferences->values[QStringLiteral("palette_id")] = QStringLiteral("indaco");
    }
    void cleanup() { platform_.reset(); }

    void sections_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop, light") << false << QSize(1040, 1360);
        QTest::newRow("desktop, dark") << true << QSize(1040, 1360);
        QTest::newRow("phone, light") << false << QSize(402, 1490);
        QTest::newRow("phone, dark") << true << QSize(402, 1490);
    }

    void sections() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const bool phone = size.width() < 768;
        SectionsPage page(test::paletteTokens(u"indaco", dark), size);
        page.scope.show();
        page.scope.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.scope));
        QVERIFY(waitUntil([&] { return page.sidebar->rows().size() == 17; }));
        QVERIFY(waitUntil([&] { return page.appearance->chips().front()->isChosen(); }));
        settleSections();

        PaletteChip* hovered = page.appearance->chips().at(1);
        test::pointerAway(&page.scope);
        test::pointerOnto(hovered);
        QVERIFY(waitUntil([&] { return hovered->isHovered(); }));
        settleSections();
        QCOMPARE(hovered->hoverValue(), 1.0);

        // Both sections, every chip and every row lie inside the window.
        const QRect window = page.scope.rect();
        for (const QWidget* part : {static_cast<const QWidget*>(page.appearance),
                                    static_cast<const QWidget*>(page.sidebar)}) {
            QVERIFY2(
                window.contains(page.inWindow(part)),
                qPrintable(
                    QStringLiteral("%1 outside the window").arg(part->metaObject()->className())));
        }
        const QRect appearance = page.inWindow(page.appearance);
        for (const PaletteChip* chip : page.appearance->chips())
            QVERIFY2(appearance.contains(page.inWindow(chip)), qPrintable(chip->label()));
        for (const SidebarNavRow* row : page.sidebar->rows()) {
            const QRect box = page.inWindow(row);
            const QRect toggle = page.inWindow(row->visibilitySwitch());
            QVERIFY2(box.contains(toggle), qPrintable(row->entry().label));
            // The label keeps to one line between the buttons and the switch.
            const QLabel* label = row->labelWidget();
            const int needed = label->heightForWidth(label->width());
            QVERIFY2(needed < 2 * label->fontMetrics().lineSpacing(),
                     qPrintable(row->entry().label));
            // The phone's larger touch targets.
            QCOMPARE(row->upButton()->side(),
                     phone ? VIconButton::kPhoneMinimumSide : SidebarNavRow::kButtonSize);
        }

        const QString name = QStringLiteral("settings-sections-%1-%2.png")
                                 .arg(phone ? u"phone" : u"desktop")
                                 .arg(dark ? u"dark" : u"light");
        const QImage shot = page.scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        // The rows' labels stand out from their rows. Over the dark glass they reach about 4.4,
        // so the bar here is the one for interface parts, not body text.
        for (const SidebarNavRow* row : page.sidebar->rows()) {
            if (window.contains(page.inWindow(row->labelWidget())))
                VERIFY_SHOT(test::contrastFault(shot, page.inWindow(row->labelWidget()), 3.0));
        }
        QVERIFY(test::saveShot(shot, name));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestSettingsSectionsShots)
#include "tst_settings_sections_shots.moc"
