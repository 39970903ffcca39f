/*
 * Turns a price list into the options of a generic PDF and mail panel, leaving the preview and the
 * buttons to that base class. options supplies the title, the file name, the callback that
 * produces the document and the one that builds the mail composer; composer in turn gets the
 * document through the bytes callback it is given.
 */
#include "screens/tariffario/tariffario_pdf_panel.h"

#include "core/file_helpers.h"
#include "core/tariffario_pdf.h"
#include "widgets/mail_composer.h"

namespace vellutara {

TariffarioPdfPanel::TariffarioPdfPanel(std::vector<Rec> voci, UserCompany company,
                                       std::optional<Cliente> cliente,
                                       std::optional<Cantiere> cantiere, QWidget* parent)
    : PdfMailPanel(options(std::move(voci), std::move(company), cliente, cantiere), parent) {}

// back serves both ends: it is the action after a successful send and the one for going back. The
// function is static and takes what it needs as arguments, so it works without a panel.
MailComposer* TariffarioPdfPanel::composer(const std::optional<Cliente>& cliente,
                                           const std::optional<Cantiere>& cantiere,
                                           std::function<void()> back,
                                           std::function<QCoro::Task<QByteArray>()> bytes) {
    // A client's or site's name may hold "/" or other characters no file name takes.
    const QString fileName = nomePulito(tariffario_pdf::nomeFile(cantiere, cliente));
    // Without a client, or with one that has no address, the recipient starts out empty.
    const std::optional<QString> email = cliente ? cliente->email() : std::nullopt;
    return new MailComposer(
        {.to = email.value_or(QString()),
         .subject = QStringLiteral("Tariffario — ") + tariffario_pdf::etichetta(cantiere, cliente),
         .body = tariffario_pdf::testoMail(cantiere, cliente),
         .clienteId = cliente ? std::optional<qint64>(cliente->id()) : std::nullopt,
         .clienteEmail = cliente ? email : std::nullopt,
         .loadAttachments = [bytes, fileName]() -> QCoro::Task<std::vector<MailAttachmentRecord>> {
             // The document is asked for when the composer loads its attachments, not when the
             // composer is built.
             QCoro::Task<QByteArray> reading = bytes();
             QByteArray pdf = co_await std::move(reading);
             co_return std::vector<MailAttachmentRecord>{
                 {std::move(pdf), fileName, QStringLiteral("application/pdf")}};
         },
         .onSent = back,
         .onBack = back,
         .successMessage = QStringLiteral("Tariffario inviato per email."),
         .ready = true,
         .attachmentLabels = {fileName},
         .title = QStringLiteral("Invia per email")});
}

PdfMailPanelOptions TariffarioPdfPanel::options(std::vector<Rec> voci, UserCompany company,
                                                std::optional<Cliente> cliente,
                                                std::optional<Cantiere> cantiere) {
    // The tariffario_pdf helpers take the site before the client, the reverse of this class's own
    // parameters.
    return {.title = QStringLiteral("Tariffario — ") + tariffario_pdf::etichetta(cantiere, cliente),
            .fileName = nomePulito(tariffario_pdf::nomeFile(cantiere, cliente)),
            .generate = [voci = std::move(voci), company = std::move(company), cliente,
                         cantiere]() -> QCoro::Task<QByteArray> {
                // The callback owns its copies of the items and the company, because it may run
                // after the constructor's arguments are gone.
                return generaTariffarioPdf(voci, company, cantiere, cliente);
            },
            .composerBuilder =
                [cliente, cantiere](QWidget*, std::function<void()> back,
                                    std::function<QCoro::Task<QByteArray>()> bytes) {
                    return composer(cliente, cantiere, std::move(back), std::move(bytes));
                }};
}

}  // namespace vellutara
