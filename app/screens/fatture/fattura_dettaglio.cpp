/*
 * Loads one invoice and shows it in a panel with its figures, lines, PDF and follow-up actions, or
 * swaps these for a mail composer. load() reads the invoice first and then starts the e-mail, PDF
 * and correction or receipt reads, which run side by side and each fill their own part. view()
 * derives the page from the state; refresh() switches pages, while refreshActions(), refreshPdf()
 * and refreshBox() update parts in place. The coroutines that touch the panel after a wait check a
 * QPointer and isOpen() first, since the panel may be deleted or closing by then.
 */
#include "screens/fatture/fattura_dettaglio.h"

#include "controls/common_blocks.h"
#include "controls/fixed_colours.h"
#include "controls/page_scroll.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_spinner.h"
#include "controls/wrap_layout.h"
#include "core/file_helpers.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/mail_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/panel_host.h"
#include "kit/provider_scope.h"
#include "kit/snapshot_animation.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "models/json_decode.h"
#include "screens/fatture/fatture_widgets.h"
#include "widgets/drive_folder_picker.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/pdf_printing.h"
#include "widgets/pdf_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>

#include <charconv>
#include <cmath>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr double kLabelSize = 12.0;
constexpr double kValueSize = 14.0;
constexpr double kBoxTitleSize = 15.0;

// An AppError carries its message as a QString; what() of other exceptions is read as UTF-8. The
// callers put the result straight into toasts and error texts.
QString failureText(const std::exception& failure) {
    if (const auto* app = dynamic_cast<const AppError*>(&failure))
        return app->message();
    return QString::fromUtf8(failure.what());
}

QColor detailMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

ToneText* detailText(const QString& value, double size, QFont::Weight weight = QFont::Normal,
                     std::function<QColor(const VTokens&)> colour = {}) {
    return new ToneText(value, {.pixelSize = size, .weight = weight, .colour = std::move(colour)});
}

// An amount as the lines show it: the App's euro format with ordinary spaces.
QString eurRiga(const std::optional<Money>& amount) {
    // An absent amount is shown as a default Money here, unlike in importoEDescrizione(), where it
    // has to read as not stated. Both kinds of no-break space, U+00A0 and U+202F, are then
    // replaced.
    QString shown = eur(amount.value_or(Money()).toDouble());
    shown.replace(QChar(0x00A0), QLatin1Char(' '));
    shown.replace(QChar(0x202F), QLatin1Char(' '));
    return shown;
}

// What a receipt's line says after its day: its amount (said missing when it was filed without
// one, which is not a free one) and its description, when it has one.
QString importoEDescrizione(const ScontrinoMini& scontrino) {
    return joinPresent(
        {eurOrNotStated(scontrino.importo ? std::optional<double>(scontrino.importo->toDouble())
                                          : std::nullopt),
         scontrino.descrizione});
}

// The number part of a file name: an instalment's number without its suffix, with no slash.
QString numeroFile(const Fattura& fattura) {
    QString numero = fattura.numeroBase();
    // A number such as 12/2024 becomes 12-2024, so the slash cannot act as a folder separator in
    // the name.
    numero.replace(QLatin1Char('/'), QLatin1Char('-'));
    return numero;
}

// The attachment name and the mail subject need some name there, so they fall back to a generic
// word; nomeDrive() leaves the part out instead.
QString clienteOCliente(const Fattura& fattura) {
    return fattura.clienteNome.value_or(QStringLiteral("Cliente"));
}

// A rounded surface over the page: the theme's hairline around a translucent veil. `clip`
// also cuts its children to the rounded shape (the PDF's pages have square corners).
class DetailCard final : public QWidget {
public:
    explicit DetailCard(bool clip = false) : clip_(clip) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                            FatturaDetailDialog::kCardRadius, FatturaDetailDialog::kCardRadius);
        painter.fillPath(path, fixed::panelBoxFill(tokens.isDark));
        painter.setPen(QPen(tokens.border, 1.0));
        painter.drawPath(path);
    }
    // A mask is fixed in pixels and does not stretch, so it is cut again for each new size. It
    // uses the full rectangle, not the inset one of paintEvent(), or it would cut into the
    // hairline.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (!clip_)
            return;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), FatturaDetailDialog::kCardRadius,
                            FatturaDetailDialog::kCardRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    bool clip_;
};

QWidget* card(QWidget* content, const QString& name, bool clip = false) {
    auto* surface = new DetailCard(clip);
    surface->setObjectName(name);
    Column{padding(16, 14), Flex(1, content)}.applyTo(surface);
    return surface;
}

// A card with its title above the content.
QWidget* box(const QString& title, const QString& name, std::vector<kit::Node> content) {
    auto* body = new QWidget;
    std::vector<kit::Node> column;
    column.push_back(spacing(10));
    column.emplace_back(detailText(title, kBoxTitleSize, QFont::DemiBold));
    for (kit::Node& node : content) column.push_back(std::move(node));
    Column(std::move(column)).applyTo(body);
    QWidget* surface = card(body, name);
    surface->setAccessibleName(title);
    return surface;
}

// A label above its value.
QWidget* kv(const QString& label, const QString& value, bool bold = false) {
    auto* pair = new QWidget;
    pair->setAccessibleName(label + QStringLiteral(": ") + value);
    Column{spacing(2), detailText(label, kLabelSize, QFont::Normal, detailMuted),
           detailText(value, kValueSize, bold ? QFont::Bold : QFont::Medium)}
        .applyTo(pair);
    return pair;
}

