// The whole App against a service that fails: every endpoint it calls at sign-in, in the shell
// and on the landed pages is answered malformed, with 500, dropped, hung, and with its own
// answer's values of the wrong types (numbers as text, truth values as null, nested records as
// lists), one endpoint at a time. Whatever fails, the window stays alive, nothing keeps loading
// past the client's time-outs, and the place that needed the answer says what failed (or keeps
// what it had), with a "Riprova" wherever it asks to try again. An answer the wrong types leave
// as it was (one of texts only) is drawn. The App's own re-reads come at their periods in the
// ratio they have to the client's time-out, on the App's clock kept in step with real time.
// Module issues add their pages' endpoints to the tables below.

#include "chat/chat_view.h"
#include "controls/skeleton_list.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_spinner.h"
#include "core/anagrafiche_api.h"
#include "core/app_fonts.h"
#include "core/registro_api.h"
#include "core/scontrini_api.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/router.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "screens/auth/sign_in_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/connettori/chat_engine_settings.h"
#include "screens/connettori/connettori_screen.h"
#include "screens/connettori/engine_routes_section.h"
#include "screens/connettori/engine_section.h"
#include "screens/dashboard/dashboard_grid.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "screens/drive/drive_browser.h"
#include "screens/drive/drive_parts.h"
#include "screens/drive/drive_trash_tab.h"
#include "screens/fatture/fattura_editor.h"
#include "screens/fatture/fattura_righe.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/mail_screen.h"
#include "screens/notifiche/notifiche_category_card.h"
#include "screens/notifiche/notifiche_screen.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "screens/preventivi/preventivo_righe.h"
#include "screens/scontrini/scontrini_screen.h"
#include "shots.h"
#include "state/refresh_timer.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <span>

using namespace vellutara;
using service::ControlRule;
using vellutara::kit::AnimationDriver;

namespace {

// Short enough that a hung request gives up within a test row; the client resends a dropped
// GET once, so every rule outlasts a few attempts.
constexpr int kReceiveTimeoutMs = 1200;
constexpr int kRuleTimes = 1000;
// Real time for a resent request to time out twice, then time on the App's clock for what
// it shows to settle.
constexpr int kTimeOutsMs = 2 * kReceiveTimeoutMs + 400;
// How long no request may be in flight before the failures count as settled: longer than any
// gap between one read's failure and the read it leads to.
constexpr int kQuietMs = 400;
constexpr int kSettleMs = 1000;

const QString kDemo = demo::kOwnerEmail;
const QString kCode = demo::kTotpCode;
const QString kDemoPassword = demo::kPassword;

enum class Fault { malformed, status500, drop, hang, wrongTypes };

}  // namespace

Q_DECLARE_METATYPE(Fault)

namespace {

ControlRule ruleFor(Fault fault, const char* method, const char* path) {
    ControlRule rule;
    rule.method = method;
    rule.path = path;
    rule.times = kRuleTimes;
    switch (fault) {
        case Fault::malformed:
            rule.action = ControlRule::Action::Malformed;
            break;
        case Fault::status500:
            rule.action = ControlRule::Action::Status;
            break;
        case Fault::drop:
            rule.action = ControlRule::Action::Drop;
            break;
        case Fault::hang:
            rule.action = ControlRule::Action::Hang;
            break;
        case Fault::wrongTypes:
            rule.action = ControlRule::Action::WrongTypes;
            rule.mistype = ControlRule::Mistype::All;
            break;
    }
    return rule;
}

void addFaultRows() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("malformed") << Fault::malformed;
    QTest::newRow("500") << Fault::status500;
    QTest::newRow("dropped") << Fault::drop;
    QTest::newRow("hung") << Fault::hang;
    QTest::newRow("wrongtypes") << Fault::wrongTypes;
}

// Every text a person (or a screen reader) finds on show under `root`.
QStringList shownTexts(QWidget* root) {
    QStringList texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (!widget->accessibleName().isEmpty())
            texts << widget->accessibleName();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
    }
    return texts;
}

// The texts on show under `root` that ask to try again without a "Riprova" beside them (in the
// box that holds the text, or a few boxes up) to do it.
QStringList retryNotOffered(QWidget* root) {
    static const QRegularExpression asks(QStringLiteral("\\briprova\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList left;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* toned = qobject_cast<ToneText*>(widget))
            text = toned->text();
        if (!text.contains(asks))
            continue;
        bool offered = false;
        QWidget* box = widget->parentWidget();
        for (int up = 0; box && box != root && up < 4 && !offered; ++up) {
            offered = test::labelled<VButton>(box, QStringLiteral("Riprova")) != nullptr;
            box = box->parentWidget();
        }
        if (!offered)
            left << QStringLiteral("\"") + text + QStringLiteral("\" without \"Riprova\"");
    }
    return left;
}

// What still shows a load in progress under `root`: a spinner, a busy button, a shimmering
// placeholder, a status view still waiting, a "Carico..." value.
QStringList loadingLeft(QWidget* root) {
    QStringList left;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const QString name = QString::fromLatin1(widget->metaObject()->className()) +
                             QStringLiteral(" \"") + widget->accessibleName() + QLatin1Char('"');
        if (qobject_cast<VSpinner*>(widget) || qobject_cast<SkeletonList*>(widget))
            left << name;
        if (auto* button = qobject_cast<VButton*>(widget); button && button->options().loading)
            left << name;
        if (auto* view = qobject_cast<StatusViewBase*>(widget);
            view && (view->shown() == StatusViewBase::Shown::waiting ||
                     view->shown() == StatusViewBase::Shown::placeholder))
            left << name;
        if (widget->accessibleName().contains(QStringLiteral("Carico...")))
            left << name;
    }
    return left;
}

// What leaves the user waiting under `root`: a load still in progress, or a failure of a read
// that asks to try again and offers no way to.
QStringList leftWaiting(QWidget* root) {
    return loadingLeft(root) + retryNotOffered(root);
}

// Saves what `view` shows as "fault_<what>_<fault>.png" (when pictures are asked for).
bool saveFaultShot(QWidget* view, const QString& what) {
    QString shot =
        QStringLiteral("fault_%1_%2.png").arg(what, QString::fromLatin1(QTest::currentDataTag()));
    shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]+")), QStringLiteral("_"));
    return test::saveShot(view->grab(), shot);
}

// The notifications page's re-read shortened as the time-out is: it comes before a hung read
// times out (20 s to 120 s) here too. The other periods outlast a row.
RefreshPeriods periodsInStep() {
    const RefreshPeriods app;
    return {.notificationsPage =
                app.notificationsPage * kReceiveTimeoutMs / ApiClientConfig().receiveTimeoutMs};
}

