/*
 * Declares two widgets that edit the payment plan held in a shared PreventivoEditorState: the
 * card, and one row widget per instalment position. Both keep a reference to that state instead of
 * a copy, so the state has to outlive them. The card's sync takes no arguments and is run on the
 * state's changed signal; a row's sync is told by its caller whether the quote is read-only. The
 * accessors return the inner widgets as plain pointers.
 */
#pragma once

// The card "Piano pagamenti": the instalments (a desktop row or a phone stack each) with the
// linked percentage and amount, the templates, the coverage line, and the payment terms
// printed in the PDF, chosen among the presets or written by hand.
//
//   auto* piano = new PreventivoPiano(state, phone);
//   connect(&state, &PreventivoEditorState::changed, piano, &PreventivoPiano::sync);

#include "screens/preventivi/preventivo_editor_parts.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vellutara {

class LucideGlyph;
class PreventivoEditorState;
class RataRow;
class ToneText;
class VButton;
class VDateField;
class VPopover;
class VSelect;
class VTextController;
class VTextField;

class PreventivoPiano : public QWidget {
    Q_OBJECT
public:
    static QString titolo() { return QStringLiteral("Piano pagamenti"); }
    static QString nessunaRata() {
        return QStringLiteral(
            "Nessuna rata: serve un piano pagamenti per poter accettare il preventivo.");
    }
    static QString etichettaModalita() {
        return QStringLiteral("Modalità di pagamento (stampata nel PDF)");
    }

    PreventivoPiano(PreventivoEditorState& state, bool phone, QWidget* parent = nullptr);

    void sync();

    int rowCount() const { return int(rows_.size()); }
    // Checked access: at() throws std::out_of_range past the last row, and a negative index does
    // the same because the cast turns it into a huge std::size_t.
    RataRow* row(int index) const { return rows_.at(std::size_t(index)); }
    QWidget* vuoto() const { return empty_; }
    ToneText* copertura() const { return coverage_; }
    VPopover* modelli() const { return modelli_; }
    VSelect* presetSelect() const { return preset_; }
    VTextField* testoPersonalizzato() const { return custom_; }

private:
    void syncModalita();

    PreventivoEditorState& state_;
    bool phone_;
    std::vector<RataRow*> rows_;
    QVBoxLayout* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* coverageRow_ = nullptr;
    LucideGlyph* coveredIcon_ = nullptr;
    LucideGlyph* uncoveredIcon_ = nullptr;
    ToneText* coverage_ = nullptr;
    Abilitato<VButton> aggiungi_;
    Abilitato<VButton> modelliAnchor_;
    VPopover* modelli_ = nullptr;
    QWidget* presetMode_ = nullptr;
    QWidget* customMode_ = nullptr;
    VSelect* preset_ = nullptr;
    Abilitato<VButton> personalizzato_;
    Abilitato<VButton> predefinite_;
    VTextController* testo_ = nullptr;
    VTextField* custom_ = nullptr;
};

// One instalment.
class RataRow : public QWidget {
    Q_OBJECT
public:
    RataRow(PreventivoEditorState& state, std::size_t index, bool phone, QWidget* parent = nullptr);
    void sync(bool readOnly);

    VTextField* tipo() const { return tipoField_; }
    VTextField* percentuale() const { return percField_; }
    VTextField* importo() const { return importoField_; }
    VDateField* scadenza() const { return scadenza_; }

private:
    PreventivoEditorState& state_;
    // Constant for the row's lifetime, so a row stands for a position in the plan and not for one
    // particular instalment.
    const std::size_t index_;
    // Unlike the card's pointers, these have no initialiser, so the constructor has to assign each
    // one before anything reads it.
    VTextController* tipo_;
    VTextController* percentuale_;
    VTextController* importo_;
    VTextField* tipoField_;
    VTextField* percField_;
    VTextField* importoField_;
    VDateField* scadenza_;
    QWidget* remove_;
};

}  // namespace vellutara
