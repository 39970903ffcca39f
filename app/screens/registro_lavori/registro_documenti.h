#pragma once

// The work register's two documents in the page's module panel. The monthly register is drawn
// as the panel opens, filed on OneDrive by itself, and offered for download and printing. A
// client's hour sheet is drawn as its panel opens, filed in the client's drive folder without
// being waited for, and offered for download, printing and e-mail; for all of a client's sites
// the mail can carry the client's receipts sheet of the month too, drawn on the panel's offer
// or chosen in a dialog that previews it first.
//
//   new RegistroLavoriScreen(registroDocumenti());

#include "kit/providers.h"
#include "models/rec.h"
#include "screens/registro_lavori/registro_lavori_screen.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QStackedWidget;

namespace vellutara {

class PdfMailSplit;
class ToneText;
class VButton;

namespace kit {
class AnimationController;
}

// The hooks that open the two panels over the register page.
RegistroDocumenti registroDocumenti();

// A receipts sheet drawn for the hour-sheet mail. `immaginiMancanti`: how many receipts'
// files could not be drawn on it.
struct ModuloScontriniAllegato {
    QByteArray bytes;
    QString fileName;
    int immaginiMancanti = 0;
};

class RegistroMensilePanel : public QWidget {
    Q_OBJECT
public:
    enum class Salvataggio { saving, saved, error };

    RegistroMensilePanel(kit::ProviderContainer& container, RegistroMensileDati dati,
                         QWidget* parent = nullptr);
    ~RegistroMensilePanel() override;

    QString mese() const { return mese_; }
    QString fileName() const;
    std::optional<QByteArray> pdfBytes() const { return pdfBytes_; }
    std::optional<QString> error() const { return error_; }
    Salvataggio salvataggio() const { return salvataggio_; }
    // What the save status reads now.
    QString statusText() const;

    VButton* downloadButton() const { return download_; }
    VButton* printButton() const { return print_; }

private:
    QCoro::Task<> generate();
    QCoro::Task<> download();
    QCoro::Task<> print();
    void refresh();

    kit::ProviderContainer& container_;
    RegistroMensileDati dati_;
    QString mese_;
    std::optional<QByteArray> pdfBytes_;
    std::optional<QString> error_;
    Salvataggio salvataggio_ = Salvataggio::saving;
    QWidget* status_;
    VButton* download_;
    VButton* print_;
    QWidget* body_;
};

class ModuloOrePanel : public QWidget {
    Q_OBJECT
public:
    // The receipts of the month, as far as their reading has gone.
    enum class Lettura { loading, loaded, failed };

    ModuloOrePanel(kit::ProviderContainer& container, ModuloOreDati dati,
                   QWidget* parent = nullptr);
    ~ModuloOrePanel() override;

    QString mese() const { return mese_; }
    // The site's name, or "tutte le commesse".
    QString target() const;
    QString fileName() const;
    QString scontriniFileName() const;
    QString subject() const;
    QString mailBody() const;

    std::optional<QByteArray> pdfBytes() const { return pdfBytes_; }
    std::optional<QString> error() const { return error_; }
    const std::vector<Rec>& scontrini() const { return scontrini_; }
    Lettura lettura() const { return lettura_; }
    const std::optional<ModuloScontriniAllegato>& allegato() const { return allegato_; }
    bool offerDeclined() const { return declined_; }
    bool isAttaching() const { return attaching_; }
    // The offer of the receipts sheet stands in the e-mail view now.
    bool offersScontrini() const;

    bool isComposing() const { return composing_; }
    void setComposing(bool composing);
    // Replaces the attached receipts sheet; one that would take the mail past what can be sent
    // is refused with a toast.
    bool attach(ModuloScontriniAllegato allegato);
    void detach();

    VButton* downloadButton() const { return download_; }
    VButton* printButton() const { return print_; }
    VButton* mailButton() const { return mail_; }
    PdfMailSplit* split() const { return split_; }
    MailComposer* composer() const;
    // The receipts box over the composer; none with a site, or in the preview view.
    QWidget* scontriniBox() const;

private:
    QCoro::Task<> generate();
    QCoro::Task<> loadScontrini();
    QCoro::Task<> allegaSubito();
    QCoro::Task<> scegliScontrini();
    QCoro::Task<> download();
    QCoro::Task<> print();
    void refresh();
    void refreshBox();
    std::vector<PdfAttachmentView> attachments();
    QWidget* buildBox();
    MailComposer* buildComposer();

    kit::ProviderContainer& container_;
    ModuloOreDati dati_;
    QString mese_;
    std::optional<QByteArray> pdfBytes_;
    std::optional<QString> error_;
    bool composing_ = false;
    std::optional<ModuloScontriniAllegato> allegato_;
    bool declined_ = false;
    bool attaching_ = false;
    std::vector<Rec> scontrini_;
    Lettura lettura_ = Lettura::loading;

    QStackedWidget* faces_;
    QWidget* previewBody_;
    VButton* download_;
    VButton* print_;
    VButton* mail_;
    PdfMailSplit* split_ = nullptr;
    QPointer<QWidget> box_;
    kit::AnimationController* faceMotion_;
};

// The receipts sheet of a client's month, drawn and previewed before it is attached.
class ScontriniPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 900.0;
    // The preview's share of the window's height.
    static constexpr double kHeightShare = 0.7;

    // `lettura` says whether `scontrini` is the month's list as the service gave it. The
    // drive's outcome is told over `owner` (the hour sheet's panel), which outlives the dialog.
    ScontriniPickerDialog(kit::ProviderContainer& container, Cliente cliente,
                          std::vector<Rec> scontrini, ModuloOrePanel::Lettura lettura, QString mese,
                          std::function<void(ModuloScontriniAllegato)> onSelect,
                          std::function<void()> onClose, QWidget* owner, QWidget* parent = nullptr);
    ~ScontriniPickerDialog() override;

    static QString title(const Cliente& cliente, const QString& mese);

    std::optional<QByteArray> pdfBytes() const { return pdfBytes_; }
    std::optional<QString> error() const { return error_; }
    VButton* selectButton() const { return select_; }
    VButton* closeButton() const { return close_; }

    QSize sizeHint() const override;

private:
    QCoro::Task<> generate();
    void refresh();

    kit::ProviderContainer& container_;
    Cliente cliente_;
    std::vector<Rec> scontrini_;
    ModuloOrePanel::Lettura lettura_;
    QString mese_;
    std::function<void(ModuloScontriniAllegato)> onSelect_;
    QPointer<QWidget> owner_;
    std::optional<QByteArray> pdfBytes_;
    int immaginiMancanti_ = 0;
    std::optional<QString> error_;
    VButton* select_;
    VButton* close_;
    ToneText* note_;
    QWidget* body_;
};

}  // namespace vellutara

Q_DECLARE_METATYPE(vellutara::ModuloScontriniAllegato)
