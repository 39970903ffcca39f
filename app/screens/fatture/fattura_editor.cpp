#include "screens/fatture/fattura_editor.h"

#include <utility>

namespace vellutara {

FatturaEditor::FatturaEditor(std::optional<qint64> bozzaId, QString tipoDoc,
                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      bozzaId_(bozzaId),
      tipoDoc_(std::move(tipoDoc)),
      onClose_(std::move(onClose)) {}

FatturaEditor::~FatturaEditor() = default;

}  // namespace vellutara
