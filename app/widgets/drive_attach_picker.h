#pragma once

// "Allega da Drive": browses the first OneDrive (Microsoft 365) or Google Drive account linked
// on the service, lets the user tick files in one folder or several, and downloads them as
// attachments. For a mail the files must fit the send limit together with what is already
// attached; those that would pass it become view-only share links once the user agrees. For
// the chat there is no limit and no link: every ticked file is downloaded whole.
//
//   const std::optional<DriveAttachResult> picked =
//       co_await showDriveAttachPicker(this, /*usedBytes=*/0, /*forChat=*/true);

#include "kit/providers.h"
#include "models/rec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class FormError;
class ToneText;
class VButton;
class VSegmented;
namespace kit {
class LazyList;
}
namespace detail {
class DriveListBox;
}

// A file to attach: its bytes, its name (with the export extension for Google documents) and
// its content type.
struct DriveAttachFile {
    QByteArray bytes;
    QString name;
    QString type;
};

// A drive file sent as a share link instead of its bytes. `provider`: "onedrive" or
// "google-drive".
struct DriveAttachLink {
    qint64 accountId = 0;
    QString fileId;
    QString name;
    QString path;
    QString provider;
};

struct DriveAttachResult {
    QList<DriveAttachFile> files;
    QList<DriveAttachLink> links;
};

// The mail send limit for all files of one message: exactly this many bytes is allowed.
inline constexpr qint64 kMailSendLimitBytes = 2'800'000;

// The send limit as the user reads it: "2,8 MB".
QString mbText();

// The dialog's body, with the footer it hands to the dialog frame.
class DriveAttachPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 600.0;
    // The body's share of the window's height.
    static constexpr double kHeightShare = 0.55;

    // One listed item of a folder, for both drives.
    struct Entry {
        QString id;
        QString name;
        QString mime;
        bool isFolder = false;
        std::optional<double> size;

        static Entry fromOneDrive(const Rec& item);
        static Entry fromGoogleDrive(const Rec& item);
    };
    struct Folder {
        QString id;
        QString name;
    };

    DriveAttachPicker(kit::ProviderContainer& container, qint64 usedBytes, bool forChat,
                      QWidget* parent = nullptr);
    ~DriveAttachPicker() override;

    qint64 usedBytes() const { return usedBytes_; }
    bool forChat() const { return forChat_; }
    QString subtitle() const;
    // The counter and the two buttons, for the dialog frame's action row.
    QWidget* footer() const { return footer_; }

    // "onedrive" or "google".
    const QString& provider() const { return provider_; }
    const QList<Folder>& stack() const { return stack_; }
    const std::optional<QList<Entry>>& items() const { return items_; }
    const std::optional<QString>& error() const { return error_; }
    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    // The keys of the ticked entries, in ticking order.
    QStringList selectedKeys() const;
    QString pathOf(const QString& key) const { return paths_.value(key); }

    // The name sorting and the export rule of Google documents, as attaching applies them.
    static void sortEntries(QList<Entry>& entries);
    // The name and type a downloaded file is attached with.
    static DriveAttachFile exported(const Entry& entry, QByteArray bytes, bool google);
    // The question asked before files over the limit travel as links.
    static QString linksQuestion(const QList<DriveAttachLink>& links);

    static QString noAccountMessage();
    static QString folderFailedMessage();
    static QString downloadFailedMessage();

    // kHeightShare of the window it is shown in.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    // What the rows, "Su", the provider switch and "Allega" do.
    void openFolder(const Entry& folder);
    void goUp();
    void toggle(const Entry& file);
    void chooseProvider(const QString& provider);
    QCoro::Task<> attach();

private:
    QCoro::Task<> init();
    void pickAccount();
    QCoro::Task<> load();
    QString keyOf(const Entry& entry) const;
    QString displayPathOf(const Entry& entry) const;
    bool stillShown() const;
    bool hasAccounts(const QString& provider) const;
    void rebuild();
    void refreshBox();
    void refreshFooter();

    kit::ProviderContainer& container_;
    qint64 usedBytes_;
    bool forChat_;

    QString provider_ = QStringLiteral("onedrive");
    QHash<QString, std::vector<Rec>> accounts_;
    bool accountsRead_ = false;
    std::optional<qint64> accountId_;
    QList<Folder> stack_;
    // The folders whose entries `items_` holds.
    QList<Folder> listedStack_;
    std::optional<QList<Entry>> items_;
    std::optional<QString> error_;
    bool loading_ = true;
    bool busy_ = false;
    QList<QPair<QString, Entry>> selected_;
    QHash<QString, QString> paths_;
    int listing_ = 0;

    QVBoxLayout* layout_;
    VSegmented* switch_ = nullptr;
    VButton* up_ = nullptr;
    ToneText* trail_ = nullptr;
    detail::DriveListBox* box_ = nullptr;
    kit::LazyList* list_ = nullptr;
    FormError* errorLine_ = nullptr;
    QWidget* footer_ = nullptr;
    ToneText* counter_ = nullptr;
    VButton* cancel_ = nullptr;
    VButton* attach_ = nullptr;
};

// Opens the picker over `context`'s window; the files and links taken with "Allega", or
// nothing when it is closed any other way.
QCoro::Task<std::optional<DriveAttachResult>> showDriveAttachPicker(QWidget* context,
                                                                    qint64 usedBytes, bool forChat);

}  // namespace vellutara

Q_DECLARE_METATYPE(vellutara::DriveAttachResult)
