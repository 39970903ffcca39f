#pragma once

// What the quotes page asks of the quote editor it hosts: which quote, in which mode, whether
// it takes up unsaved work, and the two ways back to the page (close, or open another quote).
//
//   QWidget* editor = preventivoEditor({.id = 12, .mode = QuoteMode::edit},
//                                      {.onClose = [this] { chiudiEditor(); },
//                                       .onOpen = [this](QuoteMode m, auto id) { ... }});

#include "state/preventivo_editor_state.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vellutara {

struct RichiestaEditor {
    // None for a new quote.
    std::optional<qint64> id;
    QuoteMode mode = QuoteMode::create;
    // Take up the unsaved work "Recupera lavoro" offered.
    bool restore = false;
    // A new quote taken up: which of the local drafts.
    QString chiaveBozza;

    // "ed-" + mode + "-" + id ("null" without one) + "-" + restore, and the draft's key when
    // there is one: a different request makes a fresh editor.
    QString chiave() const;
    bool operator==(const RichiestaEditor& other) const { return chiave() == other.chiave(); }
};

struct EditorCallbacks {
    std::function<void()> onClose;
    // Switch to another quote or mode (a clone, or the quote a create just made).
    std::function<void(QuoteMode, std::optional<qint64>)> onOpen;
};

using EditorBuilder = std::function<QWidget*(const RichiestaEditor&, EditorCallbacks)>;

// The editor page for `request`; the page's own files provide it.
QWidget* preventivoEditor(const RichiestaEditor& request, EditorCallbacks callbacks);

}  // namespace vellutara
