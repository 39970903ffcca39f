// The profile page: its frame, the account rows with the two-factor wording, the permission
// badges or their muted sentence, the engine routes with "testato" only for true or 1, the
// failure with its retry; pictures of the profile page and of the settings page's account
// section (two-factor off, enrolling with the QR code, on) in light and dark at desktop and
// phone width when VELLUTARA_SHOTS names a folder.

#include "controls/common_blocks.h"
#include "controls/qr_code.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "layout/module_scaffold.h"
#include "profile_app.h"
#include "screens/profile/account_settings.h"
#include "screens/profile/profile_provider.h"
#include "screens/profile/profile_screen.h"
#include "screens/settings/settings_screen.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vellutara;
using test::ProfileApp;

namespace {

// The page over a fixed profile, with no service behind it.
struct FixedProfile {
    // The constructor's initialiser list gives this scope the light tokens before its body runs.
    // The colour checks in accountRows and permissionsAndRoutes compare against those same tokens.
    VThemeScope scope;
    ProfileScreen* page;

    // The JSON text is parsed into a record, and that record replaces whatever profileProvider
    // would otherwise read.
    explicit FixedProfile(const QByteArray& profile) : scope(VTokens::light()) {
        const Rec record = Rec::of(Json::parse(profile.toStdString()));
        // The override is installed before the page is constructed and shown, so the page finds
        // the fixed record when it reads the provider. Building the page first would let it look
        // for a provider scope that is not there yet.
        kit::ProviderScope::installRoot(&scope, {profileProvider.overrideWithValue(record)});
        page = new ProfileScreen;
        scope.setChild(page);
        applyToolkitTheme(&scope, buildToolkitTheme(VTokens::light()));
        // The width matters to permissionsAndRoutes: its three badges must fit side by side for
        // the gap between the first two to be measured.
        scope.resize(1000, 900);
        scope.show();
    }

    // Shows whether the page has reached its content state after 1500 ms of animation time. That
    // time is stepped by hand, which works because initTestCase puts the animation driver on a
    // manual clock. Call it before looking at the page's widgets.
    bool ready() {
        if (!QTest::qWaitForWindowExposed(&scope))
            return false;
        // The loop runs its full length instead of stopping at the first sight of content, so
        // transitions have time to finish. Events are processed after each frame so that work
        // queued by that frame is handled before the next one.
        for (int elapsed = 0; elapsed < 1500; elapsed += kit::AnimationDriver::kFrameIntervalMs) {
            kit::AnimationDriver::instance().advance(kit::AnimationDriver::kFrameIntervalMs);
            QCoreApplication::processEvents();
        }
        return page->body()->shown() == StatusViewBase::Shown::content;
    }

    // The search is recursive and returns texts in child order, hidden ones included. Callers that
    // join or index the result therefore depend on the order in which the page creates its
    // widgets.
    QStringList texts(QWidget* under) const {
        QStringList found;
        for (ToneText* each : under->findChildren<ToneText*>()) found << each->text();
        return found;
    }

    // "Label: value" for each account row.
    QString row(const QString& label) const {
        // A row is found by its object name, which must equal the label without the colon. An
        // unknown label gives a null string, so the comparison in the test fails with a readable
        // difference and nothing is dereferenced.
        auto* host = page->findChild<QWidget*>(label);
        if (!host)
            return QString();
        // A value drawn as a badge is added from the badge's options, after the row's texts.
        // Nothing is put between the pieces, so the ": " has to come from the page: texts joining
        // to "2FA: " and a badge "attiva" give "2FA: attiva".
        if (auto* badge = host->findChild<VBadge*>())
            return texts(host).join(QString()) + badge->options().label;
        return texts(host).join(QString());
    }
};

// Builds the picture's file name from its three parts: "profile", phone and light give
// "profile-phone-light.png". Each combination of theme and width gets its own name, so one picture
// does not overwrite another.
QString profileShotName(const QString& what, bool phone, bool dark) {
    return QStringLiteral("%1-%2-%3.png")
        .arg(what, phone ? u"phone" : u"desktop", dark ? u"dark" : u"light");
}

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestProfileScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the test functions. If the fonts cannot be registered, QVERIFY returns
    // here and Qt Test skips the tests, so none runs without the manual clock set below.
    void initTestCase() {
        qputenv("TZ", "Europe/Rome");
        QVERIFY(registerBundledFonts());
        // From here on animations move only when a test advances them, which keeps the timing
        // independent of the machine's speed.
        kit::AnimationDriver::instance().setManualClock(true);
    }

