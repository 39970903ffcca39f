/*
 * Downloads one drive file through the service's client and shows it as a PDF, as an image or as a
 * text saying it has no preview, the choice resting on the file name's extension. The dialog body
 * starts its single download when it is built; the inline preview starts one at each opening and
 * lets go of the bytes when folded. Both redraw their whole content from their state fields, so a
 * change shows only once rebuild() has run. A download may outlive the widget that asked for it,
 * so each loader checks that the widget exists before touching its fields again.
 */
#include "widgets/drive_file_preview.h"

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/zoom_image.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/drive_api.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "widgets/pdf_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vellutara {

namespace {

using namespace kit::tree;

// Stands in for the share of the window's height while the preview is not yet inside another
// window.
constexpr int kPreviewFallbackHeight = 480;

QWidget* centredInPreview(QWidget* child) {
    return Column{padding(16, 0), Spacer(), Align(Qt::AlignCenter, child), Spacer()}.build();
}

QWidget* spinner() {
    auto* busy = new VSpinner(24);
    busy->setAccessibleName(QStringLiteral("Caricamento"));
    return centredInPreview(busy);
}

QWidget* unavailable() {
    return centredInPreview(new ToneText(
        drivePreviewUnavailable(),
        {.pixelSize = 14, .colour = tone::muted, .alignment = Qt::AlignHCenter | Qt::AlignTop}));
}

// The file as its kind shows it; the unavailable text for a kind that is not shown.
QWidget* shown(const QByteArray& bytes, const QString& fileName) {
    // The name alone decides; the bytes are not inspected, so an image with a wrong extension gets
    // the unavailable text or the wrong viewer.
    switch (drivePreviewKind(fileName)) {
        case DrivePreviewKind::pdf:
            return new PdfView(bytes);
        case DrivePreviewKind::image:
            return new ZoomImage(bytes);
        case DrivePreviewKind::none:
            break;
    }
    return unavailable();
}

// The hairline around the inline box, drawn over the preview so the preview's square corners
// never show past it.
class BoxRing : public QWidget {
public:
    explicit BoxRing(QWidget* parent) : QWidget(parent) {
        // The ring covers the whole box, so without this it would take the clicks meant for the
        // preview under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VThemeScope::of(this).border, 1.0));
        // A 1-pixel pen is centred on its path; half a pixel of inset on each side keeps the full
        // stroke inside the widget.
        painter.drawPath(squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                  OnedriveFilePreview::kBoxRadius));
    }
};

// The inline box: its content clipped to the rounded shape, the ring on top.
class PreviewBox : public QWidget {
public:
    PreviewBox() {
        setObjectName(QStringLiteral("previewBox"));
        // The height is the same for the spinner, the file and the text, so the panel around the
        // box does not jump when the download ends.
        setFixedHeight(OnedriveFilePreview::kBoxHeight);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        // The ring stays out of the layout, where it would take a slot beside the content;
        // resizeEvent() sizes it instead.
        ring_ = new BoxRing(this);
    }
    void setContent(QWidget* content) {
        kit::discardItems(layout_);
        layout_->addWidget(content);
        // A widget added later is stacked above its siblings, so the ring has to be raised after
        // each new content.
        ring_->raise();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        ring_->setGeometry(rect());
        const QPainterPath shape = squircle(QRectF(rect()), OnedriveFilePreview::kBoxRadius);
        // A mask cuts at whole pixels without smoothing; the antialiased ring runs along that
        // edge. Both depend on the size, so each resize computes them again.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

private:
    QVBoxLayout* layout_;
    BoxRing* ring_;
};

}  // namespace

DrivePreviewKind drivePreviewKind(const QString& fileName) {
    const QString lower = fileName.toLower();
    // With no dot lastIndexOf() gives -1, and -1 + 1 = 0 keeps the whole name. "Scontrino.JPG"
    // gives "jpg", "foto.png.zip" gives "zip" and so no preview.
    const QString extension = lower.mid(lower.lastIndexOf(QLatin1Char('.')) + 1);
    if (extension == QLatin1String("pdf"))
        return DrivePreviewKind::pdf;
    static const QStringList images{QStringLiteral("png"),  QStringLiteral("jpg"),
                                    QStringLiteral("jpeg"), QStringLiteral("gif"),
                                    QStringLiteral("webp"), QStringLiteral("bmp")};
    return images.contains(extension) ? DrivePreviewKind::image : DrivePreviewKind::none;
}