class FaultyApp : public test::WholeApp {
public:
    FaultyApp()
        : WholeApp(QSize(1440, 900), QString(), kReceiveTimeoutMs,
                   {refreshPeriodsProvider.overrideWithValue(periodsInStep())}) {}

    void fail(Fault fault, const char* method, const char* path) {
        service.addRule(ruleFor(fault, method, path));
    }
    // Rules gone, hung requests closed, the data and sessions kept.
    void heal() { service.service().control().clearRules(); }

    bool signIn() { return WholeApp::signIn(kDemo, kCode); }

    SignInScreen* signInScreen() { return page<SignInScreen>(); }

    // Past the splash that fades over the first signed-in page, for a picture of the page.
    void passSplash() { pass(SplashGate::kMinimumMs + SplashGate::kFadeMs + 500); }

    // Past every time-out, with what the failures lead to drawn. A failure answered at once
    // needs no time-out to pass: the wait ends once no request has been in flight for a while,
    // and at the latest when a resent request would have timed out twice.
    // The App's clock keeps pace with the real time the client's time-outs run on, so the
    // App's own timers (its re-reads) have their say meanwhile.
    void settle() {
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer quiet;
        quiet.start();
        qint64 passed = 0;
        while (whole.elapsed() < kTimeOutsMs) {
            if (requestsInFlight() > 0)
                quiet.restart();
            else if (quiet.elapsed() >= kQuietMs)
                break;
            QTest::qWait(20);
            for (; passed < whole.elapsed(); passed += kit::AnimationDriver::kFrameIntervalMs)
                pass(kit::AnimationDriver::kFrameIntervalMs);
        }
        pass(kSettleMs);
    }

    // The client's requests still waiting for their answer.
    int requestsInFlight() const {
        const QList<QNetworkReply*> replies = client->http().findChildren<QNetworkReply*>();
        return int(std::count_if(replies.begin(), replies.end(),
                                 [](const QNetworkReply* reply) { return reply->isRunning(); }));
    }

    // Presses the sign-in page's main button as a person would.
    bool pressMain() {
        SignInScreen* screen = signInScreen();
        VButton* main = test::labelled<VButton>(
            screen, {QStringLiteral("Accedi"), QStringLiteral("Verifica e accedi"),
                     QStringLiteral("Riprova")});
        if (!main || !main->isEnabled())
            return false;
        QTest::mouseClick(main, Qt::LeftButton);
        return true;
    }
};

struct Endpoint {
    const char* method;
    const char* path;
    // A text the place that needed the answer shows when it fails; none where it keeps quiet
    // (a read whose data no control of the shell shows).
    const char* saysOnFailure;
};

// What the shell reads as it comes up after a sign-in.
const Endpoint kShellEndpoints[] = {
    {"GET", "/api/webchat/clienti", nullptr},
    {"GET", "/api/webchat/fatture", nullptr},
    {"GET", "/api/webchat/preventivi", nullptr},
    {"GET", "/api/webchat/preventivi/lavoro-in-corso", nullptr},
    {"GET", "/api/webchat/custom-modules/active", nullptr},
    {"GET", "/api/webchat/sidebar-nav-prefs", nullptr},
    {"GET", "/api/webchat/notifications", nullptr},
    {"GET", "/api/webchat/notifications/summary", nullptr},
    {"GET", "/api/webchat/notifications/type-meta", nullptr},
    {"GET", "/api/webchat/openapi/credito", "n.d."},
    {"GET", "/api/webchat/server/storage", "n.d."},
    {"GET", "/api/webchat/connectors/microsoft365/accounts", nullptr},
    {"GET", "/api/webchat/connectors/microsoft365/3/onedrive/quota", "n.d."},
    {"GET", "/api/webchat/connectors/google-drive/accounts", nullptr},
    {"GET", "/api/webchat/connectors/google-drive/7/drive/quota", "n.d."},
};

struct PageEndpoint {
    const char* location;
    const char* method;
    const char* path;
};

// What each landed page reads for itself once the shell is up.
const PageEndpoint kPageEndpoints[] = {
    {"/openapi", "GET", "/api/webchat/openapi/utilizzo"},
    {"/commercialista", "GET", "/api/webchat/commercialista/overview"},
    {"/my-stuff", "GET", "/api/webchat/my-stuff"},
    {"/moduli/11", "GET", "/api/webchat/custom-modules/11/records"},
    {"/moduli/11", "GET", "/api/webchat/custom-modules/active"},
    {"/profile", "GET", "/api/webchat/profile"},
    {"/settings", "GET", "/api/webchat/profile/passkeys"},
    {"/fornitori", "GET", "/api/webchat/fornitori"},
    {"/cantieri", "GET", "/api/webchat/cantieri"},
    {"/scadenzario", "GET", "/api/webchat/documenti-scadenze"},
    {"/scadenze-fiscali", "GET", "/api/webchat/scadenze-fiscali"},
    {"/conto-bancario", "GET", "/api/webchat/conto-bancario"},
    {"/tariffario", "GET", "/api/webchat/tariffario"},
    {"/aziende", "GET", "/api/webchat/companies/mine"},
    {"/utenti", "GET", "/api/webchat/team/users"},
    {"/onedrive", "GET", "/api/webchat/connectors/microsoft365/accounts"},
    {"/google-drive", "GET", "/api/webchat/connectors/google-drive/accounts"},
    {"/automazioni", "GET", "/api/webchat/automations"},
    {"/preventivi", "GET", "/api/webchat/preventivi"},
    {"/preventivi/recupera-lavoro", "GET", "/api/webchat/preventivi/lavoro-in-corso"},
    {"/fatture", "GET", "/api/webchat/fatture"},
    {"/fatture-acquisto", "GET", "/api/webchat/fatture"},
    {"/registro-lavori", "GET", "/api/webchat/registro-lavori"},
    {"/connettori", "GET", "/api/webchat/profile/claude-code/installations"},
    {"/connettori", "GET", "/api/webchat/profile/antigravity/installations"},
    {"/connettori", "GET", "/api/webchat/connectors"},
};

