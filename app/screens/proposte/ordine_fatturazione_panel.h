#pragma once

// The mail that passes an order on to the firm's accountant, prepared by the service: loaded
// once when the dialog opens, then recipient, subject and text corrected and attachments left
// out before the service sends it; or the proposal dismissed. A proposal already handled says
// so and offers nothing.

#include "screens/proposte/proposal_common.h"

#include <QBoxLayout>

namespace vellutara {

class VButton;
class VTextController;
class VTextField;

class OrdineFatturazionePanel : public ProposalPanel {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    static constexpr int kBodyLines = 9;

    enum class Stato { loading, failed, done, editable };

    OrdineFatturazionePanel(const AppNotification& notification, std::function<void()> onChanged,
                            QWidget* parent = nullptr);

    static QString title();
    QString subtitle() const;
    // Shown only while the draft can be edited.
    QWidget* actions() const { return actions_; }

    Stato stato() const;
    const std::optional<Rec>& proposal() const { return proposal_; }
    QString to() const { return to_; }
    QString subject() const { return subject_; }
    QString bodyText() const;
    const Json& attachments() const { return attachments_; }
    // The sentence shown in place of the form, empty while editable.
    QString stateText() const;

    VButton* dismissButton() const { return dismiss_; }
    VButton* sendButton() const { return send_; }
    VTextField* toField() const { return toField_; }
    VTextField* subjectField() const { return subjectField_; }
    VTextField* bodyField() const { return bodyField_; }

    QCoro::Task<> send();
    QCoro::Task<> dismiss();
    // Drops attachment `index` from what will be sent.
    void removeAttachment(int index);

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    void showState();
    QWidget* form();
    void fillAttachments();

    std::optional<Rec> proposal_;
    bool notFound_ = false;
    QString to_;
    QString subject_;
    VTextController* body_;
    Json attachments_ = Json::array();

    QBoxLayout* content_ = nullptr;
    QWidget* shown_ = nullptr;
    QBoxLayout* attachmentRows_ = nullptr;
    QWidget* actions_ = nullptr;
    VButton* dismiss_ = nullptr;
    VButton* send_ = nullptr;
    VTextField* toField_ = nullptr;
    VTextField* subjectField_ = nullptr;
    VTextField* bodyField_ = nullptr;
};

}  // namespace vellutara
