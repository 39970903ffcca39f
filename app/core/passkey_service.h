#pragma once

// Sign-in with a passkey. This platform has none yet, so it answers, without asking anything,
// the sentence that sends the user to e-mail and password.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

class PasskeyService {
public:
    // Nothing when signed in with a passkey; otherwise the text to show.
    static QCoro::Task<std::optional<QString>> accedi();
};

}  // namespace vellutara
