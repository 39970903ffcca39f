#pragma once

// One receipt of the receipts page: its date, category and invoice badges, description and
// whether it is reimbursable on the left; its amount, its one file action and the delete
// button on the right. The two blocks share a line while they fit and stack otherwise.

#include "models/rec.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QBoxLayout;

namespace vellutara {

class VButton;
class VIconButton;

// Opens the dialog that links a drive file to a receipt; the callback re-reads the month.
using CollegaFileScontrino =
    std::function<void(QWidget* context, const Rec& scontrino, std::function<void()> onChanged)>;

class ScontrinoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDescriptionWidth = 360;
    static constexpr int kGap = 8;

    // Without `collegaFile`, "Collega file" stays disabled.
    ScontrinoRow(Rec scontrino, std::function<void()> onChanged,
                 CollegaFileScontrino collegaFile = {}, QWidget* parent = nullptr);

    const Rec& scontrino() const { return scontrino_; }
    // "Apri la fattura", "Visualizza" or "Collega file".
    VButton* fileButton() const { return file_; }
    VIconButton* deleteButton() const { return delete_; }
    // The two blocks stand one above the other.
    bool isStacked() const;

    QCoro::Task<> _elimina();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    Rec scontrino_;
    std::function<void()> onChanged_;
    QWidget* left_;
    QWidget* right_;
    QBoxLayout* blocks_;
    VButton* file_;
    VIconButton* delete_;
};

}  // namespace vellutara