// A face coming in: from transparent to opaque, rising a share of its height.
void enter(QWidget* target, kit::AnimationController* motion) {
    // One controller serves every page change, so it is wound back first; it may stand at its end
    // from the last one.
    motion->setValue(0.0);
    motion->forward();
    kit::SnapshotLayer::play(target, motion, [target](double value) {
        kit::SnapshotFrame frame;
        // Halfway through, an ease-out cubic gives 1 - 0.5 * 0.5 * 0.5 = 0.875: the page is 87.5%
        // opaque and one eighth of the rise is left. At 1 the offset is zero, so the page ends
        // exactly in place.
        const double shown = kit::easeOutCubic(value);
        frame.opacity = shown;
        frame.offset =
            QPointF(0.0, (1.0 - shown) * FatturaDetailDialog::kViewRise * target->height());
        return frame;
    });
}

// Wraps files that are already in memory in a task, because the composer's loadAttachments
// callback has to return one.
QCoro::Task<std::vector<MailAttachmentRecord>> giaPronti(std::vector<MailAttachmentRecord> files) {
    co_return files;
}

}  // namespace

// ---- Texts ----------------------------------------------------------------------------------

QString FatturaDetailDialog::titolo(const Fattura& fattura) {
    // The title shows the number as stored, while file names and mail texts use numeroBase(), the
    // number without an instalment's suffix.
    return QStringLiteral("Fattura ") + fattura.numero + QStringLiteral(" — ") +
           fattura.controparte();
}

QString FatturaDetailDialog::nomeDownload(const Fattura& fattura) {
    return nomePulito(QStringLiteral("Fattura ") + numeroFile(fattura) + QStringLiteral(".pdf"));
}

QString FatturaDetailDialog::nomeDrive(const Fattura& fattura) {
    QString name = QStringLiteral("Fattura ") + numeroFile(fattura);
    // The client's name is added only when there is one, so an invoice without it is saved under a
    // name like "Fattura 12-2024.pdf".
    if (fattura.clienteNome)
        name += QStringLiteral(" - ") + *fattura.clienteNome;
    // A client called "A/B S.r.l." would otherwise make a folder on the drive.
    return nomePulito(name + QStringLiteral(".pdf"));
}

QString FatturaDetailDialog::nomeAllegato(const Fattura& fattura) {
    return nomePulito(QStringLiteral("Fattura ") + numeroFile(fattura) + QStringLiteral(" - ") +
                      clienteOCliente(fattura) + QStringLiteral(".pdf"));
}

QString FatturaDetailDialog::oggettoMail(const Fattura& fattura) {
    return QStringLiteral("Fattura n. ") + fattura.numeroBase() + QStringLiteral(" — ") +
           clienteOCliente(fattura);
}

QString FatturaDetailDialog::testoMail(const Fattura& fattura) {
    QString body = QStringLiteral("In allegato la fattura n. ") + fattura.numeroBase() +
                   QStringLiteral(" del ") + dataIt(fattura.dataEmissione) +
                   QStringLiteral(" di ") + eur(fattura.importo.toDouble());
    // Absent and empty due dates both leave the phrase out, so the sentence still ends properly
    // after the amount.
    if (fattura.dataScadenza && !fattura.dataScadenza->isEmpty())
        body += QStringLiteral(", con scadenza ") + dataIt(fattura.dataScadenza);
    return body + QLatin1Char('.');
}

// All or nothing: absent or blank text, broken JSON, something other than an array or a single
// malformed line gives an empty result, and buildBody() then leaves the card out. A partial list
// would look complete to the reader.
std::vector<FatturaRiga> FatturaDetailDialog::righe(const Fattura& fattura) {
    if (!fattura.righeJson || fattura.righeJson->trimmed().isEmpty())
        return {};
    const Json decoded = tryDecodeJson(fattura.righeJson->toUtf8()).value_or(Json());
    if (!decoded.is_array())
        return {};
    std::vector<FatturaRiga> lines;
    lines.reserve(decoded.size());
    try {
        for (const Json& element : decoded) {
            if (!element.is_object())
                return {};
            lines.push_back(FatturaRiga::fromJson(element));
        }
    } catch (const AppError&) {
        return {};
    }
    return lines;
}

// Writes the shortest digits that read back as the same number, independent of the locale, and
// keeps a decimal on whole numbers: 2 gives "2" and then "2.0", 1.5 stays "1.5", and 1e+30 keeps
// its exponent form.
QString FatturaDetailDialog::quantitaTesto(double quantita) {
    // Infinity and NaN go first, or the suffix rule would turn "inf" into "inf.0".
    if (!std::isfinite(quantita))
        return QString::number(quantita);
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, quantita);
    if (error != std::errc())
        return QString::number(quantita);
    // to_chars() writes no terminating zero, so the length has to come from the end pointer.
    QString shown = QString::fromLatin1(buffer, int(end - buffer));
    if (!shown.contains(QLatin1Char('.')) && !shown.contains(QLatin1Char('e')))
        shown += QStringLiteral(".0");
    return shown;
}

QString FatturaDetailDialog::testoRiga(const FatturaRiga& riga) {
    // Descriptive lines and lines without a quantity show their text alone. With 3 of "mq" the
    // description is followed by " — 3.0 mq × " and the price.
    if (!riga.isVoce() || !riga.quantita)
        return riga.descrizione;
    return riga.descrizione + QStringLiteral(" — ") + quantitaTesto(*riga.quantita) +
           QLatin1Char(' ') + riga.unita.value_or(QString()) + QStringLiteral(" × ") +
           eurRiga(riga.prezzo);
}