QString drivePreviewUnavailable() {
    return QStringLiteral("Anteprima non disponibile per questo file.");
}

QCoro::Task<QByteArray> downloadDriveFile(ApiClient* client, DriveFileRef file) {
    const bool google = file.provider == QStringLiteral("google-drive");
    // A missing id or path does not stop the request: it is sent with an empty value. An unset
    // provider compares unequal to the Google word and so takes the path branch.
    const ApiQuery query{
        google ? ApiQuery::value_type{QStringLiteral("fileId"), file.fileId.value_or(QString())}
               : ApiQuery::value_type{QStringLiteral("path"), file.path.value_or(QString())}};
    QCoro::Task<QByteArray> request = client->bytes(
        drivePaths::drive(google, file.accountId, QStringLiteral("/download")), query);
    co_return co_await std::move(request);
}

DrivePreview::DrivePreview(kit::ProviderContainer& container, DriveFileRef file, QWidget* parent)
    : QWidget(parent), file_(std::move(file)) {
    setObjectName(QStringLiteral("drivePreview"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The layout and the first spinner must exist before load(), which runs at once up to its
    // first wait. The task object can be dropped here because a QCoro task goes on without being
    // awaited.
    rebuild();
    QCoro::Task<> loading = load(container);
    Q_UNUSED(loading);
}

DrivePreview::~DrivePreview() = default;

QSize DrivePreview::sizeHint() const {
    // window() returns the widget itself while it has no window around it. In a window 800 high
    // the hint is 800 * 0.7 = 560.
    const QWidget* top = window();
    const int height = top != this ? int(top->height() * kHeightShare) : kPreviewFallbackHeight;
    return {int(kMaxWidth), height};
}

// `container` is used only before the first wait, so the reference need not stay valid for the
// length of the download.
QCoro::Task<> DrivePreview::load(kit::ProviderContainer& container) {
    const QPointer<DrivePreview> self(this);
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<QByteArray> download =
            downloadDriveFile(container.read(apiClientProvider), file_);
        bytes = co_await std::move(download);
    } catch (const std::exception&) {
        bytes.reset();
    }
    if (!self)
        co_return;
    // A route that has already closed needs no redraw. With no route at all, outside a dialog, the
    // result is still shown.
    if (const VDialogRoute* route = VDialogRoute::of(this); route && !route->isOpen())
        co_return;
    // The test is whether a value arrived, not whether it has content: an empty file counts as
    // downloaded.
    if (bytes)
        fileBytes_ = std::move(bytes);
    else
        failed_ = true;
    rebuild();
}

void DrivePreview::rebuild() {
    kit::discardItems(layout_);
    // There is no loading flag here: neither failed nor holding bytes means that the download is
    // still running. Failure is tested first, as it leaves no bytes either.
    QWidget* body = failed_       ? unavailable()
                    : !fileBytes_ ? spinner()
                                  : shown(*fileBytes_, file_.name);
    layout_->addWidget(body);
}

QCoro::Task<> showDriveFilePreview(QWidget* context, DriveFileRef file) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    // The builder owns its copy of the file and lives in this coroutine's frame until the dialog
    // closes. The container is held by reference and must outlast the dialog.
    const VDialogBuilder builder = [&container, file = std::move(file)](VDialogRoute&) {
        return new VDialogFrame({.title = file.name,
                                 .body = new DrivePreview(container, file),
                                 .maxWidth = DrivePreview::kMaxWidth});
    };
    QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(context, builder);
    co_await std::move(dialog);
}

