#pragma once

// The companies page: a card for every company the user has access to, with its logo, role,
// VAT number and registered office; "Nuova azienda" for everybody, "Modifica" on the
// companies the user owns.

#include "controls/list_follow.h"
#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace vellutara {

class ModuleScaffold;
template <class T>
class StatusView;

// The cards in lines, two to a line when there is room for them, one otherwise.
class AziendeGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kTwoColumnsFrom = 700;

    explicit AziendeGrid(QList<QWidget*> cards, QWidget* parent = nullptr);

    static int cardWidth(int available);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool apply) const;

    QList<QWidget*> cards_;
};

//   shell.routes.push_back(_shellRoute(QStringLiteral("/aziende"),
//                                      [](const RouteState&) { return new AziendeScreen; }));
class AziendeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLogoSize = 40;

    static QString pageTitle() { return QStringLiteral("Aziende"); }
    static QString pageDescription();
    static bool isOwner(const MyCompany& company);
    // The companies of the list the user owns, in the list's order.
    static std::vector<MyCompany> owned(const std::vector<MyCompany>& companies);

    explicit AziendeScreen(QWidget* parent = nullptr);
    ~AziendeScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Listed<MyCompany>>* body() const { return body_; }

    // Opens "Nuova azienda" with the owned companies of the list as it stands (none while it
    // loads or after a failure).
    void nuovaAzienda();

private:
    QWidget* buildCards(const std::vector<MyCompany>& companies);
    QWidget* card(const MyCompany& company);

    ModuleScaffold* scaffold_;
    StatusView<Listed<MyCompany>>* body_;
};

}  // namespace vellutara
