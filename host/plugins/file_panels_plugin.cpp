/*
 * Shows Qt's file dialogs and hands the chosen paths back through coroutines. Both requests build
 * a panel over the App's window, set its mode and filters, then await _ask, which opens it,
 * suspends until it finishes and disposes of it. Cancelling yields an empty list, which saveFile
 * turns into no value.
 */
#include "file_panels_plugin.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

namespace vellutara::host {

namespace {

QString _startFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

QFileDialog* _panel(const QPointer<QWidget>& view) {
    auto* panel = new QFileDialog(view ? view->window() : nullptr);
    panel->setWindowModality(Qt::WindowModal);
    panel->setDirectory(_startFolder());
    return panel;
}

// The user's answer; the panel is gone afterwards.
QCoro::Task<QStringList> _ask(QFileDialog* panel) {
    // The panel is a child of the App's window and can be deleted with it during the wait, so
    // after the await it is reached through this guard.
    QPointer<QFileDialog> guard(panel);
    panel->open();
    const int result = co_await qCoro(panel, &QDialog::finished);
    if (!guard)
        co_return QStringList();
    // Not a plain delete: the coroutine may be resuming from inside the panel's own signal. The
    // panel lives until the event loop runs again, so selectedFiles() below still works.
    guard->deleteLater();
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return guard->selectedFiles();
}

// Takes "*.pdf", ".pdf" and "pdf" alike and gives "pdf"; inner dots stay, as in "tar.gz".
QString _extension(QString extension) {
    if (extension.startsWith(u"*."))
        return extension.mid(2);
    if (extension.startsWith(u'.'))
        return extension.mid(1);
    return extension;
}

}  // namespace

void FilePanelsPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<FilePanelsPlugin>(registrar.view()));
}

FilePanelsPlugin::FilePanelsPlugin(QWidget* view) : view_(view) {}

QStringList FilePanelsPlugin::nameFilters(const std::vector<TypeGroup>& types) {
    QStringList filters;
    for (const TypeGroup& group : types) {
        QStringList patterns;
        for (const QString& extension : group.extensions) {
            patterns << QStringLiteral("*.") + _extension(extension);
        }
        // A group without extensions matches every file: the label "All" gives "All (*)".
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        filters << QStringLiteral("%1 (%2)").arg(group.label, patterns.join(u' '));
    }
    return filters;
}

QCoro::Task<std::optional<QString>> FilePanelsPlugin::saveFile(SaveOptions options) {
    QFileDialog* panel = _panel(view_);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters = nameFilters(options.types);
    if (!filters.isEmpty()) {
        panel->setNameFilters(filters);
        // A name typed without its extension still gets the document's type.
        const auto& first = options.types.front().extensions;
        if (!first.isEmpty())
            panel->setDefaultSuffix(_extension(first.front()));
    }
    if (!options.suggestedName.isEmpty())
        panel->selectFile(options.suggestedName);

    const QStringList chosen = co_await _ask(panel);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.front();
}

QCoro::Task<QStringList> FilePanelsPlugin::openFiles(OpenOptions options) {
    QFileDialog* panel = _panel(view_);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QStringList filters = nameFilters(options.types);
    if (!filters.isEmpty())
        panel->setNameFilters(filters);
    co_return co_await _ask(panel);
}

}  // namespace vellutara::host
