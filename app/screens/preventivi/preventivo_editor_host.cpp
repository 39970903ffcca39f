#include "screens/preventivi/preventivo_editor_host.h"

namespace vellutara {

QString RichiestaEditor::chiave() const {
    QString key = QStringLiteral("ed-") + quoteModeText(mode) + QLatin1Char('-') +
                  (id ? QString::number(*id) : QStringLiteral("null")) + QLatin1Char('-') +
                  (restore ? QStringLiteral("true") : QStringLiteral("false"));
    if (!chiaveBozza.isEmpty())
        key += QLatin1Char('-') + chiaveBozza;
    return key;
}

}  // namespace vellutara
