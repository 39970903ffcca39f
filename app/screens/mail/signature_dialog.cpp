/*
 * Edits one mailbox's HTML signature in a dialog: reads the stored text through the mail API, lets
 * it be changed as source, previews it and writes it back. The text lives in the controller html_;
 * the toolbar and the import replace it there through the functions of namespace signature, then
 * redraw the preview. The flags loading_, loadFailed_ and saving_ hold the state, and refresh()
 * turns them into what is visible and whether the save button acts, so it has to follow a change
 * of these flags. The first show starts load(), and a successful save() closes the dialog.
 */
#include "screens/mail/signature_dialog.h"

#include "controls/common_blocks.h"
#include "controls/fixed_colours.h"
#include "controls/mail_paper.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/v_text_field.h"
#include "core/lucide_icons.h"
#include "core/mail_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/mail/message_card.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

namespace vellutara {

namespace signature {

// The two positions may come in either order, so they are sorted first; a negative one, an empty
// range or one past the text gives nothing. With "ciao mondo", 5, 10 and tag b, "mondo" ends up
// between the opening and closing b tags and "ciao " stays outside.
std::optional<QString> wrapped(const QString& text, int start, int end, const QString& tag) {
    const int from = std::min(start, end);
    const int to = std::max(start, end);
    if (from < 0 || from == to || to > text.size())
        return std::nullopt;
    return text.left(from) + QLatin1Char('<') + tag + QLatin1Char('>') + text.mid(from, to - from) +
           QStringLiteral("</") + tag + QLatin1Char('>') + text.mid(to);
}

QString withoutTags(const QString& text, int start, int end) {
    static const QRegularExpression kTag(QStringLiteral("<[^>]+>"));
    int from = std::min(start, end);
    int to = std::max(start, end);
    // An unusable range widens to the whole text, so the tool works with nothing selected. In a
    // valid range only complete tags go: for an opening b tag, "a", a closing b tag and " c", the
    // range 3 to 8 drops the closing tag and leaves the opening one.
    if (from < 0 || from == to || to > text.size()) {
        from = 0;
        to = int(text.size());
    }
    QString inside = text.mid(from, to - from);
    inside.remove(kTag);
    return text.left(from) + inside + text.mid(to);
}

Import fromClipboard(const QString& clipboard) {
    if (clipboard.isEmpty())
        return {.message = QStringLiteral("Gli appunti sono vuoti. Copia prima la firma."),
                .error = true};
    if (looksLikeHtml(clipboard))
        return {.appended = clipboard, .message = QStringLiteral("Firma importata dagli appunti.")};
    QString html;
    for (QString line : clipboard.split(QLatin1Char('\n'))) {
        // The & must go first: done last, it would turn the &lt; made from a < into &amp;lt;, and
        // the entity would show instead of the sign.
        line.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        // An empty div has no height, so an empty line gets a br to keep its row. "A", an empty
        // line and "C" give three divs; a line break at the very end adds one more empty row.
        html += QStringLiteral("<div>") + (line.isEmpty() ? QStringLiteral("<br>") : line) +
                QStringLiteral("</div>");
    }
    return {.appended = html,
            .message = QStringLiteral(
                "Importato come testo semplice: negli appunti non c'era formattazione HTML.")};
}

}  // namespace signature

namespace {

using namespace kit::tree;

ToneText* mutedText(const QString& text, int size, QFont::Weight weight = QFont::Normal) {
    auto* label = new ToneText(text, {.pixelSize = double(size),
                                      .weight = weight,
                                      .maxLines = 0,
                                      .colour = [](const VTokens& t) {
                                          return t.mutedForeground;
                                      }});
    label->setAccessibleName(text);
    return label;
}

// What the preview shows of the signature `source`, given its start.
QString signaturePreviewOf(const QString& source, const HtmlStart& start) {
    const QString body =
        source.isEmpty() ? QStringLiteral("<span style=\"color:#888\">—</span>") : start.html;
    // The two-value arg fills both places in one pass, so a %1 or %2 written in the signature
    // itself stays as it is.
    return QStringLiteral("<div style=\"color:%1;font-size:14.7px\">%2</div>")
        .arg(QColor::fromRgba(fixed::kMailInk).name(), body);
}

}  // namespace

SignatureDialog::SignatureDialog(qint64 accountId, QWidget* parent)
    : QWidget(parent), accountId_(accountId), html_(new VTextController(QString(), this)) {
    field_ = new VTextField(
        {.controller = html_,
         .placeholder = QStringLiteral("Vuoto — scrivi o incolla qui l'HTML della firma."),
         .onChanged = [this](const QString&) { redrawPreview(); },
         .maxLines = 8,
         .minLines = 6});
    field_->setAccessibleName(QStringLiteral("Codice HTML della firma"));

    // The preview scrolls inside its box rather than growing with the signature: the Sized wrapper
    // below holds the paper between 60 and 220 pixels.
    preview_ = new SafeHtmlView;
    preview_->setFitsContent(false);
    preview_->setOnPaper(true);
    preview_->setAccessibleName(QStringLiteral("Anteprima della firma"));
    preview_->setFrameShape(QFrame::NoFrame);
    // The system draws no scroll bars; a signature wider or taller than the box still scrolls
    // by wheel and drag.
    preview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview_->viewport()->setAutoFillBackground(false);
    preview_->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* paper = new MailPaper;
    Column{padding(12, 10), Flex(1, preview_)}.applyTo(paper);

    const auto tool = [this](char32_t icon, const QString& tip, std::function<void()> press) {
        auto* button =
            new VIconButton({.icon = icon, .onPressed = std::move(press), .tooltip = tip});
        button->setAccessibleName(tip);
        return button;
    };
    auto* importa = new VButton({.label = QStringLiteral("Importa dagli appunti"),
                                 .icon = lucide::kClipboardPaste,
                                 .variant = VVariant::outline,
                                 .size = VSize::sm});
    importa->setOnPressed([this] { paste(); });
    importa->setAccessibleName(QStringLiteral("Importa dagli appunti"));

    // Left out of the column below: showSignatureDialog places it among the frame's actions
    // through saveButton(), while refresh() goes on driving it from here.
    save_ = new VButton(
        {.keepLabel = true, .label = QStringLiteral("Salva firma"), .variant = VVariant::primary});
    save_->setAccessibleName(QStringLiteral("Salva firma"));

    auto* anteprima = mutedText(QStringLiteral("Anteprima"), text_size::kCaption, QFont::Medium);
    previewCut_ =
        mutedText(QStringLiteral("La firma è troppo lunga: l'anteprima ne mostra solo l'inizio."),
                  text_size::kCaption);
    previewCut_->hide();
    editor_ = Column{spacing(8),
                     field_,
                     Gap(4),
                     anteprima,
                     Sized({.minHeight = 60, .maxHeight = 220}, paper),
                     previewCut_}
                  .build();
    spinner_ = Row{padding(0, 24), Spacer(), new VSpinner(22), Spacer()}.build();

    auto* retry = new VButton({.label = QStringLiteral("Riprova"),
                               .icon = lucide::kRefreshCw,
                               .variant = VVariant::outline,
                               .size = VSize::sm});
    retry->setOnPressed([this] { load(); });
    retry->setAccessibleName(QStringLiteral("Riprova"));
    const QString failureMessage = QStringLiteral(
        "Non sono riuscito a leggere la firma salvata. Riprova prima di modificarla: "
        "salvando ora la sostituiresti.");
    auto* failureText = new ToneText(
        failureMessage,
        {.pixelSize = double(text_size::kBody), .maxLines = 0, .colour = tone::destructive});
    failureText->setAccessibleName(failureMessage);
    failure_ = Column{spacing(10), padding(0, 8), failureText, Row{retry, Spacer()}}.build();

    Column{
        spacing(12),
        mutedText(QStringLiteral(
                      "Viene proposta automaticamente ogni volta che scrivi un nuovo messaggio "
                      "da questa casella (resta comunque modificabile prima di inviare). "
                      "Incolla qui il codice HTML della firma (da Outlook: copia la firma e usa "
                      "\"Importa dagli appunti\") — l'anteprima sotto mostra com'è."),
                  text_size::kBody),
        Row{spacing(2),
            tool(lucide::kBold, QStringLiteral("Grassetto"), [this] { wrap(QStringLiteral("b")); }),
            tool(lucide::kItalic, QStringLiteral("Corsivo"), [this] { wrap(QStringLiteral("i")); }),
            tool(lucide::kUnderline, QStringLiteral("Sottolineato"),
                 [this] { wrap(QStringLiteral("u")); }),
            tool(lucide::kRemoveFormatting, QStringLiteral("Rimuovi formattazione"),
                 [this] { clearFormat(); }),
            Spacer(), importa},
        spinner_,
        failure_,
        editor_}
        .applyTo(this);
    // Both calls come after the layout is built: setVisible(true) on a widget that has no parent
    // yet would open it as a window of its own. As loading_ starts true, the first refresh shows
    // the spinner and hides the editor.
    redrawPreview();
    refresh();
}

void SignatureDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The read needs the window's providers, which the body reaches only once it is placed.
    if (!started_) {
        // Qt sends further show events, for example when a minimised window comes back; the flag
        // stops them from reading again and replacing text being edited.
        started_ = true;
        load();
    }
}

