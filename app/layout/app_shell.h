#pragma once

// The frame the router puts around every page of a signed-in user. From 768 logical pixels
// of window width it lays out the desktop shell (the collapsible sidebar, the top bar above
// the page, the floating assistant over it); below that it hands the page to MobileShell.
// Crossing the width moves the same page widget between the two, so the page keeps its state.
//
//   shell.frame = [](const QString& path, QWidget* pageArea) {
//       return new AppShell(path, pageArea);
//   };

#include "kit/router.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QVBoxLayout;

namespace vellutara {

class ChatOverlay;
class MobileShell;
class SidebarColumn;
class TopBar;

// The scripted sidebar tour of "VN_ACTION" = "sidebar": every kPeriodMs (on the App's
// animation clock) appends the frame timings of the stretch just ended to `filePath` as
// "sidebar toggle N: …", then toggles the sidebar. It never stops by itself.
class SidebarTour : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 2000;
    // "perf.txt" in the system's temporary folder.
    static QString defaultFile();

    // Frames are measured on `window`; `toggle` flips the sidebar.
    SidebarTour(QWidget* window, QString filePath, std::function<void()> toggle,
                QObject* parent = nullptr);
    ~SidebarTour() override;

    void recordFrame(double buildMs, double rasterMs);
    // Lines written so far.
    int toggles() const { return toggles_; }

private:
    void step();

    QString filePath_;
    std::function<void()> toggle_;
    struct Private;
    std::unique_ptr<Private> d_;
    int toggles_ = 0;
};

// The tour, started by the first shell of a test run that asks for it; later calls do nothing.
// True when this call started it.
bool _sidebarTour(QWidget* shell);

class AppShell : public QWidget, public kit::ShellFrame {
    Q_OBJECT
public:
    static constexpr int kBreakpoint = 768;
    static constexpr int kMargin = 8;
    static constexpr double kPageIndent = 6.0;

    // `page` is the router's page area. The shell lays itself out once it stands under a
    // provider scope (in the window).
    AppShell(QString location, QWidget* page, QWidget* parent = nullptr);
    ~AppShell() override;

    void setPath(const QString& path) override;
    const QString& location() const { return location_; }

    // The page, wherever it is shown now.
    QWidget* page() const { return page_; }
    bool isPhoneLayout() const { return mobile_ != nullptr; }
    MobileShell* mobileShell() const { return mobile_; }

    // The desktop parts; null in the phone layout.
    SidebarColumn* sidebarColumn() const { return sidebarColumn_; }
    QWidget* pageColumn() const { return pageColumn_; }
    TopBar* topBar() const { return topBar_; }
    ChatOverlay* chatOverlay() const { return overlay_; }
    // The sidebar's open fraction shown now: 0 collapsed, 1 expanded.
    double sidebarFraction() const;
    int pageLeftMargin() const;

    void toggleSidebar();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ensureBuilt();
    void build();
    void arrange();
    void buildDesktop();
    void dropDesktop();
    void applyFraction();

    QString location_;
    QPointer<QWidget> page_;
    bool built_ = false;
    bool buildQueued_ = false;
    QVBoxLayout* layout_;
    MobileShell* mobile_ = nullptr;
    QWidget* desktop_ = nullptr;
    SidebarColumn* sidebarColumn_ = nullptr;
    QWidget* pageColumn_ = nullptr;
    QVBoxLayout* pageColumnLayout_ = nullptr;
    TopBar* topBar_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QVBoxLayout* pageHostLayout_ = nullptr;
    ChatOverlay* overlay_ = nullptr;
};

}  // namespace vellutara