// ---- The panel ------------------------------------------------------------------------------

FatturaDetailDialog::FatturaDetailDialog(qint64 openId, std::function<void()> onChanged,
                                         std::function<void(qint64)> onOpenDraft, QWidget* parent)
    : QWidget(parent),
      openId_(openId),
      onChanged_(std::move(onChanged)),
      onOpenDraft_(std::move(onOpenDraft)),
      views_(new QStackedWidget),
      viewMotion_(new kit::AnimationController(kViewMs, this)) {
    setObjectName(QStringLiteral("fattura-dettaglio"));
    setAccessibleName(QStringLiteral("Dettaglio fattura"));
    Column{Flex(1, views_)}.applyTo(this);
    // fattura_ is absent, so this puts up the loading page. The start is tried here too, because a
    // parent passed in may already give access to the providers.
    refresh();
    startWhenPlaced();
}

// The callback runs whenever the panel goes, whether or not anything was changed, and while it is
// being destroyed; it must not call back into the panel.
FatturaDetailDialog::~FatturaDetailDialog() {
    if (onChanged_)
        onChanged_();
}

bool FatturaDetailDialog::event(QEvent* event) {
    // Qt sends ParentChange once the new parent is set, which is when ProviderScope::find() can
    // succeed.
    if (event->type() == QEvent::ParentChange)
        startWhenPlaced();
    return QWidget::event(event);
}

void FatturaDetailDialog::startWhenPlaced() {
    // The list builds the panel before placing it; its service is reachable only once placed.
    if (started_ || !kit::ProviderScope::find(this))
        return;
    // Set before load(), so that moving the panel to another parent later does not start the first
    // read again.
    started_ = true;
    load();
}

// A panel on its way out still exists, so a QPointer alone cannot tell the coroutines to stop. It
// counts as closed after its own chiudi() or when the scaffold around it is closing the panel that
// contains it.
bool FatturaDetailDialog::isOpen() const {
    if (closing_)
        return false;
    const auto* frame = dynamic_cast<const ModuleScaffold*>(kit::PanelHost::nearest(this));
    return !(frame && frame->isPanelClosing() && frame->panel() &&
             frame->panel()->isAncestorOf(this));
}

void FatturaDetailDialog::chiudi() {
    // The flag goes up first, so a coroutine that resumes while the panel is closing already finds
    // it closed.
    closing_ = true;
    ModulePanel::close(this);
}

// The page follows from the state in this order: a load error covers even an invoice read earlier,
// and composing_ counts only once there is an invoice.
FatturaDetailDialog::View FatturaDetailDialog::view() const {
    if (loadError_)
        return View::errore;
    if (!fattura_)
        return View::caricamento;
    if (composing_)
        return View::composer;
    return View::dettaglio;
}

// Null unless the composer page is up, as refresh() clears split_ for the other pages.
MailComposer* FatturaDetailDialog::composer() const {
    return split_ ? split_->composer() : nullptr;
}

void FatturaDetailDialog::setComposing(bool composing) {
    if (composing_ == composing)
        return;
    composing_ = composing;
    refresh();
}

// ---- Loading --------------------------------------------------------------------------------

QCoro::Task<> FatturaDetailDialog::load() {
    // Runs for the first read and again after collega() or scollega(). Only the invoice is waited
    // for; the reads below start together and each checks for itself that the panel is still
    // there.
    const QPointer<FatturaDetailDialog> self(this);
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    std::optional<Fattura> read;
    try {
        QCoro::Task<Fattura> reading = api->dettaglio(openId_);
        read = co_await std::move(reading);
    } catch (const std::exception& failure) {
        if (self && self->isOpen()) {
            self->loadError_ = failureText(failure);
            // After a link or unlink this read is the next step, so its failure must lift the
            // guard they left set.
            self->linking_ = false;
            self->refresh();
        }
        co_return;
    }
    if (!self || !self->isOpen())
        co_return;
    fattura_ = std::move(read);
    // refresh() compares this number with builtSerial_ to see that the page on screen still shows
    // the previous reading.
    ++fatturaSerial_;
    // Comes before the reads below: it builds the slots that their answers are drawn into.
    refresh();
    const Fattura& fattura = *fattura_;
    if (!fattura.isAcquisto() && fattura.clienteId)
        loadEmails(*fattura.clienteId);
    loadPdf();
    // A purchase can be tied to a receipt, any other invoice can have a correction; refreshBox()
    // makes the same choice.
    if (fattura.isAcquisto())
        loadScontrino();
    else
        loadCorrezione();
}

QCoro::Task<> FatturaDetailDialog::loadEmails(qint64 clienteId) {
    const QPointer<FatturaDetailDialog> self(this);
    const auto api = kit::ProviderScope::of(this).read(mailApiProvider);
    QStringList emails;
    try {
        QCoro::Task<QStringList> reading = api->emailsCliente(clienteId);
        emails = co_await std::move(reading);
    } catch (const std::exception&) {
        // Without an address the composer simply starts with no recipient.
        co_return;
    }
    if (!self || !self->isOpen() || emails.isEmpty())
        co_return;
    // Nothing is refreshed: buildComposer() reads the address when the composer is opened, so one
    // that arrives later does not change a composer already on screen.
    clienteEmail_ = emails.first();
}

