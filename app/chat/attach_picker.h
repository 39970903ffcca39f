#pragma once

// The composer's mail picker, "Allega una mail": the user's Microsoft 365 accounts (one is
// taken at once, several are offered as a menu), then the latest 25 mails of the chosen one.
// Choosing a mail adds it to the next turn as a MailAttachment and closes the dialog; the
// assistant reads the mail itself on the service when it needs to.
//
//   QCoro::Task<> picking = showAttachPicker(this);
//   co_await std::move(picking);

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

// The dialog's body: reads the accounts once it is shown in the dialog, and follows each read.
class AttachPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 520.0;
    // The body's share of the window's height.
    static constexpr double kHeightShare = 0.55;
    static constexpr int kMailCount = 25;

    // `kind` names what it picks: "mail", the only kind there is.
    AttachPicker(kit::ProviderContainer& container, QString kind, QWidget* parent = nullptr);

    const QString& kind() const { return kind_; }
    // kHeightShare of the window it is shown in, whatever it holds and however wide.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    static QString accountsFailedMessage();
    static QString mailFailedMessage();
    static QString noAccountMessage();
    static QString noSubjectText();

private:
    QCoro::Task<> loadAccounts();
    QCoro::Task<> loadMails();
    void chooseAccount(qint64 id);
    void chooseMail(const Rec& mail);
    void rebuild();
    QWidget* content();
    QWidget* accountMenu();
    QWidget* mailList();

    kit::ProviderContainer& container_;
    QString kind_;
    QVBoxLayout* layout_;
    std::optional<std::vector<Rec>> accounts_;
    std::optional<QString> accountsError_;
    std::optional<qint64> chosen_;
    std::optional<std::vector<Rec>> mails_;
    std::optional<QString> error_;
    bool loading_ = false;
};

// Opens the picker over `context`'s window; completes when it closes, a mail chosen or not.
QCoro::Task<> showAttachPicker(QWidget* context, QString kind = QStringLiteral("mail"));

}  // namespace vellutara
