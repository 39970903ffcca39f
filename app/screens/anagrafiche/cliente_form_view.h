#pragma once

// The form that creates or edits a client. A new client is first checked against the clients
// of the same name; when one exists with other data the user chooses between overwriting it
// and creating a distinct one. After a save the form re-reads the shared list and hands the
// fresh record back.

#include "core/lucide_icons.h"
#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

class QLabel;

namespace vellutara {

class AddressFields;
class FormError;
class PanelBar;
class PhoneObserver;
class ToneText;
class VButton;

// The form's twelve texts under the keys of the request bodies, in the order they are sent.
using ClienteCampi = std::map<QString, QString>;

// The body keys, in the order the service receives them.
const QStringList& _clienteCampiKeys();
// The texts of a record, every key present (empty when the record has none).
ClienteCampi _campiDa(const std::optional<Cliente>& cliente);
// The error line of a recipient code, or nothing when it is empty or valid.
std::optional<QString> _sdiErr(const QString& codiceSdi);
// The error line of a certified address, or nothing when it is empty or valid.
std::optional<QString> _pecErr(const QString& pec);
// The body of a create or an update: the recipient code trimmed and upper-cased, the certified
// address trimmed, the country empty in Italian mode (so an address can go back to Italy), the
// rest as typed.
Json _payload(const ClienteCampi& campi, bool estero);
// The fields as typed, for the duplicate check.
Json _campiJson(const ClienteCampi& campi);

struct ClienteFormOptions {
    // Absent: a new client.
    std::optional<Cliente> cliente;
    std::function<void()> onClose;
    std::function<void(const Cliente&)> onSaved;
};

class ClienteFormView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnsWidth = 900;
    static constexpr int kColumnGap = 12;
    static constexpr int kSectionGap = 12;
    static constexpr int kNoteHeight = 110;
    static constexpr double kHintSize = 12.5;
    static constexpr double kErrorSize = 12.0;
    static constexpr char32_t kSaveIcon = lucide::kSave;

    static QString pecPlaceholder() { return QStringLiteral("es. amministrazione@pec.it"); }
    static QString sdiPlaceholder() { return QStringLiteral("7 caratteri, es. QX4TR8B"); }
    static QString fatturazioneHint();
    static QString conflictTitle() { return QStringLiteral("Cliente già esistente"); }
    static QString conflictText(const Cliente& match);
    static QString saveFailed() { return QStringLiteral("Impossibile salvare il cliente."); }
    static QString updateFailed() { return QStringLiteral("Impossibile aggiornare il cliente."); }

    explicit ClienteFormView(ClienteFormOptions options, QWidget* parent = nullptr);
    ~ClienteFormView() override;

    bool isEdit() const { return options_.cliente.has_value(); }
    bool isSaving() const { return saving_; }
    bool isValid() const;
    bool estero() const { return estero_; }
    const ClienteCampi& campi() const { return campi_; }
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<Cliente>& existingMatch() const { return match_; }

    PanelBar* bar() const { return bar_; }
    VButton* saveButton() const { return save_; }
    AddressFields* address() const { return address_; }
    // The conflict card while a match is set, else null.
    QWidget* conflictCard() const { return conflict_; }
    VButton* overwriteButton() const { return overwrite_; }
    VButton* duplicateButton() const { return duplicate_; }
    // The inline lines under the certified address and the recipient code (hidden when valid).
    ToneText* pecError() const { return pecError_; }
    ToneText* sdiError() const { return sdiError_; }
    FormError* formError() const { return formError_; }
    // The text under the conflict card's buttons.
    FormError* conflictError() const { return conflictError_; }

    QCoro::Task<> _salva();
    QCoro::Task<> _risolvi(QString mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // "Salva" of the question before leaving: true once the client is stored.
    QCoro::Task<bool> saveBeforeLeaving();
    QWidget* buildForm();
    QWidget* buildConflict();
    QWidget* textField(const QString& key, const QString& label, bool rebuilds,
                       std::optional<Qt::InputMethodHints> keyboard = std::nullopt,
                       const QString& placeholder = {});
    void setField(const QString& key, const QString& value, bool rebuilds);
    void refresh();
    void placeSections();
    void syncAddress();
    void setSaving(bool saving);
    void showMatch(const Cliente& match);
    QCoro::Task<std::optional<Cliente>> _rileggi(qint64 id);
    // After the service stored the record: the toast, the fresh list, the page told.
    QCoro::Task<> _salvato(Cliente saved, QString message, Cliente fallback);

    ClienteFormOptions options_;
    ClienteCampi campi_;
    bool estero_ = false;
    bool saving_ = false;
    bool saved_ = false;
    std::optional<QString> error_;
    std::optional<Cliente> match_;

    PanelBar* bar_ = nullptr;
    VButton* save_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* sections_[4] = {};
    QWidget* columns_ = nullptr;
    bool twoColumns_ = false;
    AddressFields* address_ = nullptr;
    ToneText* pecError_ = nullptr;
    ToneText* sdiError_ = nullptr;
    FormError* formError_ = nullptr;
    QPointer<QWidget> conflict_;
    VButton* overwrite_ = nullptr;
    VButton* duplicate_ = nullptr;
    FormError* conflictError_ = nullptr;
};

}  // namespace vellutara
