#pragma once

// The only way documents leave the App: saved where the user chooses, printed, or opened in
// the application the system associates with them. Viewers, the mailbox and the document
// modules hand these functions the bytes they hold.
//
//   try {
//       auto saving = salvaFile(QStringLiteral("Fattura 12/2026.pdf"), pdf);
//       if (const std::optional<QString> path = co_await std::move(saving))
//           toast(this, QStringLiteral("Salvato"));
//   } catch (const AppError& error) {
//       toast(this, apiMessage(error), {.error = true});
//   }
//
//   const std::optional<QString> opened = apriConAppPredefinita(name, bytes);
//   ...
//   eliminaTemporaneo(*opened);  // when the viewer closes; runs on by itself

#include "models/app_error.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

// The file system refused a write, or a file may not be opened; the message says why, fit for
// a toast.
class FileError : public AppError {
public:
    using AppError::AppError;
};

// `name`, from data, as a file or folder name every system and drive accepts; never empty.
QString nomePulito(const QString& name);

// Asks where to save `name` through the system's save panel (one file type, after the name's
// extension) and writes the bytes there. Nothing when the user cancels; FileError when the
// write fails, which leaves a file already at that path as it was. The panel's filter comes
// from the name on this platform, so `mime` changes nothing here.
QCoro::Task<std::optional<QString>> salvaFile(QString name, QByteArray bytes,
                                              std::optional<QString> mime = std::nullopt);

// The system's print dialog for a PDF under the job name `name`; true when the document went
// to a printer, false when the person cancelled. FileError, saying why, when it could not be
// printed (a document that cannot be read, a page too large to draw, a printer that failed).
QCoro::Task<bool> stampaPdf(QString name, QByteArray bytes);

// Writes the bytes as "vellutara_<name>" into a folder of its own inside this process's
// private temporary folder and asks the system to open it with the default application. The
// file's path, or nothing when the system refused, which deletes the file and its folder at
// once; the private folder goes with all it holds when the application quits. FileError when
// the write fails, and before writing anything when the file would run as a program (a
// launcher, a script, an executable).
std::optional<QString> apriConAppPredefinita(const QString& name, const QByteArray& bytes);

// Deletes a file written by apriConAppPredefinita, retrying while another program holds it;
// never reports a failure. The first attempt waits until the default application has had
// time to open the file. Runs to its end whether or not the caller awaits it.
QCoro::Task<> eliminaTemporaneo(QString path);

}  // namespace vellutara
