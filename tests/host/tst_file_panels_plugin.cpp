/*
 * Drives the save and open panels of FilePanelsPlugin without a user and checks what each task
 * answers. A case starts saveFile or openFiles on a view inside a shown window, finds the dialog
 * that call has already put up, checks its settings, then accepts or rejects it from code. Only
 * then does it run the task to the end and compare the answer. The window and the temporary
 * directory are shared by the cases.
 */
#include "plugins/file_panels_plugin.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using host::FilePanelsPlugin;
using Types = std::vector<platform::FilePanels::TypeGroup>;

namespace {

// The panel the channel opened; it is open before the channel's task first waits.
QFileDialog* _openPanel(QWidget& window) {
    for (auto* panel : window.findChildren<QFileDialog*>()) {
        // A dismissed panel can stay a child of the window until it is deleted, so visibility
        // tells the current one from a leftover.
        if (panel->isVisible())
            return panel;
    }
    return nullptr;
}

}  // namespace

class TestFilePanelsPlugin : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QWidget window_;
    QWidget* view_ = nullptr;

private Q_SLOTS:
    void initTestCase() {
        view_ = new QWidget(&window_);
        window_.show();
    }

    void filtersNameEachGroup_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("filter");
        QTest::newRow("one") << "PDF" << QStringList{"pdf"} << "PDF (*.pdf)";
        // One spelling of each kind: bare, with a dot, as a full pattern. All must come out as
        // `*.ext`, so `.jpg` gives `*.jpg` and not `*..jpg`.
        const QStringList spellings{"png", ".jpg", "*.jpeg"};
        QTest::newRow("several, any spelling")
            << "Immagini" << spellings << "Immagini (*.png *.jpg *.jpeg)";
        QTest::newRow("none") << "Tutti" << QStringList{} << "Tutti (*)";
    }

    void filtersNameEachGroup() {
        QFETCH(QString, label);
        QFETCH(QStringList, extensions);
        QFETCH(QString, filter);
        QCOMPARE(FilePanelsPlugin::nameFilters({{label, extensions}}), QStringList{filter});
    }

    void savePanelAnswersTheChosenPath() {
        FilePanelsPlugin panels(view_);
        auto chosen = panels.saveFile(
            {QStringLiteral("Fattura 12.pdf"), Types{{QStringLiteral("PDF"), {"pdf"}}}});

        QFileDialog* panel = _openPanel(window_);
        QVERIFY(panel);
        QCOMPARE(panel->windowModality(), Qt::WindowModal);
        QCOMPARE(panel->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(panel->nameFilters(), QStringList{"PDF (*.pdf)"});
        QVERIFY(!panel->testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(panel->selectedFiles().value(0).endsWith(QStringLiteral("/Fattura 12.pdf")));

        // Typed without its extension, the name still gets the document's type.
        panel->setDirectory(dir_.path());
        panel->selectFile(QStringLiteral("preventivo"));
        // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable,
        // and the virtual call still runs the file dialog's own version, which completes the name.
        static_cast<QDialog*>(panel)->accept();
        const QString expected = dir_.filePath(QStringLiteral("preventivo.pdf"));
        QCOMPARE(test::runTask(std::move(chosen)), expected);
        // The dialog may go only once the event loop runs, so its absence is waited for.
        QVERIFY(test::waitUntil([&] { return !window_.findChild<QFileDialog*>(); }));
    }

    void cancelledSavePanelAnswersNothing() {
        FilePanelsPlugin panels(view_);
        auto chosen = panels.saveFile({QStringLiteral("a.pdf"), {}});
        QFileDialog* panel = _openPanel(window_);
        QVERIFY(panel);
        panel->reject();
        // A cancelled save is an empty optional, while a cancelled openFiles answers an empty
        // list.
        QCOMPARE(test::runTask(std::move(chosen)), std::nullopt);
    }

    void openPanelAnswersExistingFiles() {
        const QString existing = dir_.filePath(QStringLiteral("listino.pdf"));
        QFile file(existing);
        // The file must exist on disk: in ExistingFile mode the dialog does not accept a name it
        // cannot find.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        FilePanelsPlugin panels(view_);
        auto chosen = panels.openFiles({Types{{QStringLiteral("PDF"), {"pdf"}}}, false});
        QFileDialog* panel = _openPanel(window_);
        QVERIFY(panel);
        QCOMPARE(panel->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(panel->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(panel->nameFilters(), QStringList{"PDF (*.pdf)"});
        panel->selectFile(existing);
        static_cast<QDialog*>(panel)->accept();
        QCOMPARE(test::runTask(std::move(chosen)), QStringList{existing});
    }

    void openPanelForSeveralFilesOfAnyType() {
        FilePanelsPlugin panels(view_);
        auto chosen = panels.openFiles({{}, true});
        QFileDialog* panel = _openPanel(window_);
        QVERIFY(panel);
        QCOMPARE(panel->fileMode(), QFileDialog::ExistingFiles);
        // With no type groups the dialog keeps its default filters, so the expected list is read
        // from a fresh dialog.
        QCOMPARE(panel->nameFilters(), QFileDialog().nameFilters());
        panel->reject();
        QCOMPARE(test::runTask(std::move(chosen)), QStringList());
    }
};

VELLUTARA_TEST_MAIN(TestFilePanelsPlugin)
#include "tst_file_panels_plugin.moc"