SignatureDialog::~SignatureDialog() = default;

QCoro::Task<> SignatureDialog::load() {
    // The dialog may be deleted while the request runs, so self is checked after the wait, on both
    // the normal and the failed path, before a member is touched.
    const QPointer<SignatureDialog> self(this);
    loading_ = true;
    loadFailed_ = false;
    refresh();
    const auto api = kit::ProviderScope::of(this).read(mailApiProvider);
    try {
        QCoro::Task<QString> reading = api->signature(accountId_);
        const QString stored = co_await std::move(reading);
        if (!self)
            co_return;
        html_->setText(stored);
    } catch (const AppError&) {
        if (!self)
            co_return;
        // An empty field here would read as "no signature" and a save would erase the stored
        // one, so the field stays away until a read succeeds.
        loadFailed_ = true;
    }
    // Success and failure meet here. After a success the text is already in the controller, so the
    // editor appears filled.
    loading_ = false;
    redrawPreview();
    refresh();
}

// Exactly one of the three blocks shows: the spinner while loading_, then the failure if
// loadFailed_, and the editor only when both are false.
void SignatureDialog::refresh() {
    spinner_->setVisible(loading_);
    failure_->setVisible(!loading_ && loadFailed_);
    editor_->setVisible(!loading_ && !loadFailed_);
    save_->setLoading(saving_);
    // Without a handler the button cannot start a save while the stored text is unread or a save
    // is running; save() tests the same flags because it is public and can be called directly.
    if (!loading_ && !loadFailed_ && !saving_)
        save_->setOnPressed([this] { save(); });
    else
        save_->setOnPressed({});
}

