#pragma once

// The page "Impostazioni": the account-settings section (password, two-factor code, passkeys,
// notifications) at the top of a scrolling column, followed by the appearance and the sidebar
// sections, all drawn once the profile has arrived.

#include "kit/providers.h"
#include "models/rec.h"
#include "screens/profile/account_settings.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace vellutara {

class ModuleScaffold;
template <class T>
class StatusView;

//   _shellRoute(QStringLiteral("/settings"), [](const RouteState&) { return new SettingsScreen; })
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPartGap = 16;

    static QString pageTitle() { return QStringLiteral("Impostazioni"); }
    static QString pageDescription() {
        return QStringLiteral("Password, autenticazione a due fattori, notifiche, aspetto.");
    }

    explicit SettingsScreen(QWidget* parent = nullptr);
    ~SettingsScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Rec>* body() const { return body_; }
    // The account section once the profile has arrived, else null.
    AccountSettings* accountSettings() const { return account_; }

private:
    QWidget* buildContent(const Rec& profile);

    ModuleScaffold* scaffold_;
    StatusView<Rec>* body_;
    QPointer<QScrollArea> scroll_;
    QPointer<AccountSettings> account_;
};

}  // namespace vellutara
