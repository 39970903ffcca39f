// The panel's header keeps its mail parts by guarded pointers, whose getters need the classes.
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"

#include "screens/fatture/fattura_dettaglio.h"
#include "screens/fatture/fattura_editor.h"
#include "screens/fatture/fatture_screen.h"

namespace vellutara {

FatturePages fattureDefaultPages() {
    return {.editor = [](const EditorTarget& target, std::function<void()> onClose) -> QWidget* {
                return new FatturaEditor(target.bozzaId, target.tipoDoc, std::move(onClose));
            },
            .detail = [](qint64 id, std::function<void()> onChanged,
                         std::function<void(qint64)> onOpenDraft) -> QWidget* {
                return new FatturaDetailDialog(id, std::move(onChanged), std::move(onOpenDraft));
            }};
}

}  // namespace vellutara
