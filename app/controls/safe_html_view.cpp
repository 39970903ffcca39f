#include "controls/safe_html_view.h"

#include "controls/embedded_pictures.h"
#include "controls/field_box_look.h"
#include "controls/html_filter.h"
#include "controls/link_target.h"
#include "controls/readable_text_access.h"
#include "controls/v_dialog.h"
#include "controls/v_tooltip.h"
#include "core/api_client.h"
#include "core/picture_decode.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/scoped_value.h"

#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <variant>

namespace vellutara {
namespace {

// The widest a link's tip is, and its room from the window's edges.
constexpr qreal kLinkTipWidth = 440;
constexpr qreal kLinkTipRoom = 16;
// A link's text read for the address it names: no address is longer.
constexpr qsizetype kLinkTextRead = 2048;
// The characters of a host a question names, cut in its middle beyond them.
constexpr int kQuestionHostCharacters = 60;
constexpr int kAnswerHostCharacters = 28;

// The address a link opens cut to `width`: its host whole where it leaves room, the rest cut
// in its middle; a host too long for the width cut from its start, so that the name that
// owns it stays.
QString linkTipText(const QUrl& url, qreal width) {
    const QString text = linkTargetText(url);
    const QFontMetricsF metrics(VTooltip::textFont());
    const qsizetype authority = text.indexOf(u"://");
    if (authority < 0)
        return kit::elidedLine(metrics, text, Qt::ElideMiddle, width);
    qsizetype pathAt = authority + 3;
    while (pathAt < text.size() && text[pathAt] != u'/' && text[pathAt] != u'?' &&
           text[pathAt] != u'#')
        ++pathAt;
    const QString head = text.first(pathAt);
    const qreal headWidth = metrics.horizontalAdvance(kit::lineReach(head, Qt::ElideLeft, width));
    if (headWidth <= width * 0.6)
        return head +
               kit::elidedLine(metrics, text.sliced(pathAt), Qt::ElideMiddle, width - headWidth);
    const QString tail = pathAt < text.size() ? QStringLiteral("/…") : QString();
    return kit::elidedLine(metrics, head, Qt::ElideLeft, width - metrics.horizontalAdvance(tail)) +
           tail;
}

// Widths remembered by heightForWidth before the memory starts again.
constexpr qsizetype kRememberedHeights = 64;
// The filtered texts kept, counted in characters of the texts given: a few megabytes.
constexpr qsizetype kFilteredCharacters = 1 << 20;

// The longest encoded picture that may decode within kMaxImageBytes: base64 takes four
// characters for three bytes, plus room for the line breaks mails put in.
constexpr qsizetype kMaxEncodedImage =
    SafeHtmlView::kMaxImageBytes / 3 * 4 + SafeHtmlView::kMaxImageBytes / 16;
// A run of text with no blank, quote, bracket or parenthesis longer than this can only be an
// embedded picture too large to show.
constexpr qsizetype kMaxRunLength = kMaxEncodedImage + 256;

// What a refused image is answered with. Not null: QTextDocument reads a file of that name
// when a loader answers nothing, and its image handler tries once more on a null picture.
QPixmap blankImage() {
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    return blank;
}

// The width pictures are fitted to while the view has none of its own yet.
constexpr int kUnlaidPictureWidth = 720;
// Left beside a fitted picture: the pictures arriving make the page taller, and the scroll bar
// that then comes takes its width from the column they were fitted to.
constexpr int kPictureWidthReserve = 24;
// How long the column rests at a width before its pictures are fitted to it.
constexpr int kRefitRestMs = 120;
// The widest a refused picture's text is set.
constexpr int kRefusalWidth = 360;
constexpr int kRefusalPadding = 10;

// The bytes of a "data:image/…" address; unreadable when it is another kind or malformed, too
// large past kMaxImageBytes. Sizes are judged on the encoded text before decoding. Read on the
// pool: the text of one picture runs to megabytes.
std::variant<QByteArray, PictureRefusal> dataImageBytes(const QUrl& url) {
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype comma = path.indexOf(u',');
    if (comma < 0)
        return PictureRefusal::unreadable;
    const QList<QStringView> header = QStringView(path).first(comma).split(u';');
    if (!header.first().trimmed().startsWith(u"image/", Qt::CaseInsensitive))
        return PictureRefusal::unreadable;
    const bool base64 = std::any_of(header.begin() + 1, header.end(), [](QStringView part) {
        return part.trimmed().compare(u"base64", Qt::CaseInsensitive) == 0;
    });
    if (path.size() - comma - 1 > kMaxEncodedImage)
        return PictureRefusal::tooLarge;
    QByteArray bytes = QByteArray::fromPercentEncoding(path.sliced(comma + 1).toLatin1());
    if (base64)
        bytes = QByteArray::fromBase64(bytes);
    if (bytes.size() > SafeHtmlView::kMaxImageBytes)
        return PictureRefusal::tooLarge;
    return bytes;
}

}  // namespace

SafeHtmlView::SafeHtmlView(QWidget* parent) : QTextBrowser(parent) {
    // Read as the text it shows, never with the marks Qt keeps for frames and pictures.
    setReadableTextAccess(this);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFitsContent(true);
    setPictures(nullptr);
    refit_.setSingleShot(true);
    refit_.setInterval(kRefitRestMs);
    connect(&refit_, &QTimer::timeout, this, &SafeHtmlView::refitPictures);
    const VTokens& paper = VTokens::light();
    refusalFill_ = paper.muted;
    refusalInk_ = paper.mutedForeground;
    refusalEdge_ = paper.border;
    connect(this, &QTextBrowser::anchorClicked, this, &SafeHtmlView::activateLink);
    // The tip stands over a spot that takes no input where the link is, and follows it.
    linkSpot_ = new QWidget(viewport());
    linkSpot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    linkSpot_->setFocusPolicy(Qt::NoFocus);
    linkSpot_->hide();
    linkTip_ = new VTooltip(QString(), linkSpot_);
    connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            &SafeHtmlView::showLinkTip);
    followTokens(this, [this](const VTokens& tokens) { applyTokens(tokens); });
}

