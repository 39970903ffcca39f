// The account and small pages of the whole App, signed in as the demo owner, at desktop and
// phone width, light and dark: each page must come up with its own content from the stand-in
// (not a placeholder, not an error), its picture is kept when VELLUTARA_SHOTS names a folder,
// a screen reader can read every object of the window, list rows included, and finds a name on
// every control a person acts on, hidden ones too (they show later); walking down from the
// window as a screen reader does, it hears every text the page shows, is told the state and
// value of the controls that show one, and reads list rows in their order on screen (also once
// the invoices come back from the drafts' view); and what the page shows
// fits where it is drawn: no control runs out of what holds it, no button, badge or wrapped text
// is given less room than its text needs. The frame around each page must leave it whole: the
// floating chat button hides none of its controls, nor of the panels the pages open over
// themselves, and the top bar's title keeps clear of the chips and bells beside it.

#include "accessible_read.h"
#include "chat/chat_view.h"
#include "controls/common_blocks.h"
#include "controls/status_view.h"
#include "controls/v_spinner.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "fit_faults.h"
#include "frame_checks.h"
#include "kit/animation_driver.h"
#include "kit/router.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "screens/chat/chat_screen.h"
#include "screens/drive/drive_item_row.h"
#include "screens/fatture/fattura_editor.h"
#include "screens/fatture/fattura_righe.h"
#include "screens/fatture/fatture_screen.h"
#include "screens/fatture/fatture_widgets.h"
#include "screens/module_placeholder.h"
#include "screens/notifiche/notifica_row.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "state/ui_state.h"
#include "watched_main.h"
#include "whole_app.h"
#include "widgets/pdf_view.h"

#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

class DemoOwnerApp : public test::WholeApp {
public:
    explicit DemoOwnerApp(QSize size) : WholeApp(size) {}

    bool start() { return signInPastSplash(demo::kOwnerEmail, demo::kTotpCode); }

    // The page's frame once its data has come: the scaffold on show, with no spinner, no
    // skeleton and no error view left in it.
    ModuleScaffold* openedPage(const QString& location) {
        app->router()->go(location);
        ModuleScaffold* found = nullptr;
        const bool settled = passUntil([&] {
            found = nullptr;
            for (ModuleScaffold* scaffold : app->router()->findChildren<ModuleScaffold*>()) {
                if (scaffold->isVisible())
                    found = scaffold;
            }
            if (!found)
                return false;
            for (StatusViewBase* view : found->findChildren<StatusViewBase*>()) {
                if (view->isVisible() && view->shown() != StatusViewBase::Shown::content &&
                    view->shown() != StatusViewBase::Shown::empty)
                    return false;
            }
            return true;
        });
        pass(1200);
        return settled ? found : nullptr;
    }
};

struct Page {
    const char* location;
    const char* name;
};

// Reads the whole window through the accessibility interfaces; `rows` says the page's list
// must show up there as rows. A button, field, check box, combo, slider, list or tab without a
// name is a fault: a screen reader could say only what kind of control it is.
QString accessibleFault(const test::AccessibleReading& reading, const char* location,
                        bool rows = false) {
    if (!reading.faults.isEmpty())
        return QStringLiteral("%1: %2").arg(QLatin1String(location),
                                            reading.faults.join(QStringLiteral("; ")));
    if (reading.named == 0)
        return QStringLiteral("%1: nothing has an accessible name").arg(QLatin1String(location));
    if (!reading.unnamed.isEmpty())
        return QStringLiteral("%1: %2 controls without a name: %3")
            .arg(QLatin1String(location))
            .arg(reading.unnamed.size())
            .arg(reading.unnamed.join(QStringLiteral("; ")));
    if (rows && reading.rows == 0)
        return QStringLiteral("%1: no list row read").arg(QLatin1String(location));
    return {};
}

// What the window shows that a screen reader walking down from it would not say, every fault
// of the page in one list: texts never heard, controls without the state or value they show,
// and list rows read out of their order on screen.
QStringList walkFaults(QWidget* window, const test::AccessibleReading& reading,
                       const QString& location) {
    QStringList faults;
    for (const test::WalkFault& fault : test::unheardTexts(window, reading))
        faults << QStringLiteral("%1: not heard: %2").arg(location, fault.line);
    for (const test::WalkFault& fault : test::unstatedControls(window, reading))
        faults << QStringLiteral("%1: not told: %2").arg(location, fault.line);
    for (const test::WalkFault& fault : test::rowOrderFaults(window, reading))
        faults << QStringLiteral("%1: out of order: %2").arg(location, fault.line);
    return faults;
}

