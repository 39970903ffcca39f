#include "screens/proposte/proposal_panels.h"

namespace vellutara {

bool openProposalPanel(QWidget*, const AppNotification&, std::function<void()>) {
    return false;  // replaced by the panels
}

}  // namespace vellutara