QString SignatureDialog::previewHtml() const {
    return signaturePreviewOf(html_->text(), htmlStart(html_->text()));
}

void SignatureDialog::redrawPreview() {
    // One htmlStart result serves both lines below, so the notice and the preview agree on whether
    // the signature was cut.
    const HtmlStart start = htmlStart(html_->text());
    preview_->setHtml(signaturePreviewOf(html_->text(), start));
    previewCut_->setVisible(start.cut);
}

void SignatureDialog::wrap(const QString& tag) {
    const std::optional<QString> text =
        signature::wrapped(html_->text(), html_->selectionStart(), html_->selectionEnd(), tag);
    if (!text)
        return;
    html_->setText(*text);
    redrawPreview();
}

void SignatureDialog::clearFormat() {
    html_->setText(
        signature::withoutTags(html_->text(), html_->selectionStart(), html_->selectionEnd()));
    redrawPreview();
}

void SignatureDialog::paste() {
    const QClipboard* clipboard = QApplication::clipboard();
    const signature::Import import =
        signature::fromClipboard(clipboard ? clipboard->text() : QString());
    // The import goes at the end, whatever the selection. An empty or null clipboard leaves
    // appended empty, so the text stays and only the error toast shows.
    if (!import.appended.isEmpty()) {
        html_->setText(html_->text() + import.appended);
        redrawPreview();
    }
    toast(this, import.message, {.error = import.error});
}

QCoro::Task<> SignatureDialog::save() {
    if (saving_ || loading_ || loadFailed_)
        co_return;
    const QPointer<SignatureDialog> self(this);
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refresh();
    const auto api = kit::ProviderScope::of(this).read(mailApiProvider);
    try {
        QCoro::Task<> saving = api->salvaFirma(accountId_, html_->text());
        co_await std::move(saving);
    } catch (const AppError&) {
        if (!self)
            co_return;
        // Only a failure gives the button back, for another try with the text still in the field.
        // After a success saving_ stays true, so no second save starts while the dialog closes.
        saving_ = false;
        refresh();
        toast(this, QStringLiteral("Salvataggio firma non riuscito."), {.error = true});
        co_return;
    }
    if (!self)
        co_return;
    toast(this, QStringLiteral("Firma salvata."));
    if (VDialogRoute* route = VDialogRoute::of(this))
        route->pop(true);
}

QCoro::Task<> showSignatureDialog(QWidget* context, qint64 accountId) {
    const VDialogBuilder builder = [accountId](VDialogRoute&) -> QWidget* {
        auto* body = new SignatureDialog(accountId);
        return new VDialogFrame({.title = QStringLiteral("Firma"),
                                 .body = body,
                                 .maxWidth = SignatureDialog::kMaxWidth,
                                 .actions = new DialogActions({body->saveButton()}, true)});
    };
    // The route's result, true after a save, is not used: the caller learns only that the dialog
    // has closed.
    QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(context, builder);
    co_await std::move(dialog);
}

}  // namespace vellutara
