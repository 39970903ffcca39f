#pragma once

// The client's master data the service found in a file on OneDrive, in the notifications
// page's panel: either a client not in the registry yet, created as a whole on confirmation,
// or values that differ from the registry's, settled field by field; or the proposal dismissed.
//
//   ModulePanel::open(page, [n, refresh](QWidget*, auto) {
//       return new ClienteAnagraficaProposalPanel(n, refresh);
//   });

#include "screens/proposte/proposal_common.h"

#include <QList>
#include <QString>

namespace vellutara {

class VButton;
class VFullScreenFrame;

class ClienteAnagraficaProposalPanel : public ProposalPanel {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 672;

    ClienteAnagraficaProposalPanel(const AppNotification& notification,
                                   std::function<void()> onChanged, QWidget* parent = nullptr);

    // The label of a proposed field's key; an unknown key labels itself.
    static QString fieldLabel(const QString& key);
    // What any failure says when the service found a client of that name with other data.
    static QString conflictText();

    // Values that differ from the registry's ("discrepancies" present and not null).
    bool isDiscrepancy() const { return discrepancy_; }
    QString title() const;
    // Field name to the value chosen, in the order first chosen.
    const Json& resolutions() const { return resolutions_; }

    VFullScreenFrame* frame() const { return frame_; }
    VButton* dismissButton() const { return dismiss_; }
    // "Salva le scelte" or "Conferma e crea cliente".
    VButton* confirmButton() const { return confirm_; }
    // One per discrepancy, in the payload's order.
    const QList<ProposalRadios*>& radios() const { return radios_; }

    QCoro::Task<> apply();
    QCoro::Task<> resolve();
    QCoro::Task<> dismiss();

protected:
    void refresh() override;

private:
    QWidget* creationBody();
    QWidget* discrepancyBody();
    // Any failure: the conflict, else the action's own sentence.
    static std::function<QString(const QString&)> errorFor(QString own);

    bool discrepancy_;
    Json resolutions_ = Json::object();
    QList<ProposalRadios*> radios_;
    QList<QString> radioFields_;
    VFullScreenFrame* frame_ = nullptr;
    VButton* dismiss_ = nullptr;
    VButton* confirm_ = nullptr;
};

}  // namespace vellutara
