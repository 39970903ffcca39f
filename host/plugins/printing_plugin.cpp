#include "printing_plugin.h"

#include "pdf_structure.h"

#include "kit/pdf_pool.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSemaphore>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace vellutara::host {

namespace {

// A page at 1200 dpi is over half a gigabyte as one image; bands of this many rows keep
// printing to a few tens of megabytes.
constexpr int kBandRows = 512;

// A document read from a private copy of the bytes, so the caller may change or drop its own.
// Its structure is looked at first: a document the library would never finish reading is
// refused before the library sees it (and holds its one lock for every other document).
class LoadedPdf {
public:
    explicit LoadedPdf(const QByteArray& pdf)
        : bytes_(pdf), buffer_(&bytes_), structure_(bytes_), refusal_(structure_.documentFault()) {
        if (refusal_)
            return;
        buffer_.open(QIODevice::ReadOnly);
        document_.load(&buffer_);
    }
    // Why the document was not given to the library at all.
    const std::optional<QString>& refusal() const { return refusal_; }
    // Why `page` must not be drawn; see PdfStructure::pageFault.
    std::optional<QString> pageRefusal(int page, const std::atomic<bool>* cancelled = nullptr) {
        return structure_.pageFault(page, document_.pageCount(), cancelled);
    }
    // A document read without fault but with no pages ends in Qt's error state, with no
    // error: it is still a document, of no pages.
    bool isReady() const {
        return document_.status() == QPdfDocument::Status::Ready ||
               (document_.status() == QPdfDocument::Status::Error &&
                document_.error() == QPdfDocument::Error::None && document_.pageCount() == 0);
    }
    // Locked by a password: we do not ask for it, but the user learns why it will not open.
    bool isLocked() const {
        return document_.status() == QPdfDocument::Status::Error &&
               document_.error() == QPdfDocument::Error::IncorrectPassword;
    }
    QPdfDocument& document() { return document_; }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    PdfStructure structure_;
    std::optional<QString> refusal_;
    QPdfDocument document_;
};

// Why a document cannot be read, or nothing when it can.
std::optional<QString> _unreadable(const LoadedPdf& loaded) {
    if (loaded.refusal())
        return loaded.refusal();
    if (loaded.isLocked())
        return QStringLiteral(
            "Il documento PDF è protetto da password; aprilo con un "
            "programma che la chieda");
    if (!loaded.isReady())
        return QStringLiteral("Il documento PDF non si può leggere");
    return std::nullopt;
}

QString _noPagesMessage() {
    return QStringLiteral("Il documento PDF non ha pagine da stampare");
}

QString _printerFailedMessage() {
    return QStringLiteral("La stampante non ha accettato il documento");
}

// A page as it looks on paper: what the document leaves blank is white, not transparent.
QImage _onPaper(const QImage& page) {
    QImage paper(page.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page);
    return paper;
}

QSize _fitted(const QSizeF& page, const QSize& area) {
    return page.scaled(QSizeF(area), Qt::KeepAspectRatio).toSize();
}

void _paintPage(QPainter& painter, QPdfDocument& document, int page, const QRect& area) {
    const QSize size = _fitted(document.pagePointSize(page), area.size());
    const QPoint origin = area.topLeft() + QPoint((area.width() - size.width()) / 2,
                                                  (area.height() - size.height()) / 2);
    for (int top = 0; top < size.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, size.height() - top);
        QPdfDocumentRenderOptions options;
        options.setScaledSize(size);
        options.setScaledClipRect(QRect(0, top, size.width(), rows));
        painter.drawImage(origin + QPoint(0, top),
                          _onPaper(document.render(page, QSize(size.width(), rows), options)));
    }
}

// Pages rendered but not yet handed over on the UI thread. A UI thread that is busy for a
// while would otherwise find every page of a long document queued for it, each megabytes big.
constexpr int kPagesInFlight = 3;
// How often a worker waiting for the UI thread looks whether its job was cancelled.
constexpr int kInFlightPollMs = 25;

// What the worker and the job share. The job pointer is read on the UI thread only.
struct RasterState {
    std::atomic<bool> cancelled{false};
    QPointer<platform::RasterJob> job;
    QSemaphore inFlight{kPagesInFlight};
};

// The page's size in pixels at `dpi`, or the largest size of the same shape within
// Printing::kMaxPagePixels: a large-format drawing at full resolution would be gigabytes.
QSize _pagePixels(const QSizeF& points, double dpi) {
    const double width = std::max(1.0, points.width() * dpi / 72.0);
    const double height = std::max(1.0, points.height() * dpi / 72.0);
    const double scale =
        std::min(1.0, std::sqrt(double(platform::Printing::kMaxPagePixels) / (width * height)));
    // Rounded down once scaled, so the product stays within the cap.
    const auto side = [scale](double pixels) {
        return std::max(1, scale < 1.0 ? int(std::floor(pixels * scale)) : qRound(pixels));
    };
    return QSize(side(width), side(height));
}

class PdfRasterJob final : public platform::RasterJob {
public:
    PdfRasterJob(std::shared_ptr<RasterState> state, QObject* parent)
        : RasterJob(parent), state_(std::move(state)) {}
    ~PdfRasterJob() override { state_->cancelled = true; }
    void cancel() override { state_->cancelled = true; }

private:
    std::shared_ptr<RasterState> state_;
};

// Runs `deliver` with the job on the UI thread, unless the job was cancelled or is gone by
// then.
template <class Deliver>
void _post(const std::shared_ptr<RasterState>& state, Deliver deliver) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, deliver = std::move(deliver)]() mutable {
            if (state->cancelled)
                return;
            if (platform::RasterJob* job = state->job.data())
                deliver(*job);
        },
        Qt::QueuedConnection);
}