// The landed pages whose records the App decodes as the read that brings them ends: an answer
// of the wrong types fails there and the page says so with its retry. The other pages read the
// numbers of their answers leniently (numeric text counts as a number, an absent value as
// none) and draw a mistyped answer all the same.
const PageEndpoint kDecodedPageEndpoints[] = {
    {"/registro-lavori", "GET", "/api/webchat/registro-lavori"},
    {"/fornitori", "GET", "/api/webchat/fornitori"},
    {"/scadenzario", "GET", "/api/webchat/documenti-scadenze"},
    {"/scadenze-fiscali", "GET", "/api/webchat/scadenze-fiscali"},
    {"/tariffario", "GET", "/api/webchat/tariffario"},
    {"/aziende", "GET", "/api/webchat/companies/mine"},
    {"/utenti", "GET", "/api/webchat/team/users"},
    {"/automazioni", "GET", "/api/webchat/automations"},
    {"/moduli/11", "GET", "/api/webchat/custom-modules/11/records"},
    {"/preventivi", "GET", "/api/webchat/preventivi"},
    {"/fatture", "GET", "/api/webchat/fatture"},
    {"/connettori", "GET", "/api/webchat/profile/claude-code/installations"},
    {"/onedrive", "GET", "/api/webchat/connectors/microsoft365/accounts"},
    {"/google-drive", "GET", "/api/webchat/connectors/google-drive/accounts"},
};

// The connectors page's reads whose failure leaves a block quiet rather than failed: the
// engine choice is not drawn, the routes and the usage limits say they have nothing, the
// Microsoft 365 block offers its set-up guide.
const struct QuietRead {
    const char* path;
    const char* saysOnFailure;
    // Mistyped, the answer is drawn all the same: the engine choice holds only texts, which
    // the wrong types leave as they are; the profile changes only in its truth values, which
    // read as absent as everywhere in the App (a route tested end to end shows "non testato").
    // The set-up state is a truth value alone: read as absent, it offers the guide, as a
    // failure does.
    bool mistypedDrawn;
} kConnectorsQuietReads[] = {
    {"/api/webchat/profile/chat-engine", nullptr, true},
    {"/api/webchat/profile",
     "Nessun motore personale registrato ancora — attivalo dal wizard qui sotto.", true},
    {"/api/webchat/connectors/microsoft365/app-config",
     "Prima volta: registra l'app Microsoft (gratis, 5 minuti)", false},
    {"/api/webchat/profile/claude-code/rate-limits",
     "Nessun dato sui limiti ancora — comparirà dopo il primo messaggio inviato in chat (il CLI "
     "non espone i limiti su richiesta, solo durante un turno reale).",
     false},
};

// What a drive page reads once its accounts are in, and what it says when that read fails;
// none where it keeps quiet (the storage bar is left out).
const struct DriveRead {
    const char* location;
    const char* path;
    const char* saysOnFailure;
    // A Google listing holds only texts (Google sends even the sizes as text), which the wrong
    // types leave as they are: mistyped, it is the real listing and the folder is drawn.
    bool mistypedDrawn;
} kDriveReads[] = {
    {"/onedrive", "/api/webchat/connectors/microsoft365/3/onedrive",
     "Non sono riuscito a leggere questo OneDrive. Riprova o ricollega l'account da Connettori.",
     false},
    {"/google-drive", "/api/webchat/connectors/google-drive/7/drive",
     "Non sono riuscito a leggere questo Google Drive. Riprova o ricollega l'account da "
     "Connettori.",
     true},
    {"/onedrive", "/api/webchat/connectors/microsoft365/3/onedrive/quota", nullptr, false},
    {"/google-drive", "/api/webchat/connectors/google-drive/7/drive/quota", nullptr, false},
};

// The bin of each drive page's first account, read once its tab is chosen. Its entries hold
// only texts (an id, a name, the moment of deletion), which the wrong types leave as they are:
// mistyped, the bin is drawn.
const struct DriveBin {
    const char* location;
    const char* path;
} kDriveBins[] = {
    {"/onedrive", "/api/webchat/connectors/microsoft365/3/onedrive/trash"},
    {"/google-drive", "/api/webchat/connectors/google-drive/7/drive/trash"},
};

// What the quote editor reads as it opens, and what it says when that read fails; none where
// it draws its form all the same (without the next number "Usa progressivo" stays off, without
// the clients the client field suggests none, without the recurring items their button is out).
const struct EditorRead {
    const char* location;
    const char* path;
    const char* saysOnFailure;
} kQuoteEditorReads[] = {
    {"/preventivi/101", "/api/webchat/preventivi/101", "Impossibile caricare il preventivo: "},
    {"/preventivi/nuovo", "/api/webchat/preventivi/prossimo-numero*", nullptr},
    {"/preventivi/nuovo", "/api/webchat/clienti", nullptr},
    {"/preventivi/101", "/api/webchat/preventivi/voci-ricorrenti", nullptr},
};

// What the invoice editor reads when a draft's link opens it in the list's place. The draft is
// applied over what the other three bring, so without any of them the page says the draft
// could not be opened and offers no save (a blank form saved would be a second document).
const char* const kInvoiceEditorLocation = "/fatture?bozza=31";
const struct InvoiceEditorRead {
    const char* path;
    // Mistyped, the answer still reads as the real one: the next number is a text, which the
    // wrong types leave as it is, and the invoicing state changes only in "collegata", whose
    // null reads as absent: connected, as the service means an absent one.
    bool mistypedDrawn;
} kInvoiceEditorReads[] = {
    {"/api/webchat/fatture-bozze/31", false},
    {"/api/webchat/clienti", false},
    {"/api/webchat/fatturazione/stato", true},
    {"/api/webchat/fatturazione/prossimo-numero", true},
};

// What the home page reads: the summary fails the page; without the section preferences it
// shows every section and offers no customiser; without the chart cards it leaves them out.
const struct DashboardRead {
    const char* path;
    bool failsThePage;
} kDashboardReads[] = {
    {"/api/webchat/dashboard-summary", true},
    {"/api/webchat/dashboard-section-prefs", false},
    {"/api/webchat/dashboard-widgets", false},
};

// What the receipts page reads for the month on show: the month itself fails the page; without
// the sites the page draws its list all the same, each site line named by its id.
const struct ReceiptsRead {
    const char* path;
    bool failsThePage;
} kReceiptsReads[] = {
    {"/api/webchat/scontrini", true},
    {"/api/webchat/cantieri", false},
};

// What the notifications page reads: the list fails the page; without the type descriptions
// the rows show the raw types.
const struct NotificationsRead {
    const char* path;
    bool failsThePage;
} kNotificationsReads[] = {
    {"/api/webchat/notifications", true},
    {"/api/webchat/notifications/type-meta", false},
};