OnedriveFilePreview::OnedriveFilePreview(qint64 accountId, QString path, QString fileName,
                                         QWidget* parent)
    : QWidget(parent),
      accountId_(accountId),
      path_(std::move(path)),
      fileName_(std::move(fileName)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

OnedriveFilePreview::~OnedriveFilePreview() = default;

void OnedriveFilePreview::expand() {
    // A second call while open would start another download of the same file.
    if (expanded_)
        return;
    // Set before load(), whose first rebuild() draws the box and its spinner only when this is
    // true.
    expanded_ = true;
    QCoro::Task<> loading = load();
    Q_UNUSED(loading);
}

void OnedriveFilePreview::collapse() {
    expanded_ = false;
    loading_ = false;
    failed_ = false;
    fileBytes_.reset();
    // Makes a download still under way fail its check in load(), so it cannot put bytes back into
    // a folded preview.
    ++opening_;
    rebuild();
}

QCoro::Task<> OnedriveFilePreview::load() {
    const QPointer<OnedriveFilePreview> self(this);
    // Opening, folding and opening again gives 1, 2 and 3: the first download comes back holding
    // 1, finds 3 and is dropped.
    const int opening = ++opening_;
    loading_ = true;
    failed_ = false;
    fileBytes_.reset();
    rebuild();
    std::optional<QByteArray> bytes;
    try {
        // Read inside the try, so failing to get the client ends in the unavailable text just like
        // a failed download.
        ApiClient* client = kit::ProviderScope::of(this).read(apiClientProvider);
        QCoro::Task<QByteArray> download = downloadDriveFile(
            client,
            {.accountId = accountId_, .path = path_, .provider = QStringLiteral("onedrive")});
        bytes = co_await std::move(download);
    } catch (const std::exception&) {
        bytes.reset();
    }
    if (!self || opening != opening_)
        co_return;
    if (bytes)
        fileBytes_ = std::move(bytes);
    else
        failed_ = true;
    // Must be cleared before rebuild(), since previewBody() tests it first and would draw the
    // spinner again.
    loading_ = false;
    rebuild();
}

// Builds a new widget at each call, because the box and the full-window view cannot share one. The
// caller places it in a parent.
QWidget* OnedriveFilePreview::previewBody() const {
    if (loading_)
        return spinner();
    if (!failed_ && fileBytes_)
        return shown(*fileBytes_, fileName_);
    return unavailable();
}

void OnedriveFilePreview::openFullScreen() {
    // Taken from the window this preview sits in: 900 high gives 760, while one under 140 gives 0
    // instead of a negative height.
    const int height = std::max(0, window()->height() - kFullHeightMargin);
    const VDialogBuilder builder = [this, height](VDialogRoute&) {
        QWidget* body = previewBody();
        body->setFixedHeight(height);
        return new VFullScreenFrame({.title = fileName_, .body = body, .maxWidth = kFullMaxWidth});
    };
    QCoro::Task<std::optional<bool>> dialog = showVFull<bool>(this, builder);
    Q_UNUSED(dialog);
}

void OnedriveFilePreview::rebuild() {
    kit::discardItems(layout_);
    content_ = nullptr;
    if (!expanded_) {
        auto* open = new VButton({.keepLabel = true,
                                  .onPressed = [this] { expand(); },
                                  .label = QStringLiteral("Visualizza e verifica"),
                                  .icon = lucide::kEye,
                                  .variant = VVariant::outline,
                                  .size = VSize::sm});
        content_ = Row{open, Spacer()}.build();
        layout_->addWidget(content_);
        return;
    }
    auto* name = new ToneText(fileName_, {.pixelSize = 12,
                                          .maxLines = 1,
                                          .colour = tone::muted,
                                          .wrap = QTextOption::NoWrap,
                                          .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    name->setObjectName(QStringLiteral("fileName"));
    // Ignoring the text's natural width lets a long name shrink in its row instead of pushing the
    // two buttons out or widening the panel.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* full = new VButton({.keepLabel = true,
                              .onPressed = [this] { openFullScreen(); },
                              .label = QStringLiteral("Schermo intero"),
                              .icon = lucide::kExpand,
                              .variant = VVariant::ghost,
                              .size = VSize::sm});
    auto* fold = new VIconButton({.icon = lucide::kX,
                                  .onPressed = [this] { collapse(); },
                                  .tooltip = QStringLiteral("Chiudi anteprima"),
                                  .size = 28,
                                  .iconSize = 14});
    auto* box = new PreviewBox;
    box->setContent(previewBody());
    content_ = Column{spacing(8), Row{spacing(6), Flex(1, name), full, fold}, box}.build();
    layout_->addWidget(content_);
}

}  // namespace vellutara
