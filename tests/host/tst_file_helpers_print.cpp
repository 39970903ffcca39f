/*
 * Prints a small PDF of plain coloured pages to a file and reads that file back, so lost, added or
 * swapped pages show as a wrong count or colour. One colour list both paints the source and judges
 * the result. The print task starts first, its dialog is answered while the task waits, and the
 * output is loaded only after the task has ended.
 */
#include "core/file_helpers.h"
#include "plugins/printing_plugin.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;

namespace {

const QList<QColor> kPageColours = {Qt::red, Qt::blue};

QByteArray colouredPagesPdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (qsizetype page = 0; page < kPageColours.size(); ++page) {
        // The painter has already opened the first page, so two colours need one newPage(); a call
        // before the first fill would leave a blank page in front.
        if (page > 0)
            writer.newPage();
        painter.fillRect(0, 0, writer.width(), writer.height(), kPageColours[page]);
    }
    // Ending the painter writes the end of the PDF into bytes, so it must come before the return.
    painter.end();
    return bytes;
}

// Leaves room for small shifts in printing and rendering: 255 against 216 passes, against 215 it
// does not, while red and blue lie 255 apart in two channels.
bool nearPageColour(QColor actual, QColor expected) {
    return qAbs(actual.red() - expected.red()) < 40 &&
           qAbs(actual.green() - expected.green()) < 40 &&
           qAbs(actual.blue() - expected.blue()) < 40;
}

}  // namespace

// Printing a document from the App through the host's real print service, with the dialog's
// own "print to file" as the printer, so the pages that reach paper can be looked at.
class TestFileHelpersPrint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thePrintedPagesAreTheDocumentsPages() {
        QWidget window;
        auto* view = new QWidget(&window);
        window.show();
        platform::PluginRegistry registry(view);
        host::PrintingPlugin::registerWith(registry.registrarFor(QStringLiteral("printing")));
        platform::PluginRegistry::setCurrent(&registry);

        // The task is kept, not awaited here: it cannot end before the dialog below is answered.
        QCoro::Task<bool> printing =
            stampaPdf(QStringLiteral("Fattura 12/2026"), colouredPagesPdf());
        // The dialog opens once the document has been read, off the UI thread.
        QVERIFY(test::waitUntil([&] { return window.findChild<QPrintDialog*>() != nullptr; }));
        auto* dialog = window.findChild<QPrintDialog*>();
        QCOMPARE(dialog->printer()->docName(), QStringLiteral("Fattura 12/2026"));

        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        QVERIFY(printers && fileName);
        printers->setCurrentIndex(printers->count() - 1);
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("carta.pdf"));
        fileName->setText(output);
        dialog->accept();
        const bool sent = test::runTask(std::move(printing));
        platform::PluginRegistry::setCurrent(nullptr);

        QVERIFY(sent);
        QPdfDocument paper;
        QCOMPARE(paper.load(output), QPdfDocument::Error::None);
        QCOMPARE(paper.pageCount(), int(kPageColours.size()));
        for (int page = 0; page < paper.pageCount(); ++page) {
            const QSize size = (paper.pagePointSize(page) * 0.5).toSize();
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::white);
            // The temporary painter ends with this statement, before the pixel is read. Over
            // white, a page left empty matches neither colour.
            QPainter(&image).drawImage(0, 0, paper.render(page, size));
            QVERIFY(nearPageColour(image.pixelColor(image.rect().center()), kPageColours[page]));
        }
    }
};

VELLUTARA_TEST_MAIN(TestFileHelpersPrint)
#include "tst_file_helpers_print.moc"
