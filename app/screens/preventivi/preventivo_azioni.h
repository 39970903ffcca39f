#pragma once

// What the quote editor does with a saved quote beside editing it: number and year, the status
// moves, the acceptance that makes a work order, the deletion, and the preview of the PDF with
// its e-mail. Each action works on the editor page's state, tells the outcome with a toast and
// stops quietly when the editor leaves the screen while it waits.
//
//   auto* page = new PreventivoEditorPage(request, callbacks, preventivoAzioni());

#include "models/preventivo.h"
#include "screens/preventivi/preventivo_editor_page.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace vellutara {

// The subject and body of the quote's e-mail.
struct MailPreventivo {
    QString oggetto;
    QString corpo;

    static MailPreventivo di(const Preventivo& quote);
};

class PreventivoAzioni {
public:
    PreventivoAzioni() = delete;

    // "Modifica numero/anno": the dialog, then the reloaded number and year in the form.
    static void _numeroAnno(PreventivoEditorPage& page);
    // "Segna come inviato", "Segna rifiutato".
    static QCoro::Task<> _statoTo(PreventivoEditorPage& page, QString stato);
    // "Accetta (crea commessa)", after saving unsaved changes.
    static QCoro::Task<> _accetta(PreventivoEditorPage& page);
    // "Elimina", once confirmed; the editor closes.
    static QCoro::Task<> _elimina(PreventivoEditorPage& page);
    // "Anteprima e invio": saves, then the PDF panel with its e-mail.
    static QCoro::Task<> _anteprima(PreventivoEditorPage& page);
    // After the e-mail went out: a draft becomes "inviato".
    static QCoro::Task<> _dopoInvio(PreventivoEditorPage& page);
};

// The editor's actions, for PreventivoEditorPage.
PreventivoEditorAzioni preventivoAzioni();

}  // namespace vellutara