SafeHtmlView::~SafeHtmlView() = default;

void SafeHtmlView::setHtml(const QString& html) {
    const QString previous = shown_;
    // Lists rebind their rows to the same few texts over and over as they scroll; the filter is
    // a function of the text alone, so each is read once. Costs are in characters.
    static QCache<QString, QString> filtered(kFilteredCharacters);
    if (const QString* known = filtered.object(html)) {
        shown_ = *known;
    } else {
        shown_ = html::filteredMailHtml(html, kMaxRunLength);
        filtered.insert(html, new QString(shown_), std::max<qsizetype>(html.size(), 1));
    }
    // A view's own pictures are its content's; shared ones go on with the mail.
    if (ownsPictures_ && shown_ != previous)
        setPictures(nullptr);
    rebuild();
}

void SafeHtmlView::setInlineParts(QHash<QString, QByteArray> parts) {
    parts_.clear();
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        QString id = part.key().trimmed();
        if (id.startsWith(u'<') && id.endsWith(u'>'))
            id = id.sliced(1, id.size() - 2);
        parts_.insert(id, part.value());
    }
    if (ownsPictures_)
        setPictures(nullptr);
    if (!shown_.isEmpty())
        rebuild();
}

void SafeHtmlView::setPictures(std::shared_ptr<EmbeddedPictures> pictures) {
    if (pictures_)
        pictures_->disconnect(this);
    ownsPictures_ = !pictures;
    pictures_ = pictures ? std::move(pictures) : std::make_shared<EmbeddedPictures>();
    arrived_.clear();
    followPictures();
}

void SafeHtmlView::followPictures() {
    connect(pictures_.get(), &EmbeddedPictures::arrived, this, [this](const QUrl& address) {
        if (!asked_.contains(address))
            return;
        // Pictures arriving together are laid out together.
        if (arrived_.isEmpty())
            QMetaObject::invokeMethod(this, &SafeHtmlView::showArrivedPictures,
                                      Qt::QueuedConnection);
        arrived_.insert(address);
    });
}

void SafeHtmlView::showArrivedPictures() {
    if (arrived_.isEmpty())
        return;
    QTextDocument* shown = document();
    // Only the lines holding them are laid out again.
    int from = -1;
    int to = -1;
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat() || !arrived_.contains(QUrl(format.toImageFormat().name())))
                continue;
            from = from < 0 ? fragment.position() : std::min(from, fragment.position());
            to = std::max(to, fragment.position() + fragment.length());
        }
    }
    for (const QUrl& address : std::as_const(arrived_))
        shown->addResource(QTextDocument::ImageResource, address, decodedImage(address));
    arrived_.clear();
    if (from >= 0)
        shown->markContentsDirty(from, to - from);
    measure_.reset();
    heights_.clear();
    viewport()->update();
    syncHeight();
}

