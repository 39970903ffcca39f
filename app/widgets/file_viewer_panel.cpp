#include "widgets/file_viewer_panel.h"

#include "controls/common_blocks.h"
#include "controls/fixed_colours.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_selectable.h"
#include "controls/v_spinner.h"
#include "controls/zoom_image.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/connettori_api.h"
#include "core/file_conversions.h"
#include "core/file_helpers.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/xlsx_reader.h"
#include "kit/layout_builder.h"
#include "kit/panel_host.h"
#include "kit/provider_scope.h"
#include "widgets/drive_folder_picker.h"
#include "widgets/pdf_printing.h"
#include "widgets/pdf_view.h"
#include "widgets/xlsx_viewer.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStringDecoder>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kFrameRadius = 18.0;
constexpr double kLargeIcon = 48.0;
constexpr int kFrameInset = 8;
const QString kP7m = QStringLiteral(".p7m");
const QString kStay = QStringLiteral("stay");
const QString kDiscardAnswer = QStringLiteral("discard");
const QString kSaveAnswer = QStringLiteral("save");

// The rounded box the document stands in, under the bar.
class CorpoFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens.border, 1.0));
        painter.setBrush(fixed::panelBoxFill(tokens.isDark));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius,
                                kFrameRadius);
    }
};

ToneText* centredText(const QString& text, double size, QFont::Weight weight,
                      std::function<QColor(const VTokens&)> colour = {}) {
    auto* label = new ToneText(text, {.pixelSize = size,
                                      .weight = weight,
                                      .colour = std::move(colour),
                                      .alignment = Qt::AlignHCenter | Qt::AlignTop});
    label->setMaximumWidth(520);
    return label;
}

// Each item centred between two spacers rather than aligned: an aligned text keeps the height
// of one line, so a message longer than the column was cut after its first line.
QWidget* centredColumn(std::vector<Node> items) {
    std::vector<Node> column{padding(24), spacing(12), Spacer()};
    for (Node& item : items)
        column.push_back(Row(std::vector<Node>{Spacer(), std::move(item), Spacer()}));
    column.push_back(Spacer());
    return Column(column).build();
}

// The text as the view lays it out: lines longer than kLongestLine broken, at most kMostMarks
// combining marks on a character, and NUL bytes, which Qt draws as nothing, shown as the
// symbol for NUL. One pass; ordinary text comes back as it was.
QString textInBoundedLines(const QString& text) {
    constexpr qsizetype kLongest = FileViewerPanel::kLongestLine;
    QString lines;
    lines.reserve(text.size() + text.size() / kLongest + 1);
    qsizetype lineStart = 0;
    qsizetype afterSpace = -1;
    int marks = 0;
    for (QChar c : text) {
        if (c.isMark()) {
            if (++marks > FileViewerPanel::kMostMarks)
                continue;
        } else {
            marks = 0;
        }
        if (c.isNull())
            c = QChar(0x2400);
        // A full line is broken before the next character, never inside a surrogate pair nor
        // between a character and its marks.
        if (c != u'\n' && !c.isMark() && !c.isLowSurrogate() &&
            lines.size() - lineStart >= kLongest) {
            const qsizetype cut =
                afterSpace > lineStart + kLongest * 3 / 4 ? afterSpace : lines.size();
            lines.insert(cut, u'\n');
            lineStart = cut + 1;
            afterSpace = -1;
        }
        lines.append(c);
        if (c == u'\n') {
            lineStart = lines.size();
            afterSpace = -1;
        } else if (c.isSpace()) {
            afterSpace = lines.size();
        }
    }
    return lines;
}

