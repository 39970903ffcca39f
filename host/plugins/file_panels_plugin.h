#pragma once

// The system's open and save panels, window-modal on the App's window and awaited without a
// nested event loop.

#include "kit/platform_channels.h"

#include <QPointer>

namespace vellutara::host {

class FilePanelsPlugin final : public platform::FilePanels {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    // The panels belong to the window holding `view`.
    explicit FilePanelsPlugin(QWidget* view);

    QCoro::Task<std::optional<QString>> saveFile(SaveOptions options) override;
    QCoro::Task<QStringList> openFiles(OpenOptions options) override;

    // One panel filter per group: {"PDF", {"pdf"}} is "PDF (*.pdf)".
    static QStringList nameFilters(const std::vector<TypeGroup>& types);

private:
    QPointer<QWidget> view_;
};

}  // namespace vellutara::host
