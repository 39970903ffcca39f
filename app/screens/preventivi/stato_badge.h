#pragma once

// The badge of a quote's status, as the quote list and the quote editor show it: "Bozza" and
// "Inviato" pale, "Accettato" and "Rifiutato" filled; any other status shows its own text.
//
//   row->addWidget(new StatoBadge(quote.status()));

#include "controls/common_blocks.h"

#include <QString>

namespace vellutara {

// The label, colour and fill of a status; the colour follows the current theme.
VBadgeOptions statoBadgeOptions(const QString& status);

class StatoBadge : public VBadge {
    Q_OBJECT
public:
    explicit StatoBadge(const QString& status, QWidget* parent = nullptr);
    const QString& status() const { return status_; }

private:
    QString status_;
};

}  // namespace vellutara
