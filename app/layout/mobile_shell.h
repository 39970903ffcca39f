#pragma once

// The frame of a signed-in page on a narrow window: the phone top bar, the page with the
// floating assistant over it, and a bottom bar (Home, Chat, Azienda, Moduli) whose "Moduli"
// raises a sheet of every module of the user's navigation list and the custom modules.
// AppShell builds it below 768 logical pixels and hands it the routed page:
//
//   auto* phone = new MobileShell(location, pageArea, this);
//   phone->setLocation(newLocation);  // on every navigation inside the shell

#include "controls/hoverable.h"
#include "core/glass.h"
#include "kit/animation_driver.h"
#include "kit/providers.h"
#include "layout/nav_items.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QGridLayout;
class QTimer;
class QVBoxLayout;
class QWindow;

namespace vellutara {

class ChatOverlay;
struct CustomModuleInstance;
struct SidebarNavPref;

// The two navigation entries of the phone bar.
extern const QList<NavItem> phoneBarItems;

// Whether `route` is the page at `location`: "/" only when the location is exactly "/";
// any other route when the location equals it or lies below it.
bool isRouteOn(const QString& location, const QString& route);

// One entry of the phone bar: icon over label, on a rounded fill while active.
class BarItem : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 220;

    BarItem(char32_t icon, QString label, std::function<void()> onTap, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    bool isActiveEntry() const { return active_; }
    void setActiveEntry(bool active);
    // 0 inactive, 1 active; eased in between.
    double activeValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t icon_;
    QString label_;
    bool active_ = false;
    kit::AnimationController* fill_;
};

// One module of the sheet: icon over a label of up to two lines.
class ModuleTile : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kLookMs = 160;

    ModuleTile(NavItem item, bool current, std::function<void()> onTap, QWidget* parent = nullptr);

    const NavItem& item() const { return item_; }
    bool isCurrent() const { return current_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF labelBox() const;

    NavItem item_;
    bool current_;
    kit::AnimationController* hover_;
};

// The sheet's card: the title and the grid of the user's modules, then the custom ones.
// `parent` needs a provider scope above it: the sheet watches the sidebar preferences and the
// custom modules.
class ModulesSheet : public GlassSurface {
    Q_OBJECT
public:
    static constexpr double kRadius = 26.0;
    static constexpr int kPadding = 14;
    static constexpr int kGap = 8;

    ModulesSheet(std::function<void(const QString& route)> onGo, QString location, QWidget* parent);
    ~ModulesSheet() override;

    void setLocation(const QString& location);
    // The entries shown, in order.
    QList<NavItem> entries() const;
    QList<ModuleTile*> tiles() const { return tiles_; }
    // The height the whole sheet wants at `width`, before the cap of the window's height.
    int wantedHeight(int width) const;
    // The height it takes at `width` under `cap`: all it wants when that fits, else down to
    // the foot of the last row of tiles that fits whole.
    int fittedHeight(int width, int cap) const;

Q_SIGNALS:
    void entriesChanged();

private:
    void rebuild();

    std::function<void(const QString&)> onGo_;
    QString location_;
    QWidget* title_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QList<ModuleTile*> tiles_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<SidebarNavPref>>> prefs_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<CustomModuleInstance>>> custom_;
};

// Plays a drag gesture read from the test hook's file: the pointer goes down at (200, 640)
// of the window, moves up by `distance` in 24 steps 16 ms apart, and goes up.
class SyntheticDrag : public QObject {
    Q_OBJECT
public:
    static constexpr int kDeviceId = 77;
    static constexpr int kSteps = 24;
    static constexpr int kStepMs = 16;
    static const QPointF kStart;

    // Deletes itself when done, or with the window.
    static SyntheticDrag* play(QWindow* window, double distance);

    // The pointer positions after each step, in logical pixels.
    static QList<QPointF> path(double distance);

private:
    SyntheticDrag(QWindow* window, double distance);
    void step(qint64 nowMs);
    void send(int type, const QPointF& position);

    QPointer<QWindow> window_;
    double distance_;
    int done_ = 0;
    qint64 nextMs_ = 0;
    QPointF last_;
    kit::Ticker ticker_;
};

// The test hook's drag file: "drag.txt" in the system's temporary folder.
QString dragCommandFile();
// Reads the file's text as a decimal number (0 when it is not one) and deletes it; none when
// there is no file.
std::optional<double> takeDragCommand(const QString& filePath);

class MobileShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 500;
    static constexpr int kLayerFadeMs = 220;
    static constexpr int kSheetSlideMs = 280;
    static constexpr double kSheetHeightShare = 0.62;

    // `child` is the page: it is moved into the shell, and handed back by takeChild.
    MobileShell(QString location, QWidget* child, QWidget* parent = nullptr);
    ~MobileShell() override;

    const QString& location() const { return location_; }
    // A new location closes the sheet.
    void setLocation(const QString& location);

    QWidget* child() const { return child_; }
    // Takes the page out of the shell (without a parent), for the desktop shell to hold.
    QWidget* takeChild();

    bool isSheetOpen() const { return sheetOpen_; }
    void setSheetOpen(bool open);
    // The layer's opacity: 0 closed, 1 open.
    double sheetLayerValue() const;
    bool isPolling() const;

    QWidget* topBar() const { return topBar_; }
    QWidget* bottomBar() const { return bottomBar_; }
    QList<BarItem*> barItems() const { return barItems_; }
    ModulesSheet* sheet() const { return sheet_; }
    QWidget* sheetLayer() const { return layer_; }
    ChatOverlay* chatOverlay() const { return overlay_; }

    // One tick of the drag hook; true when a file was found.
    bool pollDragCommand();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void go(const QString& route);
    void syncBar();
    void placeLayer();
    void syncLayer();

    QString location_;
    QPointer<QWidget> child_;
    bool sheetOpen_ = false;
    QWidget* topBar_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    ChatOverlay* overlay_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QList<BarItem*> barItems_;
    QWidget* layer_ = nullptr;
    QWidget* scrim_ = nullptr;
    ModulesSheet* sheet_ = nullptr;
    kit::AnimationController* layerFade_ = nullptr;
    kit::AnimationController* slide_ = nullptr;
    QTimer* dragPoll_ = nullptr;
};

}  // namespace vellutara