void SafeHtmlView::setFitsContent(bool fits) {
    fitsContent_ = fits;
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QSizePolicy policy(fits ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                       fits ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    policy.setHeightForWidth(fits);
    setSizePolicy(policy);
    lastHeight_ = -1;
    updateGeometry();
    syncHeight();
}

int SafeHtmlView::contentHeight() const {
    return heightForWidth(width());
}

bool SafeHtmlView::isOpenableLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"http")
        return isLoopbackUrl(url);
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return false;
}

void SafeHtmlView::setLinkRule(std::function<bool(const QUrl&)> opens) {
    linkRule_ = std::move(opens);
}

QString SafeHtmlView::linkTextAt(int position, const QString& href) const {
    if (href.isEmpty())
        return {};
    // The link's fragments follow one another in its block; a link of another address, or
    // text that is none, ends it.
    const QTextBlock block = document()->findBlock(position);
    QString text;
    bool covers = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (!format.isAnchor() || format.anchorHref() != href) {
            if (covers)
                break;
            text.clear();
            continue;
        }
        if (text.size() < kLinkTextRead)
            text += fragment.text().first(std::min<qsizetype>(fragment.length(), kLinkTextRead));
        covers = covers || (fragment.position() <= position &&
                            position <= fragment.position() + fragment.length());
    }
    return covers ? text : QString();
}

QString SafeHtmlView::selectedLink() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return {};
    // A cursor's format is that of the character before it: the selection's first one is read.
    QTextCursor first(document());
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat().isAnchor() ? first.charFormat().anchorHref() : QString();
}

QString SafeHtmlView::elsewhereMessage(const LinkElsewhere& hosts) {
    return QStringLiteral(
               "Il testo del collegamento mostra %1, ma il collegamento porta a %2. Aprilo "
               "solo se ti fidi del mittente.")
        .arg(shortenedHost(hosts.shown, kQuestionHostCharacters),
             shortenedHost(hosts.target, kQuestionHostCharacters));
}

QString SafeHtmlView::elsewhereOpenLabel(const LinkElsewhere& hosts) {
    return QStringLiteral("Apri %1").arg(shortenedHost(hosts.target, kAnswerHostCharacters));
}

void SafeHtmlView::activateLink(const QUrl& url) {
    hideLinkTip();
    if (!(linkRule_ ? linkRule_(url) : isOpenableLink(url))) {
        Q_EMIT linkRefused(url);
        return;
    }
    // The link the pointer released on, or the one the keyboard selected.
    int position = 0;
    QString href;
    if (releasedAt_) {
        href = anchorAt(*releasedAt_);
        position = cursorForPosition(*releasedAt_).position();
    } else {
        position = textCursor().selectionStart();
        href = selectedLink();
    }
    const std::optional<LinkElsewhere> elsewhere =
        linkLeadsElsewhere(linkTextAt(position, href), url);
    if (!elsewhere) {
        Q_EMIT linkActivated(url);
        return;
    }
    if (!asking_)
        askBeforeOpening(url, elsewhere->shown, elsewhere->target);
}

QCoro::Task<> SafeHtmlView::askBeforeOpening(QUrl url, QString shown, QString target) {
    const QPointer<SafeHtmlView> self(this);
    asking_ = true;
    const LinkElsewhere hosts{shown, target};
    QCoro::Task<bool> asking =
        showVConfirm(this, elsewhereOpenLabel(hosts), elsewhereMessage(hosts), elsewhereTitle());
    const bool open = co_await std::move(asking);
    if (!self)
        co_return;
    self->asking_ = false;
    if (open)
        Q_EMIT self->linkActivated(url);
}

void SafeHtmlView::showLinkTip(const QUrl& href) {
    if (href.isEmpty()) {
        hideLinkTip();
        return;
    }
    QRect spot;
    // The pointer's link, or the one the keyboard went to while the pointer rests elsewhere.
    if (pointerAt_ && QUrl(anchorAt(*pointerAt_)) == href) {
        const QRect line = cursorRect(cursorForPosition(*pointerAt_));
        spot = QRect(pointerAt_->x(), line.top(), 1, line.height());
    } else {
        QTextCursor start = textCursor();
        start.setPosition(start.selectionStart());
        spot = cursorRect(start);
    }
    const qreal width = std::min(kLinkTipWidth, window()->width() - 2 * kLinkTipRoom);
    linkSpot_->setGeometry(spot);
    linkSpot_->show();
    const QString message = linkTipText(href, std::max<qreal>(width, 80));
    if (linkTip_->message() == message && linkTip_->state() != VTooltip::State::Idle)
        return;
    linkTip_->setMessage(message);
    linkTip_->show();
}

