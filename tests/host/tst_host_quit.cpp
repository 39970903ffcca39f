#include "host_run.h"
#include "hostile_pdfs.h"
#include "kit/pdf_pool.h"
#include "main_window.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

using namespace vellutara;
namespace hostile = test::hostile_pdf;

// Quitting ends the program: `_Exit` would end a suite that ran it, so each case runs the host
// program in a child process (this executable, under the name kChild) and watches it end.

namespace {

constexpr const char* kChild = "host_quit_child";
// How long a PDF thread stays busy before the print the child accepts may start: past the
// short grace quitting gives documents still being read.
constexpr unsigned long kBusyLibraryMs = 1500;
constexpr int kPrintedPages = 2;
// A child that never ends is killed after this.
constexpr int kChildWaitMs = test::kDefaultWaitMs * 2;

int _windowShownEntry(VellutaraHostContext* context) {
    context->plugins->find<platform::WindowControl>()->show();
    return 0;
}

int _startRefusedEntry(VellutaraHostContext*) {
    return 3;
}

QByteArray _pagesPdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.fillRect(0, 0, writer.width(), writer.height(), Qt::blue);
    }
    painter.end();
    return bytes;
}

// A document the PDF library reads forever, read the way a viewer did before it looked at the
// structure first; returns once the library has it.
void _startReadingForever() {
    const auto reading = std::make_shared<QSemaphore>();
    kit::pdfPool().start([reading] {
        QByteArray bytes = hostile::selfChild();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        reading->release();
        document.load(&buffer);
    });
    reading->acquire();
}

// Every PDF thread held for a while, as by long documents: the print accepted next waits
// behind them, so it is still under way when the window has gone.
void _busyLibrary() {
    for (int thread = 0; thread < kit::pdfPool().maxThreadCount(); ++thread)
        kit::pdfPool().start([] { QThread::msleep(kBusyLibraryMs); });
}

// The print dialog, once open, sent to a file; then the window closes.
void _printToFileAndClose(QWidget& window, const QString& output) {
    auto* dialog = window.findChild<QPrintDialog*>();
    if (!dialog) {
        QTimer::singleShot(10, &window,
                           [&window, output] { _printToFileAndClose(window, output); });
        return;
    }
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    printers->setCurrentIndex(printers->count() - 1);
    fileName->setText(output);
    _busyLibrary();
    dialog->accept();
    // The sheets need not be fine for this.
    dialog->printer()->setResolution(72);
    window.close();
}

// The child: the host program with a stand-in for the App, then what the parent asked for.
int _runChild(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const QString output = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    std::optional<QCoro::Task<platform::PrintOutcome>> printing;
    host::RunOptions options;
    options.app = host::AppSource::entryPoint(mode == "refused" ? &_startRefusedEntry : &_windowShownEntry);
    options.beforeEventLoop = [&](QApplication&, host::MainWindow& window) {
        window.show();
        if (mode == "refused") {
            _startReadingForever();
            return;
        }
        QTimer::singleShot(0, &window, [&window, &printing, mode, output] {
            auto* service = window.appView()->plugins().find<platform::Printing>();
            if (mode == "stuck") {
                // The viewer's way in for a page tree of itself, and a document read forever
                // all the same.
                service->rasterise(hostile::selfChild(), 96.0, {}, &window);
                _startReadingForever();
                window.close();
                return;
            }
            printing.emplace(service->printPdf(QStringLiteral("Prova"), _pagesPdf(kPrintedPages)));
            _printToFileAndClose(window, output);
        });
    };
    char* programOnly[] = {argv[0], nullptr};
    return host::run(1, programOnly, options);
}

}  // namespace

class TestHostQuit : public QObject {
    Q_OBJECT

    static bool ended(QProcess& child) {
        const bool finished = child.waitForFinished(kChildWaitMs);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        return finished;
    }

    static void start(QProcess& child, const QStringList& arguments) {
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList{kChild} + arguments);
        QVERIFY(child.waitForStarted());
    }

private Q_SLOTS:
    void aStuckDocumentDoesNotHoldTheQuit_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::newRow("window closed") << "stuck" << 0;
        QTest::newRow("App refused to start") << "refused" << 1;
    }

    // The PDF library never returns from the document; the program still ends once its
    // window has, with the status its event loop ended with.
    void aStuckDocumentDoesNotHoldTheQuit() {
        QFETCH(QString, mode);
        QFETCH(int, status);
        QProcess child;
        start(child, {mode});
        QVERIFY2(ended(child), "the program did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), status);
    }

    // The window closes just after the print dialog's "Stampa", while the print waits for the
    // PDF threads: every page still reaches the printer before the program ends.
    void aPrintUnderWayAtQuitReachesThePrinter() {
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("carta.pdf"));
        QProcess child;
        start(child, {QStringLiteral("print"), output});
        QVERIFY2(ended(child), "the program did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QPdfDocument paper;
        QCOMPARE(paper.load(output), QPdfDocument::Error::None);
        QCOMPARE(paper.pageCount(), kPrintedPages);
    }
};

VELLUTARA_TEST_MAIN(TestHostQuit)
namespace {
[[maybe_unused]] const bool childRegistered =
    test::registerSuite(kChild, "HostQuitChild", &_runChild);
}
#include "tst_host_quit.moc"
