#pragma once

// The page "Profilo": who the signed-in user is for the service (name, e-mail, role, place in
// the hierarchy, two-factor state), the functional permissions and the user's own
// assistant-engine routes. Read only.

#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace vellutara {

class ModuleScaffold;
template <class T>
class StatusView;

//   _shellRoute(QStringLiteral("/profile"), [](const RouteState&) { return new ProfileScreen; })
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSectionGap = 16;
    static constexpr int kBadgeGap = 6;

    static QString pageTitle() { return QStringLiteral("Profilo"); }
    static QString pageDescription();
    // What the page says of the two-factor state of a profile.
    static QString totpText(const Rec& profile);

    explicit ProfileScreen(QWidget* parent = nullptr);
    ~ProfileScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Rec>* body() const { return body_; }

private:
    QWidget* buildContent(const Rec& profile);

    ModuleScaffold* scaffold_;
    StatusView<Rec>* body_;
    QPointer<QScrollArea> scroll_;
};

}  // namespace vellutara
