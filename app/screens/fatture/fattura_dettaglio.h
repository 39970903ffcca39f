#pragma once

// One issued or received invoice in the module's overlay panel: its key figures, its lines and
// the PDF the service makes of it. From here the user downloads, prints or files the PDF on a
// drive, mails it to the client (sales), prepares the correction of a sale the exchange
// rejected or that must be credited, and links a purchase to an expense receipt so that the
// expense leaves the bank ledger once.
//
//   ModulePanel::open(row, [id, this](QWidget*, auto) {
//       return new FatturaDetailDialog(id, [this] { ricarica(); },
//                                      [this](qint64 bozza) { apriBozza(bozza); });
//   });
//
// Every answer that comes back after the panel has gone (or has started to leave) is dropped.

#include "core/fatture_api.h"
#include "models/fatture.h"
#include "models/rec.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;

namespace vellutara {

class MailComposer;
class PanelBar;
struct PdfAttachmentView;
class PdfMailSplit;
class VButton;
namespace kit {
class AnimationController;
}

class FatturaDetailDialog : public QWidget {
    Q_OBJECT
public:
    // The views swap over this long, the incoming one rising from this share of its height.
    static constexpr int kViewMs = 300;
    static constexpr double kViewRise = 0.025;
    static constexpr int kPdfHeight = 640;
    static constexpr double kCardRadius = 14.0;

    enum class View { errore, caricamento, composer, dettaglio };

    // `onChanged` runs once, when the panel goes (however it is closed); `onOpenDraft` gets the
    // first draft a correction prepared, after the panel has been asked to close.
    FatturaDetailDialog(qint64 openId, std::function<void()> onChanged,
                        std::function<void(qint64)> onOpenDraft, QWidget* parent = nullptr);
    ~FatturaDetailDialog() override;

    // ---- Texts made of the invoice ----
    // "Fattura 12/2024 (Rata 1/3) — Rossi": the whole number and the counterpart.
    static QString titolo(const Fattura& fattura);
    // The save panel's suggestion: "Fattura 12-2024.pdf".
    static QString nomeDownload(const Fattura& fattura);
    // The drive's suggestion: "Fattura 12-2024 - Rossi.pdf", without " - …" when the client's
    // name is absent.
    static QString nomeDrive(const Fattura& fattura);
    // The mail attachment: "Fattura 12-2024 - Rossi.pdf", "Cliente" when the name is absent.
    static QString nomeAllegato(const Fattura& fattura);
    static QString oggettoMail(const Fattura& fattura);
    static QString testoMail(const Fattura& fattura);
    // The lines in "righe_json"; none when the text is absent or not a list of objects.
    static std::vector<FatturaRiga> righe(const Fattura& fattura);
    // "Posa — 2.0 ore × 35,00 €" for a priced line with a quantity, else the description.
    static QString testoRiga(const FatturaRiga& riga);
    // A quantity as plain decimal text with a point, a whole one ending in ".0".
    static QString quantitaTesto(double quantita);

    // ---- What the panel holds and shows ----
    View view() const;
    const std::optional<Fattura>& fattura() const { return fattura_; }
    const std::optional<QString>& erroreCaricamento() const { return loadError_; }
    const std::optional<QByteArray>& pdf() const { return pdf_; }
    const std::optional<QString>& errorePdf() const { return pdfError_; }
    const std::optional<Rec>& correzione() const { return correzione_; }
    const std::optional<ScontrinoDiFattura>& scontrino() const { return scontrino_; }
    bool isBusy() const { return busy_; }
    bool isLinking() const { return linking_; }
    bool isComposing() const { return composing_; }
    QString clienteEmail() const { return clienteEmail_; }
    void setComposing(bool composing);

    PanelBar* bar() const { return bar_; }
    VButton* scaricaButton() const { return scarica_; }
    VButton* stampaButton() const { return stampa_; }
    VButton* driveButton() const { return drive_; }
    VButton* mailButton() const { return mail_; }
    // The composer view's parts while composing, else null.
    PdfMailSplit* split() const { return split_; }
    MailComposer* composer() const;

protected:
    bool event(QEvent* event) override;

private:
    void startWhenPlaced();
    QCoro::Task<> load();
    QCoro::Task<> loadEmails(qint64 clienteId);
    QCoro::Task<> loadPdf();
    QCoro::Task<> loadCorrezione();
    QCoro::Task<> loadScontrino();
    QCoro::Task<> scarica();
    QCoro::Task<> stampaDoc();
    QCoro::Task<> salvaDrive();
    QCoro::Task<> correggi(QString modo);
    QCoro::Task<> collega(qint64 scontrinoId);
    QCoro::Task<> scollega();

    // Still on screen and not leaving: answers may change it.
    bool isOpen() const;
    void chiudi();
    // Rebuilds the view the state asks for; animates when it is another view.
    void refresh();
    QWidget* buildDettaglio();
    // The scrolling column under the bar: figures, lines, the action box and the PDF.
    QWidget* buildBody();
    void rebuildBody();
    QWidget* buildComposer();
    QWidget* correzionePanel();
    QWidget* scontrinoPanel();
    void refreshActions();
    void refreshPdf();
    void refreshBox();
    void refreshComposer();
    std::vector<PdfAttachmentView> allegati() const;

    qint64 openId_;
    std::function<void()> onChanged_;
    std::function<void(qint64)> onOpenDraft_;

    std::optional<Fattura> fattura_;
    std::optional<QString> loadError_;
    std::optional<QByteArray> pdf_;
    std::optional<QString> pdfError_;
    std::optional<Rec> correzione_;
    std::optional<ScontrinoDiFattura> scontrino_;
    bool busy_ = false;
    // A receipt link or unlink is on its way: money is counted once only if it goes once.
    bool linking_ = false;
    bool composing_ = false;
    bool closing_ = false;
    bool started_ = false;
    QString clienteEmail_;
    // Counts the reads of the invoice, so the view knows when its figures are stale.
    int fatturaSerial_ = 0;
    int builtSerial_ = -1;

    QStackedWidget* views_;
    std::optional<View> shown_;
    PanelBar* bar_ = nullptr;
    VButton* scarica_ = nullptr;
    VButton* stampa_ = nullptr;
    VButton* drive_ = nullptr;
    VButton* mail_ = nullptr;
    QPointer<QWidget> badgeSlot_;
    QPointer<QWidget> boxSlot_;
    QPointer<QWidget> pdfSlot_;
    QString shownPdfKey_;
    QByteArray shownPdf_;
    QPointer<PdfMailSplit> split_;
    QPointer<QScrollArea> scroll_;
    kit::AnimationController* viewMotion_;
};

}  // namespace vellutara
