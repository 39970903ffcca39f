// The drive bin tab over the stand-in's fake drives: the rows and their deletion times in
// local time, the texts of an empty, loading and unreadable bin per provider, restoring a
// file (the buttons held while it runs, the toast, the reload, the browser told) and a
// refused restore, which leaves the list as it was; then pictures of each state.

#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "core/drive_api.h"
#include "core/theme.h"
#include "kit/lazy_list.h"
#include "kit/overlay_layer.h"
#include "pointer_window.h"
#include "screens/drive/drive_trash_tab.h"
#include "shots.h"
#include "stand_in_app.h"
#include "suite_main.h"

#include <QTest>
#include <QVBoxLayout>

#include <ctime>

using namespace vellutara;
using test::saveShot;
using test::waitUntil;

namespace {

// Both prefixes end in a slash, so the path builders below can append the account number directly.
const QByteArray kOneDriveBase = "/api/webchat/connectors/microsoft365/";
const QByteArray kGoogleBase = "/api/webchat/connectors/google-drive/";

// Builds the address a bin is read from: account 3 on OneDrive gives
// "/api/webchat/connectors/microsoft365/3/onedrive/trash". The tests use it both to script answers
// and to count GETs, so it has to match the tab's own request exactly.
QByteArray trashPath(bool google, qint64 account) {
    return (google ? kGoogleBase : kOneDriveBase) + QByteArray::number(account) +
           (google ? "/drive/trash" : "/onedrive/trash");
}

// Same scheme for the POST that puts a file back. Google 7 gives
// "/api/webchat/connectors/google-drive/7/drive/restore".
QByteArray restorePath(bool google, qint64 account) {
    return (google ? kGoogleBase : kOneDriveBase) + QByteArray::number(account) +
           (google ? "/drive/restore" : "/onedrive/restore");
}

// The demo owner's drives: OneDrive 3 has a bin with deletion times, OneDrive 4 none, Google 7
// a bin of its own.
class TrashWindow : public test::StandInApp {
public:
    // Signs in, shows the window and opens the first tab. Rules and store changes have to be in
    // place before the call, because the tab starts reading its bin here. False means that the
    // sign-in failed or the window never became active, and in both cases `tab` is still null.
    bool start(bool google, qint64 account, QSize size = QSize(900, 640),
               const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens);
        if (!signIn(demo::kOwnerEmail, demo::kTotpCode))
            return false;
        area = new test::PointerPage;
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(24, 24, 24, 24);
        scope->setChild(area);
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        open(google, account);
        return true;
    }

    // A new tab on the account, as the browser makes one.
    void open(bool google, qint64 account) {
        // Null on the first call, which delete accepts. Later the old tab goes before the new one
        // is added, so the layout holds one tab at a time.
        delete tab;
        // The callback counts in the window, not in the tab, so `restoredCalls` outlives a
        // replaced tab and would still show a late call made on its behalf.
        tab = new DriveTrashTab(container().read(driveBackendProvider(google)), account,
                                [this] { ++restoredCalls; });
        area->layout()->addWidget(tab);
    }

    // Moves the app on by one frame per poll until the first read settles. True covers failure as
    // well as success, and an empty bin counts as loaded, so tests check `loadFailed()` or the
    // text afterwards.
    bool loaded() {
        return waitUntil([&] {
            advance(kFrame);
            return tab->entries().has_value() || tab->loadFailed();
        });
    }

    // Waits for the end of a restore, whether it worked or not. With none running it is satisfied
    // at the first poll, so the button has to be pressed first.
    bool restored() {
        return waitUntil([&] {
            advance(kFrame);
            return !tab->isRestoring();
        });
    }

    // Each row built, as "name | second line" (the second line only when shown).
    QStringList rows() const {
        QStringList lines;
        auto* list = tab->findChild<kit::LazyList*>(QStringLiteral("entries"));
        if (!list)
            return lines;
        for (int row = 0; row < list->rowCount(); ++row) {
            // The list may have no widget for a row. Such rows are skipped, so the result can be
            // shorter than `rowCount()`.
            QWidget* widget = list->rowWidget(row);
            if (!widget)
                continue;
            QString line = widget->findChild<ToneText*>(QStringLiteral("name"))->text();
            auto* deleted = widget->findChild<ToneText*>(QStringLiteral("deleted-at"));
            // `isHidden()` looks at the label's own flag, whereas `isVisible()` would also be
            // false whenever a parent is not shown.
            if (!deleted->isHidden())
                line += QStringLiteral(" | ") + deleted->text();
            lines << line;
        }
        return lines;
    }

