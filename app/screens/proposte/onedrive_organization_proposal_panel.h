#pragma once

// The OneDrive folder order the service proposes, in a dialog: a folder registered as a new
// building site, a document moved into its site, a receipt photo given to a site the user
// picks, or an empty folder out of place sent to the OneDrive bin. The file concerned can be
// looked at before confirming; the proposal is applied or dismissed on the service.

#include "screens/proposte/proposal_common.h"

namespace vellutara {

class OnedriveFilePreview;
class VButton;

class OnedriveOrganizationProposalPanel : public ProposalPanel {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    OnedriveOrganizationProposalPanel(const AppNotification& notification,
                                      std::function<void()> onChanged, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    // The dialog's action row: "Scarta" and the confirm button.
    QWidget* actions() const { return actions_; }

    QString proposalType() const { return type_; }
    const std::optional<qint64>& cantiereId() const { return cantiereId_; }
    VButton* dismissButton() const { return dismiss_; }
    // "Rimuovi cartella" for a folder out of place, else "Conferma".
    VButton* confirmButton() const { return confirm_; }
    // The site choice of a receipt; null for the other types or without sites.
    ProposalRadios* siteRadios() const { return sites_; }
    OnedriveFilePreview* preview() const { return preview_; }
    // The sentence of the type, null when the type has none.
    QWidget* explanation() const { return explanation_; }

    QCoro::Task<> apply();
    QCoro::Task<> dismiss();

protected:
    void refresh() override;

private:
    bool typeAllowsConfirm() const;

    QString type_;
    std::optional<qint64> cantiereId_;
    QWidget* actions_ = nullptr;
    VButton* dismiss_ = nullptr;
    VButton* confirm_ = nullptr;
    ProposalRadios* sites_ = nullptr;
    OnedriveFilePreview* preview_ = nullptr;
    QWidget* explanation_ = nullptr;
};

}  // namespace vellutara