// QtTest cuts a failure's message short: the faults go to the log one by one, and the
// failure says how many there are.
QString listed(const QStringList& faults) {
    for (const QString& fault : faults) qWarning().noquote() << fault;
    return QStringLiteral("%1 read faults, listed above").arg(faults.size());
}

// Why something on the page does not fit where it is drawn; empty when all of it does.
QString fitFault(const QWidget* page, const char* location) {
    const QString fault = test::fitFault(page);
    return fault.isEmpty() ? fault : QLatin1String(location) + QStringLiteral(": ") + fault;
}

// The first badge in sight whose label does not read on its own pill (4.5:1); empty when all do.
QString badgeFault(const QImage& shot, QWidget* window) {
    int seen = 0;
    for (VBadge* badge : window->findChildren<VBadge*>()) {
        const QRect pill = test::placeIn(badge, window);
        // Whole in sight: not cut by a scrolling list's edge nor out of the window.
        if (!badge->isVisible() || !window->rect().contains(pill) ||
            badge->visibleRegion() != QRegion(badge->rect()))
            continue;
        ++seen;
        const QString fault = test::contrastFault(
            shot, pill.adjusted(pill.height() / 2, 4, -pill.height() / 2, -4), 4.5);
        if (!fault.isEmpty())
            return QStringLiteral("the badge \"%1\": %2").arg(badge->options().label, fault);
    }
    return seen > 0 ? QString() : QStringLiteral("no badge in sight");
}

const Page kPages[] = {
    {"/documents", "documents"},
    {"/openapi", "openapi"},
    {"/commercialista", "commercialista"},
    {"/my-stuff", "my-stuff"},
    {"/moduli/11", "modulo"},
    {"/moduli/999", "modulo-assente"},
    {"/profile", "profile"},
    {"/settings", "settings"},
    {"/clienti", "clienti"},
    {"/fornitori", "fornitori"},
    {"/cantieri", "cantieri"},
    {"/scadenzario", "scadenzario"},
    {"/scadenze-fiscali", "scadenze-fiscali"},
    {"/conto-bancario", "conto-bancario"},
    {"/tariffario", "tariffario"},
    {"/aziende", "aziende"},
    {"/utenti", "utenti"},
    {"/connettori", "connettori"},
    {"/onedrive", "onedrive"},
    {"/google-drive", "google-drive"},
    {"/mail", "mail"},
    {"/automazioni", "automazioni"},
    {"/preventivi", "preventivi"},
    {"/preventivi/recupera-lavoro", "preventivi-recupera"},
    {"/preventivi/nuovo", "preventivo-nuovo"},
    {"/preventivi/101", "preventivo"},
    {"/fatture", "fatture"},
    {"/fatture?bozza=31", "fattura-bozza"},
    {"/fatture-acquisto", "fatture-acquisto"},
    {"/registro-lavori", "registro-lavori"},
    {"/scontrini", "scontrini"},
    {"/notifications", "notifications"},
    {"/", "dashboard"},
    // A link to a page the App does not have still leaves the user in the frame.
    {"/pagina-che-non-esiste", "pagina-non-trovata"},
};

// A panel a page opens over itself, as a person opens it: the page, then the control pressed.
struct PanelOpening {
    const char* location;
    const char* name;
    std::function<Hoverable*(QWidget* page)> control;
};

template <class Row, class Match>
Row* visibleRow(QWidget* page, Match match) {
    for (Row* row : page->findChildren<Row*>()) {
        if (row->isVisible() && match(row))
            return row;
    }
    return nullptr;
}

