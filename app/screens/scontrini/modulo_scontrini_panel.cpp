/*
 * Produces the receipts sheet as PDF bytes for the base panel and sets up its title, file name and
 * mail composer. The base class gets a `generate` callback from `options()`; that callback runs
 * `_produce`, which looks up the session, has the PDF made, reports missing pictures and starts
 * the drive filing. Since this work can begin before the constructor ends and last longer than the
 * panel, it reaches the panel through a shared `Link` and tests it after waiting. Failures to find
 * a session or a company are thrown as `AppError` out of the generation.
 */
#include "screens/scontrini/modulo_scontrini_panel.h"

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "core/api_client_provider.h"
#include "core/drive_filing.h"
#include "core/file_helpers.h"
#include "core/formatting.h"
#include "core/pdf_helpers.h"
#include "core/scontrini_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/scontrini/modulo_scontrini_pdf.h"
#include "state/auth_provider.h"
#include "widgets/mail_composer.h"

#include <QBoxLayout>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace vellutara {

// Shared by the panel and its generation. The `QPointer` is null until the constructor fills it
// and becomes null again when the panel is destroyed, so a late run finds no panel instead of a
// dangling address.
struct ModuloScontriniPanel::Link {
    QPointer<ModuloScontriniPanel> panel;
};

namespace {

const QString kTutte = QStringLiteral("tutte le commesse");

QString _siteText(const std::optional<Cantiere>& cantiere) {
    return cantiere ? cantiere->s("nome") : kTutte;
}

// Files the sheet and says how it went, on the panel when it is still open.
QCoro::Task<> _file(QPointer<ModuloScontriniPanel> panel, ApiClient* api, Cliente cliente,
                    std::optional<Cantiere> cantiere, QString monthLabel, QByteArray pdf) {
    QCoro::Task<DriveSaveResult> saving =
        saveModuloToDrive(api, QStringLiteral("scontrini"), std::move(cliente), std::move(cantiere),
                          std::move(monthLabel), std::move(pdf));
    // The panel may be closed while the upload runs. The save still goes through in that case, and
    // just the toast is dropped.
    const DriveSaveResult saved = co_await std::move(saving);
    if (!panel)
        co_return;
    if (saved.ok)
        toast(panel, QStringLiteral("Modulo scontrini salvato sul drive."));
    else
        toast(panel,
              QStringLiteral("Salvataggio sul drive non riuscito: ") +
                  saved.error.value_or(QString()),
              {.error = true});
}

QCoro::Task<QByteArray> _produce(std::shared_ptr<ModuloScontriniPanel::Link> link, Cliente cliente,
                                 std::optional<Cantiere> cantiere, std::vector<Rec> receipts,
                                 QString monthLabel) {
    // The generation starts while the panel is being made, before its frame takes it in; the
    // providers are found from the frame, one turn later.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A panel closed during the pause gives a null container, the same as a panel outside a
    // provider scope, and both end in the error below.
    kit::ProviderContainer* container =
        link->panel ? kit::ProviderScope::find(link->panel) : nullptr;
    if (container == nullptr)
        throw AppError(QStringLiteral("Sessione non disponibile."));
    // The container is read here, before the requests start, and is not touched again after them,
    // when the panel and its scope may be gone.
    ApiClient* api = container->read(apiClientProvider);
    const AuthState auth = container->read(authProvider);
    const UserCompany* company = auth.activeCompany();
    if (company == nullptr)
        throw AppError(QStringLiteral("Nessuna azienda attiva."));
    const UserCompany firm = *company;
    const std::shared_ptr<SignatureLookup> lookup = container->read(signatureLookupProvider);
    const std::shared_ptr<const ScontriniApi> scontrini = container->read(scontriniApiProvider);

    // The account id goes into the PDF generation, where it is used to load the signature, so it
    // has to be known first.
    QCoro::Task<std::optional<qint64>> account = scontrini->primoAccountMicrosoft();
    const std::optional<qint64> microsoftAccountId = co_await std::move(account);
    // Taken before `receipts` is moved into the generation below, after which its emptiness would
    // say nothing about the sheet.
    const bool anyReceipt = !receipts.empty();
    QCoro::Task<ModuloScontrini> making = generaModuloScontriniPdf(
        api, lookup, std::move(receipts), firm, cliente, cantiere, microsoftAccountId, monthLabel);
    ModuloScontrini modulo = co_await std::move(making);
    if (link->panel)
        link->panel->showMissing(modulo.immaginiMancanti);
    // A sheet without receipts would replace the month's sheet on the drive with an empty
    // one, and has nothing worth keeping.
    if (anyReceipt)
        _file(link->panel, api, cliente, cantiere, monthLabel, modulo.pdf);
    // `_file` is started without being awaited, so the preview gets its bytes while the upload
    // goes on. The filing has its own copies of the arguments and does not need this coroutine any
    // more.
    co_return modulo.pdf;
}

}  // namespace

// Delegates so that one `Link` can go both into the options of the base class and into `link_`;
// the base is built first, when no member exists yet.
ModuloScontriniPanel::ModuloScontriniPanel(Cliente cliente, std::optional<Cantiere> cantiere,
                                           std::vector<Rec> receipts, QDate month, QWidget* parent)
    : ModuloScontriniPanel(std::make_shared<Link>(), std::move(cliente), std::move(cantiere),
                           std::move(receipts), month, parent) {}

