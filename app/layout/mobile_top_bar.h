#pragma once

// The strip above every signed-in phone page: the brand tile that leads home, the page title
// ("Vellutara" when the page has none), the two notification bells and the user menu. No
// sidebar toggle, no theme switch and no chips.
//
//   column->addWidget(new MobileTopBar);

#include "kit/providers.h"

#include <QString>
#include <QWidget>

namespace vellutara {

class Hoverable;
class BarTitle;
class NavUser;

class MobileTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 54;
    static constexpr double kRadius = 22.0;
    static constexpr int kTileSize = 32;

    explicit MobileTopBar(QWidget* parent = nullptr);
    ~MobileTopBar() override;

    // The title shown: the page's, or "Vellutara".
    QString title() const;
    Hoverable* homeTile() const { return home_; }
    NavUser* navUser() const { return navUser_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setTitle(const QString& title);

    Hoverable* home_;
    BarTitle* title_;
    NavUser* navUser_;
    kit::ProviderSubscription<QString> titleSub_;
};

}  // namespace vellutara
