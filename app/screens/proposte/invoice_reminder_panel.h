#pragma once

// The payment reminder of an invoice falling due, in the notifications page's panel: the mail
// composer filled with the client's address and the subject and text the service wrote, sent
// from one of the firm's mail accounts.

#include "models/shared_records.h"

#include <QWidget>

namespace vellutara {

class MailComposer;

class InvoiceReminderPanel : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceReminderPanel(const AppNotification& notification, QWidget* parent = nullptr);

    static QString titleFor(const Json& payload);
    MailComposer* composer() const { return composer_; }

private:
    MailComposer* composer_;
};

}  // namespace vellutara