    void frame() {
        FixedProfile view(R"({"name":"Giulia Ferri"})");
        QVERIFY(view.ready());
        QCOMPARE(view.page->scaffold()->title(), QStringLiteral("Profilo"));
        // The description is optional; falling back to an empty string makes an absent one fail
        // the comparison instead of reading an empty optional.
        QCOMPARE(view.page->scaffold()->description().value_or(QString()),
                 QStringLiteral("Il tuo account, i tuoi permessi, il tuo motore LLM personale "
                                "(se già configurato dal wizard §7)."));
        QVERIFY(view.page->scaffold()->searchBox() == nullptr);
        kit::ProviderContainer& container = kit::ProviderScope::of(&view.scope);
        // The title is polled, not read once, because the page may publish it to the provider only
        // after it is shown.
        QVERIFY(test::waitUntil([&] { return container.read(pageTitleProvider) == u"Profilo"; }));
    }

    // The rows cover the order of the decision: enabled is looked at first, then required, and
    // otherwise the wording is "non richiesta".
    void accountRows_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("totp");
        // Both flags are set here, and the enabled wording has to win over the required one.
        QTest::newRow("enabled") << QByteArray(R"({"totpEnabled":true,"totpRequired":true})")
                                 << "2FA: attiva";
        // The number 1 counts as true, as it does for the engine routes.
        QTest::newRow("enabled as 1") << QByteArray(R"({"totpEnabled":1})") << "2FA: attiva";
        QTest::newRow("required, not set")
            << QByteArray(R"({"totpRequired":true})") << "2FA: richiesta, non ancora impostata";
        // The text "true" does not count as enabled. With totpRequired absent as well, the row
        // falls through to the last wording.
        QTest::newRow("not required")
            << QByteArray(R"({"totpEnabled":"true"})") << "2FA: non richiesta";
    }

    void accountRows() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, totp);
        // The table row carries only the two-factor flags. The other account fields are added
        // here, so they are the same in each case and the record is written back to text for
        // FixedProfile.
        Json record = Json::parse(profile.toStdString());
        record["name"] = "Giulia Ferri";
        record["email"] = demo::kOwnerEmail;
        record["role"] = "Titolare";
        record["hierarchyPosition"] = "Direzione";
        FixedProfile view(QByteArray::fromStdString(record.dump()));
        QVERIFY(view.ready());
        QCOMPARE(view.row(QStringLiteral("Nome")), QStringLiteral("Nome: Giulia Ferri"));
        QCOMPARE(view.row(QStringLiteral("Email")),
                 QStringLiteral("Email: %1").arg(demo::kOwnerEmail));
        QCOMPARE(view.row(QStringLiteral("Ruolo")), QStringLiteral("Ruolo: Titolare"));
        QCOMPARE(view.row(QStringLiteral("Posizione gerarchica")),
                 QStringLiteral("Posizione gerarchica: Direzione"));
        QCOMPARE(view.row(QStringLiteral("2FA")), totp);
        // The labels are muted, the values in the foreground colour.
        auto* nome = view.page->findChild<QWidget*>(QStringLiteral("Nome"));
        // The size check comes before the indexing below, because at(0) and at(1) need both
        // widgets. The label must be created before the value for the two colours to match.
        const QList<ToneText*> parts = nome->findChildren<ToneText*>();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0)->options().colour(VTokens::light()), VTokens::light().mutedForeground);
        QCOMPARE(parts.at(1)->options().colour(VTokens::light()), VTokens::light().foreground);
    }

    // Without permissions and engine routes, the two muted sentences stand in their place.
    void emptyListsSaySo() {
        // The record has neither a permissions nor an engineRoutes key, so this also checks that
        // an absent list is treated like an empty one.
        FixedProfile view(R"({"name":"Marco Rinaldi"})");
        QVERIFY(view.ready());
        // The container itself must be absent, not just empty, since shots() uses its presence as
        // the sign that there are permissions to show.
        QVERIFY(!view.page->findChild<QWidget*>(QStringLiteral("permissions")));
        QVERIFY(view.page->findChildren<VBadgeUi*>().isEmpty());
        const QStringList texts = view.texts(view.page);
        QVERIFY(texts.contains(QStringLiteral("Nessun permesso funzionale assegnato.")));
        QVERIFY(
            texts.contains(QStringLiteral("Nessun motore personale registrato ancora — "
                                          "attivalo dalla chat con il wizard motori.")));
    }

    // The four routes give testedEndToEnd as 1, as the text "true", as true and not at all. Only
    // the first and third may read "testato".
    void permissionsAndRoutes() {
        FixedProfile view(R"({
            "permissions": ["Fatturazione", "Preventivi", "Registro lavori"],
            "engineRoutes": [
                {"binario": "principale", "provider": "anthropic", "model": "claude",
                 "testedEndToEnd": 1},
                {"binario": "riserva", "provider": "openai", "model": "gpt",
                 "testedEndToEnd": "true"},
                {"binario": "terzo", "testedEndToEnd": true},
                {"provider": "mistral", "model": "large"}
            ]})");
        QVERIFY(view.ready());
        QWidget* permissions = view.page->findChild<QWidget*>(QStringLiteral("permissions"));
        QVERIFY(permissions);
        QStringList badges;
        // Child order is creation order, so comparing the list below also checks that the
        // permissions keep the order of the profile.
        for (VBadge* badge : permissions->findChildren<VBadge*>()) {
            badges << badge->options().label;
            QCOMPARE(badge->color(), VTokens::light().foreground);
        }
        QCOMPARE(badges, (QStringList{QStringLiteral("Fatturazione"), QStringLiteral("Preventivi"),
                                      QStringLiteral("Registro lavori")}));
        // Wrapped 6 apart on one line at this width.
        const QList<VBadge*> shown = permissions->findChildren<VBadge*>();
        // QRect::right() is the last column inside the rectangle, hence the extra 1. A badge at x
        // 0 and 50 wide has its right at 49; with the next at 56, 56 - 49 - 1 gives 6.
        QCOMPARE(shown.at(1)->x() - shown.at(0)->geometry().right() - 1, ProfileScreen::kBadgeGap);

        QWidget* routes = view.page->findChild<QWidget*>(QStringLiteral("engine-routes"));
        QVERIFY(routes);
        QStringList rows;
        // Only direct children are rows; a recursive search would also return the labels and
        // badges inside them. Each direct child must hold a ToneText, because its text is read
        // without a check.
        for (QWidget* row : routes->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QString text = row->findChild<ToneText*>()->text();
            // The two states use different widget types: a tested route has a VBadgeUi, an
            // untested one a VBadge. The type decides where the wording is read from.
            if (auto* tested = row->findChild<VBadgeUi*>())
                rows << text + QStringLiteral(" | ") + tested->text();
            else
                rows << text + QStringLiteral(" | ") + row->findChild<VBadge*>()->options().label;
        }
        // Absent fields are left blank and the punctuation stays. The third route has no provider
        // or model and shows a bare "/", while the fourth has no binario and keeps two spaces
        // before the dash.
        QCOMPARE(rows, (QStringList{
                           QStringLiteral("Binario principale — anthropic/claude | testato"),
                           QStringLiteral("Binario riserva — openai/gpt | non testato"),
                           QStringLiteral("Binario terzo — / | testato"),
                           QStringLiteral("Binario  — mistral/large | non testato"),
                       }));
    }

    // A failed read shows the error state; "Riprova" reads the profile again.
    void failureAndRetry() {
        ProfileApp app;
        // The failure is armed before the app starts, so that it hits the page's first read of the
        // profile.
        app.failNext(QStringLiteral("GET"), QStringLiteral("/api/webchat/profile"));
        QVERIFY(app.start(demo::kOfficeEmail, [] { return new ProfileScreen; }));
        auto* page = static_cast<ProfileScreen*>(app.page);
        QVERIFY(app.until([&] { return page->body()->shown() == StatusViewBase::Shown::error; }));
        // The switch to the error view is played to its end first, so the retry button is pressed
        // in its settled state.
        app.finishMotion();
        app.press(page->body()->retryButton());
        QVERIFY(app.until([&] { return page->body()->shown() == StatusViewBase::Shown::content; }));
        // Exactly two requests: the failed one and the one from the button. A page that also
        // retried by itself would send more and fail here.
        QCOMPARE(app.sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/profile")).size(), 2);
    }

    // The widths lie on either side of the 600 used in shots() to pick the name: 402 is named
    // phone, 1440 desktop.
    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop, light") << false << QSize(1440, 900);
        QTest::newRow("desktop, dark") << true << QSize(1440, 900);
        QTest::newRow("phone, light") << false << QSize(402, 860);
        QTest::newRow("phone, dark") << true << QSize(402, 860);
    }

    // The demo user's profile from the service.
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        ProfileApp app;
        QVERIFY(app.start(
            demo::kOwnerEmail, [] { return new ProfileScreen; }, size,
            test::paletteTokens(u"indaco", dark)));
        auto* page = static_cast<ProfileScreen*>(app.page);
        QVERIFY(app.until([&] { return page->body()->shown() == StatusViewBase::Shown::content; }));
        app.finishMotion();
        // Makes sure the picture shows permission badges and not the muted sentence of an empty
        // list.
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("permissions")));
        QVERIFY(test::saveShot(app.scope->grab(), profileShotName(QStringLiteral("profile"),
                                                                  size.width() < 600, dark)));
    }

    // Three states, two themes and two sizes give 12 rows, with names such as "setup, dark,
    // phone".
    void settingsShots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        const QStringList states{QStringLiteral("off"), QStringLiteral("setup"),
                                 QStringLiteral("on")};
        for (const QString& state : states) {
            for (const bool dark : {false, true}) {
                for (const QSize size : {QSize(1440, 900), QSize(402, 860)}) {
                    const QString name = QStringLiteral("%1, %2, %3")
                                             .arg(state, dark ? u"dark" : u"light",
                                                  size.width() < 600 ? u"phone" : u"desktop");
                    QTest::newRow(qPrintable(name)) << dark << size << state;
                }
            }
        }
    }

    // The account section scrolled to its two-factor block.
    void settingsShots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, state);
        ProfileApp app;
        // The state comes from the choice of account: the owner is used for "on", the office user
        // for "off" and "setup". The office user must still be offered "Attiva 2FA", or the setup
        // case has no button to press.
        const QString user = state == u"on" ? demo::kOwnerEmail : demo::kOfficeEmail;
        QVERIFY(app.start(
            user, [] { return new SettingsScreen; }, size, test::paletteTokens(u"indaco", dark)));
        auto* page = static_cast<SettingsScreen*>(app.page);
        // The section does not exist until the settings page has built it, so the pointer is
        // fetched only after this wait.
        QVERIFY(app.until([&] { return page->accountSettings() != nullptr; }));
        app.finishMotion();
        AccountSettings* section = page->accountSettings();
        // A non-empty passkey list is the sign that the section's own data has arrived. Both demo
        // accounts therefore need at least one passkey, otherwise this wait runs out.
        QVERIFY(app.until([&] { return !section->state().passkeys.empty(); }));
        if (state == u"setup") {
            app.press(app.button(QStringLiteral("Attiva 2FA")));
            // The QR code appears only after the enrolment has been started, so its widget marks
            // the moment when the picture can be taken.
            QVERIFY(app.until([&] { return section->findChild<QrCode*>() != nullptr; }));
        }
        QWidget* block =
            section->findChild<QWidget*>(QStringLiteral("Autenticazione a due fattori"));
        QVERIFY(block);
        // The cast gives null if the page's content is no longer a scroll area, and the check
        // below stops the test before the scroll bar is used.
        auto* scroll = qobject_cast<QScrollArea*>(page->body()->content());
        QVERIFY(scroll);
        // The block's title near the top of the view (the picture of "off" keeps the top).
        if (state != u"off")
            scroll->verticalScrollBar()->setValue(block->mapTo(scroll->widget(), QPoint()).y() -
                                                  16);
        app.finishMotion();
        if (state != u"off") {
            // A scroll bar limits its value to its range, so the block may end up lower than the
            // 16 pixels aimed for. A block at 700 asks for 684; if the range ends at 500, its top
            // lands at 200. The check therefore accepts any position inside the viewport.
            const int top = block->mapTo(scroll->viewport(), QPoint()).y();
            QVERIFY2(top >= 0 && top < scroll->viewport()->height(),
                     qPrintable(QString::number(top)));
        }
        QVERIFY(test::saveShot(
            app.scope->grab(),
            profileShotName(QStringLiteral("settings-2fa-") + state, size.width() < 600, dark)));
    }
};

}  // namespace

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it; Qt Test finds the slots through that code.
VELLUTARA_TEST_MAIN(TestProfileScreen)
#include "tst_profile_screen.moc"