void _fail(const std::shared_ptr<RasterState>& state, const QString& message) {
    _post(state, [message](platform::RasterJob& job) { emit job.failed(message); });
}

void _rasterise(std::shared_ptr<RasterState> state, QByteArray pdf, double dpi, QList<int> pages) {
    if (!std::isfinite(dpi) || dpi <= 0) {
        _fail(state, QStringLiteral("Risoluzione non valida"));
        return;
    }
    LoadedPdf loaded(pdf);
    if (const std::optional<QString> failure = _unreadable(loaded)) {
        _fail(state, *failure);
        return;
    }
    QPdfDocument& document = loaded.document();
    const int pageCount = document.pageCount();
    if (pages.isEmpty()) {
        for (int page = 0; page < pageCount; ++page) pages << page;
    }
    for (int page : std::as_const(pages)) {
        if (page < 0 || page >= pageCount) {
            _fail(state, QStringLiteral("Il documento non ha la pagina %1").arg(page + 1));
            return;
        }
    }
    for (int page : std::as_const(pages)) {
        if (const std::optional<QString> refusal = loaded.pageRefusal(page, &state->cancelled)) {
            _fail(state, *refusal);
            return;
        }
        if (state->cancelled)
            return;
        const QImage rendered =
            document.render(page, _pagePixels(document.pagePointSize(page), dpi));
        if (rendered.isNull()) {
            _fail(state, QStringLiteral("La pagina %1 non si può disegnare").arg(page + 1));
            return;
        }
        QImage image = _onPaper(rendered);
        while (!state->inFlight.tryAcquire(1, kInFlightPollMs)) {
            if (state->cancelled || QCoreApplication::closingDown())
                return;
        }
        // The slot comes back when the page reaches the UI thread, delivered or not.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, page, image = std::move(image)] {
                state->inFlight.release();
                if (state->cancelled)
                    return;
                if (platform::RasterJob* job = state->job.data())
                    emit job->pageReady(page, image);
            },
            Qt::QueuedConnection);
    }
    _post(state, [](platform::RasterJob& job) { emit job.finished(); });
}

}  // namespace

void PrintingPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<PrintingPlugin>(registrar.view()));
}

PrintingPlugin::PrintingPlugin(QWidget* view) : view_(view) {}

QCoro::Task<platform::PrintOutcome> PrintingPlugin::printPdf(QString jobName, QByteArray pdf) {
    // Read on a PDF thread, as everything the library does: the window stays live however long
    // the library takes, or while it waits for another document to let go of its lock.
    struct Counted {
        int pages = 0;
        QString failure;
    };
    QFuture<Counted> counting = QtConcurrent::run(&kit::pdfPool(), [pdf] {
        LoadedPdf loaded(pdf);
        if (const std::optional<QString> failure = _unreadable(loaded))
            return Counted{0, *failure};
        return Counted{loaded.document().pageCount(), QString()};
    });
    const Counted counted = co_await counting;
    if (!counted.failure.isEmpty())
        co_return platform::PrintOutcome{.failure = counted.failure};
    if (counted.pages == 0)
        co_return platform::PrintOutcome{.failure = _noPagesMessage()};
    // Shared with the thread that paints on it, which may outlive this call.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setDocName(jobName);

    QPointer<QPrintDialog> dialog =
        new QPrintDialog(printer.get(), view_ ? view_->window() : nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinMax(1, counted.pages);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return platform::PrintOutcome{};
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return platform::PrintOutcome{};
    // From here the print is the person's: quitting waits for it (see kit::PrintInFlight). Only
    // the work holds it; this call may never resume once the window has gone.
    QFuture<std::optional<QString>> printing = QtConcurrent::run(
        &kit::pdfPool(),
        [printer, pdf, inFlight = std::make_unique<kit::PrintInFlight>()]() mutable {
            std::optional<QString> failure = printDocument(*printer, pdf);
            inFlight.reset();
            return failure;
        });
    const std::optional<QString> failure = co_await printing;
    co_return platform::PrintOutcome{.printed = !failure, .failure = failure.value_or(QString())};
}

std::optional<QString> PrintingPlugin::printDocument(QPrinter& printer, const QByteArray& pdf) {
    LoadedPdf loaded(pdf);
    if (const std::optional<QString> failure = _unreadable(loaded))
        return failure;
    QPdfDocument& document = loaded.document();
    int first = 0;
    int last = document.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::min(last, printer.toPage() - 1);
    }
    if (first > last)
        return last < 0 ? _noPagesMessage()
                        : QStringLiteral("Il documento PDF non ha le pagine scelte");
    // Refused before the first sheet: half a document on paper is worse than none.
    for (int page = first; page <= last; ++page) {
        if (std::optional<QString> refusal = loaded.pageRefusal(page))
            return refusal;
    }

    QPainter painter;
    if (!painter.begin(&printer))
        return _printerFailedMessage();
    // The painter's origin is the printable area's corner.
    const QRect area(QPoint(0, 0),
                     printer.pageLayout().paintRectPixels(printer.resolution()).size());
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer.newPage())
            return _printerFailedMessage();
        _paintPage(painter, document, page, area);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return _printerFailedMessage();
    return std::nullopt;
}

platform::RasterJob* PrintingPlugin::rasterise(const QByteArray& pdf, double dpi,
                                               const QList<int>& pages, QObject* parent) {
    auto state = std::make_shared<RasterState>();
    auto* job = new PdfRasterJob(state, parent);
    state->job = job;
    // The worker reports through `state` only; nothing waits for it.
    (void)QtConcurrent::run(&kit::pdfPool(), _rasterise, state, pdf, dpi, pages);
    return job;
}

}  // namespace vellutara::host
