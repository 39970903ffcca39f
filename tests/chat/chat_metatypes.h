#pragma once

// The chat items as test-table columns, declared once for the chat suites: the suites of this
// folder compile in batches, and a suite that declares a column type after another suite of its
// batch has used it (a list of items is enough) redefines it.

#include "chat/chat_state.h"

#include <QMetaType>

#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<const vellutara::CMsg>)