const PanelOpening kPanels[] = {
    {"/preventivi/101", "anteprima-preventivo",
     [](QWidget* page) -> Hoverable* {
         return test::labelled<VButton>(page, QStringLiteral("Anteprima e invio"));
     }},
    {"/registro-lavori", "registro-mese",
     [](QWidget* page) -> Hoverable* {
         return test::labelled<VButton>(page, QStringLiteral("Stampa registro mese"));
     }},
    {"/google-drive", "file-drive",
     [](QWidget* page) -> Hoverable* {
         return visibleRow<DriveItemRow>(
             page, [](DriveItemRow* row) { return row->item().name == u"Offerta.pdf"; });
     }},
    {"/notifications", "proposta-cliente",
     [](QWidget* page) -> Hoverable* {
         NotificaRow* row = visibleRow<NotificaRow>(
             page, [](NotificaRow* each) { return each->notification().id == 7001; });
         return row ? row->body() : nullptr;
     }},
    {"/fatture", "fattura-dettaglio",
     [](QWidget* page) -> Hoverable* {
         return visibleRow<HoverRow>(page, [](HoverRow* row) { return row->isActive(); });
     }},
};

class TestPageShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void pages_data() { test::addThemeRows(); }
    void pages() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        DemoOwnerApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        QVERIFY(app.start());
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        QStringList frameFaults;
        // Gathered over the whole tour too, so one run lists every page's.
        QStringList readFaults;
        for (const Page& page : kPages) {
            ModuleScaffold* scaffold = app.openedPage(QString::fromLatin1(page.location));
            QVERIFY2(scaffold, page.location);
            QVERIFY2(!app.page<ModulePlaceholder>(), page.location);
            // The quote editor shows a spinner of its own, not a status view, until its quote
            // is in.
            if (QByteArray(page.name).startsWith("preventivo")) {
                auto* editor = app.page<PreventivoEditorPage>();
                QVERIFY2(editor && app.passUntil([&] {
                    return editor->state() && editor->state()->loaded() && editor->righe();
                }),
                         page.location);
            }
            // So does the invoice editor a draft's link opens in the list's place.
            if (QByteArray(page.name) == "fattura-bozza") {
                auto* editor = app.page<FatturaEditor>();
                QVERIFY2(editor && app.passUntil([&] {
                    return editor->state() && !editor->state()->loading() && editor->righe() &&
                           editor->righe()->rowCount() > 0;
                }),
                         page.location);
                QVERIFY2(!editor->state()->erroreApertura(), page.location);
                app.pass(1200);
            }
            const QImage shot = app.view.grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            VERIFY_SHOT(test::blankFault(shot, test::placeIn(scaffold, &app.view)));
            const QByteArray name(page.name);
            const test::AccessibleReading reading = test::readAccessibleTree(&app.view);
            VERIFY_SHOT(
                accessibleFault(reading, page.location, name == "clienti" || name == "preventivi"));
            readFaults << walkFaults(&app.view, reading, QLatin1String(page.location));
            VERIFY_SHOT(fitFault(scaffold, page.location));
            const QString look =
                QStringLiteral("%1-%2.png")
                    .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                         dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // The state badges of the lists read on the glass under them.
            if (name == "preventivi" || name == "fatture" || name == "fatture-acquisto")
                VERIFY_SHOT(badgeFault(shot, &app.view));
            QVERIFY(test::saveShot(
                shot, QStringLiteral("page-%1-").arg(QLatin1String(page.name)) + look));
            // Gathered over the whole tour, so one run names every page the frame spoils.
            const QString where = QLatin1String(page.location);
            for (const QString& fault :
                 {test::chatButtonFault(app.shell(), where),
                  test::chatButtonFaultAtScrollEnds(app.shell(), where, [&] { app.pass(100); }),
                  test::topBarTitleFault(app.shell(), where)}) {
                if (!fault.isEmpty())
                    frameFaults << fault;
            }

            // The sales page's other view, the drafts' queue, pressed as a person does.
            if (name == "fatture") {
                auto* screen = app.page<FattureScreen>();
                QVERIFY(screen && screen->viewSwitch());
                QWidget* drafts = screen->viewSwitch()->segments().value(1);
                QVERIFY(drafts);
                QTest::mouseClick(drafts, Qt::LeftButton, {}, drafts->rect().center());
                QVERIFY(app.passUntil([&] { return screen->draftList() != nullptr; }));
                app.pass(1200);
                VERIFY_SHOT(fitFault(scaffold, "/fatture (bozze)"));
                QVERIFY(test::saveShot(app.view.grab().toImage(),
                                       QStringLiteral("page-fatture-bozze-") + look));
                readFaults << walkFaults(&app.view, test::readAccessibleTree(&app.view),
                                         QStringLiteral("/fatture (bozze)"));
                // And back: the invoices' rows are built again among those kept from before,
                // and are still read in the order they are shown.
                QWidget* invoices = screen->viewSwitch()->segments().value(0);
                QVERIFY(invoices);
                QTest::mouseClick(invoices, Qt::LeftButton, {}, invoices->rect().center());
                QVERIFY(app.passUntil([&] {
                    return (!screen->draftList() || !screen->draftList()->isVisible()) &&
                           screen->list() && screen->list()->isVisible() &&
                           screen->list()->rowCount() > 0;
                }));
                app.pass(1200);
                QVERIFY(test::saveShot(app.view.grab().toImage(),
                                       QStringLiteral("page-fatture-ritorno-") + look));
                readFaults << walkFaults(&app.view, test::readAccessibleTree(&app.view),
                                         QStringLiteral("/fatture (bozze, fatture)"));
            }
        }
        QVERIFY2(frameFaults.isEmpty(), qPrintable(frameFaults.join(u'\n')));
        QVERIFY2(readFaults.isEmpty(), qPrintable(listed(readFaults)));

        // The chat page has no module frame: it is the conversation itself, here the latest
        // one the service keeps, read back when the page first shows.
        app.app->router()->go(QStringLiteral("/chat"));
        ChatScreen* chat = nullptr;
        QVERIFY(app.passUntil([&] {
            chat = app.page<ChatScreen>();
            return chat && chat->isVisible() &&
                   chat->chat()->showing() == ChatView::Showing::Transcript;
        }));
        app.pass(1200);
        const QImage shot = app.view.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(chat, &app.view)));
        const test::AccessibleReading reading = test::readAccessibleTree(&app.view);
        VERIFY_SHOT(accessibleFault(reading, "/chat"));
        const QStringList chatFaults = walkFaults(&app.view, reading, QStringLiteral("/chat"));
        QVERIFY2(chatFaults.isEmpty(), qPrintable(listed(chatFaults)));
        VERIFY_SHOT(fitFault(chat, "/chat"));
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("page-chat-%1-%2.png")
                                   .arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    // The panels pages open over themselves, each opened by its own control, on the desktop,
    // where the chat button floats over the page: none of the panel's controls lies under it.
    void panels_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void panels() {
        QFETCH(bool, dark);
        DemoOwnerApp app(QSize(1440, 900));
        QVERIFY(app.start());
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        QStringList frameFaults;
        QStringList readFaults;
        for (const PanelOpening& opening : kPanels) {
            ModuleScaffold* scaffold = app.openedPage(QString::fromLatin1(opening.location));
            QVERIFY2(scaffold, opening.location);
            Hoverable* control = nullptr;
            QVERIFY2(
                app.passUntil([&] { return (control = opening.control(app.shell()->page())); }),
                opening.name);
            control->activate();
            // Open, and done loading: no spinner left and any document drawn.
            QVERIFY2(app.passUntil([&] {
                ModuleScaffold* frame = nullptr;
                for (ModuleScaffold* each : app.shell()->page()->findChildren<ModuleScaffold*>())
                    if (each->isPanelOpen())
                        frame = each;
                if (!frame)
                    return false;
                for (VSpinner* spinner : frame->panel()->findChildren<VSpinner*>())
                    if (spinner->isVisible())
                        return false;
                for (PdfView* view : frame->panel()->findChildren<PdfView*>())
                    if (view->isVisible() && view->isLoading())
                        return false;
                return true;
            }),
                     opening.name);
            app.pass(1200);
            const QImage shot = app.view.grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            QVERIFY(test::saveShot(
                shot, QStringLiteral("panel-%1-desktop-%2.png")
                          .arg(QLatin1String(opening.name),
                               dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            const QString where = QLatin1String(opening.name);
            readFaults << walkFaults(&app.view, test::readAccessibleTree(&app.view), where);
            for (const QString& fault :
                 {test::chatButtonFault(app.shell(), where),
                  test::chatButtonFaultAtScrollEnds(app.shell(), where, [&] { app.pass(100); })}) {
                if (!fault.isEmpty())
                    frameFaults << fault;
            }
        }
        QVERIFY2(frameFaults.isEmpty(), qPrintable(frameFaults.join(u'\n')));
        QVERIFY2(readFaults.isEmpty(), qPrintable(listed(readFaults)));
    }
};

}  // namespace

VELLUTARA_WATCHED_TEST_MAIN(TestPageShots, "page tour")
#include "tst_page_shots.moc"
