#pragma once

// The status chips of the desktop top bar: the Openapi credit, the service's storage and the
// OneDrive and Google Drive quotas, each a pill of icon, title and value (QuotaChip) whose six
// parts a chip element computes from its providers; the row that holds them with the bells;
// and the dialog that connects the Openapi credit.

#include "controls/hoverable.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "state/shared_state.h"

#include <QScrollArea>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

class HoverSpring;
class VTooltip;

// "1.234,50 €": two decimals, thousands grouped with ".", "-" before negative amounts.
QString _eur(double x);
// "1.5 GB": bytes in units of 2^30 with one decimal and a decimal point.
QString _gb(double bytes);

// What tapping a chip does.
struct ChipTap {
    enum Kind { none, go, connectOpenapi };
    Kind kind = none;
    QString route;  // for go
    bool operator==(const ChipTap&) const = default;
};

// The six parts of a chip, with the tap as a description the chip element turns into an action.
struct QuotaChipParts {
    char32_t icon = 0;
    QString title;
    QString value;
    bool warning = false;
    ChipTap tap;
    QString tooltip;  // none when empty
    bool operator==(const QuotaChipParts&) const = default;
};

// The parts of each chip for the values of its providers; nothing when the chip is not shown.
QuotaChipParts openapiChipParts(const kit::AsyncValue<OpenapiCredito>& credito);
QuotaChipParts serverChipParts(const kit::AsyncValue<Usage>& storage);
std::optional<QuotaChipParts> oneDriveChipParts(
    const kit::AsyncValue<std::optional<qint64>>& account,
    const kit::AsyncValue<std::optional<Usage>>& quota);
std::optional<QuotaChipParts> googleDriveChipParts(
    const kit::AsyncValue<std::optional<qint64>>& account,
    const kit::AsyncValue<std::optional<Usage>>& quota);

// The pill itself. Without a tap it shows the arrow and never lights up.
class QuotaChip : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kIconSize = 19.2;

    explicit QuotaChip(QWidget* parent = nullptr);
    ~QuotaChip() override;

    const QuotaChipParts& parts() const { return parts_; }
    // `onTap` runs the parts' tap; absent when the parts have none.
    void setParts(const QuotaChipParts& parts, std::function<void()> onTap);
    VTooltip* tooltip() const { return tooltip_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void paint(QPainter& painter, bool hovered);
    QFont titleFont() const;
    QFont valueFont() const;

    QuotaChipParts parts_;
    HoverSpring* hover_;
    VTooltip* tooltip_ = nullptr;
};

// A chip that watches its own providers once it is on screen and hides itself when its
// parts are none.
class ChipElement : public QuotaChip {
    Q_OBJECT
public:
    explicit ChipElement(QWidget* parent = nullptr) : QuotaChip(parent) {}
    // Watches the providers of the scope above, once; nothing without one.
    void startWatching();

protected:
    void showEvent(QShowEvent* event) override;
    virtual void watch(kit::ProviderContainer& container) = 0;
    void apply(const std::optional<QuotaChipParts>& parts);

private:
    bool watching_ = false;
};

class OpenapiChip : public ChipElement {
    Q_OBJECT
public:
    using ChipElement::ChipElement;

protected:
    void watch(kit::ProviderContainer& container) override;

private:
    kit::ProviderSubscription<kit::AsyncValue<OpenapiCredito>> sub_;
};

class ServerChip : public ChipElement {
    Q_OBJECT
public:
    using ChipElement::ChipElement;

protected:
    void watch(kit::ProviderContainer& container) override;

private:
    kit::ProviderSubscription<kit::AsyncValue<Usage>> sub_;
};

// OneDrive and Google Drive: the account and its quota.
class DriveChip : public ChipElement {
    Q_OBJECT
public:
    enum Drive { oneDrive, googleDrive };
    explicit DriveChip(Drive drive, QWidget* parent = nullptr);

protected:
    void watch(kit::ProviderContainer& container) override;

private:
    void recompute();

    Drive drive_;
    kit::ProviderSubscription<kit::AsyncValue<std::optional<qint64>>> accountSub_;
    kit::ProviderSubscription<kit::AsyncValue<std::optional<Usage>>> quotaSub_;
};

class OneDriveChip : public DriveChip {
    Q_OBJECT
public:
    explicit OneDriveChip(QWidget* parent = nullptr) : DriveChip(oneDrive, parent) {}
};

class GoogleDriveChip : public DriveChip {
    Q_OBJECT
public:
    explicit GoogleDriveChip(QWidget* parent = nullptr) : DriveChip(googleDrive, parent) {}
};

// The middle of the desktop bar: the chips and the bells 12 apart, against the right edge,
// scrolling sideways when wider than the room and starting scrolled to the right end.
class ChipRow : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kGap = 12;

    explicit ChipRow(QWidget* parent = nullptr);

    OpenapiChip* openapi() const { return openapi_; }
    ServerChip* server() const { return server_; }
    OneDriveChip* oneDrive() const { return oneDrive_; }
    GoogleDriveChip* googleDrive() const { return googleDrive_; }
    // The widgets of the row in order, shown or not.
    QList<QWidget*> items() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OpenapiChip* openapi_;
    ServerChip* server_;
    OneDriveChip* oneDrive_;
    GoogleDriveChip* googleDrive_;
    QList<QWidget*> items_;
    // The user has moved the row away from its right end; until then it follows that end.
    bool scrolledByUser_ = false;
};

// The dialog that connects the Openapi credit account; completes when it closes.
QCoro::Task<> _collegaOpenapi(QWidget* context);

}  // namespace vellutara
