#pragma once

// A receipt photo the service found in a site's "Scontrini" folder on OneDrive, in a dialog:
// archived as a new receipt with the amount, day and description the user confirms, or linked
// to a receipt entered by hand that has no photo yet; or the proposal dismissed. The photo
// stays where it is.

#include "screens/proposte/proposal_common.h"

#include <QBoxLayout>

namespace vellutara {

class OnedriveFilePreview;
class VButton;
class VCurrencyField;
class VDateField;
class VTextController;
class VTextField;

class ScontrinoProposalPanel : public ProposalPanel {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 580;

    ScontrinoProposalPanel(const AppNotification& notification, std::function<void()> onChanged,
                           QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QWidget* actions() const { return actions_; }

    bool isLinkMode() const { return collega_; }
    const std::optional<double>& importo() const { return importo_; }
    const QString& data() const { return data_; }
    QString descrizione() const;
    const std::optional<qint64>& scontrinoId() const { return scontrinoId_; }
    // The receipts without a photo, once loaded.
    const std::optional<std::vector<Rec>>& candidates() const { return scontrini_; }
    // Amount, day and a description that is not only spaces.
    bool isComplete() const;

    VButton* dismissButton() const { return dismiss_; }
    // "Collega" in link mode, "Conferma e archivia" otherwise.
    VButton* confirmButton() const { return confirm_; }
    // Null when the payload does not name both the client and the site.
    VButton* modeSwitch() const { return switch_; }
    ProposalRadios* candidateRadios() const { return radios_; }
    // The line shown in place of the candidates ("Carico...", none found, failed); null while
    // the candidates are shown.
    QWidget* candidatesNote() const { return note_; }
    VCurrencyField* importoField() const { return importoField_; }
    VDateField* dataField() const { return dataField_; }
    VTextField* descrizioneField() const { return descrizioneField_; }
    OnedriveFilePreview* preview() const { return preview_; }

    void toggleMode();
    QCoro::Task<> archive();
    QCoro::Task<> link();
    QCoro::Task<> dismiss();

protected:
    void refresh() override;

private:
    QCoro::Task<> loadCandidates();
    void showCandidates();

    bool collega_ = false;
    std::optional<double> importo_;
    QString data_;
    VTextController* descr_;
    std::optional<qint64> scontrinoId_;
    std::optional<std::vector<Rec>> scontrini_;
    bool loading_ = false;
    bool loadFailed_ = false;

    QWidget* actions_ = nullptr;
    VButton* dismiss_ = nullptr;
    VButton* confirm_ = nullptr;
    VButton* switch_ = nullptr;
    OnedriveFilePreview* preview_ = nullptr;
    QWidget* linkArea_ = nullptr;
    QWidget* createArea_ = nullptr;
    QBoxLayout* candidatesLayout_ = nullptr;
    ProposalRadios* radios_ = nullptr;
    QWidget* note_ = nullptr;
    VCurrencyField* importoField_ = nullptr;
    VDateField* dataField_ = nullptr;
    VTextField* descrizioneField_ = nullptr;
};

}  // namespace vellutara