// What the mailbox page reads, and what it says when that read fails; none where it keeps
// quiet (the split tabs, the non-important view and the inbox badge stay as they were). The
// mailbox list itself fails in the page's status view, with its retry.
const struct MailRead {
    const char* path;
    const char* saysOnFailure;
    // The message opened first names no conversation: its thread is an empty list, which the
    // wrong types leave as it is, and the reader draws the message it then reads by itself.
    bool mistypedDrawn = false;
} kMailReads[] = {
    {"/api/webchat/connectors/microsoft365/accounts", nullptr},
    {"/api/webchat/connectors/microsoft365/3/mail",
     "Non sono riuscito a leggere questa casella. Riprova o ricollega l'account da Connettori."},
    {"/api/webchat/connectors/microsoft365/3/mail/AAMkAGI2TG93AAA%3D/conversation",
     "Non sono riuscito a leggere questo messaggio.", true},
    {"/api/webchat/connectors/microsoft365/3/mail/AAMkAGI2TG93AAA%3D",
     "Non sono riuscito a leggere questo messaggio."},
    {"/api/webchat/connectors/microsoft365/3/mail-split", nullptr},
    {"/api/webchat/mail-importance/3", nullptr},
    {"/api/webchat/connectors/microsoft365/3/mail-folders", nullptr},
};

// The page's own error on show, with its way to try again.
StatusViewBase* failedView(QWidget* root) {
    for (StatusViewBase* view : root->findChildren<StatusViewBase*>()) {
        if (view->isVisible() && view->shown() == StatusViewBase::Shown::error)
            return view;
    }
    return nullptr;
}

class TestFaultTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // The sign-in page through its own controls: a failed step says why, leaves nothing busy,
    // and the next press (once the service is well again) signs in.
    void signIn_data() { addFaultRows(); }
    void signIn() {
        QFETCH(Fault, fault);
        const struct {
            const char* method;
            const char* path;
            // The answer holds only texts (a status, a pending sign-in's id), which the wrong
            // types leave as they are: mistyped, it is the real answer and the sign-in goes on.
            bool textsOnly;
        } steps[] = {{"POST", "/api/webchat/auth/login", true},
                     {"POST", "/api/webchat/auth/login/totp", true},
                     {"GET", "/api/webchat/auth/me", false}};
        for (const auto& step : steps) {
            FaultyApp app;
            QVERIFY(app.show());
            QVERIFY(app.passUntil([&] { return app.signInScreen(); }));
            SignInScreen* screen = app.signInScreen();
            test::labelled<VFormField>(screen, QStringLiteral("Email"))
                ->field()
                ->controller()
                ->setText(kDemo);
            test::labelled<VFormField>(screen, QStringLiteral("Password"))
                ->field()
                ->controller()
                ->setText(kDemoPassword);
            app.fail(fault, step.method, step.path);
            QVERIFY(app.pressMain());
            if (QByteArray(step.path).endsWith("/login")) {
                // nothing more to type before the failing step
            } else {
                QVERIFY2(app.passUntil([&] { return screen->step() == SignInScreen::Step::totp; }),
                         step.path);
                screen->codeText()->setText(kCode);
                QVERIFY(app.pressMain());
            }
            if (fault == Fault::wrongTypes && step.textsOnly) {
                const bool atLogin = QByteArray(step.path).endsWith("/login");
                QVERIFY2(app.passUntil([&] {
                    return atLogin ? screen->step() == SignInScreen::Step::totp
                                   : app.status() == AuthStatus::authenticated;
                }),
                         step.path);
                QVERIFY2(!atLogin || !screen->errorMessage() || screen->errorMessage()->isEmpty(),
                         step.path);
                continue;
            }
            app.settle();
            QVERIFY2(app.passUntil([&] { return !screen->isBusy(); }), step.path);
            QVERIFY2(screen->errorMessage() && !screen->errorMessage()->isEmpty(), step.path);
            // The form's own button is the way to try again.
            QVERIFY2(loadingLeft(&app.view).isEmpty(),
                     qPrintable(loadingLeft(&app.view).join(u", ")));

            // Well again: pressing on (typing the code where the page asks for it) signs in.
            app.heal();
            for (int press = 0; press < 3 && app.status() != AuthStatus::authenticated; ++press) {
                if (app.signInScreen() != screen)
                    break;
                if (screen->step() == SignInScreen::Step::totp &&
                    screen->codeText()->text().isEmpty())
                    screen->codeText()->setText(kCode);
                QVERIFY2(app.pressMain(), step.path);
                app.passUntil(
                    [&] { return !screen->isBusy() || app.status() == AuthStatus::authenticated; });
                app.pass(200);
            }
            QVERIFY2(app.passUntil([&] { return app.status() == AuthStatus::authenticated; }),
                     step.path);
        }
    }

    // The shell after a sign-in, with one of its reads failing.
    void shell_data() { addFaultRows(); }
    void shell() {
        QFETCH(Fault, fault);
        for (const Endpoint& endpoint : kShellEndpoints) {
            FaultyApp app;
            app.fail(fault, endpoint.method, endpoint.path);
            QVERIFY2(app.signIn(), endpoint.path);
            app.settle();
            QVERIFY2(app.view.isVisible() && app.shell()->page()->isVisible(), endpoint.path);
            const QStringList left = leftWaiting(&app.view);
            QVERIFY2(left.isEmpty(), qPrintable(QString::fromLatin1(endpoint.path) +
                                                QStringLiteral(": ") + left.join(u", ")));
            if (endpoint.saysOnFailure) {
                app.passSplash();
                QVERIFY(saveFaultShot(
                    &app.view, QStringLiteral("shell_") + QString::fromLatin1(endpoint.path)));
                const QString said = QString::fromUtf8(endpoint.saysOnFailure);
                QVERIFY2(shownTexts(&app.view).join(u'\n').contains(said), endpoint.path);
            }
        }
    }

    // Each landed page with one of its reads failing: the page shows the failure with its way
    // to try again, and trying again once the service is well shows the page.
    void pages_data() { addFaultRows(); }
    void pages() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signIn());
        const std::span<const PageEndpoint> endpoints =
            fault == Fault::wrongTypes ? std::span<const PageEndpoint>(kDecodedPageEndpoints)
                                       : std::span<const PageEndpoint>(kPageEndpoints);
        for (const PageEndpoint& endpoint : endpoints) {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            app.fail(fault, endpoint.method, endpoint.path);
            app.app->router()->go(QString::fromLatin1(endpoint.location));
            app.settle();
            const QString where = QString::fromLatin1(endpoint.location) + QLatin1Char(' ') +
                                  QString::fromLatin1(endpoint.path);
            QVERIFY2(app.view.isVisible(), qPrintable(where));
            // A page may ask only once an earlier read has come (the passkeys after the
            // profile): under load its own time-out can end a little later.
            StatusViewBase* failed = nullptr;
            QVERIFY2(app.passUntil([&] { return failed = failedView(&app.view); }),
                     qPrintable(where));
            QVERIFY2(leftWaiting(&app.view).isEmpty(),
                     qPrintable(where + QStringLiteral(": ") + leftWaiting(&app.view).join(u", ")));
            QString shot = QStringLiteral("fault_%1_%2.png")
                               .arg(where, QString::fromLatin1(QTest::currentDataTag()));
            shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]+")),
                         QStringLiteral("_"));
            QVERIFY(test::saveShot(app.view.grab(), shot));

            app.heal();
            // A block may draw its failure anew when a second read of it fails too.
            app.pass(300);
            failed = failedView(&app.view);
            QVERIFY2(failed, qPrintable(where));
            // A dropped connection may take a neighbouring block's read with it: each failed
            // block is tried again on its own.
            for (int tries = 0; failed && tries < 4; ++tries) {
                auto* retry = failed->findChild<VButton*>();
                QVERIFY2(retry && retry->isVisible(), qPrintable(where));
                QTest::mouseClick(retry, Qt::LeftButton);
                app.passUntil([&, tried = failed] {
                    failed = failedView(&app.view);
                    return failed != tried;
                });
            }
            QVERIFY2(app.passUntil([&] { return !failedView(&app.view); }), qPrintable(where));
            app.settle();
            QVERIFY2(!failedView(&app.view) && leftWaiting(&app.view).isEmpty(), qPrintable(where));
        }
    }

    // The home page with one of its reads failing: the page stays up with nothing left
    // loading; a failed summary says so and "Riprova" brings it once the service is well; the
    // other two leave the summary drawn without what they would have added.
    void dashboardPage_data() { addFaultRows(); }
    void dashboardPage() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signIn());
        for (const DashboardRead& read : kDashboardReads) {
            // The section preferences and the chart cards are read leniently: mistyped, they
            // are drawn as they read.
            if (fault == Fault::wrongTypes && !read.failsThePage)
                continue;
            app.app->router()->go(QStringLiteral("/commercialista"));
            app.pass(300);
            app.fail(fault, "GET", read.path);
            app.app->router()->go(QStringLiteral("/"));
            app.settle();
            auto* page = app.page<DashboardScreen>();
            QVERIFY2(page && page->isVisible(), read.path);
            QVERIFY2(app.passUntil([&] { return leftWaiting(&app.view).isEmpty(); }),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            QString shot = QStringLiteral("fault_dashboard_%1_%2.png")
                               .arg(QString::fromLatin1(read.path),
                                    QString::fromLatin1(QTest::currentDataTag()));
            shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]+")),
                         QStringLiteral("_"));
            QVERIFY(test::saveShot(app.view.grab(), shot));
            if (!read.failsThePage) {
                QVERIFY2(
                    !failedView(&app.view) && page->statGrid() && page->statGrid()->isVisible(),
                    read.path);
                if (QByteArray(read.path).endsWith("prefs"))
                    QVERIFY2(!page->customizer() && page->accountantCard() && page->todoCard(),
                             read.path);
                else
                    QVERIFY2(page->widgets() && !page->widgets()->grid(), read.path);
                app.heal();
                continue;
            }
            StatusViewBase* failed = failedView(&app.view);
            QVERIFY2(failed && failed == page->summaryView(), read.path);
            app.heal();
            auto* retry = failed->retryButton();
            QVERIFY2(retry && retry->isVisible(), read.path);
            QTest::mouseClick(retry, Qt::LeftButton);
            QVERIFY2(app.passUntil([&] {
                return !failedView(&app.view) && page->statGrid() && page->statGrid()->isVisible();
            }),
                     read.path);
        }
    }

    // The receipts page with one of its reads failing: the page stays up with nothing left
    // loading; a failed month says so and "Riprova" brings it once the service is well, a
    // failed site list leaves the month drawn.
    void receiptsPage_data() { addFaultRows(); }
    void receiptsPage() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signIn());
        for (const ReceiptsRead& read : kReceiptsReads) {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            // The month and the sites are kept once read: forgotten, the page asks again.
            const QDate today = QDate::currentDate();
            app.container().invalidate(
                scontriniMeseProvider(_keyOf(QDate(today.year(), today.month(), 1))));
            app.container().invalidate(cantieriProvider(std::nullopt));
            app.fail(fault, "GET", read.path);
            app.app->router()->go(QStringLiteral("/scontrini"));
            app.settle();
            auto* page = app.page<ScontriniScreen>();
            QVERIFY2(page && page->isVisible(), read.path);
            QVERIFY2(app.passUntil([&] { return leftWaiting(&app.view).isEmpty(); }),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            QString shot = QStringLiteral("fault_scontrini_%1_%2.png")
                               .arg(QString::fromLatin1(read.path),
                                    QString::fromLatin1(QTest::currentDataTag()));
            shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]+")),
                         QStringLiteral("_"));
            QVERIFY(test::saveShot(app.view.grab(), shot));
            if (!read.failsThePage) {
                QVERIFY2(!failedView(&app.view) && page->rows().size() > 0, read.path);
                app.heal();
                continue;
            }
            StatusViewBase* failed = failedView(&app.view);
            QVERIFY2(failed && page->rows().isEmpty(), read.path);
            app.heal();
            auto* retry = failed->retryButton();
            QVERIFY2(retry && retry->isVisible(), read.path);
            QTest::mouseClick(retry, Qt::LeftButton);
            QVERIFY2(
                app.passUntil([&] { return !failedView(&app.view) && !page->rows().isEmpty(); }),
                read.path);
        }
    }

    // The notifications page with one of its reads failing: the page stays up with nothing
    // left loading; a failed list says so and "Riprova" brings the cards once the service is
    // well; failed type descriptions leave the cards drawn.
    void notificationsPage_data() { addFaultRows(); }
    void notificationsPage() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signIn());
        for (const NotificationsRead& read : kNotificationsReads) {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            // The descriptions are kept once read: forgotten, the page asks again.
            app.container().invalidate(notificationTypeMetaProvider);
            app.fail(fault, "GET", read.path);
            app.app->router()->go(QStringLiteral("/notifications"));
            app.settle();
            auto* page = app.page<NotificheScreen>();
            QVERIFY2(page && page->isVisible(), read.path);
            QVERIFY2(app.passUntil([&] { return leftWaiting(&app.view).isEmpty(); }),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            QString shot = QStringLiteral("fault_notifiche_%1_%2.png")
                               .arg(QString::fromLatin1(read.path),
                                    QString::fromLatin1(QTest::currentDataTag()));
            shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]+")),
                         QStringLiteral("_"));
            QVERIFY(test::saveShot(app.view.grab(), shot));
            if (!read.failsThePage) {
                QVERIFY2(!failedView(&app.view) && !page->cards().isEmpty() &&
                             !page->card(QStringLiteral("gestione"))->notifications().empty(),
                         read.path);
                app.heal();
                continue;
            }
            StatusViewBase* failed = failedView(&app.view);
            QVERIFY2(failed && page->cards().isEmpty(), read.path);
            // Its re-reads come sooner than the time-out and leave the read to it.
            if (fault == Fault::hang)
                QVERIFY2(test::textsIn(failed).join(u'\n').contains(
                             QStringLiteral("Il server non risponde")),
                         qPrintable(test::textsIn(failed).join(u" | ")));
            app.heal();
            auto* retry = failed->retryButton();
            QVERIFY2(retry && retry->isVisible(), read.path);
            QTest::mouseClick(retry, Qt::LeftButton);
            QVERIFY2(
                app.passUntil([&] { return !failedView(&app.view) && !page->cards().isEmpty(); }),
                read.path);
        }
    }

    // A drive page whose listing or quota fails stays up, says what failed in place of the
    // list, and lists the folder again from its "Riprova" once the service is well.
    void drivePages_data() { addFaultRows(); }
    void drivePages() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signIn());
        for (const DriveRead& read : kDriveReads) {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            app.fail(fault, "GET", read.path);
            app.app->router()->go(QString::fromLatin1(read.location));
            app.settle();
            auto* page = app.page<DriveBrowser>();
            QVERIFY2(page && page->isVisible(), read.path);
            QVERIFY2(app.passUntil([&] { return page->items() || page->hasListingError(); }),
                     read.path);
            QVERIFY(saveFaultShot(&app.view, QString::fromLatin1(read.path)));
            QVERIFY2(leftWaiting(&app.view).isEmpty(),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            if (fault == Fault::wrongTypes && read.mistypedDrawn) {
                QVERIFY2(page->items() && !page->items()->empty() && !page->hasListingError(),
                         read.path);
                app.heal();
                continue;
            }
            if (read.saysOnFailure) {
                QVERIFY2(shownTexts(&app.view).contains(QString::fromUtf8(read.saysOnFailure)),
                         read.path);
                app.heal();
                auto* retry = test::labelled<VButton>(page->errorBox(), QStringLiteral("Riprova"));
                QVERIFY2(retry, read.path);
                QTest::mouseClick(retry, Qt::LeftButton);
                QVERIFY2(app.passUntil(
                             [&] { return page->items().has_value() && !page->hasListingError(); }),
                         read.path);
            } else {
                QVERIFY2(page->items() && !page->quotaBar(), read.path);
                app.heal();
            }
        }
    }

    // A drive bin that cannot be read says so, never that the bin is empty, and is read again
    // from its retry once the service is well.
    void driveBins_data() { addFaultRows(); }
    void driveBins() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signIn());
        for (const DriveBin& bin : kDriveBins) {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            app.fail(fault, "GET", bin.path);
            app.app->router()->go(QString::fromLatin1(bin.location));
            app.settle();
            auto* page = app.page<DriveBrowser>();
            QVERIFY2(page && app.passUntil([&] { return page->items().has_value(); }), bin.path);
            page->setTab(DriveBrowser::trashTab());
            const QString failed = DriveTrashTab::failedText();
            if (fault == Fault::wrongTypes) {
                const auto entries = [&] {
                    return page->binTab() ? page->binTab()->findChild<kit::LazyList*>(
                                                QStringLiteral("entries"))
                                          : nullptr;
                };
                QVERIFY2(app.passUntil([&] { return entries() && entries()->rowCount() > 0; }),
                         bin.path);
                QVERIFY2(
                    !shownTexts(&app.view).contains(failed) && leftWaiting(&app.view).isEmpty(),
                    bin.path);
                app.heal();
                continue;
            }
            QVERIFY2(app.passUntil([&] { return shownTexts(&app.view).contains(failed); }),
                     bin.path);
            QVERIFY2(leftWaiting(&app.view).isEmpty(),
                     qPrintable(QString::fromLatin1(bin.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            QVERIFY2(!shownTexts(&app.view).contains(DriveTrashTab::emptyText(page->google())),
                     bin.path);
            app.heal();
            auto* retry = page->binTab()->findChild<VButton*>(QStringLiteral("retry"));
            QVERIFY2(retry, bin.path);
            retry->activate();
            QVERIFY2(app.passUntil([&] {
                return page->binTab() &&
                       page->binTab()->findChild<kit::LazyList*>(QStringLiteral("entries"));
            }),
                     bin.path);
        }
    }

    // The connectors page with one of its quiet reads failing: the page stays up with nothing
    // left loading, the rest of it drawn, and the block that needed the read says it has
    // nothing (the engine choice, which has nothing to offer without its read, is not drawn).
    void connectorsPage_data() { addFaultRows(); }
    void connectorsPage() {
        QFETCH(Fault, fault);
        for (const QuietRead& read : kConnectorsQuietReads) {
            FaultyApp app;
            QVERIFY2(app.signIn(), read.path);
            app.fail(fault, "GET", read.path);
            app.app->router()->go(QStringLiteral("/connettori"));
            app.settle();
            auto* page = app.page<ConnettoriScreen>();
            QVERIFY2(page && page->isVisible(), read.path);
            QVERIFY2(app.passUntil([&] { return leftWaiting(&app.view).isEmpty(); }),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            QVERIFY2(page->claudeCode()->installation(11), read.path);
            QVERIFY2(!failedView(&app.view), read.path);
            if (fault == Fault::wrongTypes && read.mistypedDrawn) {
                QVERIFY2(
                    page->chatEngine()->isVisible() && !page->routes()->shownRoutes().isEmpty(),
                    read.path);
                continue;
            }
            if (read.saysOnFailure) {
                QVERIFY2(shownTexts(&app.view).contains(QString::fromUtf8(read.saysOnFailure)),
                         read.path);
                QVERIFY2(page->chatEngine()->isVisible(), read.path);
            } else {
                QVERIFY2(!page->chatEngine()->isVisible(), read.path);
            }
        }
    }

    // The quote editor with one of its opening reads failing: the page stays up with nothing
    // left loading; without its quote it says so in place of the form, without any other read
    // it draws the form. Opened again once the service is well, it draws the form.
    void quoteEditor_data() { addFaultRows(); }
    void quoteEditor() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signInPastSplash(kDemo, kCode));
        const auto open = [&](const EditorRead& read) -> PreventivoEditorPage* {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            // The shell keeps the clients it read: forgotten, the editor asks for them again.
            app.container().invalidate(clientiProvider);
            app.app->router()->go(QString::fromLatin1(read.location));
            app.settle();
            return app.page<PreventivoEditorPage>();
        };
        for (const EditorRead& read : kQuoteEditorReads) {
            app.fail(fault, "GET", read.path);
            PreventivoEditorPage* editor = open(read);
            QVERIFY2(editor && editor->isVisible(), read.path);
            QVERIFY2(app.passUntil([&] { return leftWaiting(&app.view).isEmpty(); }),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            const QString shown = shownTexts(&app.view).join(u'\n');
            if (read.saysOnFailure) {
                QVERIFY2(shown.contains(QString::fromUtf8(read.saysOnFailure)), read.path);
                QVERIFY2(!editor->righe(), read.path);
            } else {
                QVERIFY2(editor->righe() && editor->righe()->isVisible(), read.path);
                QVERIFY2(!shown.contains(QStringLiteral("Impossibile caricare")), read.path);
            }
            QString shot =
                QStringLiteral("fault_%1_%2_%3.png")
                    .arg(QString::fromLatin1(read.location), QString::fromLatin1(read.path),
                         QString::fromLatin1(QTest::currentDataTag()));
            shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]+")),
                         QStringLiteral("_"));
            QVERIFY(test::saveShot(app.view.grab(), shot));

            app.heal();
            editor = open(read);
            QVERIFY2(editor && app.passUntil([&] { return editor->righe() != nullptr; }),
                     read.path);
            QVERIFY2(leftWaiting(&app.view).isEmpty(), read.path);
        }
    }

    // The invoice editor opened on a draft by its link, with one of its opening reads failing:
    // the page stays up with nothing left loading, says the draft could not be opened, offers
    // no save, only a way out and "Riprova". Once the service is well, "Riprova" reads it all
    // again and draws the draft as a first opening does: a change saved reaches the service.
    void invoiceEditor_data() { addFaultRows(); }
    void invoiceEditor() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signInPastSplash(kDemo, kCode));
        const auto open = [&]() -> FatturaEditor* {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            app.app->router()->go(QString::fromLatin1(kInvoiceEditorLocation));
            app.settle();
            return app.page<FatturaEditor>();
        };
        const auto shown = [&](FatturaEditor* editor, const QString& label) {
            return test::labelled<VButton>(editor, label);
        };
        const auto storedRif = [&]() -> QString {
            for (const Json& bozza :
                 app.service.service().store().area(QStringLiteral("fatture"))["bozze"])
                if (bozza["id"] == 31 && bozza.contains("riferimentoOrdine") &&
                    bozza["riferimentoOrdine"].is_string())
                    return QString::fromStdString(bozza["riferimentoOrdine"].get<std::string>());
            return QString();
        };
        int saved = 0;
        for (const InvoiceEditorRead& read : kInvoiceEditorReads) {
            const char* path = read.path;
            app.fail(fault, "GET", path);
            FatturaEditor* editor = open();
            QVERIFY2(editor && editor->isVisible(), path);
            QVERIFY2(app.passUntil([&] {
                return editor->state() && !editor->state()->loading() &&
                       loadingLeft(&app.view).isEmpty();
            }),
                     qPrintable(QString::fromLatin1(path) + QStringLiteral(": ") +
                                loadingLeft(&app.view).join(u", ")));
            if (fault == Fault::wrongTypes && read.mistypedDrawn) {
                QVERIFY2(editor->righe() && editor->righe()->rowCount() > 0 &&
                             !editor->state()->erroreApertura() &&
                             shown(editor, QStringLiteral("Salva")),
                         path);
                app.heal();
                continue;
            }
            const QString texts = shownTexts(&app.view).join(u'\n');
            QVERIFY2(texts.contains(QStringLiteral("Impossibile aprire la bozza: ")), path);
            QVERIFY2(!shown(editor, QStringLiteral("Salva")) && !editor->righe(), path);
            QVERIFY2(shown(editor, QStringLiteral("Chiudi")), path);
            VButton* riprova = shown(editor, QStringLiteral("Riprova"));
            QVERIFY2(riprova && riprova->accessibleName() == QStringLiteral("Riprova"), path);
            QString shot =
                QStringLiteral("fault_%1_%2_%3.png")
                    .arg(QString::fromLatin1(kInvoiceEditorLocation), QString::fromLatin1(path),
                         QString::fromLatin1(QTest::currentDataTag()));
            shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]+")),
                         QStringLiteral("_"));
            QVERIFY(test::saveShot(app.view.grab(), shot));

            app.heal();
            QTest::mouseClick(riprova, Qt::LeftButton);
            // The reads are under way: the spinner stands where the failure was (it is shown
            // with the next pass of the event loop, which may already bring the answers).
            const VSpinner* spinner = editor->findChild<VSpinner*>();
            QVERIFY2(editor->state() && editor->state()->loading() && spinner &&
                         spinner->accessibleName() == QStringLiteral("Caricamento") &&
                         !shownTexts(&app.view).join(u'\n').contains(
                             QStringLiteral("Impossibile aprire la bozza: ")),
                     path);
            QVERIFY2(app.passUntil([&] {
                return editor->state() && !editor->state()->loading() && editor->righe() &&
                       editor->righe()->isVisible() && editor->righe()->rowCount() > 0;
            }),
                     path);
            QCOMPARE(app.page<FatturaEditor>(), editor);
            QVERIFY2(!editor->state()->erroreApertura(), path);
            for (const QString& label : {QStringLiteral("Salva"), QStringLiteral("Anteprima"),
                                         QStringLiteral("Verifica"), QStringLiteral("Invia")})
                QVERIFY2(shown(editor, label), qPrintable(label + u' ' + QLatin1String(path)));
            // The draft's own client and terms, as the service keeps them.
            QVERIFY2(
                shownTexts(&app.view).join(u'\n').contains(QStringLiteral("Condominio Le Betulle")),
                path);
            QCOMPARE(editor->state()->termini(), QStringLiteral("30/60"));
            QVERIFY2(leftWaiting(&app.view).isEmpty(), path);

            // A change typed into the form reopened goes to the service with "Salva".
            QWidget* rif = app.editorOf(QStringLiteral("Riferimento ordine (nota interna)"));
            QVERIFY2(qobject_cast<QLineEdit*>(rif), path);
            const QString typed = QStringLiteral("ordine %1").arg(++saved);
            qobject_cast<QLineEdit*>(rif)->clear();
            rif->setFocus();
            QTest::keyClicks(rif, typed);
            QVERIFY2(app.press(shown(editor, QStringLiteral("Salva"))), path);
            QVERIFY2(app.passUntil([&] { return storedRif() == typed; }),
                     qPrintable(QString::fromLatin1(path) + QStringLiteral(": ") + storedRif()));
            QVERIFY2(app.passUntil([&] { return !editor->modificheNonSalvate(); }), path);
        }
    }

    // The mailbox page with one of its reads failing: it stays up with nothing left loading;
    // the mailbox list fails with its retry, the message list and the reader say what they
    // could not read (the message list with its "Riprova", which lists the folder again once
    // the service is well), the rest keep quiet and the list shows all the same.
    void mailPage_data() { addFaultRows(); }
    void mailPage() {
        QFETCH(Fault, fault);
        FaultyApp app;
        QVERIFY(app.signIn());
        for (const MailRead& read : kMailReads) {
            app.app->router()->go(QStringLiteral("/"));
            app.pass(300);
            app.fail(fault, "GET", read.path);
            app.app->router()->go(QStringLiteral("/mail"));
            app.settle();
            auto* page = app.page<MailScreen>();
            QVERIFY2(page && page->isVisible(), read.path);
            const bool accounts = QByteArray(read.path).endsWith("/accounts");
            QVERIFY2(app.passUntil([&] {
                return accounts ? failedView(&app.view) != nullptr
                                : page->accounts() && !page->isLoading();
            }),
                     read.path);
            if (fault == Fault::wrongTypes && read.mistypedDrawn) {
                QVERIFY2(app.passUntil([&] {
                    return page->reader() && !page->reader()->isLoading() &&
                           !page->reader()->hasError() && !page->reader()->cards().empty();
                }),
                         read.path);
            } else if (read.saysOnFailure) {
                const QString says = QString::fromUtf8(read.saysOnFailure);
                // The reader says it in a toned text of its own.
                const auto toned = [&] {
                    for (const ToneText* text : page->findChildren<ToneText*>()) {
                        if (text->isVisible() && text->text() == says)
                            return true;
                    }
                    return false;
                };
                QVERIFY2(
                    app.passUntil([&] { return shownTexts(&app.view).contains(says) || toned(); }),
                    read.path);
            }
            QVERIFY2(leftWaiting(&app.view).isEmpty(),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            QVERIFY(saveFaultShot(&app.view, QString::fromLatin1(read.path)));
            if (!accounts && !QByteArray(read.path).endsWith("/mail"))
                QVERIFY2(!page->messages().empty(), read.path);
            app.heal();
            if (accounts) {
                QTest::mouseClick(failedView(&app.view)->retryButton(), Qt::LeftButton);
                QVERIFY2(app.passUntil([&] {
                    return page->accounts() && !page->isLoading() && !page->messages().empty();
                }),
                         read.path);
            } else if (QByteArray(read.path).endsWith("/mail") && page->hasListError()) {
                auto* retry = test::labelled<VButton>(page, QStringLiteral("Riprova"));
                QVERIFY2(retry, read.path);
                QTest::mouseClick(retry, Qt::LeftButton);
                QVERIFY2(app.passUntil([&] {
                    return !page->isLoading() && !page->hasListError() && !page->messages().empty();
                }),
                         read.path);
            }
        }
    }

    // The chat page with one of its reads failing: without the engine the latest conversation
    // still opens; without the list the page greets the user; a conversation that cannot be
    // read says so and offers "Riprova", which reads it again, and a new chat, which the page
    // then shows.
    void chatPage_data() { addFaultRows(); }
    void chatPage() {
        QFETCH(Fault, fault);
        const struct {
            const char* path;
            ChatView::Showing expected;
        } reads[] = {{"/api/webchat/profile/chat-engine", ChatView::Showing::Transcript},
                     {"/api/v2/conversations", ChatView::Showing::Welcome},
                     {"/api/history/*", ChatView::Showing::HistoryError}};
        for (const auto& read : reads) {
            FaultyApp app;
            app.fail(fault, "GET", read.path);
            QVERIFY2(app.signIn(), read.path);
            app.app->router()->go(QStringLiteral("/chat"));
            app.settle();
            ChatScreen* page = app.page<ChatScreen>();
            QVERIFY2(page && page->isVisible(), read.path);
            QVERIFY2(leftWaiting(&app.view).isEmpty(),
                     qPrintable(QString::fromLatin1(read.path) + QStringLiteral(": ") +
                                leftWaiting(&app.view).join(u", ")));
            app.passSplash();
            QVERIFY(
                saveFaultShot(&app.view, QStringLiteral("chat_") + QString::fromLatin1(read.path)));
            QVERIFY2(page->chat()->showing() == read.expected, read.path);
            if (read.expected != ChatView::Showing::HistoryError)
                continue;
            QVERIFY(shownTexts(&app.view).contains(
                QStringLiteral("Errore nel caricamento della conversazione")));
            // "Riprova" reads the conversation again; still failing, it says so again.
            const auto historyReads = [&] {
                int count = 0;
                for (const service::ReceivedRequest& request : app.service.received())
                    count += request.path.startsWith(QStringLiteral("/api/history/")) ? 1 : 0;
                return count;
            };
            const int readsBefore = historyReads();
            VButton* retry = test::labelled<VButton>(page, {QStringLiteral("Riprova")});
            QVERIFY(retry && retry->isVisible());
            QTest::mouseClick(retry, Qt::LeftButton);
            QVERIFY(app.passUntil([&] {
                return historyReads() > readsBefore &&
                       page->chat()->showing() == ChatView::Showing::HistoryError;
            }));
            VButton* restart =
                test::labelled<VButton>(page, {QStringLiteral("Inizia una nuova chat")});
            QVERIFY(restart && restart->isVisible());
            QTest::mouseClick(restart, Qt::LeftButton);
            QVERIFY(app.passUntil(
                [&] { return page->chat()->showing() == ChatView::Showing::Welcome; }));
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFaultTable)
#include "tst_fault_table.moc"
