#pragma once

// The left column of the desktop shell: the brand row, the entries of the user's navigation
// list with the assistant's chat section and the custom modules slotted in, and the switcher
// of the active company. Everything is drawn from the open fraction `t` the shell animates
// (0 collapsed, icons only; 1 expanded, icons and labels), so the sidebar morphs as it moves.
// The entry of the page on show is kept whole in the list's view while the list can scroll.
//
//   auto* sidebar = new AppSidebarPanel(location, t, [] {});
//   sidebar->setT(fraction);          // on every frame of the shell's animation
//   sidebar->setLocation(path);       // on every navigation inside the shell

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vellutara {

class SideMenuButton;
struct SidebarActions;

namespace sidebar {
class BrandRow;
class ChatSection;
class CompanySwitcher;
class EntryList;
}  // namespace sidebar

class AppSidebarPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 26.0;
    static constexpr int kRowGap = 3;

    // `onNavigate` runs before every navigation from the sidebar.
    AppSidebarPanel(QString location, double t, std::function<void()> onNavigate,
                    QWidget* parent = nullptr);
    ~AppSidebarPanel() override;

    QString location() const { return location_; }
    void setLocation(const QString& location);
    double t() const { return t_; }
    void setT(double t);
    void setOnNavigate(std::function<void()> onNavigate);
    bool collapsed() const;

    // Whether the entry of `route` is the current page at `location`: "/" only at "/", any
    // other route at itself and below it ("/fatture" is not current at "/fatture-acquisto").
    static bool isActiveRoute(const QString& route, const QString& location);

    // The rows of the entry list, top to bottom: entries, chat section, custom modules.
    QList<QWidget*> rows() const;
    sidebar::ChatSection* chatSection() const;
    sidebar::CompanySwitcher* companySwitcher() const;
    // The list scrolls only while the sidebar is not collapsed.
    QScrollArea* scrollArea() const { return scroll_; }

    // The chat and company calls, read once per build of the entries.
    std::shared_ptr<const SidebarActions> chatActions() const;

    // Runs onNavigate, then replaces the router's location with `path`.
    void navigate(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startWatching();
    void rebuildEntries();
    void applyT();
    void applyLocation();
    // Scrolls the list, when it can scroll, so the current page's entry is whole in its view.
    void revealActive();
    void revealActiveLater();

    QString location_;
    double t_;
    std::function<void()> onNavigate_;
    struct Private;
    std::unique_ptr<Private> d_;
    sidebar::BrandRow* brand_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    sidebar::EntryList* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* topGap_ = nullptr;
    sidebar::ChatSection* chat_ = nullptr;
    sidebar::CompanySwitcher* switcher_ = nullptr;
    bool revealQueued_ = false;
    bool shownCollapsed_ = false;
};

}  // namespace vellutara
