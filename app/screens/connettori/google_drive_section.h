#pragma once

// The Google Drive section of the connectors page: the company's Google app and the linked
// Google Drive accounts.
//
//   column->addWidget(new GoogleDrive);

#include "screens/connettori/m365_parts.h"

namespace vellutara {

class GoogleDrive : public AppConnectorSection {
    Q_OBJECT
public:
    explicit GoogleDrive(QWidget* parent = nullptr);
};

}  // namespace vellutara
