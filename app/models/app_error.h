#pragma once

// The one error base the screens catch: every failure a screen can meet (a failed request, an
// answer of the wrong shape) derives from it and carries an Italian message fit to show.

#include <QByteArray>
#include <QString>

#include <exception>

namespace vellutara {

class AppError : public std::exception {
public:
    explicit AppError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// An answer of the service that does not have the shape the App reads. The message is the
// same for every case; `detail` says what was wrong, for logs and tests.
class DataError : public AppError {
public:
    explicit DataError(QString detail);
    const QString& detail() const { return detail_; }

private:
    QString detail_;
};

}  // namespace vellutara