void SafeHtmlView::hideLinkTip() {
    linkTip_->hide();
    linkSpot_->hide();
}

bool SafeHtmlView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
            pointerAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        case QEvent::MouseButtonRelease: {
            releasedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            const bool handled = QTextBrowser::viewportEvent(event);
            releasedAt_.reset();
            return handled;
        }
        case QEvent::Leave:
            pointerAt_.reset();
            hideLinkTip();
            break;
        case QEvent::Wheel:
            hideLinkTip();
            break;
        default:
            break;
    }
    return QTextBrowser::viewportEvent(event);
}

bool SafeHtmlView::focusNextPrevChild(bool next) {
    // Tab goes from link to link, selecting each, and says so with no signal of its own.
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    const QString href = moved && hasFocus() ? selectedLink() : QString();
    if (href.isEmpty())
        hideLinkTip();
    else
        showLinkTip(QUrl(href));
    return moved;
}

void SafeHtmlView::focusOutEvent(QFocusEvent* event) {
    QTextBrowser::focusOutEvent(event);
    if (!pointerAt_)
        hideLinkTip();
}

int SafeHtmlView::heightForWidth(int width) const {
    if (const auto known = heights_.constFind(width); known != heights_.cend())
        return *known;
    const QMargins margins = contentsMargins();
    const int textWidth = std::max(1, width - margins.left() - margins.right());
    // Asked at the width the view is laid out at (a list row measured after a new text): the
    // shown document answers, rather than a second copy parsed and laid out beside it.
    const QTextDocument* shown = document();
    if (qFuzzyCompare(shown->textWidth(), qreal(textWidth)))
        return remember(width, shown->size(), textWidth);
    if (!measure_) {
        // A child of the view, so that what it loads comes through loadResource as well.
        measure_ = std::make_unique<QTextDocument>(const_cast<SafeHtmlView*>(this));
        measure_->setDefaultFont(font());
        measure_->setDefaultStyleSheet(styleSheet_);
        measure_->setDefaultTextOption(document()->defaultTextOption());
        measure_->setDocumentMargin(0);
        measure_->setHtml(shown_);
    }
    measure_->setTextWidth(textWidth);
    return remember(width, measure_->size(), textWidth);
}

int SafeHtmlView::remember(int width, QSizeF size, int textWidth) const {
    const QMargins margins = contentsMargins();
    int height = int(std::ceil(size.height())) + margins.top() + margins.bottom();
    // Content wider than the view (a mail's fixed-width table) scrolls sideways.
    if (size.width() > textWidth + 0.5)
        height += horizontalScrollBar()->sizeHint().height();
    if (heights_.size() >= kRememberedHeights)
        heights_.clear();
    heights_.insert(width, height);
    return height;
}

QSize SafeHtmlView::sizeHint() const {
    if (!fitsContent_)
        return QTextBrowser::sizeHint();
    const int width = this->width() > 0 ? this->width() : QTextBrowser::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize SafeHtmlView::minimumSizeHint() const {
    return fitsContent_ ? QSize(0, 0) : QTextBrowser::minimumSizeHint();
}

QVariant SafeHtmlView::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource)
        return decodedImage(name);
    // Style sheets (<link>, @import) and anything else: an empty text, which the document
    // takes as loaded and never looks for on disk.
    return QString();
}

void SafeHtmlView::doSetSource(const QUrl&, QTextDocument::ResourceType) {}

void SafeHtmlView::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure_.reset();
        heights_.clear();
        syncHeight();
    }
}

void SafeHtmlView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    syncHeight();
    if (!asked_.isEmpty() && event->size().width() != event->oldSize().width())
        refit_.start();
}

void SafeHtmlView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    syncHeight();
}

void SafeHtmlView::setOnPaper(bool onPaper) {
    if (onPaper == onPaper_)
        return;
    onPaper_ = onPaper;
    // Off paper, before the view has a theme above it, the theme is applied when it has one.
    if (onPaper_)
        applyTokens(VTokens::light());
    else if (const VTokens* tokens = kit::ScopedValue<VTokens>::find(this))
        applyTokens(*tokens);
}

