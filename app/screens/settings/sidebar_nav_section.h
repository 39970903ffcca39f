#pragma once

// The sidebar editor of the settings page: the user's sidebar entries as the service keeps
// them, each with buttons to move it up or down and a switch to show or hide it. Changes go
// to the service, and the rows follow only when the preferences are read again; a failed
// change is not reported and leaves the rows as drawn.
//
//   column->addWidget(new SidebarNav);

#include "core/lucide_icons.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/shared_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QEvent;
class QLabel;
class QVBoxLayout;

namespace vellutara {

class PreferenzeApi;
class VIconButton;
class VSection;
class VSwitch;

// One entry of the editor: move up, move down, the label, the visibility switch.
class SidebarNavRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 14.0;
    static constexpr double kButtonSize = 28.0;
    static constexpr double kButtonIconSize = 14.0;
    static constexpr char32_t kUpIcon = lucide::kArrowUp;
    static constexpr char32_t kDownIcon = lucide::kArrowDown;
    static constexpr int kLabelSize = 14;

    explicit SidebarNavRow(QWidget* parent = nullptr);

    // What the row shows; `onMove` gets -1 or +1, and only where the move is possible.
    void setEntry(const SidebarNavPref& entry, bool first, bool last,
                  std::function<void(int step)> onMove, std::function<void(bool)> onSwitch);

    const SidebarNavPref& entry() const { return entry_; }
    VIconButton* upButton() const { return up_; }
    VIconButton* downButton() const { return down_; }
    QLabel* labelWidget() const { return label_; }
    VSwitch* visibilitySwitch() const { return switch_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyleLabel();

    SidebarNavPref entry_;
    VIconButton* up_;
    VIconButton* down_;
    QLabel* label_;
    VSwitch* switch_;
};

class SidebarNav : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowGap = 6;
    static constexpr int kTextSize = 14;

    explicit SidebarNav(QWidget* parent = nullptr);
    ~SidebarNav() override;

    static QString title() { return QStringLiteral("Barra laterale"); }
    static QString hint();

    // The entries sorted by `order`, smallest first; equal orders keep the given order.
    static std::vector<SidebarNavPref> sorted(std::vector<SidebarNavPref> entries);

    // Null while the section is not drawn.
    VSection* section() const { return section_; }
    // The rows in the order shown.
    const QList<SidebarNavRow*>& rows() const { return rows_; }
    // The entries as last drawn, in the order shown.
    const std::vector<SidebarNavPref>& drawn() const { return drawn_; }

    // Swaps the entry at `index` with its neighbour `step` (-1 or +1) away in the list as last
    // drawn, posts that order and, once the service has taken it, reads the preferences again.
    QCoro::Task<> move(int index, int step);
    // Posts the entry's new visibility, then reads the preferences again.
    QCoro::Task<> changeVisibility(QString key, bool visible);

protected:
    bool event(QEvent* event) override;

private:
    void attach();
    void refresh();
    void build();
    QCoro::Task<> send(std::function<QCoro::Task<>(const PreferenzeApi&)> request);

    kit::ProviderSubscription<kit::AsyncValue<std::vector<SidebarNavPref>>> prefs_;
    std::vector<SidebarNavPref> drawn_;
    VSection* section_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* rowColumn_ = nullptr;
    QList<SidebarNavRow*> rows_;
};

}  // namespace vellutara
