#pragma once

// The form of one price-list item, new or existing, in a dialog: category, description,
// unit, price and note. A new item goes to the level the page gives it; an existing one keeps
// its level. After a successful save the page's after-save action runs and the dialog closes.

#include "models/rec.h"
#include "models/tariffario.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

namespace kit {
class ProviderContainer;
}
class FormError;
class VButton;
class VDialogRoute;

// A typed price: readable (a number, or nothing when the field is blank) or not.
struct PrezzoDigitato {
    bool leggibile = true;
    std::optional<double> valore;
};

//   showTariffarioVoceForm(this, scope, std::nullopt, [this] { _refresh(); });
class TariffarioVoceForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kFieldGap = 12;

    // Blank is no price; either decimal mark is read ("12,50", "1.234,50", "1234.5"); a text
    // that is no number is not readable.
    static PrezzoDigitato leggiPrezzo(const QString& typed);
    static QString prezzoIllegibile() {
        return QStringLiteral("Prezzo non valido: scrivi un numero (es. 12,50) o lascia vuoto.");
    }
    static QString title(bool edit);
    static QString subtitle(const TariffarioScope& scope);

    TariffarioVoceForm(kit::ProviderContainer& container, TariffarioScope scope,
                       std::optional<Rec> voce, std::function<void()> afterSave,
                       QWidget* parent = nullptr);

    bool isEdit() const { return voce_.has_value(); }
    QString categoria() const { return cat_; }
    QString voceText() const { return voceText_; }
    QString unita() const { return unita_; }
    QString prezzo() const { return prezzo_; }
    QString note() const { return note_; }
    bool isSaving() const { return saving_; }
    VButton* saveButton() const { return save_; }
    FormError* errorLine() const { return error_; }

    QCoro::Task<> _salva();

private:
    QWidget* field(QString& into, const QString& label, const QString& placeholder,
                   bool multiLine = false, bool decimal = false);
    void refreshSave();

    kit::ProviderContainer* container_;
    TariffarioScope scope_;
    std::optional<Rec> voce_;
    std::function<void()> afterSave_;
    QString cat_;
    QString voceText_;
    QString unita_;
    QString prezzo_;
    QString note_;
    bool saving_ = false;
    FormError* error_ = nullptr;
    VButton* save_ = nullptr;
};

VDialogRoute* showTariffarioVoceForm(QWidget* context, TariffarioScope scope,
                                     std::optional<Rec> voce, std::function<void()> afterSave);

}  // namespace vellutara
