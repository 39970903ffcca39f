// The dialog that links a OneDrive file to a receipt: the site folder it asks for and the
// cases that leave it empty, walking down into a folder and back up to the site's folder
// (never above it), the bodies of the links it sends (absent address and type as null), a
// link refused or failed, and a listing that fails and is tried again.

#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_compat.h"
#include "controls/v_spinner.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/scontrini_api.h"
#include "kit/lazy_list.h"
#include "scontrini_dialogs_app.h"
#include "screens/scontrini/scontrino_file_picker.h"
#include "suite_main.h"

#include <QDate>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// The site's folder as the lookup answers it. The same text must come back as the `path` query of
// the first listing, and the picker may not climb above it.
const QString kRoot = QStringLiteral("Clienti/Rossi/Commesse/Villa");
// The 3 is the connectorId that the folder lookup answers. The folder being listed isn't part of
// this path but travels in the `path` query, so the tests read that query to learn which folder
// was asked for.
const QString kListing = QStringLiteral("/api/webchat/connectors/microsoft365/3/onedrive");
// The 11 is the id of the receipt that openAtRoot opens the dialog for.
const QString kFileLinkPath = QStringLiteral("/api/webchat/scontrini/11/file");

// Gives the lookup path for a site. The id goes in as it is, so a receipt without a site is
// expected to ask for `/cantieri/0/`.
QString folderOf(qint64 cantiereId) {
    return QStringLiteral("/api/webchat/cantieri/%1/onedrive-folder-url").arg(cantiereId);
}

// One entry of each kind, in an order the tests rely on: row 0 is a folder, known by its `folder`
// key, row 1 a file with an address and a type, row 2 a file with neither name nor type.
const service::Json kRootEntries = {
    {"value",
     {{{"id", "F1"}, {"name", "Scontrini"}, {"folder", {{"childCount", 2}}}},
      {{"id", "D1"},
       {"name", "preventivo.pdf"},
       {"webUrl", "https://onedrive.example/D1"},
       {"file", {{"mimeType", "application/pdf"}}}},
      {{"id", "X1"}, {"file", service::Json::object()}}}}};

// Row 0 has no address and no `file` object, so its link must send null for both address and type.
// Row 1 does have a type, which its link must carry.
const service::Json kScontriniEntries = {{"value",
                                          {{{"id", "P1"}, {"name", "foto.jpg"}},
                                           {{"id", "P2"},
                                            {"name", "scan.pdf"},
                                            {"webUrl", ""},
                                            {"file", {{"mimeType", "application/pdf"}}}}}}};

// Looks for an exact match among visible labels only, so a message that is kept in the tree but
// hidden counts as not shown.
bool showsText(const QWidget* root, const QString& text) {
    for (ToneText* shown : root->findChildren<ToneText*>()) {
        if (shown->isVisible() && shown->text() == text)
            return true;
    }
    return false;
}

// Null when there is no list or when the list gives no VListRow for that row. Waits therefore test
// the result before asking whether the row is enabled, and ask for the row anew on each turn.
VListRow* rowAt(ScontrinoFilePicker* picker, int row) {
    return picker->entryList() ? qobject_cast<VListRow*>(picker->entryList()->rowWidget(row))
                               : nullptr;
}

}  // namespace

// Each test builds its own app, so answers and request counts don't carry over from one to the
// next. The steps keep one order: set the answer, press, then wait on the request count or the
// picker's state, because replies arrive while `settle` runs.
class TestScontrinoFilePicker : public QObject {
    Q_OBJECT

