#pragma once

// The card "Righe del preventivo": the table of priced lines (one row per line, a desktop row
// or a phone stack), the recurring items of the service, and the footer with the count and
// the subtotal. Every change goes through the editor state as an edit.
//
//   auto* righe = new PreventivoRighe(state, phone);
//   connect(&state, &PreventivoEditorState::changed, righe, &PreventivoRighe::sync);

#include "kit/providers.h"
#include "models/rec.h"
#include "screens/preventivi/preventivo_editor_parts.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vellutara {

class PreventivoEditorState;
class ToneText;
class VButton;
class VPopover;
class RigaRow;

class PreventivoRighe : public QWidget {
    Q_OBJECT
public:
    static QString titolo() { return QStringLiteral("Righe del preventivo"); }
    static QString conteggio(std::size_t righe);

    PreventivoRighe(PreventivoEditorState& state, bool phone, QWidget* parent = nullptr);
    ~PreventivoRighe() override;

    // Follows the state: one row per line, their texts, amounts, count and subtotal.
    void sync();

    int rowCount() const { return int(rows_.size()); }
    RigaRow* row(int index) const { return rows_.at(std::size_t(index)); }
    VPopover* vociButton() const { return voci_; }
    const std::vector<Rec>& voci() const { return vociList_; }
    // "Voci ricorrenti": blank lines go, the item is appended.
    void aggiungiVoce(const Rec& voce);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followVoci();

    PreventivoEditorState& state_;
    bool phone_;
    std::vector<RigaRow*> rows_;
    QVBoxLayout* list_ = nullptr;
    ToneText* count_ = nullptr;
    ToneText* subtotal_ = nullptr;
    ToneText* amountHeader_ = nullptr;
    Abilitato<VButton> aggiungi_;
    Abilitato<VButton> vociAnchor_;
    VPopover* voci_ = nullptr;
    std::vector<Rec> vociList_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> vociSub_;
};

// One line of the table.
class RigaRow : public QWidget {
    Q_OBJECT
public:
    static QString altra() { return QStringLiteral("Altra..."); }

    RigaRow(PreventivoEditorState& state, std::size_t index, bool phone, QWidget* parent = nullptr);
    void sync(bool readOnly);

    // The amounts' column on a desktop row: its width at the least, and the gap an amount
    // wider than that keeps from the price before it.
    static constexpr int kAmountWidth = 108;
    static constexpr int kAmountGap = 8;

    QWidget* unitControl() const { return unit_; }
    bool showsFreeUnit() const { return freeUnit_; }
    ToneText* amount() const { return amount_; }
    // The width this row's amount needs in the amounts' column.
    int amountWidthWanted() const;
    // The column's width, which the table sets alike on every row.
    void setAmountWidth(int width);

private:
    void buildUnit();

    PreventivoEditorState& state_;
    const std::size_t index_;
    const bool phone_;
    class VTextController* descrizione_;
    class VTextController* quantita_;
    class VTextController* prezzo_;
    class VTextController* unitaC_;
    QPointer<QWidget> unit_;
    QWidget* unitHost_ = nullptr;
    bool freeUnit_ = false;
    std::vector<QWidget*> inputs_;
    ToneText* amount_ = nullptr;
    QWidget* remove_ = nullptr;
    Abilitato<class VIconButton> removeAction_;
};

}  // namespace vellutara