QCoro::Task<> FatturaDetailDialog::loadPdf() {
    const QPointer<FatturaDetailDialog> self(this);
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    try {
        QCoro::Task<QByteArray> reading = api->pdf(openId_);
        QByteArray bytes = co_await std::move(reading);
        if (!self || !self->isOpen())
            co_return;
        // A new document clears an earlier error. In the failure branch pdf_ is left as it is, so
        // a document already read stays usable and refreshPdf() goes on preferring it to the
        // error.
        pdf_ = std::move(bytes);
        pdfError_.reset();
    } catch (const std::exception& failure) {
        if (!self || !self->isOpen())
            co_return;
        pdfError_ = failureText(failure);
    }
    refreshPdf();
}

QCoro::Task<> FatturaDetailDialog::loadCorrezione() {
    const QPointer<FatturaDetailDialog> self(this);
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    try {
        QCoro::Task<Rec> reading = api->correzione(openId_);
        Rec advice = co_await std::move(reading);
        if (!self || !self->isOpen())
            co_return;
        correzione_ = std::move(advice);
    } catch (const std::exception&) {
        // The advice is an extra: without it the box keeps what it showed and no message appears.
        co_return;
    }
    refreshBox();
}

QCoro::Task<> FatturaDetailDialog::loadScontrino() {
    const QPointer<FatturaDetailDialog> self(this);
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    try {
        QCoro::Task<ScontrinoDiFattura> reading = api->scontrinoDiFattura(openId_);
        ScontrinoDiFattura state = co_await std::move(reading);
        if (!self || !self->isOpen())
            co_return;
        scontrino_ = std::move(state);
    } catch (const std::exception&) {
        // Unlike in loadCorrezione(), a failure goes on below while the panel is open, because
        // linking_ has to be cleared in either case; scontrino_ keeps its last value.
        if (!self || !self->isOpen())
            co_return;
    }
    // A link or unlink stays guarded until the state it changed has been read back.
    linking_ = false;
    refreshBox();
}

// ---- Actions --------------------------------------------------------------------------------

QCoro::Task<> FatturaDetailDialog::scarica() {
    const QPointer<FatturaDetailDialog> self(this);
    if (!pdf_ || !fattura_)
        co_return;
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> saving =
            salvaFile(nomeDownload(*fattura_), *pdf_, QStringLiteral("application/pdf"));
        path = co_await std::move(saving);
    } catch (const std::exception& failure) {
        if (self && self->isOpen())
            toast(self, failureText(failure), {.error = true});
        co_return;
    }
    // No path without an exception means that nothing was saved, and that passes without a
    // message.
    if (self && self->isOpen() && path)
        toast(self, QStringLiteral("Salvato in ") + *path);
}

QCoro::Task<> FatturaDetailDialog::stampaDoc() {
    if (!pdf_ || !fattura_)
        co_return;
    QCoro::Task<> printing =
        stampaPdf(this, QStringLiteral("Fattura ") + fattura_->numeroBase(), *pdf_);
    co_await std::move(printing);
}

QCoro::Task<> FatturaDetailDialog::salvaDrive() {
    const QPointer<FatturaDetailDialog> self(this);
    if (!pdf_ || !fattura_)
        co_return;
    // The picker can stay open for long and pdf_ may be read again meanwhile; the copy keeps the
    // document the user pressed on. QByteArray shares its data, so it costs little.
    const QByteArray bytes = *pdf_;
    QCoro::Task<std::optional<DriveTarget>> picking = showDriveFolderPicker(
        this, nomeDrive(*fattura_), QStringLiteral("Salva la fattura sul Drive"));
    const std::optional<DriveTarget> target = co_await std::move(picking);
    if (!target || !self || !self->isOpen())
        co_return;
    try {
        QCoro::Task<Json> uploading =
            salvaSuDrive(this, *target, bytes, QStringLiteral("application/pdf"));
        co_await std::move(uploading);
    } catch (const std::exception&) {
        if (self && self->isOpen())
            toast(self, QStringLiteral("Salvataggio sul Drive non riuscito."), {.error = true});
        co_return;
    }
    if (self && self->isOpen())
        toast(self, QStringLiteral("Salvata in ") + target->folderLabel + QStringLiteral(" / ") +
                        target->name);
}

// Asks the service for correction drafts, then closes the panel and opens the first of them. busy_
// is cleared on failure and on an empty answer, but stays set on success because the panel is
// closing.
QCoro::Task<> FatturaDetailDialog::correggi(QString modo) {
    const QPointer<FatturaDetailDialog> self(this);
    if (busy_)
        co_return;
    busy_ = true;
    refreshBox();
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    std::vector<FatturaBozza> bozze;
    try {
        QCoro::Task<std::vector<FatturaBozza>> preparing = api->creaCorrezione(openId_, modo);
        bozze = co_await std::move(preparing);
    } catch (const std::exception& failure) {
        if (self && self->isOpen()) {
            toast(self, failureText(failure), {.error = true});
            self->busy_ = false;
            self->refreshBox();
        }
        co_return;
    }
    if (!self || !self->isOpen())
        co_return;
    if (bozze.empty()) {
        // Nothing to open: the panel stays, with the invoice as it was.
        toast(this, QStringLiteral("Nessuna bozza preparata: la correzione non è stata creata."),
              {.error = true});
        busy_ = false;
        refreshBox();
        co_return;
    }
    toast(this, bozze.size() >= 2
                    ? QStringLiteral("Bozze preparate: nota di credito + nuova fattura.")
                    : QStringLiteral("Bozza preparata: controllala e invia."));
    // The panel may be gone once closed; the list's callback is kept by value.
    const std::function<void(qint64)> openDraft = onOpenDraft_;
    const qint64 first = bozze.front().id;
    // The panel closes first, and from here on only locals are used, since closing may delete it.
    chiudi();
    if (openDraft)
        openDraft(first);
}