// A read-only text of the document, selectable, scrolling down, in the page's colours.
class TextBody final : public QTextEdit {
public:
    explicit TextBody(const QString& text) {
        setObjectName(QStringLiteral("testo"));
        setReadOnly(true);
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        QFont font(monospaceFamily());
        font.setPixelSize(FileViewerPanel::kTextPixelSize);
        setFont(font);
        document()->setDocumentMargin(16);
        setPlainText(textInBoundedLines(text));
        VThemeScope::watch(this, [this] { restyle(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        restyle();
        QTextEdit::showEvent(event);
    }

private:
    void restyle() {
        const VTokens& tokens = VThemeScope::of(this);
        QPalette colours = palette();
        colours.setColor(QPalette::Text, tokens.foreground);
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Highlight, tokens.primary);
        colours.setColor(QPalette::HighlightedText, tokens.primaryForeground);
        setPalette(colours);
    }
};

QWidget* textView(const QString& text, bool cut) {
    auto* view = new TextBody(text);
    VSelectable::attach(view);
    if (!cut)
        return view;
    // Said, so a cut text is never taken for the whole file.
    auto* note = new ToneText(QStringLiteral("Mostro solo l’inizio del file: aprilo con l’app "
                                             "predefinita per leggerlo tutto."),
                              {.pixelSize = 12, .colour = tone::muted});
    note->setObjectName(QStringLiteral("testoTagliato"));
    return Column{Flex(1, view), Column{padding(16, 8), note}}.build();
}

// Asked before an extracted document that exists only in memory is thrown away.
QCoro::Task<QString> chiediSeSalvare(QWidget* context) {
    const VDialogBuilder builder = [](VDialogRoute& route) -> QWidget* {
        const auto answer = [&route](const QString& value) {
            return [&route, value] {
                route.pop(value);
            };
        };
        auto* stay = new VButton({.keepLabel = true,
                                  .onPressed = answer(kStay),
                                  .label = QStringLiteral("Annulla"),
                                  .variant = VVariant::outline});
        auto* discard = new VButton({.keepLabel = true,
                                     .onPressed = answer(kDiscardAnswer),
                                     .label = QStringLiteral("Chiudi senza salvare"),
                                     .variant = VVariant::outline});
        auto* save = new VButton({.keepLabel = true,
                                  .onPressed = answer(kSaveAnswer),
                                  .label = QStringLiteral("Scegli dove salvare"),
                                  .variant = VVariant::primary});
        auto* message = new ToneText(
            QStringLiteral("Il documento estratto dal file firmato è temporaneo: se chiudi senza "
                           "salvarlo viene eliminato. Vuoi salvarlo sul Drive?"),
            {.pixelSize = 14, .colour = tone::muted});
        return new VDialogFrame({.title = QStringLiteral("Salvare il documento?"),
                                 .body = message,
                                 .maxWidth = FileViewerPanel::kSaveDialogWidth,
                                 .actions = new DialogActions({stay, discard, save}, true)});
    };
    QCoro::Task<std::optional<QString>> dialog = showVDialog<QString>(context, builder);
    const std::optional<QString> answer = co_await std::move(dialog);
    co_return answer.value_or(kStay);
}

// The message of a failed request when the service sent one.
std::optional<QString> messaggioServizio(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        if (!error.message().isEmpty())
            return error.message();
    } catch (...) {
    }
    return std::nullopt;
}

bool hasMultibyteUtf8(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = uchar(bytes[i]);
        const int following = lead >= 0xF0 && lead <= 0xF4   ? 3
                              : lead >= 0xE0 && lead <= 0xEF ? 2
                              : lead >= 0xC2 && lead <= 0xDF ? 1
                                                             : 0;
        if (following == 0 || i + following >= bytes.size())
            continue;
        bool whole = true;
        for (int k = 1; k <= following; ++k) whole = whole && (uchar(bytes[i + k]) & 0xC0) == 0x80;
        if (whole)
            return true;
    }
    return false;
}

}  // namespace

QString FileViewerPanel::estensione(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool FileViewerPanel::isOffice(const QString& extension) {
    static const QStringList kinds = {
        QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("odt"),  QStringLiteral("ods"),
        QStringLiteral("odp"),  QStringLiteral("rtf"),  QStringLiteral("pps"),
        QStringLiteral("ppsx"), QStringLiteral("pot"),  QStringLiteral("potx")};
    return kinds.contains(extension);
}

bool FileViewerPanel::isImage(const QString& extension) {
    static const QStringList kinds = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("gif"),
                                      QStringLiteral("webp"), QStringLiteral("bmp")};
    return kinds.contains(extension);
}

bool FileViewerPanel::isText(const QString& extension) {
    static const QStringList kinds = {
        QStringLiteral("txt"),  QStringLiteral("csv"), QStringLiteral("json"),
        QStringLiteral("xml"),  QStringLiteral("log"), QStringLiteral("md"),
        QStringLiteral("ini"),  QStringLiteral("yml"), QStringLiteral("yaml"),
        QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("eml"),
        QStringLiteral("tsv")};
    return kinds.contains(extension);
}

