/*
 * Shows the two text rows of a chat transcript: the user's bubble at the right edge, and the
 * assistant's answer beside an avatar with a copy button and time that fade in under the pointer.
 * Text enters through setMessage(), which strips what the reader should not see, fills the child
 * widgets and binds the row's EntryFx to the message's ts. In each row one layout() function
 * computes the rectangles, and heightForWidth(), resizeEvent() and painting use it, so labels and
 * painted bubble agree. EntryFx moves a new row into place by a vertical offset that the reported
 * height leaves out, so neighbouring rows stay still while it plays.
 */
#include "chat/message_rows.h"

#include "chat/chat_colours.h"
#include "chat/markdown.h"
#include "controls/accessible_role.h"
#include "controls/field_box_look.h"
#include "controls/html_parts.h"
#include "controls/lucide_icon.h"
#include "controls/toast.h"
#include "controls/v_selectable.h"
#include "core/box_shadow.h"
#include "core/lucide_icons.h"
#include "core/screen_context.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/clock_timer.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

// Wall clock time in the unit of a message's ts, so that EntryFx::bind() can subtract one from the
// other. The pacing of streamed answers uses the AnimationDriver's clock instead; the two must not
// be mixed.
qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Replaces the text colour in all colour groups and keeps the rest of the label's palette.
void paintMuted(QLabel* label, const VTokens& tokens) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.mutedForeground);
    label->setPalette(palette);
}

