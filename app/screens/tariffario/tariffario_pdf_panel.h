#pragma once

// The overlay panel of one printed price list: the document generated once when the panel
// opens, its preview, and Scarica, Stampa and "Invia per mail" with the document attached and
// the client's address (when there is one) as the recipient.

#include "models/rec.h"
#include "models/session.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"

#include <optional>
#include <vector>

namespace vellutara {

//   ModulePanel::open(this, [=](QWidget*, auto) {
//       return new TariffarioPdfPanel(voci, company, cliente, cantiere);
//   });
class TariffarioPdfPanel : public PdfMailPanel {
    Q_OBJECT
public:
    TariffarioPdfPanel(std::vector<Rec> voci, UserCompany company, std::optional<Cliente> cliente,
                       std::optional<Cantiere> cantiere, QWidget* parent = nullptr);

    // The composer of "Invia per mail" for the list of `cliente` and `cantiere`, attaching
    // what `bytes` gives.
    static MailComposer* composer(const std::optional<Cliente>& cliente,
                                  const std::optional<Cantiere>& cantiere,
                                  std::function<void()> back,
                                  std::function<QCoro::Task<QByteArray>()> bytes);

private:
    static PdfMailPanelOptions options(std::vector<Rec> voci, UserCompany company,
                                       std::optional<Cliente> cliente,
                                       std::optional<Cantiere> cantiere);
};

}  // namespace vellutara
