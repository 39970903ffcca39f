#pragma once

// Printing a PDF through the system's print dialog, and rasterising its pages off the UI
// thread.

#include "kit/platform_channels.h"

#include <QPointer>

#include <optional>

class QPrinter;

namespace vellutara::host {

class PrintingPlugin final : public platform::Printing {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    // The print dialog belongs to the window holding `view`.
    explicit PrintingPlugin(QWidget* view);

    QCoro::Task<platform::PrintOutcome> printPdf(QString jobName, QByteArray pdf) override;
    platform::RasterJob* rasterise(const QByteArray& pdf, double dpi, const QList<int>& pages,
                                   QObject* parent) override;

    // Paints the pages the printer asks for (all, or its page range), each rendered at the
    // printer's resolution and fitted into its page rectangle. Why nothing (or not all) was
    // printed, in Italian (the document does not load, a page is too large to draw, the
    // printer cannot be painted on), or nothing when every page was. Runs on the PDF threads
    // when printing; it blocks while the library works.
    static std::optional<QString> printDocument(QPrinter& printer, const QByteArray& pdf);

private:
    QPointer<QWidget> view_;
};

}  // namespace vellutara::host