QString FileViewerPanel::testoDi(const QByteArray& bytes) {
    QByteArrayView kept(bytes.constData(), std::min(bytes.size(), kTextCapBytes));
    const std::optional<QStringConverter::Encoding> marked =
        QStringConverter::encodingForData(kept);
    if (marked && *marked != QStringConverter::Utf8) {
        QStringDecoder decoder(*marked);
        return decoder.decode(kept);
    }
    // A cut inside a character would end the text in a replacement mark.
    if (kept.size() < bytes.size()) {
        qsizetype end = kept.size();
        for (int back = 0; back < 3 && end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80; ++back) --end;
        kept = kept.first(end);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(kept);
    if (!utf8.hasError() || hasMultibyteUtf8(kept))
        return text;
    // Not UTF-8 at all: the older Windows texts (a CSV saved by a spreadsheet) are Latin-1 in
    // all that matters.
    return QString::fromLatin1(kept);
}

QString FileViewerPanel::noMicrosoftAccountMessage() {
    return QStringLiteral(
        "Serve un account OneDrive/Microsoft 365 collegato per l’anteprima dei documenti Office.");
}

QString FileViewerPanel::officeFailedMessage() {
    return QStringLiteral("Anteprima non disponibile per questo documento.");
}

QString FileViewerPanel::noApplicationMessage() {
    return QStringLiteral("Nessuna applicazione può aprire questo file.");
}

QString FileViewerPanel::driveSaveFailedMessage() {
    return QStringLiteral("Salvataggio sul Drive non riuscito.");
}

FileViewerPanel::FileViewerPanel(BytesLoader loader, QString fileName, BytesLoader pdfLoader,
                                 QWidget* parent)
    : QWidget(parent),
      fileName_(std::move(fileName)),
      pdfLoader_(std::move(pdfLoader)),
      p7m_(fileName_.toLower().endsWith(kP7m)),
      nome_(fileName_) {
    setAccessibleName(fileName_);
    apri_ = new VButton({.onPressed = [this] { esterno(); },
                         .label = QStringLiteral("Apri con app"),
                         .icon = lucide::kExternalLink,
                         .variant = VVariant::outline,
                         .size = VSize::sm});
    stampa_ = new VButton({.onPressed =
                               [this] {
                                   QCoro::Task<> printing = stampa();
                                   Q_UNUSED(printing);
                               },
                           .label = QStringLiteral("Stampa"),
                           .icon = lucide::kPrinter,
                           .variant = VVariant::outline,
                           .size = VSize::sm});
    scarica_ = new VButton({.label = QStringLiteral("Scarica"),
                            .icon = lucide::kDownload,
                            .variant = VVariant::outline,
                            .size = VSize::sm});
    QList<QWidget*> actions{apri_, stampa_, scarica_};
    if (p7m_) {
        drive_ = new VButton({.label = QStringLiteral("Salva sul Drive"),
                              .icon = lucide::kCloudUpload,
                              .variant = VVariant::primary,
                              .size = VSize::sm});
        actions << drive_;
    }
    bar_ = new PanelBar({.title = nome_, .actions = actions, .onBack = [this] {
                             QCoro::Task<> closing = chiudi();
                             Q_UNUSED(closing);
                         }});
    frame_ = new CorpoFrame;
    auto* inside = new QVBoxLayout(frame_);
    inside->setContentsMargins(1, 1, 1, 1);
    Column{bar_, Flex(1, frame_)}.applyTo(this);
    refresh();

    // The panel is placed under its page only after it is built; the loader may answer at
    // once, and what comes next needs the page's client and colours.
    QMetaObject::invokeMethod(
        this,
        [this, loader = std::move(loader)] {
            QCoro::Task<> loading = carica(loader);
            Q_UNUSED(loading);
        },
        Qt::QueuedConnection);
}

FileViewerPanel::~FileViewerPanel() {
    // Nobody is left to show the sheets: a hostile or huge workbook would otherwise hold a
    // background thread and its memory until the read ended on its own.
    if (letturaFogli_)
        letturaFogli_->cancel();
    for (const QString& path : std::as_const(temporaryPaths_)) {
        QCoro::Task<> deleting = eliminaTemporaneo(path);
        Q_UNUSED(deleting);
    }
}

QString FileViewerPanel::title() const {
    if (p7m_ && bytes_ && !firmatari_.isEmpty())
        return nome_ + QStringLiteral("  ·  firmato da ") + firmatari_.join(QStringLiteral(", "));
    return nome_;
}

FileViewerPanel::Corpo FileViewerPanel::corpo() const {
    if (loadFailed_)
        return Corpo::fallito;
    if (!bytes_)
        return Corpo::caricamento;
    const QString extension = estensione(nome_);
    if (extension == u"pdf")
        return Corpo::pdf;
    if (isOffice(extension)) {
        if (sheets_)
            return Corpo::fogli;
        if (officePdf_)
            return Corpo::pdfOffice;
        if (preparing_)
            return Corpo::preparazione;
        if (officeError_)
            return Corpo::erroreOffice;
    }
    if (isImage(extension))
        return Corpo::immagine;
    if (isText(extension))
        return Corpo::testo;
    return Corpo::senzaAnteprima;
}

QCoro::Task<> FileViewerPanel::carica(BytesLoader loader) {
    const QPointer<FileViewerPanel> self(this);
    try {
        QCoro::Task<QByteArray> loading = loader();
        QByteArray loaded = co_await std::move(loading);
        if (!self)
            co_return;
        if (!p7m_) {
            bytes_ = std::move(loaded);
        } else {
            ApiClient* client = kit::ProviderScope::of(this).read(apiClientProvider);
            QCoro::Task<DocumentoEstratto> extracting =
                estraiP7m(client, fileName_, std::move(loaded));
            DocumentoEstratto estratto = co_await std::move(extracting);
            if (!self)
                co_return;
            bytes_ = std::move(estratto.bytes);
            nome_ = estratto.name;
            mime_ = estratto.mime;
            firmatari_ = estratto.firmatari;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        loadFailed_ = true;
        loadError_ = messaggioServizio(failure);
        refresh();
        co_return;
    }
    refresh();
    QCoro::Task<> preparing = preparaOffice();
    co_await std::move(preparing);
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<> FileViewerPanel::preparaOffice() {
    const QString extension = estensione(nome_);
    if (!isOffice(extension) || !bytes_)
        co_return;
    const QPointer<FileViewerPanel> self(this);
    const int preparation = ++preparation_;
    const auto current = [&] {
        return self && preparation == preparation_;
    };
    preparing_ = true;
    officeError_.reset();
    refresh();

    // A workbook past the reader's limits is converted like any other; should that fail too,
    // the user learns first why it was not read here.
    std::optional<QString> refusal;
    if (extension == u"xlsx" || extension == u"xlsm") {
        try {
            letturaFogli_ = std::make_shared<XlsxReadControl>();
            QCoro::Task<QList<XlsxSheet>> parsing = parseXlsxInBackground(*bytes_, letturaFogli_);
            QList<XlsxSheet> sheets = co_await std::move(parsing);
            if (!current())
                co_return;
            sheets_ = std::move(sheets);
            preparing_ = false;
            refresh();
            co_return;
        } catch (const AppError& error) {
            if (error.message() == xlsxTooLargeMessage())
                refusal = error.message();
        } catch (...) {
            // A workbook the reader cannot take is converted like any other office file.
        }
        if (!current())
            co_return;
    }

    std::optional<QByteArray> pdf;
    std::optional<QString> failure;
    try {
        if (pdfLoader_ && !p7m_) {
            const BytesLoader loader = pdfLoader_;
            QCoro::Task<QByteArray> loading = loader();
            pdf = co_await std::move(loading);
        } else {
            kit::ProviderContainer& container = kit::ProviderScope::of(this);
            const auto connettori = container.read(connettoriApiProvider);
            ApiClient* client = container.read(apiClientProvider);
            const QString name = nome_;
            const QByteArray bytes = *bytes_;
            QCoro::Task<std::vector<Rec>> reading = connettori->accountMicrosoft365();
            const std::vector<Rec> accounts = co_await std::move(reading);
            if (accounts.empty()) {
                failure = noMicrosoftAccountMessage();
            } else {
                QCoro::Task<QByteArray> converting =
                    convertiInPdf(client, accounts.front().i("id"), name, bytes);
                pdf = co_await std::move(converting);
            }
        }
    } catch (...) {
        failure = messaggioServizio(std::current_exception()).value_or(officeFailedMessage());
    }
    if (!current())
        co_return;
    if (pdf)
        officePdf_ = std::move(pdf);
    else if (refusal)
        officeError_ = *refusal + QLatin1Char(' ') + failure.value_or(officeFailedMessage());
    else
        officeError_ = failure.value_or(officeFailedMessage());
    preparing_ = false;
    refresh();
}
#pragma GCC diagnostic pop

void FileViewerPanel::esterno() {
    if (!bytes_)
        return;
    try {
        const std::optional<QString> path = apriConAppPredefinita(nome_, *bytes_);
        if (!path) {
            toast(this, noApplicationMessage(), {.error = true});
            return;
        }
        temporaryPaths_ << *path;
    } catch (const AppError& error) {
        // A launcher or a script is refused, with the reason.
        toast(this, error.message(), {.error = true});
    }
}

std::optional<QByteArray> FileViewerPanel::pdfDaStampare() const {
    if (!bytes_)
        return std::nullopt;
    if (estensione(nome_) == u"pdf")
        return bytes_;
    return officePdf_;
}

QCoro::Task<> FileViewerPanel::stampa() {
    const std::optional<QByteArray> pdf = pdfDaStampare();
    if (!pdf)
        co_return;
    QCoro::Task<> printing = stampaPdf(this, nome_, *pdf);
    co_await std::move(printing);
}

QCoro::Task<> FileViewerPanel::scarica() {
    if (!bytes_)
        co_return;
    const QPointer<FileViewerPanel> self(this);
    std::optional<QString> path;
    try {
        // The name reaches the save panel only through the file helpers' one sanitiser.
        QCoro::Task<std::optional<QString>> saving = salvaFile(nome_, *bytes_, mime_);
        path = co_await std::move(saving);
    } catch (const AppError& error) {
        if (self)
            toast(this, error.message(), {.error = true});
        co_return;
    }
    if (!self || !path)
        co_return;
    saved_ = true;
    toast(this, QStringLiteral("Salvato in ") + *path);
    refresh();
}

QCoro::Task<bool> FileViewerPanel::salvaDrive() {
    if (!bytes_)
        co_return false;
    const QPointer<FileViewerPanel> self(this);
    // A name from the service may hold a path; on a drive it would make folders.
    QCoro::Task<std::optional<DriveTarget>> picking = showDriveFolderPicker(
        this, nomePulito(nome_), QStringLiteral("Salva il documento sul Drive"));
    const std::optional<DriveTarget> target = co_await std::move(picking);
    if (!target || !self)
        co_return false;
    saving_ = true;
    refresh();
    try {
        ApiClient* client = kit::ProviderScope::of(this).read(apiClientProvider);
        QCoro::Task<Json> uploading = salvaSuDrive(client, *target, *bytes_, mime_);
        co_await std::move(uploading);
    } catch (...) {
        if (self) {
            toast(this, driveSaveFailedMessage(), {.error = true});
            saving_ = false;
            refresh();
        }
        co_return false;
    }
    if (!self)
        co_return false;
    saved_ = true;
    saving_ = false;
    toast(this, QStringLiteral("Salvato in ") + target->folderLabel + QStringLiteral(" / ") +
                    target->name);
    refresh();
    co_return true;
}

QCoro::Task<> FileViewerPanel::chiudi() {
    const QPointer<FileViewerPanel> self(this);
    if (p7m_ && bytes_ && !saved_) {
        QCoro::Task<QString> asking = chiediSeSalvare(this);
        const QString answer = co_await std::move(asking);
        if (!self || answer == kStay)
            co_return;
        if (answer == kSaveAnswer) {
            QCoro::Task<bool> saving = salvaDrive();
            const bool savedNow = co_await std::move(saving);
            if (!savedNow)
                co_return;
        }
    }
    if (self)
        kit::PanelHost::close(this);
}

void FileViewerPanel::refresh() {
    refreshBar();
    refreshBody();
}

void FileViewerPanel::refreshBar() {
    bar_->setTitle(title());
    apri_->setVisible(bytes_.has_value());
    stampa_->setVisible(pdfDaStampare().has_value());
    scarica_->setOnPressed(bytes_ ? std::function<void()>([this] {
        QCoro::Task<> saving = scarica();
        Q_UNUSED(saving);
    })
                                  : std::function<void()>());
    if (!drive_)
        return;
    drive_->setLabel(saved_ ? QStringLiteral("Salvato") : QStringLiteral("Salva sul Drive"));
    drive_->setLoading(saving_);
    drive_->setOnPressed(bytes_ && !saving_ ? std::function<void()>([this] {
        QCoro::Task<bool> saving = salvaDrive();
        Q_UNUSED(saving);
    })
                                            : std::function<void()>());
}

void FileViewerPanel::refreshBody() {
    const Corpo now = corpo();
    if (shown_ == now)
        return;
    shown_ = now;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = buildBody(now);
    frame_->layout()->addWidget(content_);
}

QWidget* FileViewerPanel::buildBody(Corpo corpo) {
    const auto documentIcon = [] {
        return new LucideGlyph(lucide::kFileText, kLargeIcon, tone::muted);
    };
    const auto apriButton = [this] {
        return new VButton({.keepLabel = true,
                            .onPressed = [this] { esterno(); },
                            .label = QStringLiteral("Apri con l’app predefinita"),
                            .variant = VVariant::primary,
                            .size = VSize::sm});
    };
    switch (corpo) {
        case Corpo::fallito: {
            std::vector<Node> items{centredText(
                p7m_ ? QStringLiteral("Impossibile estrarre il documento dal file firmato.")
                     : QStringLiteral("Impossibile aprire il documento."),
                15, QFont::DemiBold, tone::destructive)};
            if (loadError_)
                items.push_back(centredText(*loadError_, 13, QFont::Normal, tone::muted));
            return centredColumn(items);
        }
        case Corpo::pdf:
            return new PdfView(*bytes_);
        case Corpo::fogli:
            // The grid's square corners stay clear of the frame's rounded ones.
            return Column{padding(kFrameInset), Flex(1, new XlsxViewer(*sheets_))}.build();
        case Corpo::pdfOffice:
            return new PdfView(*officePdf_);
        case Corpo::preparazione:
            return centredColumn(
                {new VSpinner(kSpinnerSize),
                 centredText(QStringLiteral("Preparo l’anteprima del documento..."), 13,
                             QFont::Normal, tone::muted)});
        case Corpo::erroreOffice: {
            auto* retry = new VButton({.keepLabel = true,
                                       .onPressed =
                                           [this] {
                                               QCoro::Task<> preparing = preparaOffice();
                                               Q_UNUSED(preparing);
                                           },
                                       .label = QStringLiteral("Riprova"),
                                       .variant = VVariant::outline,
                                       .size = VSize::sm});
            return centredColumn({documentIcon(), centredText(*officeError_, 14, QFont::Normal),
                                  Row{spacing(8), retry, apriButton()}});
        }
        case Corpo::immagine:
            return new ZoomImage(*bytes_);
        case Corpo::testo:
            return textView(testoDi(*bytes_), bytes_->size() > kTextCapBytes);
        case Corpo::senzaAnteprima:
            return centredColumn(
                {documentIcon(),
                 centredText(QStringLiteral("Questo formato non ha un’anteprima interna."), 15,
                             QFont::DemiBold),
                 centredText(QStringLiteral("Aprilo con l’applicazione predefinita del computer."),
                             13, QFont::Normal, tone::muted),
                 apriButton()});
        case Corpo::caricamento: {
            std::vector<Node> items{new VSpinner(kSpinnerSize)};
            if (p7m_)
                items.push_back(
                    centredText(QStringLiteral("Estraggo il documento dal file firmato..."), 13,
                                QFont::Normal, tone::muted));
            return centredColumn(items);
        }
    }
    return new QWidget;
}

void apriDocumento(QWidget* context, BytesLoader loader, QString fileName, BytesLoader pdfLoader) {
    kit::PanelHost::open(
        context,
        [loader = std::move(loader), fileName = std::move(fileName),
         pdfLoader = std::move(pdfLoader)](QWidget*, const std::function<void()>&) -> QWidget* {
            return new FileViewerPanel(loader, fileName, pdfLoader);
        });
}

}  // namespace vellutara
