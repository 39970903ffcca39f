#pragma once

// The "Cestino" tab of the drive browser: the bin of one drive account, whose files the user
// puts back one at a time. The browser makes a new tab for every account it shows.
//
//   auto* bin = new DriveTrashTab(backend, accountId, [this] { loadItems(); });

#include "core/lucide_icons.h"
#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class ContentCard;
class DriveBackend;
class ToneText;
class VButton;
namespace kit {
class LazyList;
}

class DriveTrashTab : public QWidget {
    Q_OBJECT
public:
    static constexpr char32_t kBinIcon = lucide::kTrash2;
    static constexpr char32_t kRestoreIcon = lucide::kRotateCcw;
    static constexpr int kRowGap = 8;
    static constexpr double kRowRadius = 12.0;

    // `onRestored` runs after every file put back, so the browser's listing can follow.
    DriveTrashTab(std::shared_ptr<const DriveBackend> backend, qint64 accountId,
                  std::function<void()> onRestored, QWidget* parent = nullptr);
    ~DriveTrashTab() override;

    static QString loadingText();
    static QString emptyText(bool google);
    static QString failedText();
    static QString restoredText();
    static QString restoreFailedText(bool google);
    // "Eliminato il " and the moment in local time; a text that is no date stays as sent.
    static QString deletedLine(const QString& deletedAt);

    qint64 accountId() const { return accountId_; }
    bool google() const;
    // Absent until the first answer of the bin arrives.
    const std::optional<std::vector<Rec>>& entries() const { return entries_; }
    // The last read of the bin failed.
    bool loadFailed() const { return failed_; }
    bool isRestoring() const { return restoring_; }

    // Reads the bin again; the list shown stays until the answer arrives.
    QCoro::Task<> reload();
    // Puts the entry back and reads the bin again.
    QCoro::Task<> restore(Rec entry);

private:
    void rebuild();
    void showList();
    void showMessage(QWidget* message);

    std::shared_ptr<const DriveBackend> backend_;
    qint64 accountId_;
    std::function<void()> onRestored_;

    std::optional<std::vector<Rec>> entries_;
    bool failed_ = false;
    bool restoring_ = false;
    bool reading_ = false;
    // Only the newest read of the bin may change what is shown.
    int read_ = 0;

    QVBoxLayout* layout_;
    ContentCard* card_ = nullptr;
    kit::LazyList* list_ = nullptr;
};

}  // namespace vellutara
