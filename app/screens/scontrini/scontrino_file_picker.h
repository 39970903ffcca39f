#pragma once

// The dialog that links a file already on OneDrive to a receipt without one: it opens on the
// OneDrive folder of the receipt's site, walks down into sub-folders and back up to that
// folder (never above it), and links the file the user presses.
//
//   apriCollegaFile(this, scontrino, [this] { _refresh(); });

#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class ToneText;
class VButton;

namespace kit {
class LazyList;
class ProviderContainer;
}  // namespace kit

class ScontrinoFilePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    // The body's share of the window's height.
    static constexpr double kHeightShare = 0.55;

    ScontrinoFilePicker(kit::ProviderContainer& container, Rec scontrino,
                        std::function<void()> onChanged, QWidget* parent = nullptr);
    ~ScontrinoFilePicker() override;

    static QString title();

    std::optional<qint64> accountId() const { return accountId_; }
    const std::optional<QString>& rootPath() const { return rootPath_; }
    const std::optional<QString>& currentPath() const { return currentPath_; }
    // None while a listing is under way.
    const std::optional<std::vector<Rec>>& items() const { return items_; }
    bool isBusy() const { return busy_; }
    // The last listing failed: the box says so and offers to try again.
    bool listingFailed() const { return listingFailed_; }

    VButton* suButton() const { return su_; }
    ToneText* pathLabel() const { return pathLabel_; }
    // The entries' list while one is shown, else null.
    kit::LazyList* entryList() const { return list_; }

    // The body of the link request for `entry` of the current folder.
    Json _linkBody(const Rec& entry) const;

    QCoro::Task<> _init();
    QCoro::Task<> _load();
    QCoro::Task<> _link(Rec entry);
    void openFolder(const QString& name);
    void goUp();

    // The body is as tall as its share of the window, whatever it lists.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* entryRow(const Rec& entry);
    void rebuild();
    void refreshRows();
    void refreshHeader();

    kit::ProviderContainer* container_;
    Rec scontrino_;
    std::function<void()> onChanged_;

    std::optional<qint64> accountId_;
    std::optional<QString> rootPath_;
    std::optional<QString> currentPath_;
    std::optional<std::vector<Rec>> items_;
    bool busy_ = false;
    bool listingFailed_ = false;
    int loads_ = 0;

    VButton* su_ = nullptr;
    ToneText* pathLabel_ = nullptr;
    QVBoxLayout* boxLayout_ = nullptr;
    kit::LazyList* list_ = nullptr;
    QWidget* watchedWindow_ = nullptr;
};

// Opens the dialog over `context`; `onChanged` runs once a file is linked, also when the
// dialog's opener has gone meanwhile. Completes when the dialog closes.
QCoro::Task<> apriCollegaFile(QWidget* context, Rec scontrino, std::function<void()> onChanged);

}  // namespace vellutara
