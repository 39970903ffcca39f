/*
 * Covers the window with a card that offers a newer release: its version, notes, address and
 * buttons. A press on install marks the attempt busy and starts a coroutine that runs the download
 * action from UpdateActions; its progress reports and its outcome come back through setProgress
 * and finishInstall. Those methods change busy_, progress_ and error_, and refresh then brings the
 * widgets in line, showing either the progress block or the buttons. The card sits in a stage
 * without a layout, so placeCard sizes and centres it by hand. The overlay does not remove itself:
 * later_ calls a function it was given.
 */
#include "widgets/update_overlay.h"

#include "build_config.h"

#include "controls/accessible_role.h"
#include "controls/brand_icon_tile.h"
#include "controls/field_box_look.h"
#include "controls/fixed_colours.h"
#include "controls/v_button.h"
#include "core/aurora.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "models/app_error.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr int kTileSize = 46;
constexpr double kUpdateTitlePixels = 17.0;
constexpr double kVersionPixels = 13.0;
constexpr double kNotesPixels = 13.5;
constexpr double kNotesLineHeight = 1.4;
constexpr double kLinkPixels = 12.5;
constexpr double kUpdateStatusPixels = 12.5;
constexpr double kErrorPixels = 13.0;
// A download that has begun but reported 0 still shows 2 % of the bar, which tells it apart from
// no progress.
constexpr double kMinimumFill = 0.02;
constexpr char32_t kDownloadGlyph = lucide::kDownload;
constexpr char32_t kExternalGlyph = lucide::kExternalLink;

using TokenColour = QColor (*)(const VTokens&);
// "Inter" at a pixel size for `widget`'s screen; 13.5 and 12.5 are not whole pixels.
QFont textFont(const QWidget* widget, double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(pixels * 72.0 / std::max(1, widget->logicalDpiY()));
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// Plain text in a colour of the tokens, recoloured when they change.
QLabel* toneLabel(const QString& text, double pixels, QFont::Weight weight, TokenColour colour,
                  bool wrap = false) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(label, pixels, weight));
    label->setText(text);
    label->setWordWrap(wrap);
    followTokens(label, [label, colour](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour(tokens));
        label->setPalette(palette);
    });
    return label;
}

