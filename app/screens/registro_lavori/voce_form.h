#pragma once

// The dialog that adds one work-register entry or changes one. Adding: the client, the day, an
// existing site of the client or the name of a new one, hours, kilometres and the rest; the
// three rates come from the price list that applies and cannot be typed. Changing: the client
// and site stay; the day, the hours, the kilometres and the rates can all change. The service
// computes the pay and the day's total from what is sent.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class FormError;
class ToneText;
class VButton;
class VCheckbox;
class VDateField;
class VDialogRoute;
class VSelect;
class VTextController;
class VTextField;
struct VoceBody;

struct VoceFormArgs {
    // The client choices, as the page held them when the form opened.
    std::vector<Cliente> clienti;
    // Run after a successful save, also when the dialog was dismissed meanwhile.
    std::function<void()> afterSave;
    // The entry to change; none when adding.
    std::optional<Rec> voce;
    // Adding only: the preset day, client and site.
    std::optional<QString> giorno;
    std::optional<qint64> clienteId;
    std::optional<qint64> cantiereId;
};

//   showVoceForm(this, {.clienti = clienti(), .afterSave = [this] { _refresh(); },
//                       .giorno = isoDay(QDate::currentDate())});
class VoceForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kFieldGap = 12;

    VoceForm(kit::ProviderContainer& container, VoceFormArgs args, QWidget* parent = nullptr);
    ~VoceForm() override;

    bool _isEdit() const { return args_.voce.has_value(); }
    QString title() const;
    // Adding: what the form does; changing: the entry's client and site. The site's name comes
    // from the list of all sites, watched: it fills in when the list arrives after the form
    // opened.
    QString subtitle() const;

Q_SIGNALS:
    void subtitleChanged(const QString& subtitle);

public:
    std::optional<qint64> clienteId() const { return clienteId_; }
    std::optional<qint64> cantiereId() const { return cantiereId_; }
    QString giorno() const { return giorno_; }
    QString statoFatturazione() const { return stato_; }
    bool pagato() const { return pagato_; }
    bool tariffeApplicate() const { return tariffeApplicate_; }
    bool isSaving() const { return saving_; }
    // The hint under the site choice; empty when changing.
    QString hint() const;
    // Whether the save button would save now.
    bool canSave() const;

    VButton* saveButton() const { return save_; }
    // The row of the save button, for the dialog's action row.
    QWidget* actions() const { return actions_; }
    FormError* errorLine() const { return error_; }
    VSelect* clienteSelect() const { return cliente_; }
    VSelect* cantiereSelect() const { return cantiere_; }
    VTextField* nuovaCommessaField() const { return nuovaField_; }
    // The field labelled `label` ("Ore lavoro", "Tariffa lavoro €/h", ..., "Tipo luogo", "Note").
    VTextField* field(const QString& label) const;
    VCheckbox* pagatoBox() const { return pagatoBox_; }

    // The body from what the form holds now; unreadable amounts are listed, not sent.
    VoceBody _body() const;
    QCoro::Task<> _save();
    QCoro::Task<> _loadTariffe();
    // Typed, picked or changed since the form opened, and neither saved nor closed yet.
    bool hasUnsaved() const;

private:
    // What the person can change, as one text to compare.
    QString typed() const;
    // "Salva" of the question before leaving: true once the entry is saved.
    QCoro::Task<bool> saveBeforeLeaving();
    QWidget* numberField(const QString& label, VTextController* controller, bool enabled = true);
    QWidget* textField(const QString& label, VTextController* controller,
                       const QString& placeholder, bool multiLine);
    void chooseCliente(qint64 id);
    void chooseCantiere(qint64 id);
    void watchCantieri();
    // Changing: the client's name, " — " and the site's name, from the sites known now.
    void nameSubtitle();
    void refresh();

    kit::ProviderContainer* container_;
    VoceFormArgs args_;
    std::optional<qint64> clienteId_;
    std::optional<qint64> cantiereId_;
    QString giorno_;
    QString stato_;
    bool pagato_ = false;
    bool tariffeApplicate_ = false;
    bool saving_ = false;
    bool saved_ = false;
    QString opened_;
    int lookups_ = 0;
    QString subtitle_;

    VTextController* oreLavoro_;
    VTextController* tariffaLavoro_;
    VTextController* oreViaggio_;
    VTextController* tariffaViaggio_;
    VTextController* km_;
    VTextController* rimborsoKm_;
    VTextController* tipoLuogo_;
    VTextController* note_;
    VTextController* nuovaCommessa_;

    VSelect* cliente_ = nullptr;
    VSelect* cantiere_ = nullptr;
    VTextField* nuovaField_ = nullptr;
    ToneText* hint_ = nullptr;
    VCheckbox* pagatoBox_ = nullptr;
    FormError* error_ = nullptr;
    VButton* save_ = nullptr;
    QWidget* actions_ = nullptr;
    std::vector<std::pair<QString, VTextField*>> fields_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> siti_;
    // Changing: all sites, for the subtitle.
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> tuttiSiti_;
};

VDialogRoute* showVoceForm(QWidget* context, VoceFormArgs args);

}  // namespace vellutara
