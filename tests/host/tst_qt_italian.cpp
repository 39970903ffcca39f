// Qt's own dialogs and menus speak Italian once the program has set the application up: the
// file panels the App opens (Qt's own panel, not the desktop's), a text field's context menu
// and a message box; and the texts are found both in Qt's translations folder and in the one the
// install step puts beside the program.

#include "host_run.h"
#include "plugins/file_panels_plugin.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <optional>

using namespace vellutara;
using host::FilePanelsPlugin;

namespace {

QFileDialog* openPanel(QWidget& window) {
    for (auto* panel : window.findChildren<QFileDialog*>()) {
        if (panel->isVisible())
            return panel;
    }
    return nullptr;
}

// The texts a person reads on the panel: its buttons and its labels, without the mnemonics'
// ampersands.
QStringList panelTexts(QFileDialog* panel) {
    QStringList texts;
    for (QAbstractButton* button : panel->findChild<QDialogButtonBox*>()->buttons())
        texts << button->text().remove(u'&');
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text().remove(u'&');
    }
    return texts;
}

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text().remove(u'&').section(u'\t', 0, 0);
    }
    return texts;
}

// Whatever a test installed goes at its end, so each starts from Qt's English.
struct TranslatorsGone {
    ~TranslatorsGone() {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

}  // namespace

class TestQtItalian : public QObject {
    Q_OBJECT

private:
    QWidget window_;
    QWidget* view_ = nullptr;

private Q_SLOTS:
    void initTestCase() {
        view_ = new QWidget(&window_);
        window_.resize(900, 700);
        window_.show();
    }

    // A panel a failed case left open would be read by the next one.
    void cleanup() {
        for (auto* panel : window_.findChildren<QFileDialog*>()) panel->reject();
    }

    void filePanelsSpeakItalian_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("italian");
        QTest::addColumn<QStringList>("english");
        QTest::newRow("save") << true << QStringList{"Salva", "Annulla", "Cerca in:"}
                              << QStringList{"Save", "Cancel", "Look in:"};
        QTest::newRow("open") << false << QStringList{"Apri", "Annulla", "Cerca in:"}
                              << QStringList{"Open", "Cancel", "Look in:"};
    }
    // The panels as the App opens them, through the file panels channel.
    void filePanelsSpeakItalian() {
        QFETCH(bool, save);
        QFETCH(QStringList, italian);
        QFETCH(QStringList, english);
        const TranslatorsGone gone;
        host::configureApplication(*qApp);

        FilePanelsPlugin panels(view_);
        std::optional<QCoro::Task<std::optional<QString>>> saving;
        std::optional<QCoro::Task<QStringList>> opening;
        if (save) {
            saving.emplace(panels.saveFile(
                {QStringLiteral("Fattura 12.pdf"), {{QStringLiteral("PDF"), {"pdf"}}}}));
        } else {
            opening.emplace(panels.openFiles({}));
        }
        QFileDialog* panel = openPanel(window_);
        QVERIFY(panel);
        QVERIFY(panel->testOption(QFileDialog::DontUseNativeDialog) ||
                !panel->findChildren<QDialogButtonBox*>().isEmpty());
        const QStringList shown = panelTexts(panel);
        QVERIFY(test::saveShot(panel->grab(), save ? QStringLiteral("qt-file-panel-save.png")
                                                   : QStringLiteral("qt-file-panel-open.png")));
        for (const QString& text : italian)
            QVERIFY2(shown.contains(text), qPrintable(shown.join(u'|')));
        for (const QString& text : english)
            QVERIFY2(!shown.contains(text), qPrintable(shown.join(u'|')));
        panel->reject();
        if (saving)
            QVERIFY(!test::runTask(std::move(*saving)));
        else
            QVERIFY(test::runTask(std::move(*opening)).isEmpty());
    }

    // The menu a right click opens on a text field.
    void textFieldMenuSpeaksItalian() {
        const TranslatorsGone gone;
        host::configureApplication(*qApp);
        QLineEdit field(QStringLiteral("Cantiere via Roma"));
        field.selectAll();
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QStringList texts = menuTexts(menu.get());
        for (const char* italian : {"Copia", "Incolla", "Seleziona tutto"})
            QVERIFY2(texts.contains(QLatin1String(italian)), qPrintable(texts.join(u'|')));
        for (const char* english : {"Copy", "Paste", "Select All"})
            QVERIFY2(!texts.contains(QLatin1String(english)), qPrintable(texts.join(u'|')));
    }

    void messageBoxSpeaksItalian() {
        const TranslatorsGone gone;
        host::configureApplication(*qApp);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Vellutara"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Sì"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Annulla"));
    }

    // Qt's translations folder first; a machine without it is served by the copy the install
    // step lays beside the program; with neither, Qt stays English and says so.
    void translationsAreFoundWhereTheyLie() {
        const TranslatorsGone gone;
        const QStringList folders = host::qtTranslationFolders();
        QCOMPARE(folders.value(0), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        QCOMPARE(folders.value(1),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));

        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        QVERIFY2(QFile::exists(qtFolder + QStringLiteral("/qtbase_it.qm")),
                 "Qt's Italian texts are not installed (Debian: qt6-translations-l10n)");
        QTemporaryDir empty;
        QTemporaryDir beside;
        QVERIFY(QFile::copy(qtFolder + QStringLiteral("/qtbase_it.qm"),
                            beside.filePath(QStringLiteral("qtbase_it.qm"))));

        QVERIFY(!host::installQtTranslations(*qApp, {empty.path()}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QVERIFY(host::installQtTranslations(*qApp, {empty.path(), beside.path()}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("Annulla"));
    }
};

VELLUTARA_TEST_MAIN(TestQtItalian)
#include "tst_qt_italian.moc"