// linking_ guards linking and unlinking alike. On success it is not cleared here: load() leads to
// loadScontrino(), which clears it once the new state has been read, and a failed load() clears it
// too.
QCoro::Task<> FatturaDetailDialog::collega(qint64 scontrinoId) {
    const QPointer<FatturaDetailDialog> self(this);
    // A second press would count the expense twice in the ledger.
    if (linking_)
        co_return;
    linking_ = true;
    refreshBox();
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    try {
        QCoro::Task<> linking = api->collegaScontrino(openId_, scontrinoId);
        co_await std::move(linking);
    } catch (const std::exception& failure) {
        if (self && self->isOpen()) {
            toast(self, failureText(failure), {.error = true});
            self->linking_ = false;
            self->refreshBox();
        }
        co_return;
    }
    if (!self || !self->isOpen())
        co_return;
    toast(this,
          QStringLiteral("Fattura collegata allo scontrino: la spesa resta una sola nel conto."));
    load();
}

// Follows collega() step by step and shares its guard, so a link and an unlink cannot overlap.
QCoro::Task<> FatturaDetailDialog::scollega() {
    const QPointer<FatturaDetailDialog> self(this);
    if (linking_)
        co_return;
    linking_ = true;
    refreshBox();
    const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
    try {
        QCoro::Task<> unlinking = api->scollegaScontrino(openId_);
        co_await std::move(unlinking);
    } catch (const std::exception& failure) {
        if (self && self->isOpen()) {
            toast(self, failureText(failure), {.error = true});
            self->linking_ = false;
            self->refreshBox();
        }
        co_return;
    }
    if (!self || !self->isOpen())
        co_return;
    toast(this, QStringLiteral("Collegamento rimosso."));
    load();
}

// ---- Views ----------------------------------------------------------------------------------