    // The "Ripristina" buttons of the rows built, in row order.
    QList<VButton*> restoreButtons() const {
        QList<VButton*> buttons;
        auto* list = tab->findChild<kit::LazyList*>(QStringLiteral("entries"));
        // Without a list the loop ends at once and the result is empty. The pointers belong to the
        // row widgets, so take a new list after the rows may have been rebuilt.
        for (int row = 0; list && row < list->rowCount(); ++row) {
            if (QWidget* widget = list->rowWidget(row))
                buttons << widget->findChild<VButton*>(QStringLiteral("restore"));
        }
        return buttons;
    }

    // The muted text the tab shows instead of a list, or nothing.
    QString message() const {
        // The first label found wins. When none of the three exists the result is a null string,
        // which compares equal to `QString()`.
        for (const char* name : {"loading", "empty", "failed"}) {
            if (auto* text = tab->findChild<ToneText*>(QString::fromLatin1(name)))
                return text->text();
        }
        return {};
    }

    // Reads the messages from the overlay layer above the tab and marks error toasts with "
    // (errore)", so one string comparison checks both text and kind. Overlays that aren't toasts
    // are passed over, and a missing layer gives an empty list.
    QStringList toasts() const {
        QStringList messages;
        kit::OverlayLayer* layer = kit::OverlayLayer::of(tab);
        for (kit::OverlayEntry* entry : layer ? layer->entries() : QList<kit::OverlayEntry*>()) {
            if (auto* shown = qobject_cast<VToast*>(entry->content()))
                messages << shown->message() +
                                (shown->isError() ? QStringLiteral(" (errore)") : QString());
        }
        return messages;
    }

    test::PointerPage* area = nullptr;
    DriveTrashTab* tab = nullptr;
    int restoredCalls = 0;
};

service::Json answerOf(const std::vector<service::Json>& entries) {
    // Starting from an explicit array keeps an empty bin as {"value": []}; a default Json value
    // would be null instead.
    service::Json value = service::Json::array();
    for (const service::Json& entry : entries) value.push_back(entry);
    return service::Json{{"value", value}};
}

class TestDriveTrashTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test. The zone has to be set before any time is
    // formatted, and `tzset()` makes the C library take up the new TZ value.
    void initTestCase() {
        // One hour east of UTC in winter, two in summer.
        qputenv("TZ", "Europe/Rome");
        tzset();
        QVERIFY(registerBundledFonts());
    }

    void deletedLine_data() {
        QTest::addColumn<QString>("deletedAt");
        QTest::addColumn<QString>("line");
        QTest::newRow("UTC in winter") << "2026-03-05T13:07:09Z"
                                       << "Eliminato il 05/03/2026, 14:07:09";
        // Two hours are added in summer, so 22:30 on 1 July becomes 00:30 on 2 July: the date has
        // to be converted along with the time.
        QTest::newRow("UTC in summer") << "2026-07-01T22:30:00Z"
                                       << "Eliminato il 02/07/2026, 00:30:00";
        // The fraction is cut off, not rounded: 9.512 seconds stays 09, where rounding would give
        // 10.
        QTest::newRow("milliseconds") << "2026-03-05T13:07:09.512Z"
                                      << "Eliminato il 05/03/2026, 14:07:09";
        // 13:07:09 at +05:00 is 08:07:09 UTC, which is 09:07:09 in Rome in winter. Ignoring the
        // offset would give 14:07:09.
        QTest::newRow("another offset") << "2026-03-05T13:07:09+05:00"
                                        << "Eliminato il 05/03/2026, 09:07:09";
        // Text that can't be parsed is shown as it came, so the line is never left without its
        // value.
        QTest::newRow("not a date") << "ieri sera"
                                    << "Eliminato il ieri sera";
    }
    void deletedLine() {
        QFETCH(QString, deletedAt);
        QFETCH(QString, line);
        QCOMPARE(DriveTrashTab::deletedLine(deletedAt), line);
    }

    // OneDrive entries in the service's order, each with its moment of deletion when it has
    // one; Google entries never show one, even when the answer holds it.
    void rowsOfABin_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("onedrive") << false << qint64(3)
                                  << QStringList{
                                         "Senza data.pdf",
                                         "Preventivo 2024-029.pdf | Eliminato il 05/03/2026, "
                                         "14:07:09",
                                         "Foto vecchio ingresso.jpg | Eliminato il 26/02/2026, "
                                         "09:41:52",
                                         "Bozza contratto.docx | Eliminato il 12/11/2025, "
                                         "17:20:00"};
        QTest::newRow("google") << true << qint64(7)
                                << QStringList{"Senza data.pdf", "Preventivo 2024-029.pdf"};
    }
    void rowsOfABin() {
        QFETCH(bool, google);
        QFETCH(qint64, account);
        QFETCH(QStringList, rows);
        TrashWindow app;
        if (google) {
            // The second entry carries `deletedAt` on purpose. Without it, a row with no second
            // line would not show that the tab ignores the time for Google.
            app.service.addRule(
                {.method = "GET",
                 .path = trashPath(true, account),
                 .status = 200,
                 .body = answerOf({service::Json{{"id", "g1"}, {"name", "Senza data.pdf"}},
                                   service::Json{{"id", "g2"},
                                                 {"name", "Preventivo 2024-029.pdf"},
                                                 {"deletedAt", "2026-03-05T13:07:09Z"}}})});
        } else {
            // An entry without a time comes first in the service's order.
            auto& bin = app.service.service().store().area(QStringLiteral("onedrive"))["bins"]["3"];
            bin.insert(bin.begin(), service::Json{{"id", "01GF7BIN0"}, {"name", "Senza data.pdf"}});
        }
        QVERIFY(app.start(google, account));
        QVERIFY(app.loaded());
        app.playOut();
        QCOMPARE(app.rows(), rows);
        // One button per row, including the row without a deletion time.
        QCOMPARE(app.restoreButtons().size(), rows.size());
        for (VButton* button : app.restoreButtons()) {
            QVERIFY(button->options().onPressed);
            QCOMPARE(button->accessibleName(), QStringLiteral("Ripristina"));
        }
        // Screen readers hear the file on each row and on its button.
        auto* list = app.tab->findChild<kit::LazyList*>(QStringLiteral("entries"));
        // Row 1 holds the same file name in both data sets, so one check serves both providers.
        QCOMPARE(list->rowWidget(1)->accessibleName(), QStringLiteral("Preventivo 2024-029.pdf"));
        QCOMPARE(list->rowWidget(1)->findChild<VButton*>()->accessibleDescription(),
                 QStringLiteral("Preventivo 2024-029.pdf"));
    }

    // An empty bin says so in the provider's words; an unreadable one says it could not be
    // read, and reads again on "Riprova".
    void textsInsteadOfAList_data() {
        QTest::addColumn<bool>("google");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("text");
        QTest::newRow("onedrive empty")
            << false << qint64(4) << false << "Nessun file cancellato da Vellutara di recente.";
        QTest::newRow("google empty") << true << qint64(7) << false << "Cestino vuoto.";
        QTest::newRow("onedrive unreadable")
            << false << qint64(3) << true << "Impossibile leggere il cestino.";
        QTest::newRow("google unreadable")
            << true << qint64(7) << true << "Impossibile leggere il cestino.";
    }
    void textsInsteadOfAList() {
        QFETCH(bool, google);
        QFETCH(qint64, account);
        QFETCH(bool, fails);
        QFETCH(QString, text);
        TrashWindow app;
        // Three of the four cases need a scripted answer. OneDrive account 4 is left alone because
        // its bin is already empty.
        if (fails)
            app.service.addRule(
                {.method = "GET", .path = trashPath(google, account), .status = 500});
        else if (google)
            app.service.addRule({.method = "GET",
                                 .path = trashPath(true, account),
                                 .status = 200,
                                 .body = answerOf({})});
        QVERIFY(app.start(google, account));
        // Checked straight after `start()`, before any polling, while the read is still
        // unanswered.
        QCOMPARE(app.message(), QStringLiteral("Carico il cestino..."));
        QVERIFY(app.loaded());
        QCOMPARE(app.message(), text);
        QCOMPARE(app.tab->loadFailed(), fails);
        QVERIFY(app.rows().isEmpty());
        auto* retry = app.tab->findChild<VButton*>(QStringLiteral("retry"));
        // The retry button exists only after a failed read; an empty bin must not offer it.
        QCOMPARE(bool(retry), fails);
        if (!fails)
            return;
        // The rule was used up: the second read succeeds.
        retry->activate();
        QVERIFY(waitUntil([&] {
            app.advance(TrashWindow::kFrame);
            return !app.tab->loadFailed();
        }));
        QCOMPARE(app.message(), QString());
        QVERIFY(!app.rows().isEmpty());
    }

    // While one file is put back, no button can start another; afterwards the toast, the
    // browser's reload and a fresh read of the bin follow.
    void restoreOneFile() {
        TrashWindow app;
        QVERIFY(app.start(false, 3));
        QVERIFY(app.loaded());
        app.playOut();
        QList<VButton*> buttons = app.restoreButtons();
        QCOMPARE(buttons.size(), 3);
        buttons[0]->activate();
        // No waiting in between: the tab has to be marked busy before `activate()` returns, or a
        // quick second press could get through.
        QVERIFY(app.tab->isRestoring());
        for (VButton* button : app.restoreButtons()) QVERIFY(!button->options().onPressed);
        // Even a press that reaches the tab another way starts nothing.
        buttons[1]->activate();
        // Calling `restore()` directly goes round the buttons, so here only the tab's own check
        // can turn the second file away.
        QCoro::Task<> second = app.tab->restore(app.tab->entries()->at(1));
        Q_UNUSED(second);

        QVERIFY(app.restored());
        const auto sent =
            app.sent(QStringLiteral("POST"), QString::fromLatin1(restorePath(false, 3)));
        // Three attempts were made but one request went out, and the body below shows it was for
        // the first row's file.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(app.lastBody(QString::fromLatin1(restorePath(false, 3))).dump(),
                 std::string(R"({"itemId":"01GF7BIN1"})"));
        QCOMPARE(app.toasts(), QStringList{QStringLiteral("File ripristinato.")});
        QCOMPARE(app.restoredCalls, 1);
        // One read when the tab opened and one after the restore.
        QCOMPARE(app.sent(QStringLiteral("GET"), QString::fromLatin1(trashPath(false, 3))).size(),
                 2);
        app.playOut();
        QCOMPARE(app.rows(),
                 (QStringList{"Foto vecchio ingresso.jpg | Eliminato il 26/02/2026, 09:41:52",
                              "Bozza contratto.docx | Eliminato il 12/11/2025, 17:20:00"}));
        // The buttons are looked up again because the rows behind `buttons` may have been replaced
        // by the reload.
        for (VButton* button : app.restoreButtons()) QVERIFY(button->options().onPressed);
    }

    // A refused restore says why in the provider's words and changes nothing on the tab.
    void refusedRestore_data() {
        // Counted from zero, so row 2 is the third entry.
        QTest::addColumn<bool>("google");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("toast");
        // OneDrive's third entry has left Microsoft's own bin.
        QTest::newRow("onedrive")
            << false << qint64(3) << 2
            << "Ripristino non riuscito — il file potrebbe essere stato eliminato definitivamente "
               "da Microsoft. (errore)";
        QTest::newRow("google") << true << qint64(7) << 0 << "Ripristino non riuscito. (errore)";
    }
    void refusedRestore() {
        QFETCH(bool, google);
        QFETCH(qint64, account);
        QFETCH(int, row);
        QFETCH(QString, toast);
        TrashWindow app;
        if (google)
            app.service.addRule(
                {.method = "POST", .path = restorePath(true, account), .status = 500});
        QVERIFY(app.start(google, account));
        QVERIFY(app.loaded());
        app.playOut();
        const QStringList before = app.rows();
        // Guards the index below: a bin with too few rows fails the test here instead of reading
        // past the end of the list.
        QVERIFY(before.size() > row);
        app.restoreButtons()[row]->activate();
        QVERIFY(app.restored());
        QCOMPARE(app.toasts(), QStringList{toast});
        QCOMPARE(app.restoredCalls, 0);
        // Just the read from opening the tab. A refused restore must not trigger a reload.
        QCOMPARE(
            app.sent(QStringLiteral("GET"), QString::fromLatin1(trashPath(google, account))).size(),
            1);
        app.playOut();
        QCOMPARE(app.rows(), before);
        for (VButton* button : app.restoreButtons()) QVERIFY(button->options().onPressed);
    }

    // The browser replaces the tab when the account changes; an answer for the old tab finds
    // it gone and touches nothing.
    void anotherAccountReplacesTheTab() {
        TrashWindow app;
        QVERIFY(app.start(false, 3));
        QVERIFY(app.loaded());
        // Nothing is polled between this press and the replacement, so the old tab is deleted
        // while its restore is still under way.
        app.restoreButtons()[0]->activate();
        app.open(false, 4);
        QVERIFY(app.loaded());
        QCOMPARE(app.message(), QStringLiteral("Nessun file cancellato da Vellutara di recente."));
        // Deleting the tab doesn't take back the request. Waiting until the POST has been recorded
        // makes sure there really is an answer for the missing tab, otherwise the checks below
        // would pass without testing anything.
        QVERIFY(waitUntil([&] {
            app.advance(TrashWindow::kFrame);
            return app.sent(QStringLiteral("POST"), QString::fromLatin1(restorePath(false, 3)))
                       .size() == 1;
        }));
        app.playOut();
        // A callback from the old tab would have raised this, since the counter belongs to the
        // window.
        QCOMPARE(app.restoredCalls, 0);
        QCOMPARE(app.tab->accountId(), qint64(4));
    }

    // Four scenes, two themes and two sizes make 16 rows, with names such as
    // "onedrive-phone-dark". A width below 600 counts as phone, so 402 does and 1100 does not.
    void pictures_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const char* scene : {"onedrive", "google", "empty", "failed"}) {
            for (const bool dark : {false, true}) {
                for (const QSize size : {QSize(1100, 620), QSize(402, 760)}) {
                    const QString name = QStringLiteral("%1-%2-%3")
                                             .arg(QLatin1String(scene))
                                             .arg(size.width() < 600 ? u"phone" : u"desktop")
                                             .arg(dark ? u"dark" : u"light");
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(scene) << dark << size;
                }
            }
        }
    }
    void pictures() {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        TrashWindow app;
        const bool google = scene == u"google";
        // Google uses account 7, the empty scene OneDrive 4, and the other two OneDrive 3. The
        // failed scene shares account 3 with the full one and differs only by the rule below.
        const qint64 account = google ? 7 : scene == u"empty" ? 4 : 3;
        if (scene == u"failed")
            app.service.addRule({.method = "GET", .path = trashPath(false, 3), .status = 500});
        QVERIFY(app.start(google, account, size, test::paletteTokens(u"indaco", dark)));
        QVERIFY(app.loaded());
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::blankFault(shot));
        // Only these two scenes have a list. In the others there is no row 0 to measure.
        if (scene == u"onedrive" || scene == u"google") {
            QVERIFY(!app.rows().isEmpty());
            // The first row's name stands out from the card.
            auto* list = app.tab->findChild<kit::LazyList*>(QStringLiteral("entries"));
            auto* name = list->rowWidget(0)->findChild<ToneText*>(QStringLiteral("name"));
            VERIFY_SHOT(test::contrastFault(shot, test::placeIn(name, app.scope.get()), 4.5));
        }
        // The row's name becomes the file name, for example "drive-bin-google-desktop-light.png",
        // so each row needs its own name to avoid overwriting another picture.
        QVERIFY(saveShot(
            shot,
            QStringLiteral("drive-bin-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        // A grab is measured in device pixels: at a ratio of 2, a 402 by 760 window gives a
        // picture of 804 by 1520.
        QCOMPARE(shot.size(), size * app.scope->devicePixelRatioF());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestDriveTrashTab)
#include "tst_drive_trash_tab.moc"
