#pragma once

// What the assistant is offered by the controls on screen, and its setting a field, as the
// control suites read and drive them.

#include "core/ui_fields.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace vellutara::test {

// The labels of the buttons the assistant is offered now.
inline QStringList offeredButtons() {
    QStringList labels;
    if (const auto snapshot = UiFields::snapshot()) {
        for (const Json& button : (*snapshot)["pulsanti"])
            labels << QString::fromStdString(button["etichetta"].get<std::string>());
    }
    return labels;
}

// The assistant sets `field` to `value`: the report it is given, or nothing when no offered
// control has that name or option.
inline std::optional<QString> assistantSets(const QString& field, const Json& value) {
    return UiFields::apply(
        {{"action", "ui.set"}, {"campo", field.toStdString()}, {"valore", value}});
}

}  // namespace vellutara::test