void SafeHtmlView::applyTokens(const VTokens& tokens) {
    const VTokens& shownTokens = onPaper_ ? VTokens::light() : tokens;
    const VToolkitTheme theme = buildToolkitTheme(shownTokens);
    refusalFill_ = shownTokens.muted;
    refusalInk_ = shownTokens.mutedForeground;
    refusalEdge_ = shownTokens.border;
    setPalette(theme.palette);
    setFont(theme.textFont);
    // Links are drawn in the application palette's colour unless a style sheet says otherwise.
    const QString styleSheet = QStringLiteral("a[href] { color: %1; }")
                                   .arg(theme.palette.color(QPalette::Link).name(QColor::HexRgb));
    if (styleSheet == styleSheet_)
        return;
    styleSheet_ = styleSheet;
    if (!shown_.isEmpty())
        rebuild();
}

void SafeHtmlView::rebuild() {
    measure_.reset();
    heights_.clear();
    asked_.clear();
    arrived_.clear();
    document()->setDefaultStyleSheet(styleSheet_);
    document()->setDocumentMargin(0);
    QTextBrowser::setHtml(shown_);
    // Heights asked while the old content was being replaced describe neither content.
    heights_.clear();
    measure_.reset();
    // A block's layout drops its shaped glyphs once laid out unless told to keep them, and every
    // repaint (each scroll step of a transcript) would shape the whole text again.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    syncHeight();
}

QVariant SafeHtmlView::decodedImage(const QUrl& url) {
    EmbeddedPictures::Bytes bytes;
    if (url.scheme() == u"data") {
        bytes = [url] {
            return dataImageBytes(url);
        };
    } else if (url.scheme() == u"cid") {
        const auto part = parts_.constFind(url.path(QUrl::FullyDecoded));
        if (part == parts_.cend())
            return blankImage();
        bytes = [part = *part]() -> std::variant<QByteArray, PictureRefusal> {
            if (part.size() > kMaxImageBytes)
                return PictureRefusal::tooLarge;
            return part;
        };
    } else {
        return blankImage();
    }
    asked_.insert(url);
    const EmbeddedPictures::Picture& picture = pictures_->ask(
        url, std::move(bytes), QSize(pictureWidth(), kMaxPictureHeight), devicePixelRatioF());
    switch (picture.state) {
        case EmbeddedPictures::State::pending:
            break;
        case EmbeddedPictures::State::shown:
            return picture.pixmap;
        case EmbeddedPictures::State::refused:
            return refusalPicture(picture.refusal);
    }
    return blankImage();
}

int SafeHtmlView::pictureWidth() const {
    return viewport()->width() > kPictureWidthReserve * 4
               ? viewport()->width() - kPictureWidthReserve
               : kUnlaidPictureWidth;
}

void SafeHtmlView::refitPictures() {
    const QSize box(pictureWidth(), kMaxPictureHeight);
    for (const QUrl& address : std::as_const(asked_))
        pictures_->refit(address, box, devicePixelRatioF());
}

QPixmap SafeHtmlView::refusalPicture(const QString& text) const {
    const QFont font = interFont(text_size::kSmall);
    const int viewWidth = viewport()->width() > 0 ? viewport()->width() : kRefusalWidth;
    const int width = std::min(viewWidth, kRefusalWidth);
    const int textWidth = std::max(1, width - 2 * kRefusalPadding);
    const QRect textBox =
        QFontMetrics(font).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text);
    const QSize size(width, textBox.height() + 2 * kRefusalPadding);
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(refusalEdge_, 1));
    painter.setBrush(refusalFill_);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
    painter.setFont(font);
    painter.setPen(refusalInk_);
    painter.drawText(QRect(kRefusalPadding, kRefusalPadding, textWidth, textBox.height()),
                     Qt::TextWordWrap, text);
    return picture;
}

void SafeHtmlView::syncHeight() {
    // A hidden view is not at its final width yet: measuring there would be wasted.
    if (!fitsContent_ || !isVisible())
        return;
    const int height = contentHeight();
    if (height == lastHeight_)
        return;
    lastHeight_ = height;
    updateGeometry();
    Q_EMIT contentHeightChanged(height);
}

}  // namespace vellutara
