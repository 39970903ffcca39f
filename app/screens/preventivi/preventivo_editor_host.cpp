#include "screens/preventivi/preventivo_editor_host.h"

#include "controls/common_blocks.h"
#include "kit/layout_builder.h"
#include "screens/module_placeholder.h"

namespace vellutara {

QString RichiestaEditor::chiave() const {
    QString key = QStringLiteral("ed-") + quoteModeText(mode) + QLatin1Char('-') +
                  (id ? QString::number(*id) : QStringLiteral("null")) + QLatin1Char('-') +
                  (restore ? QStringLiteral("true") : QStringLiteral("false"));
    if (!chiaveBozza.isEmpty())
        key += QLatin1Char('-') + chiaveBozza;
    return key;
}

// The editor's page is written apart from the list; until it joins, the page says so and
// leads back to the list.
QWidget* preventivoEditor(const RichiestaEditor& request, EditorCallbacks callbacks) {
    using namespace kit::tree;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("preventivo-editor-") + request.chiave());
    Column{Gap(8),
           new PanelBar({.title = QStringLiteral("Preventivo"),
                         .onBack = std::move(callbacks.onClose),
                         .backLabel = QStringLiteral("Chiudi")}),
           Flex(1, new ModulePlaceholder(QStringLiteral("Editor del preventivo")))}
        .applyTo(page);
    return page;
}

}  // namespace vellutara