// The release notes as plain text at a line height of 1.4 of the font size.
class NotesText : public QWidget {
public:
    explicit NotesText(const QString& notes) {
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(notes);
        setFont(textFont(this, kNotesPixels));
        document_.setDocumentMargin(0);
        document_.setDefaultFont(font());
        // Plain text shows any markup in the notes as typed. The block format has to be merged
        // after this call, because setting the text replaces the blocks.
        document_.setPlainText(notes);
        QTextCursor cursor(&document_);
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        // FixedHeight takes pixels, so the factor is multiplied out with the size the font
        // resolves to: 14 pixels give a line of 19.6.
        format.setLineHeight(kNotesLineHeight * QFontInfo(font()).pixelSize(),
                             QTextBlockFormat::FixedHeight);
        cursor.mergeBlockFormat(format);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QString text() const { return document_.toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    // Lays the document out at the asked width and leaves it so, which is why document_ is mutable
    // and why paintEvent sets the real width again.
    int heightForWidth(int width) const override {
        document_.setTextWidth(width);
        return int(std::ceil(document_.size().height()));
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        document_.setTextWidth(width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, VThemeScope::of(this).foreground);
        document_.documentLayout()->draw(&painter, context);
    }

private:
    mutable QTextDocument document_;
};

// The notes in a box at most 140 high that scrolls vertically once they pass it.
class NotesBox : public QScrollArea {
public:
    explicit NotesBox(const QString& notes) : text_(new NotesText(notes)) {
        setObjectName(QStringLiteral("update-notes"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        setWidget(text_);
        // setWidget turns the background of the notes on; the card shows through them.
        text_->setAutoFillBackground(false);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Notes 90 high get a box of 90; notes 400 high get 140 and the scroll bar.
        return std::min(UpdateOverlay::kNotesMaxHeight, text_->heightForWidth(width));
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    NotesText* text_;
};

}  // namespace

// UpdateLink

UpdateLink::UpdateLink(QString url, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), onTap_(std::move(onTap)) {
    setAccessibleRole(this, QAccessible::Link);
    // The whole address, also when the painted lines cut it.
    setAccessibleName(url_);
    setFont(textFont(this, kLinkPixels));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Splits the address into at most kMaxLines lines for a width. Both heightForWidth and paintEvent
// rely on it, so the height asked for matches what is drawn. An empty address or a width of 0
// gives no lines.
QStringList UpdateLink::linesFor(int width) const {
    QStringList lines;
    if (url_.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(url_, font());
    QTextOption option;
    // An address has no blanks: it breaks where the line is full.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (lines.size() < kMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line is read: it decides how many characters the line
        // holds.
        line.setLineWidth(width);
        lines << url_.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Characters left over join the last line, which is then cut with an ellipsis. If the allowed
    // lines hold 80 of 100 characters, the last 20 are appended to the final line so that the cut
    // has something to remove.
    if (consumed < url_.size() && !lines.isEmpty()) {
        const QString rest = lines.last() + url_.mid(consumed);
        lines.last() = kit::elidedLine(QFontMetrics(font()), rest, Qt::ElideRight, width);
    }
    return lines;
}

int UpdateLink::heightForWidth(int width) const {
    const int count = std::max<int>(1, int(linesFor(width).size()));
    return count * QFontMetrics(font()).lineSpacing();
}

QSize UpdateLink::sizeHint() const {
    // Asks for the whole address on one line; with the zero minimum width below, a narrower card
    // makes it wrap through heightForWidth instead.
    return {QFontMetrics(font()).horizontalAdvance(url_), QFontMetrics(font()).lineSpacing()};
}

QSize UpdateLink::minimumSizeHint() const {
    return {0, QFontMetrics(font()).lineSpacing()};
}

void UpdateLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(tone::link(VThemeScope::of(this)));
    const QFontMetrics metrics(underlined);
    int top = 0;
    for (const QString& line : linesFor(width())) {
        painter.drawText(QRect(0, top, width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += metrics.lineSpacing();
    }
    if (hasFocus()) {
        QColor ring = VThemeScope::of(this).ring;
        painter.setPen(QPen(ring, 1.0));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void UpdateLink::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the link does nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onTap_) {
        onTap_();
    }
    QWidget::mouseReleaseEvent(event);
}

void UpdateLink::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        onTap_) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// UpdateProgressBar

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent) {
    setAccessibleRole(this, QAccessible::ProgressBar);
    setAccessibleName(QStringLiteral("Avanzamento del download"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Maps a report to the part filled: none or NaN to 0, 0.0 to 0.02, 0.5 to itself, 1.3 to 1. NaN
// needs its own test, since std::clamp would hand it through.
double UpdateProgressBar::fillFraction(std::optional<double> progress) {
    if (!progress || std::isnan(*progress))
        return 0.0;
    return std::clamp(*progress, kMinimumFill, 1.0);
}

void UpdateProgressBar::setProgress(std::optional<double> progress) {
    // Compared after the mapping: reports of 0.00 and 0.01 both fill 0.02, so the second causes no
    // repaint.
    const double next = fillFraction(progress);
    if (next == fraction_)
        return;
    fraction_ = next;
    update();
}

QSize UpdateProgressBar::sizeHint() const {
    return {120, kHeight};
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), kHeight);
    const QPainterPath shape = squircle(track, kRadius);
    painter.fillPath(shape, fixed::updateTrack(tokens.isDark));
    if (fraction_ <= 0.0)
        return;
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, width() * fraction_, kHeight), tokens.primary);
}

// UpdateOverlay

QString UpdateOverlay::versionLine(const QString& version) {
    return QStringLiteral("Vellutara ") + version + QStringLiteral(" (hai la ") +
           QString::fromLatin1(build::kVersion) + QStringLiteral(")");
}

QString UpdateOverlay::statusText(double progress) {
    if (progress >= 1.0)
        return QStringLiteral("Avvio l’installazione: l’app si riapre da sola…");
    // NaN gets past the test above, as it compares false, and std::max would keep it, so it is
    // turned to 0 here. A negative value also reads 0 %, and 0.424 reads 42 %.
    const double shown = std::isnan(progress) ? 0.0 : std::max(progress, 0.0);
    return QStringLiteral("Scarico l’aggiornamento… ") + QString::number(std::lround(shown * 100)) +
           QStringLiteral("%");
}

QString UpdateOverlay::downloadFailedText() {
    return QStringLiteral(
        "Download non riuscito. Controlla la connessione e riprova, oppure apri il link.");
}

QString UpdateOverlay::failureText(const QString& failure) {
    // The prefix decides what the user reads: a message that begins with “Il file” is shown as it
    // is, and others become the general sentence. A message reworded without that start would no
    // longer reach the card.
    return failure.startsWith(QStringLiteral("Il file")) ? failure : downloadFailedText();
}

UpdateOverlay::UpdateOverlay(AppRelease release, std::function<void()> onLater,
                             UpdateActions actions, QWidget* parent)
    : QWidget(parent),
      release_(std::move(release)),
      onLater_(std::move(onLater)),
      actions_(std::move(actions)) {
    setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleName(QStringLiteral("Nuova versione disponibile"));

    // Notes made up of blanks count as none: no box is built and the gap before it is left out
    // too.
    const QString notes = release_.notes.trimmed();
    if (!notes.isEmpty())
        notesBox_ = new NotesBox(notes);
    link_ = new UpdateLink(release_.url, [this] { openPage(); });
    bar_ = new UpdateProgressBar;
    status_ = toneLabel(QString(), kUpdateStatusPixels, QFont::Normal, tone::muted, true);
    errorLabel_ = toneLabel(QString(), kErrorPixels, QFont::Normal, tone::destructive, true);
    install_ = new VButton({.keepLabel = true,
                            .onPressed = [this] { install(); },
                            .label = QStringLiteral("Aggiorna ora"),
                            .icon = kDownloadGlyph,
                            .variant = VVariant::primary,
                            .size = VSize::normal,
                            .expand = true});
    openLink_ = new VButton({.keepLabel = true,
                             .onPressed = [this] { openPage(); },
                             .label = QStringLiteral("Apri il link"),
                             .icon = kExternalGlyph,
                             .variant = VVariant::outline,
                             .size = VSize::sm,
                             .expand = true});
    // A mandatory release gets no button to put it off, so onLater_ cannot be reached from the
    // card.
    if (!release_.mandatory) {
        later_ = new VButton({.keepLabel = true,
                              .onPressed =
                                  [this] {
                                      if (onLater_)
                                          onLater_();
                                  },
                              .label = QStringLiteral("Più tardi"),
                              .variant = VVariant::ghost,
                              .size = VSize::sm,
                              .expand = true});
    }

    progressBlock_ = Column{spacing(8), bar_, status_}.build();
    errorBox_ = Column{padding(0, 0, 0, 10), Flex(1, errorLabel_)}.build();
    // The error box sits with the buttons, so starting a new attempt hides it along with them.
    actionBlock_ = Column{errorBox_, install_, actions_.canInstall ? Gap(8) : kit::Node(),
                          Row{spacing(8), Flex(1, openLink_), Flex(1, later_)}}
                       .build();
    // Set after the tree is built, when the button has a parent: a widget made visible without one
    // opens as a window of its own.
    install_->setVisible(actions_.canInstall);

    QWidget* column =
        Column{Row{spacing(14), Align(Qt::AlignVCenter, new BrandIconTile(kTileSize)),
                   // The two lines share out the tile's extra height, each centred in its half.
                   Flex(1, Column{spacing(2),
                                  Flex(1, toneLabel(QStringLiteral("Nuova versione disponibile"),
                                                    kUpdateTitlePixels, QFont::Bold,
                                                    tone::foreground, true)),
                                  Flex(1, toneLabel(versionLine(release_.version), kVersionPixels,
                                                    QFont::Normal, tone::muted, true))})},
               notesBox_ ? Gap(14) : kit::Node(),
               notesBox_,
               Gap(12),
               link_,
               Gap(14),
               progressBlock_,
               actionBlock_}
            .build();

    GlassStyle style;
    style.radius = kCardRadius;
    style.padding = QMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    card_ = new GlassSurface(column, style);
    card_->setObjectName(QStringLiteral("update-card"));
    followTokens(card_, [card = card_](const VTokens& tokens) {
        GlassStyle next = card->style();
        next.fill = fixed::updateCardFill(tokens.isDark);
        if (!(next == card->style()))
            card->setStyle(next);
    });

    stage_ = new QWidget;
    card_->setParent(stage_);
    // The stage has no layout, so Qt sends it a LayoutRequest when the card's size hint changes;
    // the filter answers that and a resize with placeCard.
    stage_->installEventFilter(this);
    aurora_ = new AuroraBackground(stage_, this);
    // Comes last: refresh touches the blocks, labels, card and stage, which must exist by now.
    refresh();
}

UpdateOverlay::~UpdateOverlay() = default;

void UpdateOverlay::install() {
    // A second press during an attempt is ignored, so two downloads do not run side by side.
    if (busy_)
        return;
    busy_ = true;
    // The old error goes before the new attempt, because finishInstall sets error_ on failure but
    // does not clear it on success.
    error_.reset();
    progress_ = 0.0;
    refresh();
    runInstall(QPointer<UpdateOverlay>(this), release_, actions_);
}

// Static, with its own copies of the release and the actions, so the coroutine does not lean on
// the overlay while it waits; the overlay may be deleted meanwhile, and the QPointer then reads
// null. If it still exists, success and failure both end in one finishInstall call. Exceptions are
// turned into a message, since nobody awaits this task.
QCoro::Task<> UpdateOverlay::runInstall(QPointer<UpdateOverlay> overlay, AppRelease release,
                                        UpdateActions actions) {
    std::optional<QString> failure;
    try {
        // A missing action fails the same way as a download: the throw is caught below and its
        // text reaches the card.
        if (!actions.downloadAndInstall)
            throw AppError(downloadFailedText());
        std::function<void(double)> onProgress = [overlay](double fraction) {
            if (overlay)
                overlay->setProgress(fraction);
        };
        QCoro::Task<> task = actions.downloadAndInstall(std::move(release), std::move(onProgress));
        co_await std::move(task);
    } catch (const AppError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // The failure is set even without a message, and failureText puts the general sentence in
        // its place; nullopt alone means success.
        failure = QString();
    }
    if (overlay)
        overlay->finishInstall(std::move(failure));
}

void UpdateOverlay::setProgress(double progress) {
    // A report after the attempt ended would bring back a bar that is no longer running.
    if (!busy_)
        return;
    progress_ = progress;
    refresh();
}

void UpdateOverlay::finishInstall(std::optional<QString> failure) {
    busy_ = false;
    if (failure)
        error_ = failureText(*failure);
    refresh();
}

void UpdateOverlay::openPage() {
    // Both the link and its button end here; without an action set, nothing happens.
    if (actions_.openDownloadPage)
        actions_.openDownloadPage(release_);
}

// The one place where the attempt's state reaches the widgets; a method that changes busy_,
// progress_ or error_ has to call it afterwards. During an attempt the buttons are hidden and the
// progress shows, otherwise the reverse.
void UpdateOverlay::refresh() {
    progressBlock_->setVisible(busy_);
    actionBlock_->setVisible(!busy_);
    bar_->setProgress(progress_);
    const QString status = statusText(progress_.value_or(0.0));
    status_->setText(status);
    status_->setAccessibleName(status);
    bar_->setAccessibleDescription(status);

    const bool failed = error_.has_value();
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setAccessibleName(error_.value_or(QString()));
    errorBox_->setVisible(failed);
    placeCard();
}

void UpdateOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    aurora_->setGeometry(rect());
}

bool UpdateOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage_ &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        placeCard();
    }
    // The event is watched, not consumed: the stage still handles it.
    return QWidget::eventFilter(watched, event);
}

bool UpdateOverlay::event(QEvent* event) {
    switch (event->type()) {
        // Nothing under the overlay is reachable while it stands.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // Qt hands an ignored mouse event up to the parent; accepting it here stops that, so
            // clicks beside the card do not reach what holds the overlay.
            event->accept();
            return true;
        default:
            break;
    }
    return QWidget::event(event);
}

// Gives the card its natural size within the stage less kMargin on each side, then centres it. The
// width is settled first, as the wrapped texts make the height depend on it.
void UpdateOverlay::placeCard() {
    if (!card_ || !stage_)
        return;
    // Blocks shown or hidden a moment ago leave the layout stale; activating it makes the height
    // measured below count them.
    if (QLayout* inner = card_->layout())
        inner->activate();
    const QSize area = stage_->size();
    const int available = std::max(0, area.width() - 2 * kMargin);
    const int cardWidth = std::min(kMaxCardWidth, available);
    const int limit = std::max(0, area.height() - 2 * kMargin);
    const int natural =
        card_->hasHeightForWidth() ? card_->heightForWidth(cardWidth) : card_->sizeHint().height();
    // A card that wants 640 where 500 are free gets 500.
    const int cardHeight = std::min(natural, limit);
    card_->setGeometry((area.width() - cardWidth) / 2, (area.height() - cardHeight) / 2, cardWidth,
                       cardHeight);
}

}  // namespace vellutara
