#pragma once

// The e-mail and password the user chose to remember, kept enciphered for this computer only
// in "credenziali.enc", and the choice never to be asked again. They only pre-fill the sign-in
// form; nothing here reports a failure: a file that cannot be read is simply not there.

#include "models/session.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

class CredStore {
public:
    // The saved pair, or nothing when there is none or it cannot be read on this computer.
    static QCoro::Task<std::optional<CredPair>> load();
    // Replaces the saved pair; the file is private to the user from its first byte.
    static QCoro::Task<> save(QString email, QString password);
    static QCoro::Task<> clear();
    // True when the user chose never to be offered the saving; false when the store fails.
    static QCoro::Task<bool> neverAsk();
    static QCoro::Task<> setNeverAsk(bool never);

    // While one lives, the file is kept in `folder` and bound to `hardwareId` instead of the
    // application-support folder and this computer's identifier, so tests can use a scratch
    // folder and play another computer.
    class Redirect {
    public:
        Redirect(QString folder, QString hardwareId);
        ~Redirect();
        Redirect(const Redirect&) = delete;
        Redirect& operator=(const Redirect&) = delete;

        void setHardwareId(QString hardwareId);

    private:
        // Restored when this one ends, so redirections nest.
        std::optional<QString> previousFolder_;
        std::optional<QString> previousHardwareId_;
    };
};

}  // namespace vellutara
