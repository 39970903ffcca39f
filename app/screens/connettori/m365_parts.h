#pragma once

// The one design of the Microsoft 365 and Google Drive sections of the connectors page: while
// the company's app is not registered a numbered guide takes its two codes; once it is, the
// linked accounts with their unlink button (and, for Microsoft 365, the mail split of each
// mailbox) and the button that links one more through the provider's sign-in in the browser,
// after which the list is read again every 3 s for about two minutes.
//
// Microsoft365 and GoogleDrive (m365_section.h, google_drive_section.h) fill in the provider's
// table.

#include "core/canali_api.h"
#include "kit/clock_timer.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;

namespace vellutara {

class Hoverable;
class VButton;
class VIconButton;
class VSwitch;
class VTextController;
class VTextField;

// An underlined phrase in the primary colour that opens its address in the browser; a refused
// address is reported.
class Link : public QWidget {
    Q_OBJECT
public:
    Link(QString label, QString address, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const QString& address() const { return address_; }
    bool isHovered() const;
    Hoverable* surface() const { return surface_; }

private:
    QString label_;
    QString address_;
    Hoverable* surface_;
};

// Text the user copies into a provider's console: a full-width block in the monospace face at
// 12 pixels on the muted fill, selectable.
class Code : public QWidget {
    Q_OBJECT
public:
    explicit Code(const QString& text, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

// The mail split switch of one Microsoft 365 account: off until the stored value is read, and
// taking no input while it is read.
class MailSplit : public QWidget {
    Q_OBJECT
public:
    explicit MailSplit(qint64 accountId, QWidget* parent = nullptr);
    ~MailSplit() override;

    qint64 accountId() const { return accountId_; }
    VSwitch* toggle() const { return switch_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QCoro::Task<> store(bool focused);

    qint64 accountId_;
    VSwitch* switch_;
    kit::ProviderSubscription<kit::AsyncValue<bool>> value_;
};

// One linked account: its disc and icon, its name and e-mail, its state, the unlink button,
// and under a hairline the mail split when one is given.
class AccountRow : public QWidget {
    Q_OBJECT
public:
    AccountRow(char32_t icon, const Rec& account, std::function<void()> onRemove,
               MailSplit* mailSplit = nullptr, QWidget* parent = nullptr);

    // The label, or the e-mail when the label is absent or empty.
    static QString titleOf(const Rec& account);
    static QString emailOf(const Rec& account);

    QString title() const { return title_; }
    QString badgeText() const { return badgeText_; }
    bool badgeFilled() const { return badgeFilled_; }
    VIconButton* removeButton() const { return remove_; }
    MailSplit* mailSplit() const { return mailSplit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString badgeText_;
    bool badgeFilled_ = false;
    VIconButton* remove_;
    MailSplit* mailSplit_;
};

struct SetupGuideOptions {
    QString title;
    QString subtitle;
    // The steps in order, each a widget; numbered by the guide.
    std::vector<QWidget*> steps;
    QString firstLabel;
    QString secondLabel;
    QString firstPlaceholder;
    QString successText;
    // Stores the trimmed id and secret; a failure is thrown.
    std::function<QCoro::Task<>(QString clientId, QString clientSecret)> save;
};

// The first-time guide: the steps, then the button that opens the form of the two codes.
// The secret is typed into a hidden field, which stays away from the assistant.
class SetupGuide : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFormWidth = 440;

    explicit SetupGuide(SetupGuideOptions options, QWidget* parent = nullptr);
    ~SetupGuide() override;

    bool formShown() const { return formShown_; }
    bool saving() const { return saving_; }
    VButton* openFormButton() const { return openForm_; }
    VButton* saveButton() const { return save_; }
    VTextField* idField() const { return idField_; }
    VTextField* secretField() const { return secretField_; }

private:
    void showForm();
    void refresh();
    bool canSave() const;
    QCoro::Task<> saveCodes();

    SetupGuideOptions options_;
    bool formShown_ = false;
    bool saving_ = false;
    VTextController* clientId_;
    VTextController* secret_;
    VButton* openForm_ = nullptr;
    VButton* save_ = nullptr;
    VTextField* idField_ = nullptr;
    VTextField* secretField_ = nullptr;
    QBoxLayout* tail_ = nullptr;
};

// A step of a guide: its text, muted, and below it the code to copy when one is given.
QWidget* guideStep(const QString& text, const QString& code = QString());
// A step whose text holds a link: `before`, the link, `after`, flowing as one text.
QWidget* guideLinkStep(const QString& before, Link* link, const QString& after);

// What differs between the Microsoft 365 and the Google Drive section.
struct AppConnectorTable {
    ConnectorApp app;
    char32_t titleIcon;
    QString title;
    QString accountsText;
    char32_t rowIcon;
    bool mailSplit;
    QString connectLabel;
    // Read again after an unlink.
    const kit::FutureProvider<std::optional<qint64>>* firstAccountId;
    QString guideTitle;
    QString guideSubtitle;
    // The guide's steps, built with the service's base URL (no trailing "/").
    std::function<std::vector<QWidget*>(const QString& baseUrl)> steps;
    QString firstLabel;
    QString firstPlaceholder;
    QString secondLabel;
    QString savedText;
};

// A section of the connectors page for one provider.
class AppConnectorSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 3000;
    // The tick that takes the count above this stops the polling: 41 re-reads in all.
    static constexpr int kPollLimit = 40;

    enum class View { hidden, guide, accounts };

    ~AppConnectorSection() override;

    const AppConnectorTable& table() const { return table_; }
    View view() const { return view_; }
    bool busy() const { return busy_; }
    bool polling() const { return poll_.isActive(); }
    int pollCount() const { return polls_; }
    SetupGuide* guide() const { return guide_; }
    VButton* connectButton() const { return connect_; }
    QList<AccountRow*> rows() const;

protected:
    AppConnectorSection(AppConnectorTable table, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    void subscribe();
    void update();
    void showView(View view);
    QWidget* buildAccounts();
    void fillRows();
    void refreshConnect();
    void startPolling();
    void tick();
    QCoro::Task<> connectAccount();
    QCoro::Task<> unlink(qint64 accountId);
    QCoro::Task<> saveApp(QString clientId, QString clientSecret);

    AppConnectorTable table_;
    View view_ = View::hidden;
    bool busy_ = false;
    int polls_ = 0;
    kit::ClockTimer poll_;
    QBoxLayout* body_;
    SetupGuide* guide_ = nullptr;
    VButton* connect_ = nullptr;
    QBoxLayout* rows_ = nullptr;
    // The list the rows were built from, so a re-read that brings the same list keeps them.
    std::optional<Json> shownAccounts_;
    kit::ProviderSubscription<kit::AsyncValue<bool>> config_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> accounts_;
};

}  // namespace vellutara
