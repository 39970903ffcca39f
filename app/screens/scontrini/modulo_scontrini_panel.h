#pragma once

// The overlay panel of a client's receipts sheet for one month (of the whole client or of one
// site): the sheet generated once when the panel opens, filed on the user's drive without
// waiting, its preview, and Scarica, Stampa and "Invia per mail" with the sheet attached.
// Receipts whose picture could not be put on the sheet are counted under the preview, so the
// sheet is not mailed or filed believed complete.

#include "models/rec.h"
#include "widgets/mail_send_layout.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

class MailComposer;
class ToneText;

//   ModulePanel::open(this, [=](QWidget* context, auto) {
//       return new ModuloScontriniPanel(cliente, cantiere, receipts, month, context);
//   });
class ModuloScontriniPanel : public PdfMailPanel {
    Q_OBJECT
public:
    ModuloScontriniPanel(Cliente cliente, std::optional<Cantiere> cantiere,
                         std::vector<Rec> receipts, QDate month, QWidget* parent = nullptr);
    ~ModuloScontriniPanel() override;

    // "Modulo Scontrini - Villa rossi - Marzo 2025.pdf", before it is made safe as a file name.
    static QString fileName(const Cliente& cliente, const std::optional<Cantiere>& cantiere,
                            const QString& monthLabel);
    // "In allegato il modulo scontrini di Marzo 2025 per la commessa villa rossi."
    static QString mailBody(const std::optional<Cantiere>& cantiere, const QString& monthLabel);
    // "2 scontrini senza immagine nel modulo."
    static QString missingText(int count);

    // The warning under the preview; hidden while every picture is there.
    ToneText* missingWarning() const { return missing_; }
    // Shows how many receipts have no picture on the sheet; none hides the warning.
    void showMissing(int count);

    // How the generation, started before this panel is handed to its frame, finds it.
    struct Link;

private:
    ModuloScontriniPanel(std::shared_ptr<Link> link, Cliente cliente,
                         std::optional<Cantiere> cantiere, std::vector<Rec> receipts, QDate month,
                         QWidget* parent);
    static PdfMailPanelOptions options(const std::shared_ptr<Link>& link, Cliente cliente,
                                       std::optional<Cantiere> cantiere, std::vector<Rec> receipts,
                                       QDate month);

    std::shared_ptr<Link> link_;
    ToneText* missing_;
};

}  // namespace vellutara
