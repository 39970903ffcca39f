// Pictures of the sidebar beside a placeholder page, open and closed, light and dark, when
// VELLUTARA_SHOTS names a folder; without it the drawing still runs and is checked lightly.

#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "layout/app_sidebar_panel.h"
#include "layout/sidebar_parts.h"
#include "layout/sidebar_sources.h"
#include "models/session.h"
#include "screens/module_placeholder.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "suite_main.h"

#include <QHBoxLayout>
#include <QTest>

using namespace vellutara;

namespace {

// Gives the panel a signed-in state from build() with no request to a service. The last argument
// repeats the slug of the one company in the list, so the two must change together.
class ShotAuth : public AuthController {
protected:
    AuthState build() override {
        UserCompany rossi;
        rossi.slug = QStringLiteral("rossi");
        rossi.name = QStringLiteral("Edil Rossi S.r.l.");
        rossi.piva = QStringLiteral("01234567890");
        rossi.sedeLegale = QStringLiteral("Via Roma 1, Milano");
        rossi.email = QStringLiteral("info@edilrossi.it");
        return AuthState::authenticated(Me{}, {rossi}, QStringLiteral("rossi"));
    }
};

// Each row builds its own window, takes one picture of it and checks that picture before saving
// it. Since the class has Q_OBJECT and is declared in a .cpp file, the .moc include at the end is
// needed for it to link.
class TestSidebarShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // Animation time now moves only when shots() calls advance(), so a picture doesn't depend
        // on how fast the machine draws.
        kit::AnimationDriver::instance().setManualClock(true);
    }

    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("t");
        QTest::newRow("light-open") << false << 1.0;
        QTest::newRow("light-closed") << false << 0.0;
        QTest::newRow("dark-open") << true << 1.0;
        QTest::newRow("dark-closed") << true << 0.0;
    }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(double, t);
        VThemeScope scope(test::paletteTokens(u"indaco", dark));
        std::vector<kit::Override> overrides;
        overrides.push_back(authProvider.overrideWith([] { return std::make_unique<ShotAuth>(); }));
        overrides.push_back(sidebarCustomModulesProvider.overrideWithValue(
            {{7, QStringLiteral("Rapportini giornalieri")}}));
        // The third entry has no text where the others have one, so that case is drawn too.
        overrides.push_back(sidebarConversationsProvider.overrideWithValue(
            {{QStringLiteral("a"), QStringLiteral("Preventivo rifacimento tetto via Dante")},
             {QStringLiteral("b"), QStringLiteral("Scadenze IVA di dicembre")},
             {QStringLiteral("c"), QString()}}));
        overrides.push_back(sidebarNavListProvider.overrideWithValue(navItems));
        // The list is moved away here, so any further override has to be pushed before this call.
        kit::ProviderScope::installRoot(&scope, std::move(overrides));
        auto* backdrop = new test::Backdrop;
        auto* row = new QHBoxLayout(backdrop);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        auto* panel = new AppSidebarPanel(QStringLiteral("/chat"), t, [] {});
        // t runs from 0 (closed) to 1 (open): 1.0 gives int(190 + 66) - 16 = 240 pixels, 0.0 gives
        // 66 - 16 = 50. The 16 equals the row's left and right margins of 8.
        panel->setFixedWidth(int(190 * t + 66) - 16);
        row->addWidget(panel);
        row->addWidget(new ModulePlaceholder(QStringLiteral("Chat")), 1);
        scope.setChild(backdrop);
        scope.resize(1000, 980);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        // Handling one event may post another, such as a new layout, so several turns run before
        // the clock is moved and again after it.
        for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
        kit::AnimationDriver::instance().advance(700);
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(panel->collapsed(), t < 0.02);
        const QImage image = scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(image, dark));
        VERIFY_SHOT(test::blankFault(image, test::placeIn(panel, &scope)));
        // The row's tag names the picture, for example sidebar-light-open.png, so tags must stay
        // unique and fit for a file name.
        QVERIFY(test::saveShot(
            image,
            QStringLiteral("sidebar-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestSidebarShots)
#include "tst_sidebar_shots.moc"
