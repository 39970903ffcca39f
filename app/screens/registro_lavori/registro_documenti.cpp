/*
 * Draws the month's work register and a client's hour sheet as PDFs, previews them, files them on
 * a drive and lets the hour sheet be mailed, with a receipts sheet if wanted. A panel's
 * constructor lays out its widgets, calls refresh() for the waiting state, then starts generate(),
 * a coroutine that leaves pdfBytes_ or error_ behind and calls refresh() to rebuild the view from
 * them. A widget can close during a wait, so code that uses its members afterwards tests a
 * QPointer first. The receipts box and the picker dialog both end in ModuloOrePanel::attach().
 */
#include "screens/registro_lavori/registro_documenti.h"

#include "controls/common_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_spinner.h"
#include "core/api_client_provider.h"
#include "core/drive_filing.h"
#include "core/file_helpers.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/pdf_helpers.h"
#include "core/scontrini_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "screens/registro_lavori/registro_colours.h"
#include "screens/registro_lavori/registro_pdf.h"
#include "screens/scontrini/modulo_scontrini_pdf.h"
#include "state/auth_provider.h"
#include "widgets/drive_attach_picker.h"
#include "widgets/mail_composer.h"
#include "widgets/pdf_printing.h"
#include "widgets/pdf_view.h"

#include <QLayout>
#include <QStackedWidget>