// The label lets the mouse through, so the row beneath gets the events. The caller sets its place,
// its text and its colour.
QLabel* newTimeLabel(int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(interFont(pixelSize));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The user's text as the bubble's label shows it: escaped, its line breaks and blanks kept.
QString bubbleHtml(const QString& text) {
    // The percentage is filled in before the user's text is appended, so a "%1" typed by the user
    // stays as typed. The text has to be escaped because the label renders rich text.
    return QStringLiteral("<p style=\"margin: 0; line-height: %1%; white-space: pre-wrap;\">")
               .arg(UserBubble::kLineHeightPercent) +
           text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

// Uses the machine's local time zone and a padded 24-hour form: five past nine in the morning
// gives "09:05".
QString hhmm(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
        .toLocalTime()
        .toString(QStringLiteral("HH:mm"));
}

// ---- AiAvatar ----

AiAvatar::AiAvatar(int size, QWidget* parent) : BrandIconTile(size, parent) {}

// ---- EntryFx ----

EntryFx::EntryFx(QWidget* row)
    : QObject(row), row_(row), motion_(new kit::AnimationController(kDurationMs, this)) {
    motion_->setCurve(QEasingCurve::OutCubic);
    // At rest until bound: a row without a message stands in its final place, fully opaque. Set
    // before the connections below, so it calls no apply().
    motion_->setValue(1.0);
    connect(motion_, &kit::AnimationController::valueChanged, this, &EntryFx::apply);
    // apply() depends on the status as well as the value: it takes the opacity effect off once the
    // status is no longer Forward.
    connect(motion_, &kit::AnimationController::statusChanged, this, &EntryFx::apply);
}

EntryFx::~EntryFx() = default;

void EntryFx::bind(qint64 ts) {
    bind(ts, nowMs());
}

// Plays the entry only for a message younger than kEntryFreshMs, so a replayed history appears in
// place. A second bind to the same ts does nothing; setMessage() binds on every streamed event,
// and the entry would otherwise start over each time. A ts ahead of `now` gives a negative age and
// counts as fresh.
void EntryFx::bind(qint64 ts, qint64 now) {
    if (boundTs_ == ts)
        return;
    boundTs_ = ts;
    if (now - ts < kEntryFreshMs) {
        motion_->forward(0.0);
    } else {
        motion_->setValue(1.0);
    }
    // Called directly too, so that the row hears changed() even if the animation had nothing to
    // report, as when the value was already 1.0.
    apply();
}

bool EntryFx::isPlaying() const {
    return motion_->status() == kit::AnimationController::Status::Forward;
}

double EntryFx::opacity() const {
    return std::clamp(motion_->curvedValue(), 0.0, 1.0);
}

// Pixels the row still stands below its final place: kRise at the start, 0 at the end. With
// OutCubic, a value of 0.5 curves to 0.875, which leaves an eighth of kRise.
double EntryFx::offset() const {
    return kRise * (1.0 - motion_->curvedValue());
}

void EntryFx::apply() {
    // The effect draws the whole row through a picture on every frame: only while it moves.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row_->graphicsEffect());
    if (isPlaying()) {
        if (!effect) {
            effect = new QGraphicsOpacityEffect;
            // The row owns the effect from here on; setting null below deletes it, so no pointer
            // to it is kept between calls.
            row_->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity());
    } else if (effect) {
        row_->setGraphicsEffect(nullptr);
    }
    // Sent after the final step too: the rows recompute their rectangles from offset() on this
    // signal and would otherwise stop short of their final place.
    Q_EMIT changed();
}

// ---- MiniAction ----

MiniAction::MiniAction(char32_t icon, const QString& label, std::function<void()> onTap,
                       QWidget* parent)
    : Hoverable(parent), icon_(icon), label_(label) {
    setOnTap(std::move(onTap));
    setAccessibleName(label);
    setBuilder(
        [this](QPainter& painter, Hoverable&, bool hovered, bool) { draw(painter, hovered); });
    // The size is settled here from the label; AssistantMessage only moves the button afterwards.
    setFixedSize(sizeHint());
}

// Only changes how draw() paints. Hiding the button at 0 is left to the caller, as
// AssistantMessage does in showActionRow().
void MiniAction::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

QSize MiniAction::sizeHint() const {
    const QFontMetrics metrics(interFont(kTextSize));
    return {kPaddingX + kIconSize + kGap + metrics.horizontalAdvance(label_) + kPaddingX, kHeight};
}

void MiniAction::draw(QPainter& painter, bool hovered) {
    const VTokens& tokens = VThemeScope::of(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so the hover fill, icon and text fade together.
    painter.setOpacity(opacity_);
    if (hovered)
        painter.fillPath(squircle(QRectF(rect()), kRadius), tokens.accent);
    const double middle = height() / 2.0;
    paintLucide(painter, QRectF(kPaddingX, middle - kIconSize / 2.0, kIconSize, kIconSize), icon_,
                kIconSize, tokens.mutedForeground);
    painter.setFont(interFont(kTextSize));
    painter.setPen(tokens.mutedForeground);
    const QRectF room(kPaddingX + kIconSize + kGap, 0, width(), height());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_);
}

// ---- UserBubble ----

struct UserBubble::Private {
    bool compact = false;
    std::shared_ptr<const ChatMsg> message;
    // The message's content without its context part, in full even when the label shows a cut
    // version. setMessage() compares against it to avoid laying out the same text again.
    QString shown;
    // What the label lays out: the text, or as much of it as a view lays out in a step.
    QString html;
    // The labels and the entry are children of the bubble widget, which deletes them.
    QLabel* text = nullptr;
    QLabel* time = nullptr;
    EntryFx* entry = nullptr;
    // The width the text takes on one line at most, for the shown text.
    mutable std::optional<int> naturalWidth;

    struct Geometry {
        QRect bubble;
        QRect text;
        QRect time;
        // The row's full height without the entry offset.
        int height = 0;
    };

    int maxBubbleWidth() const { return compact ? kCompactMaxWidth : kMaxWidth; }

    // Measures the HTML in a separate document with the label's font and no margin, and keeps the
    // result until setMessage() resets it. Rounding up and adding one pixel keeps the last word
    // from wrapping through a rounding difference: an ideal width of 120.3 gives 122.
    int natural() const {
        if (!naturalWidth) {
            QTextDocument document;
            document.setDocumentMargin(0);
            document.setDefaultFont(text->font());
            document.setHtml(html);
            naturalWidth = int(std::ceil(document.idealWidth())) + 1;
        }
        return *naturalWidth;
    }

    // Places everything for a row of the given width, with `dy` shifting the bubble and time but
    // not the height. The bubble hugs short text and wraps long text: if natural() is 122, the
    // text gets 122 where 400 pixels are free, and 100 where only 100 are. The lower limits keep
    // the text at least one pixel wide in a very narrow row.
    Geometry layout(int width, int dy) const {
        Geometry g;
        const int room = std::max(0, std::min(maxBubbleWidth(), width - kFreeLeft));
        const int textWidth = std::max(1, std::min(natural(), room - 2 * kPaddingX));
        const int textHeight = text->heightForWidth(textWidth);
        const int bubbleWidth = textWidth + 2 * kPaddingX;
        g.bubble = QRect(width - bubbleWidth, dy, bubbleWidth, textHeight + 2 * kPaddingY);
        g.text = QRect(g.bubble.left() + kPaddingX, dy + kPaddingY, textWidth, textHeight);
        const int timeHeight = time->sizeHint().height();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a bubble 40 high at
        // y 0 has its bottom at 39, and the gap starts at 40.
        g.time = QRect(0, g.bubble.bottom() + 1 + kTimeGap, width, timeHeight);
        g.height = g.bubble.height() + kTimeGap + timeHeight + kFreeBelow;
        return g;
    }
};

UserBubble::UserBubble(bool compact, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    d->compact = compact;
    d->text = new QLabel(this);
    d->text->setTextFormat(Qt::RichText);
    d->text->setWordWrap(true);
    d->text->setOpenExternalLinks(false);
    d->text->setFont(interFont(kTextSize));
    {
        // White on the gradient, and a selection that stays visible on it.
        QPalette palette = d->text->palette();
        const QColor text = QColor::fromRgba(chat_colours::kUserBubbleText);
        const QColor selection = QColor::fromRgba(chat_colours::kUserBubbleSelection);
        // Every colour group is set, so the text and selection keep their colours when the window
        // loses focus or the label is disabled.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::WindowText, text);
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::Highlight, selection);
            palette.setColor(group, QPalette::HighlightedText, text);
        }
        d->text->setPalette(palette);
    }
    VSelectable::attach(d->text);
    d->time = newTimeLabel(kTimeSize, this);
    d->time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    followTokens(this, [this](const VTokens& tokens) {
        paintMuted(d->time, tokens);
        update();
    });
    d->entry = new EntryFx(this);
    connect(d->entry, &EntryFx::changed, this, [this] {
        // The offset moves the labels while the widget's size stays the same, so Qt sends no
        // resize of its own. The handler ignores its event, which makes null fine here.
        resizeEvent(nullptr);
        update();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a Qt layout would not ask heightForWidth(), and wrapped text would not get
    // its height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

UserBubble::~UserBubble() = default;

void UserBubble::setMessage(std::shared_ptr<const ChatMsg> message) {
    d->message = std::move(message);
    const QString shown = d->message ? ScreenContext::stripContext(d->message->content) : QString();
    // The second test lets the first call through when the text is empty and so equals the initial
    // `shown`.
    if (shown != d->shown || d->text->text().isEmpty()) {
        d->shown = shown;
        // The cached width belongs to the old HTML; layout() would size the bubble for the
        // previous text.
        d->naturalWidth.reset();
        // A message pasted whole from a long file, or read back so from the history, would
        // hold the window for seconds at each layout.
        const HtmlStart start = htmlStart(bubbleHtml(shown));
        d->html = start.html;
        // The notice starts by closing the paragraph that bubbleHtml() opened, so it stands in a
        // paragraph of its own.
        if (start.cut)
            d->html += QStringLiteral("</p><p style=\"margin: 6px 0 0 0; font-style: italic;\">") +
                       cutNotice().toHtmlEscaped() + QStringLiteral("</p>");
        d->text->setText(d->html);
        // Assistive tools get the whole text, even where the label shows only its start.
        d->text->setAccessibleName(shown);
        updateGeometry();
    }
    d->time->setText(d->message ? hhmm(d->message->ts) : QString());
    if (d->message)
        d->entry->bind(d->message->ts);
    // New text can change the bubble's width while the row keeps its size, so the labels are
    // placed again here.
    resizeEvent(nullptr);
    update();
}

QString UserBubble::shownText() const {
    return d->shown;
}

// Rounds the entry offset just as resizeEvent() does, so the painted bubble and its labels move by
// the same whole pixels.
QRect UserBubble::bubbleRect() const {
    return d->layout(width(), int(std::lround(d->entry->offset()))).bubble;
}

QLabel* UserBubble::textLabel() const {
    return d->text;
}

QLabel* UserBubble::timeLabel() const {
    return d->time;
}

const EntryFx* UserBubble::entry() const {
    return d->entry;
}

// Leaves the entry offset out, so the row asks for the same height before, during and after its
// entry.
int UserBubble::heightForWidth(int width) const {
    return d->layout(width, 0).height;
}

QSize UserBubble::sizeHint() const {
    // Before the row has a width, this one gives the bubble its full room: layout() takes
    // kFreeLeft off again and is left with maxBubbleWidth().
    const int width = this->width() > 0 ? this->width() : d->maxBubbleWidth() + kFreeLeft;
    return {width, heightForWidth(width)};
}

void UserBubble::resizeEvent(QResizeEvent*) {
    const Private::Geometry g = d->layout(width(), int(std::lround(d->entry->offset())));
    d->text->setGeometry(g.text);
    d->time->setGeometry(g.time);
}

void UserBubble::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    // Without gradient colours nothing is painted; first() below needs at least one.
    if (tokens.buttonGradient.isEmpty())
        return;
    const QRectF bubble = bubbleRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glow = tokens.buttonGradient.first();
    glow.setAlphaF(float(chat_colours::kUserBubbleGlowAlpha));
    paintBoxShadow(painter, bubble, kRadius, {glow, QPointF(0.0, 6.0), 18.0, -6.0},
                   ShadowCorners::Squircle);
    // Runs corner to corner of the bubble itself, so the colours travel with it during the entry.
    QLinearGradient gradient(bubble.topLeft(), bubble.bottomRight());
    const QList<qreal> stops = tokens.buttonStops();
    for (qsizetype index = 0; index < tokens.buttonGradient.size(); ++index)
        gradient.setColorAt(stops.value(index), tokens.buttonGradient[index]);
    painter.fillPath(squircle(bubble, kRadius), gradient);
}

// ---- AssistantMessage ----

struct AssistantMessage::Private {
    std::shared_ptr<const ChatMsg> message;
    QString shown;
    // Whether showAnswer() has filled the answer once. An empty first answer equals the initial
    // `shown` and would otherwise be skipped.
    bool answered = false;
    bool streaming = false;
    // A streamed answer is shown again at most every kStreamRenderMs, on the App's clock.
    kit::ClockTimer showLater;
    // When the answer was last shown, on the AnimationDriver's clock; -1 before the first time.
    qint64 shownAt = -1;
    bool hovered = false;
    AiAvatar* avatar = nullptr;
    Markdown* answer = nullptr;
    MiniAction* copy = nullptr;
    QLabel* time = nullptr;
    EntryFx* entry = nullptr;
    kit::AnimationController* actionRow = nullptr;
    // The secondary text colour of the tokens above, once known.
    QColor muted;

    // The row shows while the pointer is over the message and it is not streaming.
    void syncActionRow() {
        using Status = kit::AnimationController::Status;
        // setMessage() calls this for each streamed event, so a fade is started only if none is
        // already running that way. When streaming ends under a resting pointer, that same call
        // brings the row in without any mouse movement.
        if (hovered && !streaming) {
            if (actionRow->value() < 1.0 && actionRow->status() != Status::Forward)
                actionRow->forward();
        } else if (actionRow->value() > 0.0 && actionRow->status() != Status::Reverse) {
            actionRow->reverse();
        }
    }

    // Carries the fade's value over to the button and the time. It runs on each step of the fade
    // and again when the tokens change, since the time's colour is mixed from both.
    void showActionRow() {
        const double value = actionRow->value();
        copy->setOpacity(value);
        // Hidden, it takes no press and no focus; its room stays.
        copy->setVisible(value > 0.0);
        QPalette palette = time->palette();
        // Until the tokens have given a colour the time stays transparent, rather than appearing
        // in the label's default colour.
        QColor colour = muted.isValid() ? muted : QColor(Qt::transparent);
        // Scales the colour's own alpha instead of replacing it: a muted colour at 0.8 stands at
        // 0.4 halfway through the fade.
        colour.setAlphaF(float(colour.alphaF() * value));
        palette.setColor(QPalette::WindowText, colour);
        time->setPalette(palette);
    }

    struct Geometry {
        QRect avatar;
        QRect bubble;
        QRect answer;
        QRect copy;
        QRect time;
        int height = 0;
    };

    Geometry layout(int width, int dy) const {
        Geometry g;
        const int left = kAvatarSize + kAvatarGap;
        // At least one pixel is left for the answer between the paddings, however narrow the row.
        const int bubbleWidth = std::max(2 * kPaddingX + 1, width - left - kFreeRight);
        const int answerWidth = bubbleWidth - 2 * kPaddingX;
        const int answerHeight = answer->heightForWidth(answerWidth);
        // The action row's height is counted even while it is hidden, so hovering does not change
        // the message's height.
        const int bubbleHeight = kPaddingTop + answerHeight + kActionRowHeight + kPaddingBottom;
        g.avatar = QRect(0, dy, kAvatarSize, kAvatarSize);
        g.bubble = QRect(left, dy, bubbleWidth, bubbleHeight);
        g.answer = QRect(left + kPaddingX, dy + kPaddingTop, answerWidth, answerHeight);
        const int rowTop = g.answer.bottom() + 1;
        const QSize copySize = copy->sizeHint();
        // The icon of "Copia" stands under the text's left edge.
        g.copy = QRect(QPoint(g.answer.left() - MiniAction::kPaddingX,
                              rowTop + (kActionRowHeight - copySize.height()) / 2),
                       copySize);
        const int timeHeight = time->sizeHint().height();
        const int timeLeft = g.copy.right() + 1 + kTimeGap;
        // In a narrow bubble the button may leave no room; the time then gets width 0 rather than
        // a negative one.
        g.time = QRect(timeLeft, rowTop + (kActionRowHeight - timeHeight) / 2,
                       std::max(0, g.bubble.right() - kPaddingX - timeLeft), timeHeight);
        // A very short answer still leaves room for the whole avatar.
        g.height = std::max(kAvatarSize, bubbleHeight) + kFreeBelow;
        return g;
    }
};

AssistantMessage::AssistantMessage(QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    d->avatar = new AiAvatar(kAvatarSize, this);
    d->answer = new Markdown(this);
    d->copy = new MiniAction(
        lucide::kCopy, QStringLiteral("Copia"), [this] { copyToClipboard(); }, this);
    d->time = newTimeLabel(kTimeSize, this);
    d->actionRow = new kit::AnimationController(kActionFadeMs, this);
    connect(d->actionRow, &kit::AnimationController::valueChanged, this,
            [this] { d->showActionRow(); });
    // No fade step has run yet to hide the button, so it is hidden by hand.
    d->copy->setVisible(false);
    followTokens(this, [this](const VTokens& tokens) {
        d->muted = tokens.mutedForeground;
        d->showActionRow();
        update();
    });
    d->entry = new EntryFx(this);
    connect(d->entry, &EntryFx::changed, this, [this] {
        resizeEvent(nullptr);
        update();
    });
    // The answer's height can change outside setMessage(), so the parent layout is asked for a new
    // height and the children are placed again.
    connect(d->answer, &Markdown::contentHeightChanged, this, [this] {
        updateGeometry();
        resizeEvent(nullptr);
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AssistantMessage::~AssistantMessage() = default;

// Takes a new message, or the next state of a streaming one, and decides whether to show it now or
// later. The message itself is stored at once; only its rendering is held back. A null message
// empties the row.
void AssistantMessage::setMessage(std::shared_ptr<const ChatMsg> message, bool streaming) {
    // The same answer still streaming (a row may be rebound to another message).
    const bool growing =
        d->streaming && streaming && d->message && message && d->message->ts == message->ts;
    d->message = std::move(message);
    d->streaming = streaming;
    // Each streamed event carries the whole answer so far: shown every time, a long answer
    // would be laid out again thousands of times. It is shown at once when it starts, ends or
    // is another message, else at most every kStreamRenderMs with what has come by then.
    const qint64 now = kit::AnimationDriver::instance().now();
    // An answer never shown counts as due. If kStreamRenderMs were 100 and the last showing at
    // 1000, an event at 1030 would start the timer for 70; one at 1060 would find it active and
    // only replace the stored message, and at 1100 the newest text would appear.
    const qint64 since = d->shownAt < 0 ? kStreamRenderMs : now - d->shownAt;
    if (!growing || since >= kStreamRenderMs) {
        // A showing still pending from the stream is dropped, as the current message is shown
        // right here.
        d->showLater.stop();
        showAnswer();
    } else if (!d->showLater.isActive()) {
        // The callback reads the stored message when it fires, so it shows the latest text rather
        // than the one that started the timer.
        d->showLater.start(kStreamRenderMs - since, [this] {
            showAnswer();
            resizeEvent(nullptr);
            update();
        });
    }
    d->time->setText(d->message ? hhmm(d->message->ts) : QString());
    if (d->message)
        d->entry->bind(d->message->ts);
    // Has to follow the update of `streaming` above, which decides whether the row may show.
    d->syncActionRow();
    resizeEvent(nullptr);
    update();
}

// Renders the stored message and restarts the pacing interval, even if the text turns out
// unchanged. Only changed text reaches the Markdown widget, which spares a new layout.
void AssistantMessage::showAnswer() {
    d->shownAt = kit::AnimationDriver::instance().now();
    const QString shown = d->message ? ScreenContext::stripActions(d->message->content) : QString();
    if (shown != d->shown || !d->answered) {
        d->shown = shown;
        d->answered = true;
        d->answer->setMarkdown(shown);
        updateGeometry();
    }
}

QString AssistantMessage::shownMarkdown() const {
    // What is shown now, or what the next showing of a streamed answer will show.
    if (d->showLater.isActive() && d->message)
        return ScreenContext::stripActions(d->message->content);
    return d->shown;
}

bool AssistantMessage::isStreaming() const {
    return d->streaming;
}

Markdown* AssistantMessage::answer() const {
    return d->answer;
}

MiniAction* AssistantMessage::copyAction() const {
    return d->copy;
}

QLabel* AssistantMessage::timeLabel() const {
    return d->time;
}

QRect AssistantMessage::bubbleRect() const {
    return d->layout(width(), int(std::lround(d->entry->offset()))).bubble;
}

const EntryFx* AssistantMessage::entry() const {
    return d->entry;
}

double AssistantMessage::actionRowOpacity() const {
    return d->actionRow->value();
}

void AssistantMessage::copyToClipboard() {
    // Copies the Markdown source with the actions stripped, not the rendered text.
    QApplication::clipboard()->setText(shownMarkdown());
    toast(this, QStringLiteral("Copiato negli appunti."));
}

int AssistantMessage::heightForWidth(int width) const {
    return d->layout(width, 0).height;
}

QSize AssistantMessage::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 640;
    return {width, heightForWidth(width)};
}

// The avatar and button keep their own sizes and are only moved; the answer and time also take
// their width from the row.
void AssistantMessage::resizeEvent(QResizeEvent*) {
    const Private::Geometry g = d->layout(width(), int(std::lround(d->entry->offset())));
    d->avatar->move(g.avatar.topLeft());
    d->answer->setGeometry(g.answer);
    d->copy->move(g.copy.topLeft());
    d->time->setGeometry(g.time);
}

void AssistantMessage::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = bubbleRect();
    painter.fillPath(squircle(bubble, kRadius),
                     QColor::fromRgba(tokens.isDark ? chat_colours::kAnswerFillDark
                                                    : chat_colours::kAnswerFillLight));
    // A one-pixel pen is centred on its path. Moving the path in by half a pixel puts the line on
    // whole pixels inside the bubble: centred on 0.5, it covers 0 to 1.
    painter.strokePath(squircle(bubble.adjusted(0.5, 0.5, -0.5, -0.5), kRadius),
                       QPen(tokens.border, 1.0));
}

void AssistantMessage::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    d->hovered = true;
    d->syncActionRow();
}

// Qt sends the row no leave event when the pointer moves onto one of its children, so the button
// stays up while the pointer travels to it.
void AssistantMessage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    d->hovered = false;
    d->syncActionRow();
}

}  // namespace vellutara
