#pragma once

// The Microsoft 365 section of the connectors page: the company's Microsoft app, the linked
// mailboxes and OneDrives, and the mail split of each mailbox.
//
//   column->addWidget(new Microsoft365);

#include "screens/connettori/m365_parts.h"

namespace vellutara {

class Microsoft365 : public AppConnectorSection {
    Q_OBJECT
public:
    explicit Microsoft365(QWidget* parent = nullptr);
};

}  // namespace vellutara