ModuloScontriniPanel::ModuloScontriniPanel(std::shared_ptr<Link> link, Cliente cliente,
                                           std::optional<Cantiere> cantiere,
                                           std::vector<Rec> receipts, QDate month, QWidget* parent)
    : PdfMailPanel(
          options(link, std::move(cliente), std::move(cantiere), std::move(receipts), month),
          parent),
      link_(std::move(link)) {
    // From here on the generation can find the panel. The zero-length pause in `_produce` lets the
    // constructor finish first, so `missing_` is also set by the time `showMissing` is called.
    link_->panel = this;
    missing_ = new ToneText(
        QString(), {.pixelSize = 13, .weight = QFont::Medium, .colour = tone::destructive});
    missing_->setObjectName(QStringLiteral("scontrini-senza-immagine"));
    missing_->setAccessibleName(QStringLiteral("Scontrini senza immagine"));
    missing_->hide();
    // Added last in the base panel's column, which puts the warning below what the base has
    // already placed there.
    if (auto* column = qobject_cast<QBoxLayout*>(layout())) {
        column->setSpacing(10);
        column->addWidget(missing_);
    }
}

ModuloScontriniPanel::~ModuloScontriniPanel() = default;

QString ModuloScontriniPanel::fileName(const Cliente& cliente,
                                       const std::optional<Cantiere>& cantiere,
                                       const QString& monthLabel) {
    return QStringLiteral("Modulo Scontrini - ") + moduloScontriniLabel(cliente, cantiere) +
           QStringLiteral(" - ") + monthLabel + QStringLiteral(".pdf");
}

QString ModuloScontriniPanel::mailBody(const std::optional<Cantiere>& cantiere,
                                       const QString& monthLabel) {
    // Without a site the sentence ends "per tutte le commesse."; with one it names that site.
    return QStringLiteral("In allegato il modulo scontrini di ") + monthLabel +
           QStringLiteral(" per ") +
           (cantiere ? QStringLiteral("la commessa ") + cantiere->s("nome") : kTutte) +
           QStringLiteral(".");
}

QString ModuloScontriniPanel::missingText(int count) {
    return countPhrase(count, QStringLiteral("%1 scontrino senza immagine nel modulo."),
                       QStringLiteral("%1 scontrini senza immagine nel modulo."));
}

void ModuloScontriniPanel::showMissing(int count) {
    // Text, accessible description and visibility change together, so a later call with 0 leaves
    // no old count for a screen reader.
    missing_->setText(count > 0 ? missingText(count) : QString());
    missing_->setAccessibleDescription(missing_->text());
    missing_->setVisible(count > 0);
}

// Runs while the base class is still being constructed, so it is static and works from its
// arguments and the link alone.
PdfMailPanelOptions ModuloScontriniPanel::options(const std::shared_ptr<Link>& link,
                                                  Cliente cliente, std::optional<Cantiere> cantiere,
                                                  std::vector<Rec> receipts, QDate month) {
    const QString monthLabel = meseLabelFromDate(month);
    const QString siteText = _siteText(cantiere);
    // A client's or site's name may hold "/" or other characters no file name takes.
    const QString name = nomePulito(fileName(cliente, cantiere, monthLabel));
    return {
        .title = QStringLiteral("Modulo scontrini — ") + cliente.nome() + QStringLiteral(" / ") +
                 siteText + QStringLiteral(" — ") + monthLabel,
        .fileName = name,
        .generate = [link, cliente, cantiere, receipts = std::move(receipts),
                     monthLabel]() -> QCoro::Task<QByteArray> {
            // Passes copies into the coroutine's frame and leaves the captured values untouched,
            // so the callback can be called again with the same receipts.
            return _produce(link, cliente, cantiere, receipts, monthLabel);
        },
        .composerBuilder = [cliente, cantiere, monthLabel, siteText, name](
                               QWidget*, std::function<void()> back,
                               std::function<QCoro::Task<QByteArray>()> bytes) -> MailComposer* {
            // A client without an address opens the composer with an empty recipient.
            // `clienteEmail` keeps the optional itself, so absence is still visible there.
            const std::optional<QString> email = cliente.email();
            return new MailComposer(
                {.to = email.value_or(QString()),
                 .subject = QStringLiteral("Modulo scontrini — ") + siteText +
                            QStringLiteral(" — ") + monthLabel,
                 .body = mailBody(cantiere, monthLabel),
                 .clienteId = cliente.id(),
                 .clienteEmail = email,
                 .loadAttachments = [bytes,
                                     name]() -> QCoro::Task<std::vector<MailAttachmentRecord>> {
                     // The attachment is read when the composer asks for it, through the panel's
                     // `bytes` callback, and carries the same cleaned name as the download.
                     QCoro::Task<QByteArray> reading = bytes();
                     QByteArray pdf = co_await std::move(reading);
                     co_return std::vector<MailAttachmentRecord>{
                         {std::move(pdf), name, QStringLiteral("application/pdf")}};
                 },
                 .onSent = back,
                 .onBack = back,
                 .successMessage = QStringLiteral("Modulo scontrini inviato per email."),
                 .ready = true,
                 .attachmentLabels = {name},
                 .title = QStringLiteral("Invia per email")});
        }};
}

}  // namespace vellutara