void FatturaDetailDialog::refresh() {
    // A page already up is updated in place: the detail page only if the invoice was read again,
    // the composer by its attachments, without being rebuilt. Any other page is built from nothing
    // and replaces the old one.
    const View wanted = view();
    if (shown_ == wanted) {
        if (wanted == View::dettaglio && builtSerial_ != fatturaSerial_)
            rebuildBody();
        else if (wanted == View::composer)
            refreshComposer();
        return;
    }
    QWidget* page = nullptr;
    switch (wanted) {
        case View::errore:
        case View::caricamento: {
            page = new QWidget;
            auto* bar = new PanelBar({.title = QStringLiteral("Fattura")});
            QWidget* body = nullptr;
            if (wanted == View::errore) {
                auto* failure =
                    detailText(QStringLiteral("Non riesco a caricare la fattura: ") + *loadError_,
                               kValueSize, QFont::Normal, tone::destructive);
                failure->setObjectName(QStringLiteral("errore-caricamento"));
                failure->setAccessibleName(failure->text());
                body = failure;
            } else {
                auto* spinner = new VSpinner(20.0);
                spinner->setObjectName(QStringLiteral("caricamento"));
                spinner->setAccessibleName(QStringLiteral("Caricamento della fattura"));
                body = new QWidget;
                Column{Spacer(), Align(Qt::AlignHCenter, spinner), Spacer()}.applyTo(body);
            }
            Column{spacing(16), bar, Flex(1, Column{padding(4, 8), Flex(1, body)})}.applyTo(page);
            bar_ = bar;
            // The buttons of the old page are about to go; refreshActions() skips null ones, so a
            // later PDF answer does not reach them.
            scarica_ = stampa_ = drive_ = mail_ = nullptr;
            break;
        }
        case View::composer:
            page = buildComposer();
            break;
        case View::dettaglio:
            page = buildDettaglio();
            break;
    }
    QWidget* old = views_->currentWidget();
    // The new page is in the stack before the old one leaves, so there is no moment with an empty
    // panel. The old one is deleted later because the press that brought the change, such as
    // "Invia per mail", may still be running inside it.
    views_->addWidget(page);
    views_->setCurrentWidget(page);
    if (old) {
        views_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (wanted != View::composer)
        split_ = nullptr;
    // shown_ is empty only until the first page, which therefore appears without motion.
    const bool animate = shown_.has_value();
    shown_ = wanted;
    if (animate)
        enter(page, viewMotion_);
}

QWidget* FatturaDetailDialog::buildDettaglio() {
    const Fattura& fattura = *fattura_;
    // The badge has a container of its own, so rebuildBody() can swap it without building the bar
    // again.
    badgeSlot_ = new QWidget;
    badgeSlot_->setObjectName(QStringLiteral("stato-sdi"));
    Row{Align(Qt::AlignVCenter, sdiBadge(fattura.sdiState))}.applyTo(badgeSlot_);
    scarica_ = new VButton({.label = QStringLiteral("Scarica"),
                            .icon = lucide::kDownload,
                            .variant = VVariant::outline,
                            .size = VSize::sm});
    stampa_ = new VButton({.label = QStringLiteral("Stampa"),
                           .icon = lucide::kPrinter,
                           .variant = VVariant::outline,
                           .size = VSize::sm});
    drive_ = new VButton({.label = QStringLiteral("Salva sul Drive"),
                          .icon = lucide::kCloudUpload,
                          .variant = VVariant::outline,
                          .size = VSize::sm});
    QList<QWidget*> actions{badgeSlot_, scarica_, stampa_, drive_};
    mail_ = nullptr;
    if (!fattura.isAcquisto()) {
        // This button does not wait for the PDF: the composer opens anyway and is told through
        // ready whether the document is there.
        mail_ = new VButton({.onPressed = [this] { setComposing(true); },
                             .label = QStringLiteral("Invia per mail"),
                             .icon = lucide::kMail,
                             .variant = VVariant::primary,
                             .size = VSize::sm});
        actions << mail_;
    }
    bar_ = new PanelBar({.title = titolo(fattura), .actions = actions});
    // The three buttons for the PDF were made without a handler; they get one here if the document
    // has been read already.
    refreshActions();

    auto* page = new QWidget;
    // Cleared so that the new page gets a scroll area of its own; rebuildBody() passes the
    // existing one to replace the content inside it.
    scroll_ = nullptr;
    QScrollArea* scroll = pageScroll(scroll_, buildBody());
    builtSerial_ = fatturaSerial_;
    Column{spacing(12), bar_, Flex(1, scroll)}.applyTo(page);
    return page;
}

void FatturaDetailDialog::rebuildBody() {
    // The invoice was read again: the same view, its figures replaced where they stand.
    if (!fattura_ || !bar_)
        return;
    bar_->setTitle(titolo(*fattura_));
    if (badgeSlot_) {
        QLayout* row = badgeSlot_->layout();
        while (QLayoutItem* item = row->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        if (VBadge* badge = sdiBadge(fattura_->sdiState))
            static_cast<QBoxLayout*>(row)->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // buildBody() makes new slots as well, so the box and the PDF are drawn again from what has
    // already been read.
    pageScroll(scroll_, buildBody());
    builtSerial_ = fatturaSerial_;
    refreshActions();
}

// Builds the page from top to bottom: figures, lines, action box, PDF. The last two are empty
// slots at first, kept in members so refreshBox() and refreshPdf() can fill them now and again
// when an answer arrives, without touching the rest.
QWidget* FatturaDetailDialog::buildBody() {
    const Fattura& fattura = *fattura_;

    auto* figures = new QWidget;
    auto* wrap = new WrapLayout(figures, 28, 12);
    wrap->addWidget(kv(QStringLiteral("Importo"), eur(fattura.importo.toDouble()), true));
    wrap->addWidget(kv(QStringLiteral("Emissione"), dataIt(fattura.dataEmissione)));
    wrap->addWidget(kv(QStringLiteral("Scadenza"), dataIt(fattura.dataScadenza)));
    wrap->addWidget(kv(QStringLiteral("Stato"), fattura.stato));
    if (fattura.periodoLavori)
        wrap->addWidget(kv(QStringLiteral("Periodo lavori"), *fattura.periodoLavori));

    // Stays null for an invoice without readable lines, so no empty card is shown.
    QWidget* linesCard = nullptr;
    const std::vector<FatturaRiga> lines = righe(fattura);
    if (!lines.empty()) {
        std::vector<kit::Node> rows;
        rows.push_back(spacing(8));
        for (const FatturaRiga& riga : lines) {
            auto* row = new QWidget;
            const QString shown = testoRiga(riga);
            auto* description =
                detailText(shown, kValueSize, QFont::Normal,
                           riga.isVoce() ? std::function<QColor(const VTokens&)>() : detailMuted);
            // Only an item line gets an amount on the right; a descriptive line is muted and takes
            // the whole width.
            if (riga.isVoce()) {
                const QString amount = eurRiga(riga.importo);
                row->setAccessibleName(shown + QStringLiteral(", ") + amount);
                Row{spacing(12), Flex(1, description),
                    Align(Qt::AlignTop, detailText(amount, kValueSize, QFont::DemiBold))}
                    .applyTo(row);
            } else {
                row->setAccessibleName(shown);
                Row{Flex(1, description)}.applyTo(row);
            }
            row->setObjectName(QStringLiteral("riga"));
            rows.emplace_back(row);
        }
        auto* list = new QWidget;
        Column(std::move(rows)).applyTo(list);
        linesCard = card(list, QStringLiteral("righe"));
        linesCard->setAccessibleName(QStringLiteral("Righe"));
    }

    boxSlot_ = new QWidget;
    boxSlot_->setObjectName(QStringLiteral("azioni-fattura"));
    Column{}.applyTo(boxSlot_);

    pdfSlot_ = new DetailCard(true);
    pdfSlot_->setObjectName(QStringLiteral("pdf"));
    pdfSlot_->setAccessibleName(QStringLiteral("PDF della fattura"));
    pdfSlot_->setFixedHeight(kPdfHeight);
    Column{}.applyTo(pdfSlot_);

    QWidget* figuresCard = card(figures, QStringLiteral("dati"));
    figuresCard->setAccessibleName(QStringLiteral("Dati della fattura"));

    auto* content = new QWidget;
    Column{padding(0, 0, 0, 16), spacing(12),    figuresCard, linesCard,
           boxSlot_.data(),      pdfSlot_.data()}
        .applyTo(content);
    // The new slot is empty even if the PDF is the same as before. With the old key still in place
    // refreshPdf() would see "pdf" and equal bytes, return early and leave the card blank.
    shownPdfKey_.clear();
    refreshBox();
    refreshPdf();
    return content;
}

void FatturaDetailDialog::refreshActions() {
    // An empty function stands for a button that cannot be used yet. The null tests are needed
    // because the loading, error and composer pages have none of these buttons.
    const bool ready = pdf_.has_value();
    if (scarica_)
        scarica_->setOnPressed(ready ? std::function<void()>([this] { scarica(); })
                                     : std::function<void()>());
    if (stampa_)
        stampa_->setOnPressed(ready ? std::function<void()>([this] { stampaDoc(); })
                                    : std::function<void()>());
    if (drive_)
        drive_->setOnPressed(ready ? std::function<void()>([this] { salvaDrive(); })
                                   : std::function<void()>());
}

void FatturaDetailDialog::refreshPdf() {
    refreshActions();
    if (view() == View::composer) {
        refreshComposer();
        return;
    }
    if (!pdfSlot_)
        return;
    // The same document read again keeps its view: a page is not rasterised twice.
    const QString key = pdf_        ? QStringLiteral("pdf")
                        : pdfError_ ? QStringLiteral("errore: ") + *pdfError_
                                    : QStringLiteral("attesa");
    if (key == shownPdfKey_ && (!pdf_ || *pdf_ == shownPdf_))
        return;
    shownPdfKey_ = key;
    shownPdf_ = pdf_.value_or(QByteArray());
    QLayout* column = pdfSlot_->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    QWidget* shown = nullptr;
    if (pdf_) {
        shown = new PdfView(*pdf_);
        shown->setObjectName(QStringLiteral("pdf-vista"));
    } else if (pdfError_) {
        auto* failure = new ToneText(QStringLiteral("PDF non disponibile: ") + *pdfError_,
                                     {.pixelSize = kValueSize,
                                      .colour = detailMuted,
                                      .alignment = Qt::AlignHCenter | Qt::AlignTop});
        failure->setObjectName(QStringLiteral("pdf-errore"));
        failure->setAccessibleName(failure->text());
        shown = new QWidget;
        Column{padding(24, 16), Spacer(), failure, Spacer()}.applyTo(shown);
    } else {
        auto* spinner = new VSpinner(20.0);
        spinner->setObjectName(QStringLiteral("pdf-attesa"));
        spinner->setAccessibleName(QStringLiteral("Caricamento del PDF"));
        shown = new QWidget;
        Column{Spacer(), Align(Qt::AlignHCenter, spinner), Spacer()}.applyTo(shown);
    }
    static_cast<QBoxLayout*>(column)->addWidget(shown, 1);
}

void FatturaDetailDialog::refreshBox() {
    // The box is built anew on every call, because busy_ and linking_ are read while the buttons
    // are made and not afterwards.
    if (!boxSlot_ || !fattura_)
        return;
    QLayout* column = boxSlot_->layout();
    // The call can come from a button in this very box, as when correggi() starts, so the old
    // content is hidden now and deleted later.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    QWidget* shown = fattura_->isAcquisto() ? scontrinoPanel() : correzionePanel();
    // A hidden slot takes neither height nor spacing in the column.
    boxSlot_->setVisible(shown != nullptr);
    if (shown)
        column->addWidget(shown);
}

QWidget* FatturaDetailDialog::correzionePanel() {
    if (!correzione_)
        return nullptr;
    const QString azione = correzione_->s("azione");
    // No advice, an empty action or "nessuna" means no box at all. An action not handled below
    // shows its text without buttons.
    if (azione.isEmpty() || azione == QLatin1String("nessuna"))
        return nullptr;
    std::vector<kit::Node> content;
    content.emplace_back(
        detailText(correzione_->s("testo"), kValueSize, QFont::Normal, detailMuted));
    const auto pressed = [this](const QString& modo) -> std::function<void()> {
        // While a correction is being prepared the buttons get an empty handler; otherwise each
        // keeps its own copy of modo, as the argument is gone by the time of the press.
        if (busy_)
            return {};
        return [this, modo] {
            correggi(modo);
        };
    };
    QList<QWidget*> buttons;
    if (azione == QLatin1String("rinvio")) {
        buttons << new VFilledButton({.onPressed = pressed(QStringLiteral("rinvia_scartata")),
                                      .child = QStringLiteral("Prepara il rinvio corretto"),
                                      .icon = lucide::kFileEdit});
    } else if (azione == QLatin1String("nota_credito")) {
        buttons << new VOutlineButton(
            {.onPressed = pressed(QStringLiteral("nota_di_credito_e_nuova")),
             .child = QStringLiteral("Nota di credito + nuova fattura"),
             .icon = lucide::kFileEdit});
        buttons << new VTextButton({.onPressed = pressed(QStringLiteral("nota_di_credito")),
                                    .child = QStringLiteral("Solo nota di credito")});
    }
    if (!buttons.isEmpty())
        content.emplace_back(new DialogActions(buttons, false));
    return box(QStringLiteral("Correggere questa fattura"), QStringLiteral("correzione"),
               std::move(content));
}

QWidget* FatturaDetailDialog::scontrinoPanel() {
    // Null until the first answer. After that there are three cases: a linked receipt, receipts
    // offered for linking, or a hint that none matches.
    if (!scontrino_)
        return nullptr;
    std::vector<kit::Node> content;
    const ScontrinoDiFattura& state = *scontrino_;
    if (state.collegato) {
        const ScontrinoMini& linked = *state.collegato;
        const bool daFattura = linked.origine == QLatin1String("fattura");
        const QString head = daFattura ? QStringLiteral("Scontrino creato da questa fattura")
                                       : QStringLiteral("Collegata allo scontrino");
        const QString line = joinPresent(
            {linked.data.isEmpty() ? head : head + QStringLiteral(" del ") + dataIt(linked.data),
             importoEDescrizione(linked)});
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("scontrino-collegato"));
        row->setAccessibleName(line);
        VButton* unlink = nullptr;
        // A receipt made from this invoice cannot be unlinked here, so its row carries text only.
        if (!daFattura) {
            unlink = new VTextButton(
                {.onPressed = linking_ ? std::function<void()>() : [this] { scollega(); },
                 .child = QStringLiteral("Scollega")});
        }
        Row{spacing(12),
            Flex(1,
                 Align(Qt::AlignVCenter, detailText(line, kValueSize, QFont::Normal, detailMuted))),
            unlink ? Align(Qt::AlignVCenter, unlink) : kit::Node()}
            .applyTo(row);
        content.emplace_back(row);
    } else if (!state.candidati.empty()) {
        content.emplace_back(detailText(
            QStringLiteral("Esiste già uno scontrino con lo stesso importo: è la stessa spesa?"),
            kValueSize, QFont::Normal, detailMuted));
        for (const ScontrinoMini& candidate : state.candidati) {
            const QString line =
                joinPresent({candidate.data.isEmpty() ? QString() : dataIt(candidate.data),
                             importoEDescrizione(candidate)});
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("candidato"));
            row->setAccessibleName(line);
            // The id is copied because candidate refers into scontrino_, which the next read
            // replaces.
            const qint64 id = candidate.id;
            auto* link = new VFilledButton(
                {.onPressed = linking_ ? std::function<void()>() : [this, id] { collega(id); },
                 .child = QStringLiteral("Collega")});
            // Several rows may have a button called "Collega"; the added line tells a screen
            // reader which receipt each one means.
            link->setAccessibleName(QStringLiteral("Collega ") + line);
            Row{spacing(12),
                Flex(1, Align(Qt::AlignVCenter,
                              detailText(line, kValueSize, QFont::Normal, detailMuted))),
                Align(Qt::AlignVCenter, link)}
                .applyTo(row);
            content.emplace_back(row);
        }
    } else {
        content.emplace_back(detailText(
            QStringLiteral("Nessuno scontrino corrispondente. Se questa fattura sostituisce lo "
                           "scontrino, crealo dal modulo Scontrini (la spesa esce dal conto una "
                           "sola volta)."),
            kValueSize, QFont::Normal, detailMuted));
    }
    return box(QStringLiteral("Scontrino / spesa di commessa"), QStringLiteral("scontrino"),
               std::move(content));
}

std::vector<PdfAttachmentView> FatturaDetailDialog::allegati() const {
    // The entry is listed even while pdf_ is absent, and refreshComposer() passes it again once
    // the bytes are there. A loaded invoice is required.
    return {{.id = QStringLiteral("fattura"),
             .label = QStringLiteral("Fattura ") + fattura_->numeroBase(),
             .fileName = nomeAllegato(*fattura_),
             .bytes = pdf_}};
}

QWidget* FatturaDetailDialog::buildComposer() {
    const Fattura& fattura = *fattura_;
    const QPointer<FatturaDetailDialog> self(this);
    // The composer calls back from inside its own handlers: it is let go on the next turn.
    const auto back = [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->setComposing(false);
            },
            Qt::QueuedConnection);
    };
    const QString fileName = nomeAllegato(fattura);
    // The texts and the address are fixed at this moment. The file itself is looked up later, when
    // the composer calls loadAttachments, so a PDF that arrives after opening is still found.
    auto* composer = new MailComposer({
        .to = clienteEmail_,
        .subject = oggettoMail(fattura),
        .body = testoMail(fattura),
        .clienteId = fattura.clienteId,
        .loadAttachments =
            [self, fileName] {
                std::vector<MailAttachmentRecord> files;
                if (self && self->pdf_)
                    files.push_back({.bytes = *self->pdf_,
                                     .name = fileName,
                                     .type = QStringLiteral("application/pdf")});
                return giaPronti(std::move(files));
            },
        .onSent = back,
        .onBack = back,
        .successMessage = QStringLiteral("Fattura inviata per email."),
        .ready = pdf_.has_value(),
        .attachmentLabels = {fileName},
        .title = QStringLiteral("Invia per email"),
    });
    auto* split = new PdfMailSplit(composer, allegati());
    split_ = split;
    // The detail page is leaving the stack. Its pointers are cleared so that answers still on
    // their way, such as the correction's, find no slot and leave the old widgets alone.
    bar_ = nullptr;
    scarica_ = stampa_ = drive_ = mail_ = nullptr;
    badgeSlot_ = nullptr;
    boxSlot_ = nullptr;
    pdfSlot_ = nullptr;
    return split;
}

void FatturaDetailDialog::refreshComposer() {
    if (!split_ || !fattura_)
        return;
    // Runs when the PDF answers or the invoice is read again. The composer itself stays, so text
    // already typed is not thrown away with it.
    split_->setAttachments(allegati());
    if (MailComposer* composer = split_->composer())
        composer->setReady(pdf_.has_value());
}

}  // namespace vellutara