namespace vellutara {

namespace {

using namespace kit::tree;

// Thrown by activeCompany() as an AppError, so in the generate() coroutines it ends up in error_
// and on screen in place of the PDF.
const QString kNoCompany = QStringLiteral("Nessuna azienda attiva.");
const QString kPdf = QStringLiteral("application/pdf");

// An AppError carries a message of its own, taken as it is; any other exception gives its what()
// text, read as UTF-8.
QString failureText(const std::exception& failure) {
    const auto* app = dynamic_cast<const AppError*>(&failure);
    return app ? app->message() : QString::fromUtf8(failure.what());
}

// The form the receipts query takes its bounds in: 29 February 2024 becomes "2024-02-29".
QString periodDay(const QDate& day) {
    return day.toString(Qt::ISODate);
}

// The session's company, copied: the session may change while a document is drawn.
UserCompany activeCompany(kit::ProviderContainer& container) {
    // Kept in a local, because the pointer taken from it on the next line must not outlive the
    // state it was asked of.
    const AuthState auth = container.read(authProvider);
    const UserCompany* active = auth.activeCompany();
    // With no active company the drawing cannot start; the throw reaches the catch block of
    // whichever coroutine awaits or calls this.
    if (!active)
        throw AppError(kNoCompany);
    return *active;
}

// The first Microsoft 365 account, for the operator's signature on OneDrive. A failed lookup
// only costs the signature's second source, so it is none rather than a failure.
QCoro::Task<std::optional<qint64>> primoAccount(kit::ProviderContainer& container) {
    const auto api = container.read(scontriniApiProvider);
    try {
        QCoro::Task<std::optional<qint64>> reading = api->primoAccountMicrosoft();
        // Awaited inside the try block, so a failure of the request itself is caught here too;
        // returning the task unawaited would pass the exception on to the caller.
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Files a sheet on the client's drive; nobody waits for it. The outcome is told where the
// sheet was opened, if that is still on screen.
QCoro::Task<> archivia(ApiClient* api, QString kind, Cliente cliente,
                       std::optional<Cantiere> cantiere, QString mese, QByteArray pdf,
                       QPointer<QWidget> context, QString success) {
    // The callers drop this coroutine's task and carry on, so what it needs is taken by value and
    // lives in its own frame. The api pointer is the exception: the client behind it has to
    // outlast the upload.
    QCoro::Task<DriveSaveResult> saving = saveModuloToDrive(
        api, std::move(kind), std::move(cliente), std::move(cantiere), std::move(mese), pdf);
    const DriveSaveResult saved = co_await std::move(saving);
    // The QPointer turns null if the widget was destroyed during the upload. The save has finished
    // by then; what is skipped is the toast.
    if (!context)
        co_return;
    if (saved.ok)
        toast(context, success);
    else
        toast(context,
              QStringLiteral("Salvataggio sul drive non riuscito: ") +
                  saved.error.value_or(QString()),
              {.error = true});
}

QString scontriniFileNameOf(const Cliente& cliente, const QString& mese) {
    // The one place this name is built, so the sheet drawn here, the panel and the picker dialog
    // agree on it. The label is asked for without a site, since this sheet covers the client's
    // whole month.
    return nomePulito(QStringLiteral("Modulo Scontrini - ") +
                      moduloScontriniLabel(cliente, std::nullopt) + QStringLiteral(" - ") + mese +
                      QStringLiteral(".pdf"));
}

// The client's receipts sheet of the month. It goes on the drive only when it is drawn from
// the month's list as the service gave it, and holds receipts: a sheet drawn after a failed
// read, or of an empty month, would replace the one filed before with an emptier one.
QCoro::Task<ModuloScontriniAllegato> disegnaScontrini(kit::ProviderContainer& container,
                                                      Cliente cliente, std::vector<Rec> scontrini,
                                                      QString mese, bool archiviabile,
                                                      QPointer<QWidget> context) {
    // Read before the first wait, so the document keeps the company that was active when the
    // drawing was asked for. If there is none, the exception surfaces where the caller awaits the
    // task.
    const UserCompany company = activeCompany(container);
    ApiClient* api = container.read(apiClientProvider);
    QCoro::Task<std::optional<qint64>> account = primoAccount(container);
    const std::optional<qint64> accountId = co_await std::move(account);
    // Worked out before the list is moved into the drawing call below; asked afterwards, empty()
    // could be true for a month that had receipts.
    const bool filed = archiviabile && !scontrini.empty();
    // The container is read again here, after a wait, so the reference passed in must outlive this
    // coroutine, even when the widget that started it has closed.
    QCoro::Task<ModuloScontrini> making =
        generaModuloScontriniPdf(api, container.read(signatureLookupProvider), std::move(scontrini),
                                 company, cliente, std::nullopt, accountId, mese);
    ModuloScontrini drawn = co_await std::move(making);
    // Started and not awaited: the caller gets its sheet without waiting for the upload. The bytes
    // go in as a copy, which has to be taken before drawn.pdf is moved out below.
    if (filed)
        archivia(api, QStringLiteral("scontrini"), cliente, std::nullopt, mese, drawn.pdf, context,
                 QStringLiteral("Modulo scontrini salvato sul drive."));
    co_return ModuloScontriniAllegato{.bytes = std::move(drawn.pdf),
                                      .fileName = scontriniFileNameOf(cliente, mese),
                                      .immaginiMancanti = drawn.immaginiMancanti};
}

// The callers ask for this phrase when the count is above zero. With 1 it takes the singular
// sentence, with 3 the plural one, the number standing in for %1.
QString mancantiText(int mancanti) {
    return countPhrase(
        mancanti,
        QStringLiteral("%1 scontrino senza immagine: il suo file non si è potuto leggere."),
        QStringLiteral("%1 scontrini senza immagine: i loro file non si sono potuti leggere."));
}

// The colour is a function of the theme's tokens and not a fixed value. Wrapping is switched off
// for the short waiting line that centred() places in the middle of a panel.
ToneText* mutedText(const QString& text, bool wrap = true) {
    auto* label = new ToneText(text, {.pixelSize = text_size::kBody,
                                      .colour = [](const VTokens& t) { return t.mutedForeground; },
                                      .wrap = wrap ? QTextOption::WordWrap : QTextOption::NoWrap});
    return label;
}

ToneText* failureLabel(const QString& text) {
    auto* label = new ToneText(
        text,
        {.pixelSize = text_size::kBody, .colour = tone::destructive, .alignment = Qt::AlignCenter});
    label->setObjectName(QStringLiteral("errore"));
    return label;
}

// The two spacers share the spare height equally, which puts the child halfway down; the alignment
// does the same across the width.
QWidget* centred(QWidget* child) {
    return Column{Spacer(), Align(Qt::AlignHCenter, child), Spacer()}.build();
}

// The holder must already have a layout: the constructors give it one with Column{padding(0)}
// before the first refresh().
void emptyHolder(QWidget* holder) {
    QLayout* column = holder->layout();
    // Taking index 0 again and again works because the remaining items move up; takeAt() returns
    // null once the layout is empty.
    while (QLayoutItem* item = column->takeAt(0)) {
        // An item that is a spacer has no widget. A widget is deleted later rather than at once,
        // because the refresh may have been set off by an event still running inside it.
        if (item->widget())
            item->widget()->deleteLater();
        // takeAt() hands over the layout item, which is a separate object from its widget and has
        // to be freed here.
        delete item;
    }
}

VButton* outline(const QString& label, char32_t icon) {
    return new VButton(
        {.label = label, .icon = icon, .variant = VVariant::outline, .size = VSize::sm});
}

// The save status of the monthly register: a spinner, or the outcome's icon, and its words.
class RegistroSaveStatus final : public QWidget {
public:
    // All three indicators sit side by side in the row; which of them is seen is settled by
    // show(), which the panel's first refresh() calls.
    RegistroSaveStatus() {
        spinner_ = new VSpinner(14.0);
        // The outcome's words and icon in the shades of their colours that read on the glass.
        saved_ = new LucideGlyph(lucide::kCheckCircle2, 14, [](const VTokens& t) {
            return tone::ink(t, QColor(registro_colours::kSaved));
        });
        failed_ = new LucideGlyph(lucide::kAlertCircle, 14, tone::destructive);
        text_ = new ToneText(QString(), {.pixelSize = text_size::kSmall,
                                         .maxLines = 1,
                                         .wrap = QTextOption::NoWrap,
                                         .alignment = Qt::AlignLeft | Qt::AlignVCenter});
        Row{spacing(6), Align(Qt::AlignVCenter, spinner_), Align(Qt::AlignVCenter, saved_),
            Align(Qt::AlignVCenter, failed_), Align(Qt::AlignVCenter, text_)}
            .applyTo(this);
    }

    // Takes the place of QWidget::show() for callers that hold this type, since a member of the
    // same name hides the inherited one. It can be called repeatedly, and each call sets the icon,
    // colour and words together so that they cannot disagree.
    void show(RegistroMensilePanel::Salvataggio state, const QString& text) {
        using S = RegistroMensilePanel::Salvataggio;
        spinner_->setVisible(state == S::saving);
        saved_->setVisible(state == S::saved);
        failed_->setVisible(state == S::error);
        // The options are copied, changed in the colour alone and written back, which keeps the
        // size, the single line and the alignment given in the constructor.
        ToneTextOptions options = text_->options();
        // The state is captured by value because the function is kept in the label's options and
        // called after show() has returned.
        options.colour = [state](const VTokens& t) {
            switch (state) {
                case S::saved:
                    return tone::ink(t, QColor(registro_colours::kSaved));
                case S::error:
                    return tone::destructive(t);
                // Saving has no colour of its own and leaves the switch for the muted one. There
                // is no default case, so a compiler can warn when a state is added and not handled
                // here.
                case S::saving:
                    break;
            }
            return t.mutedForeground;
        };
        text_->setOptions(options);
        text_->setText(text);
        // The icon says nothing to a screen reader, so the words are given as the name of the
        // whole status.
        setAccessibleName(text);
    }

private:
    VSpinner* spinner_;
    LucideGlyph* saved_;
    LucideGlyph* failed_;
    ToneText* text_;
};

// Over the composer of the hour sheet for all of a client's sites: the offer to attach the
// receipts sheet, what is attached, and the dialog that chooses it.
class ScontriniBox final : public QWidget {
public:
    // Builds the widgets without texts or handlers; ModuloOrePanel::refreshBox() fills them in
    // from the panel's state. The offer is a widget of its own so that its question and both
    // answers hide together.
    ScontriniBox() {
        offerText_ = new ToneText(QString(), {.pixelSize = text_size::kBody});
        no_ = outline(QStringLiteral("No"), 0);
        si_ = new VButton({.label = QStringLiteral("Sì"), .size = VSize::sm});
        offer_ = Column{spacing(8), offerText_, Row{spacing(8), Spacer(), no_, si_}}.build();
        offer_->setObjectName(QStringLiteral("offerta"));
        line_ = mutedText(QString());
        line_->setObjectName(QStringLiteral("allegato"));
        note_ = mutedText(QString());
        allega_ = outline(QStringLiteral("Allega modulo scontrini"), lucide::kPaperclip);
        // The line with the attached file's name takes the free width, which keeps the attach
        // button at the right edge however long the name is.
        Column{padding(0, 0, 0, 12), spacing(10), offer_, note_,
               Row{spacing(12), Flex(1, Align(Qt::AlignVCenter, line_)), allega_}}
            .applyTo(this);
        setObjectName(QStringLiteral("scontrini"));
        setAccessibleName(QStringLiteral("Modulo scontrini"));
    }

    // Public because the panel writes to these directly; the box keeps no state besides its
    // widgets.
    QWidget* offer_;
    ToneText* offerText_;
    VButton* no_;
    VButton* si_;
    ToneText* line_;
    ToneText* note_;
    VButton* allega_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

RegistroDocumenti registroDocumenti() {
    // Gives the register's screen two functions that open the panels, so it depends on these and
    // not on the panel classes. The data is moved into the function that builds the panel, and
    // copied from there into the panel, as a lambda's captures are const.
    return {.registroMensile =
                [](QWidget* page, RegistroMensileDati dati) {
                    ModulePanel::open(page, [dati = std::move(dati)](QWidget* context,
                                                                     const std::function<void()>&) {
                        // The container is looked up from the widget the panel opens in, not from
                        // the page that asked for it.
                        return new RegistroMensilePanel(kit::ProviderScope::of(context), dati);
                    });
                },
            .moduloOre =
                [](QWidget* page, ModuloOreDati dati) {
                    ModulePanel::open(page, [dati = std::move(dati)](QWidget* context,
                                                                     const std::function<void()>&) {
                        return new ModuloOrePanel(kit::ProviderScope::of(context), dati);
                    });
                }};
}

// ---------------------------------------------------------------------------------------------

RegistroMensilePanel::RegistroMensilePanel(kit::ProviderContainer& container,
                                           RegistroMensileDati dati, QWidget* parent)
    : QWidget(parent),
      container_(container),
      dati_(std::move(dati)),
      mese_(meseLabelFromDate(dati_.month)) {
    // status_ keeps this under a more general type, as the class is local to these sources;
    // refresh() and generate() cast it back, which holds as long as nothing else is assigned to
    // status_.
    auto* status = new RegistroSaveStatus;
    status_ = status;
    download_ = outline(QStringLiteral("Scarica"), lucide::kDownload);
    print_ = outline(QStringLiteral("Stampa"), lucide::kPrinter);
    auto* bar = new PanelBar({.title = QStringLiteral("Registro lavoro — ") + mese_,
                              .actions = {status_, download_, print_}});
    body_ = new QWidget;
    Column{padding(0)}.applyTo(body_);
    Column{spacing(12), bar, Flex(1, body_)}.applyTo(this);
    // Comes before generate(), which may run part of its work straight away and calls refresh()
    // itself when it fails. The buttons, the status and the body's layout must all exist by now.
    refresh();
    generate();
}

RegistroMensilePanel::~RegistroMensilePanel() = default;

QString RegistroMensilePanel::fileName() const {
    return nomePulito(QStringLiteral("Registro Lavoro - ") + mese_ + QStringLiteral(".pdf"));
}

// Saving falls through to the last line, so a value outside the three states would also read as a
// save in progress.
QString RegistroMensilePanel::statusText() const {
    switch (salvataggio_) {
        case Salvataggio::saved:
            return QStringLiteral("Salvato su OneDrive");
        case Salvataggio::error:
            return QStringLiteral("Salvataggio OneDrive non riuscito");
        case Salvataggio::saving:
            break;
    }
    return QStringLiteral("Salvataggio su OneDrive...");
}

// Rebuilds the panel from salvataggio_, pdfBytes_ and error_, so those are set first and this is
// called after. Until there is a PDF the two buttons get an empty function and have nothing to
// run.
void RegistroMensilePanel::refresh() {
    static_cast<RegistroSaveStatus*>(status_)->show(salvataggio_, statusText());
    const bool ready = pdfBytes_.has_value();
    download_->setOnPressed(ready ? std::function<void()>([this] { download(); })
                                  : std::function<void()>());
    print_->setOnPressed(ready ? std::function<void()>([this] { print(); })
                               : std::function<void()>());
    // The body is emptied and built again on each call, viewer included. The choice below puts an
    // error first, then the waiting line, then the document.
    emptyHolder(body_);
    if (error_)
        body_->layout()->addWidget(centred(failureLabel(PdfMailPanel::failureText(*error_))));
    else if (!pdfBytes_)
        body_->layout()->addWidget(centred(mutedText(QStringLiteral("Genero il PDF..."), false)));
    else
        body_->layout()->addWidget(new PdfView(*pdfBytes_));
}

// Three steps in order: draw, show, save. A failure to draw ends it with error_ set; a failure to
// save leaves the drawn PDF on screen, where it can still be downloaded and printed.
QCoro::Task<> RegistroMensilePanel::generate() {
    const QPointer<RegistroMensilePanel> self(this);
    ApiClient* api = container_.read(apiClientProvider);
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> making = generaRegistroMensilePdf(
            dati_.voci, activeCompany(container_), dati_.clienti, dati_.cantieri, dati_.month);
        // A missing company and a failed drawing both end in the catch block below, since the
        // arguments are worked out inside the try as well.
        bytes = co_await std::move(making);
    } catch (const std::exception& failure) {
        // Closed in the meantime, the panel has nowhere to show the failure, and it is dropped.
        if (self) {
            error_ = failureText(failure);
            refresh();
        }
        co_return;
    }
    // This return comes before the save: a panel closed while its PDF is being drawn leaves
    // nothing on OneDrive. Closed after this point, the upload goes on and its outcome is not
    // told.
    if (!self)
        co_return;
    // A copy, because the same bytes are moved into the upload below. Calling refresh() before the
    // upload makes the document readable and the buttons work while it is under way.
    pdfBytes_ = bytes;
    refresh();
    QCoro::Task<DriveSaveResult> saving =
        saveRegistroMensileToOnedrive(api, dati_.month, mese_, std::move(bytes));
    const DriveSaveResult saved = co_await std::move(saving);
    if (!self)
        co_return;
    if (saved.ok) {
        salvataggio_ = Salvataggio::saved;
        toast(this, QStringLiteral("Registro lavoro salvato su OneDrive."));
    } else {
        salvataggio_ = Salvataggio::error;
        toast(this,
              QStringLiteral("Salvataggio su OneDrive non riuscito: ") +
                  saved.error.value_or(QString()),
              {.error = true});
    }
    // Updates the status alone. A full refresh() would throw away the PdfView and build another
    // while the document is being read.
    static_cast<RegistroSaveStatus*>(status_)->show(salvataggio_, statusText());
}

QCoro::Task<> RegistroMensilePanel::download() {
    if (!pdfBytes_)
        co_return;
    // Nothing is read from the panel once this wait is over, so no QPointer is needed here, unlike
    // in generate(). The same holds for print().
    QCoro::Task<> saving = scaricaPdf(this, fileName(), *pdfBytes_);
    co_await std::move(saving);
}

QCoro::Task<> RegistroMensilePanel::print() {
    if (!pdfBytes_)
        co_return;
    QCoro::Task<> printing = stampaPdf(this, fileName(), *pdfBytes_);
    co_await std::move(printing);
}

// ---------------------------------------------------------------------------------------------

ModuloOrePanel::ModuloOrePanel(kit::ProviderContainer& container, ModuloOreDati dati,
                               QWidget* parent)
    : QWidget(parent),
      container_(container),
      dati_(std::move(dati)),
      mese_(meseLabelFromDate(dati_.month)),
      faces_(new QStackedWidget),
      faceMotion_(new kit::AnimationController(PdfMailPanel::kFaceMs, this)) {
    download_ = outline(QStringLiteral("Scarica"), lucide::kDownload);
    print_ = outline(QStringLiteral("Stampa"), lucide::kPrinter);
    mail_ = new VButton({.label = QStringLiteral("Invia per mail"),
                         .icon = lucide::kMail,
                         .variant = VVariant::primary,
                         .size = VSize::sm});
    auto* bar =
        new PanelBar({.title = QStringLiteral("Modulo ore — ") + dati_.cliente.nome() +
                               QStringLiteral(" / ") + target() + QStringLiteral(" — ") + mese_,
                      .actions = {download_, print_, mail_}});
    previewBody_ = new QWidget;
    Column{padding(0)}.applyTo(previewBody_);
    auto* preview = new QWidget;
    Column{spacing(12), bar, Flex(1, previewBody_)}.applyTo(preview);
    // Added first, so the preview is page 0 of the stack; setComposing(false) goes back to it by
    // that index.
    faces_->addWidget(preview);
    Column{Flex(1, faces_)}.applyTo(this);
    // Receipts are not read for a single site, so the reading counts as done and nothing waits for
    // it.
    if (dati_.cantiere)
        lettura_ = Lettura::loaded;
    refresh();
    // The drawing and the reading of the receipts run side by side: neither waits for the other,
    // and a failed reading leaves the hour sheet usable.
    generate();
    if (!dati_.cantiere)
        loadScontrini();
}

ModuloOrePanel::~ModuloOrePanel() = default;

QString ModuloOrePanel::target() const {
    return dati_.cantiere ? dati_.cantiere->s("nome") : QStringLiteral("tutte le commesse");
}

// Named after the site when the sheet is for one, otherwise after the client; nomePulito() is
// applied to the finished name, so the names from the data pass through it too.
QString ModuloOrePanel::fileName() const {
    const QString name = dati_.cantiere ? dati_.cantiere->s("nome") : dati_.cliente.nome();
    return nomePulito(QStringLiteral("Modulo Ore - ") + name + QStringLiteral(" - ") + mese_ +
                      QStringLiteral(".pdf"));
}

QString ModuloOrePanel::scontriniFileName() const {
    return scontriniFileNameOf(dati_.cliente, mese_);
}

QString ModuloOrePanel::subject() const {
    return QStringLiteral("Modulo ore — ") + target() + QStringLiteral(" — ") + mese_;
}

QString ModuloOrePanel::mailBody() const {
    return QStringLiteral("In allegato il modulo ore di ") + mese_ + QStringLiteral(" per ") +
           (dati_.cantiere ? QStringLiteral("la commessa ") + dati_.cantiere->s("nome")
                           : QStringLiteral("tutte le commesse")) +
           QStringLiteral(".");
}

// No offer appears while the list is loading or after a failed read, as scontrini_ is still empty
// then. With 3 receipts read it appears, goes when a sheet is attached and comes back if that
// sheet is removed; after a "No" it stays away, since declined_ is not cleared by any of these
// methods.
bool ModuloOrePanel::offersScontrini() const {
    return !dati_.cantiere && !allegato_ && !declined_ && !scontrini_.empty();
}

// split_ is set while the mail form is open, so null here means the preview is showing.
MailComposer* ModuloOrePanel::composer() const {
    return split_ ? split_->composer() : nullptr;
}

QWidget* ModuloOrePanel::scontriniBox() const {
    return box_;
}

// The hour sheet is listed from the start, its bytes empty until it is drawn. It comes first and
// the receipts sheet second, the order also used for the labels and the mailed files.
std::vector<PdfAttachmentView> ModuloOrePanel::attachments() {
    std::vector<PdfAttachmentView> items{{.id = QStringLiteral("ore"),
                                          .label = QStringLiteral("Modulo Ore"),
                                          .fileName = fileName(),
                                          .bytes = pdfBytes_}};
    if (allegato_) {
        // The callback is kept by the preview cards and may be called after the panel has gone,
        // hence a QPointer instead of a plain this.
        const QPointer<ModuloOrePanel> self(this);
        items.push_back({.id = QStringLiteral("scontrini"),
                         .label = QStringLiteral("Modulo Scontrini"),
                         .fileName = allegato_->fileName,
                         .bytes = allegato_->bytes,
                         // The card that asks is rebuilt by the removal: let its press end.
                         .onRemove = [self] {
                             if (!self)
                                 return;
                             QMetaObject::invokeMethod(
                                 self.data(),
                                 [self] {
                                     // Tested a second time because this runs on a later turn of
                                     // the event loop, when the panel may have been closed since
                                     // the press.
                                     if (self)
                                         self->detach();
                                 },
                                 Qt::QueuedConnection);
                         }});
    }
    return items;
}

// Brings the buttons, the preview, the open mail form and the receipts box into line with the
// members. Call it after changing pdfBytes_, error_ or allegato_; changes that concern the
// receipts box alone need just refreshBox().
void ModuloOrePanel::refresh() {
    const bool ready = pdfBytes_.has_value();
    download_->setOnPressed(ready ? std::function<void()>([this] { download(); })
                                  : std::function<void()>());
    print_->setOnPressed(ready ? std::function<void()>([this] { print(); })
                               : std::function<void()>());
    mail_->setOnPressed(ready ? std::function<void()>([this] { setComposing(true); })
                              : std::function<void()>());
    emptyHolder(previewBody_);
    if (error_)
        previewBody_->layout()->addWidget(
            centred(failureLabel(PdfMailPanel::failureText(*error_))));
    else
        previewBody_->layout()->addWidget(pdfPreviews(attachments()));
    // The open mail form is updated and not built again, as a new composer would start from the
    // default recipient, subject and text and lose what was typed.
    if (split_) {
        split_->setAttachments(attachments());
        if (MailComposer* mail = split_->composer()) {
            QStringList labels{fileName()};
            if (allegato_)
                labels << allegato_->fileName;
            mail->setAttachmentLabels(labels);
        }
    }
    refreshBox();
}

void ModuloOrePanel::refreshBox() {
    // Null for a single site, which gets no box, and until the mail form is first opened. State
    // changed in the meantime is not lost: buildBox() calls this again once a box exists.
    auto* box = static_cast<ScontriniBox*>(box_.data());
    if (!box)
        return;
    box->offer_->setVisible(offersScontrini());
    // Written even while the offer is hidden. One receipt gives "C'è 1 scontrino di", three give
    // "Ci sono 3 scontrini di", then come the month, the client and the question.
    box->offerText_->setText(countPhrase(qint64(scontrini_.size()),
                                         QStringLiteral("C'è %1 scontrino di "),
                                         QStringLiteral("Ci sono %1 scontrini di ")) +
                             mese_ + QStringLiteral(" per ") + dati_.cliente.nome() +
                             QStringLiteral(" — vuoi allegare anche il modulo scontrini?"));
    // While a sheet is being drawn neither answer has a handler, so the offer cannot be declined
    // halfway or accepted twice. Declining touches nothing outside the box, so the box alone is
    // refreshed.
    box->no_->setOnPressed(attaching_ ? std::function<void()>() : [this] {
        declined_ = true;
        refreshBox();
    });
    box->si_->setLabel(attaching_ ? QStringLiteral("Genero...") : QStringLiteral("Sì"));
    box->si_->setLoading(attaching_);
    box->si_->setOnPressed(attaching_ ? std::function<void()>() : [this] { allegaSubito(); });

    QString line = allegato_ ? QStringLiteral("Allegato: ") + allegato_->fileName
                             : QStringLiteral("Nessun modulo scontrini allegato.");
    box->line_->setText(line);
    box->line_->setAccessibleName(line);

    // The two notes are independent and are joined by a space when both apply, as with a sheet
    // that lacks images attached after a failed reading.
    QStringList notes;
    if (lettura_ == Lettura::failed)
        notes << QStringLiteral("Non è stato possibile leggere gli scontrini del mese.");
    if (allegato_ && allegato_->immaginiMancanti > 0)
        notes << mancantiText(allegato_->immaginiMancanti);
    box->note_->setText(notes.join(QLatin1Char(' ')));
    box->note_->setVisible(!notes.isEmpty());

    // The dialog draws the sheet from the list it is given: not before the list is read.
    box->allega_->setLoading(lettura_ == Lettura::loading);
    // A failed reading does not block the button: the dialog still opens, draws the sheet without
    // the receipts and says so. The button also waits for a sheet being drawn from the offer, so
    // that two are not attached in turn.
    box->allega_->setOnPressed(lettura_ == Lettura::loading || attaching_
                                   ? std::function<void()>()
                                   : [this] { scegliScontrini(); });
}

QWidget* ModuloOrePanel::buildBox() {
    auto* box = new ScontriniBox;
    // Set before refreshBox(), which finds the box through this member and would otherwise return
    // at once. A new box is built each time the form opens; an attached sheet or a "No" carries
    // over because the panel holds them.
    box_ = box;
    refreshBox();
    return box;
}

MailComposer* ModuloOrePanel::buildComposer() {
    QWidget* header = dati_.cantiere ? nullptr : buildBox();
    const QPointer<ModuloOrePanel> self(this);
    // Passed as both onSent and onBack. Closing takes down the composer that is making the call,
    // so it is queued to run after that call has returned.
    const std::function<void()> back = [self] {
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->setComposing(false);
                },
                Qt::QueuedConnection);
    };
    QStringList labels{fileName()};
    if (allegato_)
        labels << allegato_->fileName;
    // A client without an address leaves the recipient field empty, while clienteEmail still tells
    // the composer that there was none.
    const std::optional<QString> email = dati_.cliente.email();
    return new MailComposer(
        {.to = email.value_or(QString()),
         .subject = subject(),
         .body = mailBody(),
         .clienteId = dati_.cliente.id(),
         .clienteEmail = email,
         // What is attached when Invia is pressed, not when the form opened.
         .loadAttachments = [self]() -> QCoro::Task<std::vector<MailAttachmentRecord>> {
             // self belongs to the lambda and not to the coroutine's frame. That is enough because
             // the body has no wait; if one is added, copy self into a local first.
             std::vector<MailAttachmentRecord> files;
             // With the panel gone or no PDF drawn the list comes back empty. The hour sheet goes
             // in before the receipts sheet, matching the labels shown on the form.
             if (self && self->pdfBytes_) {
                 files.push_back({*self->pdfBytes_, self->fileName(), kPdf});
                 if (self->allegato_)
                     files.push_back({self->allegato_->bytes, self->allegato_->fileName, kPdf});
             }
             co_return files;
         },
         .onSent = back,
         .onBack = back,
         .successMessage = QStringLiteral("Modulo ore inviato per email."),
         .ready = true,
         .attachmentLabels = labels,
         .header = header,
         .title = QStringLiteral("Invia per email")});
}

// Switches between the preview and the mail form. The form is built on each opening and destroyed
// on each closing, so text typed in it does not survive going back.
void ModuloOrePanel::setComposing(bool composing) {
    // Repeated requests end here: a second opening would build another form over split_, and a
    // send followed by a press on back may queue two closings.
    if (composing == composing_)
        return;
    composing_ = composing;
    if (!composing) {
        // The preview becomes current before the form is removed, so the stack does not choose the
        // next page by itself.
        faces_->setCurrentIndex(0);
        if (split_) {
            // removeWidget() takes the page out of the stack without deleting it, so that is done
            // next. split_ is cleared at once, and a refresh() before the actual deletion then
            // leaves the outgoing form alone.
            faces_->removeWidget(split_);
            split_->deleteLater();
            split_ = nullptr;
        }
        riseIntoView(faces_->currentWidget(), faceMotion_, PdfMailPanel::kFaceRise);
        return;
    }
    // The form takes the attachments as they are now; later changes reach it through refresh().
    split_ = new PdfMailSplit(buildComposer(), attachments());
    faces_->addWidget(split_);
    faces_->setCurrentWidget(split_);
    riseIntoView(split_, faceMotion_, PdfMailPanel::kFaceRise);
}

// Returns false, and keeps whatever sheet was attached before, when the mail would be too large.
bool ModuloOrePanel::attach(ModuloScontriniAllegato allegato) {
    // A sheet already attached is not counted, since the new one replaces it. An hour sheet of 2
    // MB and a receipts sheet of 3 MB give 5 MB to compare; a total exactly at the limit is
    // accepted, and an hour sheet not yet drawn counts as zero.
    const qint64 total = pdfBytes_.value_or(QByteArray()).size() + allegato.bytes.size();
    if (total > kMailSendLimitBytes) {
        toast(this,
              QStringLiteral("Il modulo scontrini non è stato allegato: con il modulo ore supera "
                             "il limite di invio (") +
                  mbText() + QStringLiteral(" in totale)."),
              {.error = true});
        return false;
    }
    allegato_ = std::move(allegato);
    refresh();
    return true;
}

// Called from the queued removal, so a second press that was queued behind the first finds nothing
// attached and stops here.
void ModuloOrePanel::detach() {
    if (!allegato_)
        return;
    allegato_.reset();
    refresh();
}

// Draws the hour sheet, shows it, then files it without waiting. There are two waits inside, and
// the panel is tested after each before its members are used.
QCoro::Task<> ModuloOrePanel::generate() {
    const QPointer<ModuloOrePanel> self(this);
    ApiClient* api = container_.read(apiClientProvider);
    QByteArray bytes;
    try {
        const UserCompany company = activeCompany(container_);
        QCoro::Task<std::optional<qint64>> account = primoAccount(container_);
        const std::optional<qint64> accountId = co_await std::move(account);
        // Needed between the two waits: the arguments of the drawing below come from this panel's
        // members.
        if (!self)
            co_return;
        NomiPerId cantieri;
        for (const auto& [id, nome] : dati_.cantieri) cantieri.insert(id, nome);
        // The number of days comes from the month itself, so February 2024 gives 29 and February
        // 2023 gives 28.
        QCoro::Task<QByteArray> making = generaModuloOrePdf(
            api, container_.read(signatureLookupProvider), dati_.voci, company, dati_.cliente,
            std::move(cantieri), mese_, dati_.month.daysInMonth(), accountId);
        bytes = co_await std::move(making);
    } catch (const std::exception& failure) {
        if (self) {
            error_ = failureText(failure);
            refresh();
        }
        co_return;
    }
    // As with the monthly register, a panel closed during the drawing leaves the sheet undrawn on
    // screen and unfiled too.
    if (!self)
        co_return;
    pdfBytes_ = bytes;
    refresh();
    // Unlike the monthly save, this one has no status in the bar and its outcome is told by a
    // toast. Without a site the sheet is filed under the client alone.
    archivia(api, QStringLiteral("ore"), dati_.cliente, dati_.cantiere, mese_, std::move(bytes),
             this, QStringLiteral("Modulo ore salvato sul drive."));
}

// Reads the client's receipts for the offer and the picker. Its failure is kept apart from error_,
// which would take the place of the hour sheet's preview.
QCoro::Task<> ModuloOrePanel::loadScontrini() {
    const QPointer<ModuloOrePanel> self(this);
    const auto api = container_.read(scontriniApiProvider);
    std::vector<Rec> found;
    try {
        // The bounds are the first and last day of the month whatever day dati_.month holds: 15
        // February 2024 gives "2024-02-01" and "2024-02-29".
        QCoro::Task<std::vector<Rec>> reading =
            api->elenco({.dataInizio = periodDay(QDate(dati_.month.year(), dati_.month.month(), 1)),
                         .dataFine = periodDay(QDate(dati_.month.year(), dati_.month.month(),
                                                     dati_.month.daysInMonth())),
                         .clienteId = dati_.cliente.id()});
        found = co_await std::move(reading);
    } catch (const std::exception&) {
        if (self) {
            // scontrini_ stays empty here as it does for a month without receipts; lettura_ is
            // what tells the two apart, for the notes and for whether a sheet may be filed.
            lettura_ = Lettura::failed;
            refreshBox();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The list is stored before the state says it is loaded, and the box refreshed last, since it
    // reads both.
    scontrini_ = std::move(found);
    lettura_ = Lettura::loaded;
    refreshBox();
}

// The "Sì" of the offer: draws the sheet and attaches it without a preview. It goes through the
// same drawing as the dialog, so it is filed on the drive as well.
QCoro::Task<> ModuloOrePanel::allegaSubito() {
    if (attaching_)
        co_return;
    const QPointer<ModuloOrePanel> self(this);
    // Set before the refresh, which reads it to take the handlers off the buttons and show the
    // label for work in progress.
    attaching_ = true;
    refreshBox();
    std::optional<ModuloScontriniAllegato> drawn;
    try {
        // Client, list and month are copied into the coroutine, so the drawing does not depend on
        // the panel staying open.
        QCoro::Task<ModuloScontriniAllegato> making = disegnaScontrini(
            container_, dati_.cliente, scontrini_, mese_, lettura_ == Lettura::loaded, this);
        drawn = co_await std::move(making);
    } catch (const std::exception&) {
        if (self)
            toast(this, QStringLiteral("Impossibile generare il modulo scontrini."),
                  {.error = true});
    }
    if (!self)
        co_return;
    // Cleared before attach(), whose refresh() would otherwise draw the box as still busy.
    attaching_ = false;
    if (drawn)
        attach(std::move(*drawn));
    // Needed when attach() did not refresh: it refuses a sheet that is too large without doing so,
    // and after a failed drawing it is not called at all.
    refreshBox();
}

// Opens the picker and attaches what it returns. The dialog gets copies of the client, list and
// month, so it does not follow later changes in the panel.
QCoro::Task<> ModuloOrePanel::scegliScontrini() {
    const QPointer<ModuloOrePanel> self(this);
    kit::ProviderContainer* container = &container_;
    QCoro::Task<std::optional<ModuloScontriniAllegato>> choosing =
        showVDialog<ModuloScontriniAllegato>(
            this, [container, cliente = dati_.cliente, scontrini = scontrini_, lettura = lettura_,
                   mese = mese_, owner = QPointer<QWidget>(this)](VDialogRoute& route) {
                // The route arrives as a reference, so its address is what the two callbacks
                // capture; they are called from buttons of the dialog that the route is showing.
                VDialogRoute* shown = &route;
                auto* picker = new ScontriniPickerDialog(
                    *container, cliente, scontrini, lettura, mese,
                    [shown](ModuloScontriniAllegato chosen) {
                        // The value given to pop() becomes the result awaited below. Closing calls
                        // pop() without one, which leaves that result empty and nothing attached.
                        shown->pop(QVariant::fromValue(std::move(chosen)));
                    },
                    [shown] { shown->pop(); }, owner);
                return new VDialogFrame({.title = ScontriniPickerDialog::title(cliente, mese),
                                         .body = picker,
                                         .maxWidth = ScontriniPickerDialog::kMaxWidth});
            });
    const std::optional<ModuloScontriniAllegato> chosen = co_await std::move(choosing);
    // attach() may still refuse the sheet for its size; it then tells the operator itself, with
    // the dialog already closed.
    if (self && chosen)
        attach(*chosen);
}

QCoro::Task<> ModuloOrePanel::download() {
    if (!pdfBytes_)
        co_return;
    QCoro::Task<> saving = scaricaPdf(this, fileName(), *pdfBytes_);
    co_await std::move(saving);
}

QCoro::Task<> ModuloOrePanel::print() {
    if (!pdfBytes_)
        co_return;
    QCoro::Task<> printing = stampaPdf(this, fileName(), *pdfBytes_);
    co_await std::move(printing);
}

// ---------------------------------------------------------------------------------------------

ScontriniPickerDialog::ScontriniPickerDialog(kit::ProviderContainer& container, Cliente cliente,
                                             std::vector<Rec> scontrini,
                                             ModuloOrePanel::Lettura lettura, QString mese,
                                             std::function<void(ModuloScontriniAllegato)> onSelect,
                                             std::function<void()> onClose, QWidget* owner,
                                             QWidget* parent)
    : QWidget(parent),
      container_(container),
      cliente_(std::move(cliente)),
      scontrini_(std::move(scontrini)),
      lettura_(lettura),
      mese_(std::move(mese)),
      onSelect_(std::move(onSelect)),
      owner_(owner) {
    // Closing works from the start, so its handler is set here; select_ gets its own from
    // refresh() once there is a sheet to hand over.
    close_ = new VButton({.onPressed = std::move(onClose),
                          .label = QStringLiteral("Chiudi"),
                          .variant = VVariant::outline,
                          .size = VSize::sm});
    select_ = new VButton({.label = QStringLiteral("Seleziona"),
                           .icon = lucide::kCheck,
                           .variant = VVariant::primary,
                           .size = VSize::sm});
    note_ = mutedText(QString());
    note_->setObjectName(QStringLiteral("nota"));
    body_ = new QWidget;
    Column{padding(0)}.applyTo(body_);
    Column{spacing(10), Row{spacing(8), Flex(1, Align(Qt::AlignVCenter, note_)), close_, select_},
           Flex(1, body_)}
        .applyTo(this);
    // Shows the spinner first, then starts the drawing, which calls refresh() again when it ends.
    refresh();
    generate();
}

ScontriniPickerDialog::~ScontriniPickerDialog() = default;

QString ScontriniPickerDialog::title(const Cliente& cliente, const QString& mese) {
    return QStringLiteral("Modulo scontrini — ") + cliente.nome() + QStringLiteral(" — ") + mese;
}

// Until it is placed in a window this widget is its own window(), and the fixed height of 560
// applies; afterwards the height is a share of the enclosing window's, so the preview grows with
// it.
QSize ScontriniPickerDialog::sizeHint() const {
    const QWidget* top = window();
    const int height = top != this ? int(top->height() * kHeightShare) : 560;
    return {int(kMaxWidth), height};
}

void ScontriniPickerDialog::refresh() {
    // The bytes are copied out and pdfBytes_ keeps its value, so the dialog can go on showing the
    // sheet after the choice.
    select_->setOnPressed(pdfBytes_ ? std::function<void()>([this] {
        onSelect_({.bytes = *pdfBytes_,
                   .fileName = scontriniFileNameOf(cliente_, mese_),
                   .immaginiMancanti = immaginiMancanti_});
    })
                                    : std::function<void()>());
    QStringList notes;
    if (pdfBytes_) {
        // Tested before the empty list, because a failed reading leaves the list empty too and
        // would be reported as a month without receipts.
        if (lettura_ != ModuloOrePanel::Lettura::loaded)
            notes << QStringLiteral(
                "Non è stato possibile leggere gli scontrini del mese: il "
                "modulo non li riporta e non è stato salvato sul drive.");
        else if (scontrini_.empty())
            notes << QStringLiteral(
                "Nessuno scontrino nel mese: il modulo non è stato salvato sul drive.");
        if (immaginiMancanti_ > 0)
            notes << mancantiText(immaginiMancanti_);
    }
    note_->setText(notes.join(QLatin1Char(' ')));
    emptyHolder(body_);
    if (error_)
        body_->layout()->addWidget(centred(failureLabel(PdfMailPanel::failureText(*error_))));
    else if (!pdfBytes_)
        body_->layout()->addWidget(centred(new VSpinner(24.0)));
    else
        body_->layout()->addWidget(new PdfView(*pdfBytes_));
}

// Success and failure share the refresh() at the end, which shows the sheet or the error according
// to which member was set.
QCoro::Task<> ScontriniPickerDialog::generate() {
    const QPointer<ScontriniPickerDialog> self(this);
    try {
        // The owner is passed as the place for the drive's toast, since the dialog may well be
        // closed before the upload ends.
        QCoro::Task<ModuloScontriniAllegato> making =
            disegnaScontrini(container_, cliente_, scontrini_, mese_,
                             lettura_ == ModuloOrePanel::Lettura::loaded, owner_);
        ModuloScontriniAllegato drawn = co_await std::move(making);
        // Closing the dialog during the drawing discards the sheet as a choice, but
        // disegnaScontrini() has already started filing it if it was to be filed.
        if (!self)
            co_return;
        pdfBytes_ = std::move(drawn.bytes);
        immaginiMancanti_ = drawn.immaginiMancanti;
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        error_ = failureText(failure);
    }
    refresh();
}

}  // namespace vellutara