    // The picker for receipt 11 of site 7, whose folder is kRoot on account 3, listed.
    ScontrinoFilePicker* openAtRoot(test::ScontriniDialogsApp& app) {
        // Both answers are set before the dialog opens, since opening it starts the lookup and the
        // lookup's reply starts the listing: path and connectorId 3 lead to a GET of kListing with
        // `path` equal to kRoot.
        app.answer(QStringLiteral("GET"), folderOf(7),
                   {{"path", kRoot.toStdString()}, {"connectorId", 3}});
        app.answer(QStringLiteral("GET"), kListing, kRootEntries);
        apriCollegaFile(app.page, Rec::of(Json{{"id", 11}, {"cantiereId", 7}}), app.onChanged());
        auto* picker = app.shown<ScontrinoFilePicker>();
        // `items` has no value until a listing is in. A dialog that isn't found and a wait that
        // runs out both give null, which the caller checks: QVERIFY can't stand here, as on
        // failure it returns without a value.
        if (!picker || !waitUntil([&] {
                app.settle();
                return picker->items().has_value();
            }))
            return nullptr;
        return picker;
    }

    // Waits until `listings` folder listings have been sent in all, not since the last press: the
    // opening is 1, a step down makes 2, a step back up 3. The count shows that the new request
    // went out, the items that there is something to draw. The match is exact, so one listing too
    // many fails as well.
    bool listed(test::ScontriniDialogsApp& app, ScontrinoFilePicker* picker, int listings) {
        return waitUntil([&] {
            app.settle();
            return app.sent(QStringLiteral("GET"), kListing).size() == listings &&
                   picker->items().has_value();
        });
    }

private Q_SLOTS:
    // When this fails Qt Test runs none of the tests, so no picture is taken with the wrong fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void emptyFolder_data() {
        QTest::addColumn<QString>("receipt");
        // The site id the lookup is expected to carry, which isn't always the one in the receipt:
        // a missing id becomes 0 and 7.9 becomes 7.
        QTest::addColumn<int>("cantiereId");
        // 0: the stand-in answers as it does.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::newRow("no site asks for site 0") << R"({"id": 11})" << 0 << 0 << QString();
        QTest::newRow("no path") << R"({"id": 11, "cantiereId": 7})" << 7 << 200
                                 << R"({"error": "Nessun account Microsoft 365 collegato."})";
        // The path is there, but the account comes as the text "3" and not as a number, so it must
        // not be taken and nothing may be listed.
        QTest::newRow("connector id not a number")
            << R"({"id": 11, "cantiereId": 7})" << 7 << 200
            << R"({"path": "Clienti/Rossi", "connectorId": "3"})";
        // Covers two cases at once: 7.9 is cut to 7 in the request, and a lookup answered with 500
        // ends in the same empty folder as one without a path.
        QTest::newRow("failed lookup") << R"({"id": 11, "cantiereId": 7.9})" << 7 << 500
                                       << R"({"message": "Errore interno."})";
    }

    // With no folder to open the dialog shows an empty one, without a message, and lists
    // nothing.
    void emptyFolder() {
        QFETCH(QString, receipt);
        QFETCH(int, cantiereId);
        QFETCH(int, status);
        QFETCH(QString, answer);
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        // Forgets the requests made while the app started, so that the count and the loop below
        // see only what the dialog sends.
        app.service.clearReceived();
        // A row with status 0 adds no rule, and its answer is never parsed.
        if (status)
            app.answer(QStringLiteral("GET"), folderOf(cantiereId),
                       service::Json::parse(answer.toStdString()), status);
        apriCollegaFile(app.page, Rec::of(Json::parse(receipt.toStdString())), app.onChanged());
        auto* picker = app.shown<ScontrinoFilePicker>();
        QVERIFY(picker);
        // An empty list is a value, unlike the unset one of a picker that is still loading, so
        // this wait also ends when no folder could be opened.
        QVERIFY(waitUntil([&] {
            app.settle();
            return picker->items().has_value();
        }));
        // Exactly one lookup in every row: neither a missing site skips it nor a failure repeats
        // it.
        QCOMPARE(app.sent(QStringLiteral("GET"), folderOf(cantiereId)).size(), 1);
        QVERIFY(picker->items()->empty());
        QVERIFY(showsText(picker, QStringLiteral("Cartella vuota.")));
        QVERIFY(!picker->listingFailed());
        // A button without an `onPressed` function has nothing to run; this is how the tests tell
        // that "Su" isn't offered.
        QVERIFY(!picker->suButton()->options().onPressed);
        QCOMPARE(picker->pathLabel()->text(), QString());
        QVERIFY(app.toasts().isEmpty());
        // The prefix takes in the listings of any account, not only those of account 3.
        for (const auto& request : app.service.received())
            QVERIFY(!request.path.startsWith(QStringLiteral("/api/webchat/connectors/")));
    }

    // Down into "Scontrini" and back: each step lists the path it shows, "Su" is offered
    // only below the site's folder; folders and files are told apart, a nameless entry has
    // an empty title.
    void walk() {
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        app.service.clearReceived();
        ScontrinoFilePicker* picker = openAtRoot(app);
        QVERIFY(picker);
        QCOMPARE(
            app.sent(QStringLiteral("GET"), kListing).last().queryValue(QStringLiteral("path")),
            std::optional(kRoot));
        QCOMPARE(picker->accountId(), std::optional<qint64>(3));
        QCOMPARE(picker->rootPath(), std::optional(kRoot));
        QCOMPARE(picker->pathLabel()->text(), kRoot);
        QVERIFY(!picker->suButton()->options().onPressed);
        // The nameless entry is kept as a row of its own and not dropped.
        QCOMPARE(picker->entryList()->rowCount(), 3);

        // Collects a row's icons in the order findChildren meets them, so the comparisons below
        // check their order as well as which they are.
        const auto glyphs = [&](int row) {
            QList<char32_t> found;
            for (LucideGlyph* glyph : rowAt(picker, row)->findChildren<LucideGlyph*>())
                found << glyph->codePoint();
            return found;
        };
        QCOMPARE(glyphs(0), QList<char32_t>{lucide::kFolder});
        // A file's row has a link icon after its own, while a folder's has only one. The extra
        // parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(glyphs(1), (QList<char32_t>{lucide::kFile, lucide::kLink}));
        QCOMPARE(rowAt(picker, 1)->accessibleName(), QStringLiteral("preventivo.pdf"));
        // The entry's id, X1, must not be shown in place of the missing name.
        QCOMPARE(rowAt(picker, 2)->accessibleName(), QString());
        QVERIFY(rowAt(picker, 2)->findChild<ToneText*>()->text().isEmpty());

        // Both folders are listed at the same service path, so the answer for the next one has to
        // be set before the press that asks for it.
        app.answer(QStringLiteral("GET"), kListing, kScontriniEntries);
        app.click(rowAt(picker, 0));
        QVERIFY(listed(app, picker, 2));
        // The path grows by the folder's name, not by its id F1.
        const QString inside = kRoot + QStringLiteral("/Scontrini");
        QCOMPARE(
            app.sent(QStringLiteral("GET"), kListing).last().queryValue(QStringLiteral("path")),
            std::optional(inside));
        QCOMPARE(picker->pathLabel()->text(), inside);
        QCOMPARE(picker->entryList()->rowCount(), 2);
        QVERIFY(picker->suButton()->options().onPressed);

        app.answer(QStringLiteral("GET"), kListing, kRootEntries);
        QVERIFY(app.press(picker->suButton()));
        // Going up asks the service again, which makes the third listing.
        QVERIFY(listed(app, picker, 3));
        QCOMPARE(
            app.sent(QStringLiteral("GET"), kListing).last().queryValue(QStringLiteral("path")),
            std::optional(kRoot));
        QCOMPARE(picker->currentPath(), std::optional(kRoot));
        QVERIFY(!picker->suButton()->options().onPressed);
        QCOMPARE(app.sent(QStringLiteral("GET"), kListing).size(), 3);
    }

    // A refused link says the service's reason, a failed one a sentence of its own; the rows
    // are off while a link runs and on again after; the link that goes through is told,
    // re-reads the month once and closes the dialog.
    void link() {
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        ScontrinoFilePicker* picker = openAtRoot(app);
        QVERIFY(picker);
        app.answer(QStringLiteral("GET"), kListing, kScontriniEntries);
        app.click(rowAt(picker, 0));
        QVERIFY(listed(app, picker, 2));

        // A refusal is a 200 answer with `ok` false, and its `error` text is what the toast must
        // repeat.
        app.answer(QStringLiteral("POST"), kFileLinkPath,
                   {{"ok", false}, {"error", "File già collegato."}}, 200, 1500);
        app.click(rowAt(picker, 0));
        // Checked right after the click, with no wait between: the picker must count as busy
        // before the service has answered.
        QVERIFY(picker->isBusy());
        // Both rows must go off, not only the pressed one, so that a second file can't be linked
        // while the first is under way.
        QVERIFY(waitUntil([&] {
            app.settle();
            return rowAt(picker, 0) && !rowAt(picker, 0)->isRowEnabled() &&
                   !rowAt(picker, 1)->isRowEnabled();
        }));
        QVERIFY(waitUntil([&] {
            app.settle();
            // The two failures of this test are listed with a leading "!", the success further
            // down without it.
            return app.toasts().contains(QStringLiteral("!File già collegato."));
        }));
        QVERIFY(!picker->isBusy());
        QVERIFY(waitUntil([&] {
            app.settle();
            return rowAt(picker, 0) && rowAt(picker, 0)->isRowEnabled();
        }));
        // The path sent is the open folder plus the file's name. Values the entry lacks are sent
        // as null, with their keys still in the body.
        const service::Json first = app.sentBody(QStringLiteral("POST"), kFileLinkPath);
        const service::Json expected = {
            {"connectorId", 3},
            {"onedriveItemId", "P1"},
            {"onedriveWebUrl", nullptr},
            {"onedrivePath", (kRoot + "/Scontrini/foto.jpg").toStdString()},
            {"fileName", "foto.jpg"},
            {"mimeType", nullptr}};
        COMPARE_JSON(first, expected);

        // Here the service's own message must not reach the user; the toast has a fixed sentence
        // instead.
        app.answer(QStringLiteral("POST"), kFileLinkPath, {{"message", "Errore interno."}}, 500);
        app.click(rowAt(picker, 0));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(QStringLiteral("!Impossibile collegare il file."));
        }));
        // After a refusal and a failure the dialog is still open for another try, and the month
        // hasn't been read again.
        QVERIFY(app.openDialog() && app.openDialog()->isOpen());
        QCOMPARE(app.changes, 0);

        app.answer(QStringLiteral("POST"), kFileLinkPath, {{"ok", true}});
        // The failed link turned the rows off too, so the next click has to wait until they are on
        // again.
        QVERIFY(waitUntil([&] {
            app.settle();
            return rowAt(picker, 1) && rowAt(picker, 1)->isRowEnabled();
        }));
        app.click(rowAt(picker, 1));
        QVERIFY(app.dialogClosed());
        // Counted over all three attempts: only the one that went through may call back.
        QCOMPARE(app.changes, 1);
        QVERIFY(app.toasts().contains(QStringLiteral("File collegato allo scontrino.")));
        const service::Json last = app.sentBody(QStringLiteral("POST"), kFileLinkPath);
        // One request for each click, with no repeat after the failure.
        QCOMPARE(app.sent(QStringLiteral("POST"), kFileLinkPath).size(), 3);
        QVERIFY(last["onedriveWebUrl"].is_null());
        QCOMPARE(last.value("mimeType", std::string()), std::string("application/pdf"));
        QCOMPARE(last.value("onedriveItemId", std::string()), std::string("P2"));
    }

    // A listing that fails stops the spinner, says so and offers to try again; trying again
    // lists the same folder.
    void failedListing() {
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        app.answer(QStringLiteral("GET"), folderOf(7),
                   {{"path", kRoot.toStdString()}, {"connectorId", 3}});
        // The lookup succeeds and only the listing fails, so the picker knows its folder and has
        // something to try again.
        app.answer(QStringLiteral("GET"), kListing, {{"message", "OneDrive non risponde."}}, 502);
        apriCollegaFile(app.page, Rec::of(Json{{"id", 11}, {"cantiereId", 7}}), app.onChanged());
        auto* picker = app.shown<ScontrinoFilePicker>();
        QVERIFY(picker);
        QVERIFY(waitUntil([&] {
            app.settle();
            return picker->listingFailed();
        }));
        QVERIFY(showsText(picker, QStringLiteral("Impossibile caricare la cartella.")));
        const auto spinners = picker->findChildren<VSpinner*>();
        // A spinner may stay in the tree as long as it is hidden.
        for (VSpinner* spinner : spinners) QVERIFY(!spinner->isVisible());
        // Found by its label among the visible buttons, so a hidden "Riprova" doesn't count.
        VButton* retry = nullptr;
        for (VButton* button : picker->findChildren<VButton*>()) {
            if (button->isVisible() && button->options().label == QStringLiteral("Riprova"))
                retry = button;
        }
        QVERIFY(retry);

        app.answer(QStringLiteral("GET"), kListing, kScontriniEntries);
        QVERIFY(app.press(retry));
        // The failed listing counts as the first, so the retry is the second.
        QVERIFY(listed(app, picker, 2));
        QVERIFY(!picker->listingFailed());
        QCOMPARE(
            app.sent(QStringLiteral("GET"), kListing).last().queryValue(QStringLiteral("path")),
            std::optional(kRoot));
        QCOMPARE(picker->entryList()->rowCount(), 2);
        QVERIFY(!showsText(picker, QStringLiteral("Impossibile caricare la cartella.")));
    }

    // Over the stand-in's own drive and receipts: a receipt without a file, the folder of the
    // site where a photo lies, the photo pressed; the month then lists the receipt with it.
    void linkOnTheDrive() {
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        // Steps back to the first of the month: on the 17th it adds 1 - 17 = -16 days.
        const QDate first = QDate::currentDate().addDays(1 - QDate::currentDate().day());
        const auto api = app.container().read(scontriniApiProvider);
        // Asks the service anew on each call, so the same lambda serves before and after the link.
        // The last day is one day before the first of the next month, which holds for months of
        // any length.
        const auto month = [&] {
            return test::runTask(
                api->elenco({.dataInizio = first.toString(Qt::ISODate),
                             .dataFine = first.addMonths(1).addDays(-1).toString(Qt::ISODate)}));
        };
        // The loop runs to the end, so the last match of each kind is kept. The receipt without a
        // file must have a site, because the folder lookup answered below is made for that site.
        std::optional<Rec> withFile;
        std::optional<Rec> without;
        for (const Rec& receipt : month()) {
            if (scontrino::haFile(receipt) && !scontrino::suGoogleDrive(receipt) &&
                receipt.s("fileName").endsWith(QStringLiteral(".png")))
                withFile = receipt;
            else if (!scontrino::haFile(receipt) && receipt.has("cantiereId"))
                without = receipt;
        }
        QVERIFY(withFile && without);
        // The photo's folder stands in for the site's: its parent "Scontrini" is walked into.
        const QString photoPath = withFile->s("onedrivePath");
        // Each `section` with -2 drops the last part of the path: "A/B/Scontrini/x.png" gives
        // "A/B/Scontrini", and that gives "A/B".
        const QString scontrini = photoPath.section(QLatin1Char('/'), 0, -2);
        const QString root = scontrini.section(QLatin1Char('/'), 0, -2);
        QCOMPARE(scontrini.section(QLatin1Char('/'), -1), QStringLiteral("Scontrini"));
        const qint64 account = withFile->i("connectorId");
        app.answer(QStringLiteral("GET"), folderOf(without->i("cantiereId")),
                   {{"path", root.toStdString()}, {"connectorId", account}});
        apriCollegaFile(app.page, *without, app.onChanged());
        auto* picker = app.shown<ScontrinoFilePicker>();
        QVERIFY(picker);
        // Finds a row by its entry's name and scrolls to it first, since a lazy list may have no
        // widget for a row out of view. Gives null while nothing is listed or the name isn't
        // there, so it can be polled.
        const auto rowNamed = [&](const QString& name) -> VListRow* {
            if (!picker->entryList() || !picker->items())
                return nullptr;
            for (int row = 0; row < int(picker->items()->size()); ++row) {
                if (picker->items()->at(size_t(row)).s("name") == name) {
                    picker->entryList()->scrollToRow(row);
                    app.settle();
                    return rowAt(picker, row);
                }
            }
            return nullptr;
        };
        QVERIFY(waitUntil([&] {
            app.settle();
            return rowNamed(QStringLiteral("Scontrini")) != nullptr;
        }));
        app.click(rowNamed(QStringLiteral("Scontrini")));
        const QString photo = photoPath.section(QLatin1Char('/'), -1);
        // The photo lies one folder further down, so its name turns up only once the second
        // listing is in.
        QVERIFY(waitUntil([&] {
            app.settle();
            return rowNamed(photo) != nullptr;
        }));
        app.click(rowNamed(photo));
        QVERIFY(app.dialogClosed());
        QCOMPARE(app.changes, 1);
        // Read back from the service and not from the picker. It stays false if the receipt is no
        // longer in the month. The photo already belongs to another receipt, and linking it to a
        // second one is expected to work.
        bool linked = false;
        for (const Rec& receipt : month()) {
            if (receipt.id() == without->id()) {
                linked = scontrino::haFile(receipt) && receipt.s("onedrivePath") == photoPath &&
                         receipt.s("fileName") == photo;
            }
        }
        QVERIFY(linked);
    }

    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light desktop") << false << QSize(1200, 820);
        QTest::newRow("dark desktop") << true << QSize(1200, 820);
        QTest::newRow("light phone") << false << QSize(390, 844);
        QTest::newRow("dark phone") << true << QSize(390, 844);
    }

    // One level down with "Su" offered: the dialog reads as its theme, its body is 55 % of the
    // window's height, and the entries' names stand out.
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        test::ScontriniDialogsApp app;
        QVERIFY(app.start(dark ? VTokens::darkTokens() : VTokens::light(), size));
        ScontrinoFilePicker* picker = openAtRoot(app);
        QVERIFY(picker);
        app.answer(QStringLiteral("GET"), kListing, kScontriniEntries);
        app.click(rowAt(picker, 0));
        QVERIFY(listed(app, picker, 2));
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        // The file name is made of theme and width, not of the row's tag, so two rows with the
        // same pair would overwrite each other's picture.
        QVERIFY(
            test::saveShot(shot, QStringLiteral("collega_file_scontrino_%1_%2.png")
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                     .arg(size.width())));
        // The dialog's place within the picture, so that the page around it doesn't weigh in the
        // theme check.
        const QRect area(picker->mapTo(app.scope.get(), QPoint()), picker->size());
        VERIFY_SHOT(test::themeFault(shot, dark, area));
        // The product is cut to a whole number and two pixels are allowed either way: a share of
        // 0.55 of 844 is 464.2, so heights from 462 to 466 pass.
        QVERIFY(std::abs(picker->height() -
                         int(size.height() * ScontrinoFilePicker::kHeightShare)) <= 2);
        VListRow* row = rowAt(picker, 0);
        VERIFY_SHOT(
            test::contrastFault(shot, QRect(row->mapTo(app.scope.get(), QPoint()), row->size())));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc has to be included here for
// the program to link.
VELLUTARA_TEST_MAIN(TestScontrinoFilePicker)
#include "tst_scontrino_file_picker.moc"
