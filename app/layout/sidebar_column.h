#pragma once

// The desktop shell's sidebar column: it springs the sidebar's open fraction towards the
// stored choice (sidebarOpenProvider), is 190 × t + 66 wide with the panel 8 px inside, and
// keeps its rightmost 8 px as an invisible strip whose tap toggles the sidebar. The shell binds
// Control+B and Command+B inside itself to the same toggle.
//
//   auto* column = new SidebarColumn(location);
//   SidebarColumn::bindShortcut(shell);
//   connect(column, &SidebarColumn::tChanged, shell, [=](double t) { pageMargin(t); });

#include "kit/providers.h"

#include <QString>
#include <QWidget>

namespace vellutara {

class AppSidebarPanel;
class SpringValue;

class SidebarColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCollapsedWidth = 66.0;
    static constexpr double kOpenExtra = 190.0;
    static constexpr int kMargin = 8;

    explicit SidebarColumn(QString location, QWidget* parent = nullptr);
    ~SidebarColumn() override;

    AppSidebarPanel* panel() const { return panel_; }
    QWidget* toggleStrip() const { return strip_; }
    void setLocation(const QString& location);
    // The open fraction shown now, 0 collapsed to 1 expanded.
    double t() const;
    static int widthFor(double t);

    // Flips and stores the choice; the column follows it.
    void toggle();
    // Control+B and Command+B (no other modifier, repeats included) anywhere inside `shell`
    // whose focused control does not take the keys itself.
    static void bindShortcut(QWidget* shell);

Q_SIGNALS:
    void tChanged(double t);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(bool open);
    void applyT();

    AppSidebarPanel* panel_;
    QWidget* strip_;
    SpringValue* t_;
    bool watching_ = false;
    kit::ProviderSubscription<bool> open_;
};

}  // namespace vellutara
