/*
 * Turns mail records into a list grouped by day, with rows that can be opened, ticked and swiped,
 * and holds the helpers for senders, dates and previews behind it. MailList::setMessages() sorts
 * and groups the messages, then flattens the groups into entries_, where a row number means either
 * a heading or a message. The lazy list builds or reuses widgets for those numbers and bind()
 * fills them, passing a MailRow its inputs and callbacks through show(). The row measures its
 * texts there and on a resize, so that painting stays cheap, and its mouse handlers decide between
 * tap, long press and swipe. A change of open message, selection or archive permission rebinds the
 * rows without grouping them again.
 */
#include "screens/mail/mail_rows.h"

#include "controls/accessible_role.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/v_tooltip.h"
#include "core/lucide_icons.h"
#include "core/mail_api.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/clock_timer.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "kit/readable_text.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <cmath>

namespace vellutara {

namespace mail {

namespace {

// avatarColor() picks by position and by the number of entries, so adding, removing or moving one
// gives many senders a different colour.
constexpr std::array<QRgb, 10> kPalette = {0xFF0F6CBD, 0xFF8764B8, 0xFF038387, 0xFFC239B3,
                                           0xFFCA5010, 0xFF498205, 0xFF986F0B, 0xFF4F6BED,
                                           0xFFB146C2, 0xFF00789A};

// Monday comes first, as in QDate::dayOfWeek(), which counts from 1; shortTime() takes 1 off to
// get the index.
const std::array<QString, 7> kWeekdays = {
    QStringLiteral("lun"), QStringLiteral("mar"), QStringLiteral("mer"), QStringLiteral("gio"),
    QStringLiteral("ven"), QStringLiteral("sab"), QStringLiteral("dom")};

// A Graph date-time as local time; invalid when the text is not one. Texts without a zone are
// taken as local already.
QDateTime localDateTime(const QString& iso) {
    if (iso.trimmed().isEmpty())
        return {};
    // The form with milliseconds is tried first, then the plain one.
    QDateTime parsed = QDateTime::fromString(iso.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(iso.trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        return {};
    // Everything after this works on local dates: 22:30 UTC is already 00:30 of the next day two
    // hours further east, and must be listed under that day.
    return parsed.toLocalTime();
}

// Counts calendar days and not spans of 24 hours: from 23:50 to 00:10 the next morning is 1. A
// moment on a later date than now gives a negative number. The first argument must already be in
// local time.
qint64 daysBetween(const QDateTime& then, const QDateTime& now) {
    return then.date().daysTo(now.toLocalTime().date());
}

// Reads a text from a JSON object and gives an empty string when the value is no object, lacks the
// key or holds something other than text, so callers need no checks of their own.
QString addressField(const Json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

}  // namespace

// Built on the first call and shared afterwards, so the reference stays good for the whole run.
// The ids are the same strings that withOwnSender() and inboxUnread() compare with.
const std::vector<MailFolder>& folders() {
    static const std::vector<MailFolder> table = {
        {QStringLiteral("inbox"), QStringLiteral("Arrivata"), lucide::kInbox},
        {QStringLiteral("sentitems"), QStringLiteral("Inviata"), lucide::kSend},
        {QStringLiteral("drafts"), QStringLiteral("Bozze"), lucide::kFileText},
        {QStringLiteral("archive"), QStringLiteral("Archiviate"), lucide::kArchive},
        {QStringLiteral("junkemail"), QStringLiteral("Posta indesiderata"), lucide::kAlertCircle},
        {QStringLiteral("deleteditems"), QStringLiteral("Cestino"), lucide::kTrash2},
    };
    return table;
}

// Empty for an id that isn't in the table.
QString folderLabel(const QString& id) {
    for (const MailFolder& folder : folders()) {
        if (folder.id == id)
            return folder.label;
    }
    return {};
}

// The name if there is one, else the address, else a dash. withOwnSender() recognises a missing
// sender by that same dash, so the two must change together.
QString senderOf(const Rec& message) {
    const Json& from = message.raw("from");
    // Anything but an object becomes a null value here, which addressField() answers with an empty
    // text.
    const Json address = from.is_object() ? from.value("emailAddress", Json()) : Json();
    const QString name = addressField(address, "name");
    if (!name.isEmpty())
        return name;
    const QString email = addressField(address, "address");
    if (!email.isEmpty())
        return email;
    return QStringLiteral("—");
}

// Shortens a date by its age in days: the hour for today, "Ieri" for 1, the weekday for 2 to 6,
// and the full date from 7 on. A date that can't be read gives an empty text.
QString shortTime(const QString& iso, const QDateTime& now) {
    const QDateTime when = localDateTime(iso);
    if (!when.isValid())
        return {};
    const qint64 days = daysBetween(when, now);
    // Zero or less, so a message dated slightly ahead of the local clock still shows its hour.
    if (days <= 0)
        return when.toString(QStringLiteral("HH:mm"));
    if (days == 1)
        return QStringLiteral("Ieri");
    // The limit is 6 because a message 7 days old would carry the name of today's weekday.
    if (days <= 6)
        return kWeekdays[size_t(when.date().dayOfWeek() - 1)];
    // Day and month are padded to two digits, so day 5 of month 3 starts with "05/03/".
    return QStringLiteral("%1/%2/%3")
        .arg(when.date().day(), 2, 10, QLatin1Char('0'))
        .arg(when.date().month(), 2, 10, QLatin1Char('0'))
        .arg(when.date().year());
}

// Up to two capitals for an avatar. "Ufficio acquisti Roma" gives "UR" from its first and last
// words, "Vendite" gives "VE", and a single word of three letters or fewer gives one letter. An
// empty text gives "?".
QString initials(const QString& text) {
    static const QRegularExpression kMarks(QStringLiteral("[<>\"@.]"));
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    QString cleaned = text;
    // Address marks become spaces, so a bare address falls into words at its at sign and dots and
    // goes through the same steps as a name.
    cleaned.replace(kMarks, QStringLiteral(" "));
    const QStringList parts = cleaned.trimmed().split(kSpaces, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return parts.front().left(parts.front().size() > 3 ? 2 : 1).toUpper();
    return (parts.front().left(1) + parts.back().left(1)).toUpper();
}

// The same text gets the same colour wherever it is shown. The sum of its character codes picks
// the entry: "AB" is 65 + 66 = 131, and 131 modulo 10 is 1, the second colour.
QColor avatarColor(const QString& text) {
    quint64 sum = 0;
    for (const QChar unit : text) sum += unit.unicode();
    return QColor::fromRgba(kPalette[sum % kPalette.size()]);
}

// Hands the element back with or without a tooltip, so the call can stand where the element itself
// would.
QWidget* maybeTip(const std::optional<QString>& text, QWidget* element) {
    if (text && element)
        new VTooltip(*text, element);
    return element;
}

QColor unreadInk(const VTokens& tokens) {
    // The dark theme's primary is too deep to read as text on its ground.
    return tokens.isDark ? mix(tokens.primary, tokens.foreground, 0.5) : tokens.primary;
}

// Names the group for an age in days: 0 or less, 1, 2 to 6, 7 to 30, and older. The week is thus
// the last six days and not the calendar week.
QString dayLabel(qint64 days) {
    if (days <= 0)
        return QStringLiteral("Oggi");
    if (days == 1)
        return QStringLiteral("Ieri");
    if (days <= 6)
        return QStringLiteral("Questa settimana");
    if (days <= 30)
        return QStringLiteral("Questo mese");
    return QStringLiteral("Più vecchi");
}

namespace {

// Each message with the local time it is listed at.
std::vector<std::pair<QDateTime, Rec>> dated(std::vector<Rec> messages, const QDateTime& now) {
    std::vector<std::pair<QDateTime, Rec>> out;
    out.reserve(messages.size());
    for (Rec& message : messages) {
        // The date is read before the record is moved away on the next line. A message without a
        // readable date counts as arriving now, which places it among today's.
        QDateTime when = localDateTime(message.s("receivedDateTime"));
        out.emplace_back(when.isValid() ? when : now.toLocalTime(), std::move(message));
    }
    // A stable sort keeps messages of the same moment in the order they came in.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return out;
}

}  // namespace

// Gives the order that grouped() uses, but without the headings.
std::vector<Rec> newestFirst(std::vector<Rec> messages, const QDateTime& now) {
    std::vector<Rec> out;
    out.reserve(messages.size());
    for (auto& [when, message] : dated(std::move(messages), now)) out.push_back(std::move(message));
    return out;
}

// Puts the messages under their day labels, newest first. An empty input gives no groups.
std::vector<DayGroup> grouped(const std::vector<Rec>& messages, const QDateTime& now) {
    std::vector<DayGroup> groups;
    for (auto& [when, message] : dated(messages, now)) {
        const QString label = dayLabel(daysBetween(when, now));
        // Comparing with the last group is enough: the messages come newest first, so their ages
        // only grow and a label that has passed doesn't come back.
        if (groups.empty() || groups.back().label != label)
            groups.push_back({label, {}});
        groups.back().messages.push_back(std::move(message));
    }
    return groups;
}

// Fills in the mailbox's own address where a sent message or a draft names no sender. The record
// comes back unchanged if it has a sender, if the folder is another one or if the address is
// unknown.
Rec withOwnSender(const Rec& message, const QString& folder, const QString& address) {
    if (address.isEmpty() || senderOf(message) != QStringLiteral("—") ||
        (folder != QStringLiteral("sentitems") && folder != QStringLiteral("drafts")))
        return message;
    // The change is made on a copy of the JSON, so the record passed in stays as it was.
    Json copy = message.json();
    copy["from"] = Json{{"emailAddress", Json{{"address", address.toStdString()}}}};
    return Rec::of(std::move(copy));
}

// The one line of text shown under the subject: the service's preview if it has readable text,
// else the start of the body, else nothing.
QString previewOf(const Rec& message) {
    // A row shows one line of it: the start of a long body is enough.
    constexpr qsizetype kPreviewChars = 400;
    const QString preview = readablePreview(message.s("bodyPreview"));
    if (!preview.isEmpty())
        return preview;
    const std::optional<Rec> body = message.o("body");
    if (!body)
        return {};
    const QString content = body->s("content");
    const bool html =
        body->s("contentType").compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0;
    // HTML is made readable before it is cut, because cutting first could split a tag; plain text
    // is cut first, so a long body isn't worked through for one line.
    return (html ? kit::readableLine(kit::readableHtml(content))
                 : kit::readableLine(content.left(kPreviewChars)))
        .left(kPreviewChars);
}

// Provides a clock to call and not a moment, so a caller that keeps it still gets the current time
// later.
const kit::Provider<MailClock> mailClockProvider([](kit::Ref) {
    return MailClock([] { return QDateTime::currentDateTime(); });
});

// Asks the clock of the scope the widget is in. The system's time is the fallback when there is no
// scope or the clock in it is an empty function.
QDateTime mailNow(const QWidget* widget) {
    if (kit::ProviderContainer* container =
            kit::ProviderScope::find(const_cast<QWidget*>(widget))) {
        if (const MailClock clock = container->read(mailClockProvider))
            return clock();
    }
    return QDateTime::currentDateTime();
}

// The mailbox's own count wins, with a negative one taken as 0. Without it the loaded messages are
// counted, but only if they are the inbox's: 3 unread among 20 loaded give 3, while another folder
// gives 0.
qint64 inboxUnread(std::optional<qint64> mailboxCount, const QString& listedFolder,
                   const std::vector<Rec>& loaded) {
    if (mailboxCount)
        return std::max<qint64>(0, *mailboxCount);
    if (listedFolder != QStringLiteral("inbox"))
        return 0;
    return std::count_if(loaded.begin(), loaded.end(),
                         [](const Rec& message) { return !message.b("isRead"); });
}

}  // namespace mail

// ---------------------------------------------------------------------------------------------

MailAvatar::MailAvatar(const QString& text, int size, QWidget* parent)
    : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_Hover);
    setAccessibleRole(this, QAccessible::Graphic);
    // Comes through setText() so that the initials, colour and accessible name are set in one
    // place.
    setText(text);
}

void MailAvatar::setText(const QString& text) {
    // The test on the initials lets the first call through even for an empty text, which equals
    // the initial text_ but still has to become "?".
    if (text == text_ && !initials_.isEmpty())
        return;
    text_ = text;
    // Overwrites the accessible name, so an owner that wants another one has to set it after this
    // call, as MailRow::show() does.
    setAccessibleName(text);
    initials_ = mail::initials(text);
    colour_ = mail::avatarColor(text);
    update();
}

// No value means no badge, false an empty circle and true a filled one with a check mark.
void MailAvatar::setBadge(std::optional<bool> checked) {
    if (badge_ == checked)
        return;
    badge_ = checked;
    update();
}

// With a handler the avatar presents itself as a check box and takes clicks; an empty function
// turns it back into a picture.
void MailAvatar::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    setAccessibleRole(this, onPressed_ ? QAccessible::CheckBox : QAccessible::Graphic);
    setCursor(onPressed_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MailAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QRectF(0, 0, size_, size_));
    painter.setPen(Qt::white);
    // The letters grow with the circle: an avatar of 42 gets a size of about 15.
    painter.setFont(interFont(size_ * 0.36, QFont::DemiBold));
    painter.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, initials_);
    if (!badge_)
        return;
    const VTokens& tokens = VThemeX::v(this);
    const double side = 16.0;
    // The circle is drawn inside a 16 pixel square in the bottom right corner, one pixel in on
    // each side to leave room for the pen. For an avatar of 42 it runs from 27 to 41.
    const QRectF badge(size_ - side + 1.0, size_ - side + 1.0, side - 2.0, side - 2.0);
    painter.setPen(QPen(*badge_ ? tokens.primary : tokens.border, 1.5));
    // The card colour is translucent glass: laid over the page so the avatar does not show
    // through the badge.
    painter.setBrush(*badge_ ? tokens.primary
                             : mix(tokens.background, tokens.card.rgb(), tokens.card.alphaF()));
    painter.drawEllipse(badge);
    if (*badge_)
        paintLucide(painter, badge, lucide::kCheck, 12, Qt::white);
}

// Without a handler the base class ignores the press and it goes on to the parent. With one it is
// accepted here, so a click on a row's avatar ticks the row and doesn't open it as well.
void MailAvatar::mousePressEvent(QMouseEvent* event) {
    if (!onPressed_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void MailAvatar::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    // Letting go outside the avatar cancels the press.
    if (rect().contains(event->position().toPoint()) && onPressed_) {
        // The handler is called through a copy, so it stays alive even if the call replaces
        // onPressed_.
        const auto press = onPressed_;
        press();
    }
}

void MailAvatar::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    Q_EMIT hoveredChanged(true);
}

void MailAvatar::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    Q_EMIT hoveredChanged(false);
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr QRgb kArchiveSky = 0xFF0EA5E9;

// Lays a line out ahead of painting. The font must be the one set on the painter later, or the
// text is laid out again on each draw.
QStaticText _line(const QString& text, const QFont& font) {
    QStaticText line(text);
    // Left to itself QStaticText guesses the format, and a subject containing tags would be drawn
    // as formatted text.
    line.setTextFormat(Qt::PlainText);
    line.prepare(QTransform(), font);
    return line;
}

// Where QPainter::drawText puts one line vertically centred in `box`, at its start or its end.
void _drawLine(QPainter& painter, const QRectF& box, const QStaticText& line, bool atEnd = false) {
    const QSizeF size = line.size();
    const double x = atEnd ? box.right() - size.width() : box.left();
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), line);
}
constexpr double kRowRadius = 10.0;
constexpr int kPadX = 12;
constexpr int kGap = 12;

}  // namespace

MailRow::MailRow(QWidget* parent)
    : QWidget(parent),
      avatar_(new MailAvatar(QString(), kAvatar, this)),
      longPress_(std::make_unique<kit::ClockTimer>()),
      back_(new kit::AnimationController(180, this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::ListItem);
    setFixedHeight(kHeight);
    // The handler looks up actions_ when it is pressed, so it can be set once here although show()
    // replaces the actions with each message.
    avatar_->setOnPressed([this] {
        if (actions_.toggle)
            actions_.toggle();
    });
    connect(avatar_, &MailAvatar::hoveredChanged, this, [this](bool hovered) {
        avatarHovered_ = hovered;
        refreshBadge();
    });
    // Brings the row back after a swipe. Released at 80, it stands at 60 when the curved value is
    // 0.25 and at 0 when it reaches 1.
    connect(back_, &kit::AnimationController::valueChanged, this, [this] {
        offset_ = releasedOffset_ * (1.0 - back_->curvedValue());
        layoutAvatar();
        update();
    });
}

MailRow::~MailRow() = default;

// Binds the row to a message. The list reuses rows, so whatever depends on the previous message is
// replaced here: names, texts, badge and swipe position.
void MailRow::show(MailRowInputs inputs, MailRowActions actions) {
    inputs_ = std::move(inputs);
    actions_ = std::move(actions);
    sender_ = mail::senderOf(inputs_.message);
    avatar_->setText(sender_);
    // Has to follow setText(), which names the avatar after the sender alone. The name tells what
    // a press will do, so it changes with the tick.
    avatar_->setAccessibleName(
        (inputs_.checked ? QStringLiteral("Deseleziona ") : QStringLiteral("Seleziona ")) +
        sender_);
    const QString subject = inputs_.message.s("subject");
    setAccessibleName(sender_ + QStringLiteral(", ") +
                      (subject.trimmed().isEmpty() ? QStringLiteral("(nessun oggetto)") : subject));
    preview_ = mail::previewOf(inputs_.message);
    QStringList states;
    if (!inputs_.message.b("isRead"))
        states << QStringLiteral("non letta");
    if (inputs_.message.b("hasAttachments"))
        states << QStringLiteral("con allegati");
    if (inputs_.checked)
        states << QStringLiteral("selezionata");
    // After the states, what the row shows besides sender and subject: its time and preview.
    QStringList description;
    // Parts without text are left out. An unread message with attachments reads "non letta, con
    // allegati. 14:05." and then the preview.
    for (const QString& part :
         {states.join(QStringLiteral(", ")),
          mail::shortTime(inputs_.message.s("receivedDateTime"), inputs_.now), preview_}) {
        if (!part.isEmpty())
            description << part;
    }
    setAccessibleDescription(description.join(QStringLiteral(". ")));
    // Stopped before the offset is cleared, or the running slide would move the row again at its
    // next frame.
    back_->stop();
    offset_ = 0;
    swiping_ = false;
    // Uses sender_ and preview_, so it comes after both have been set above.
    measureTexts();
    layoutAvatar();
    refreshBadge();
    update();
}

// A value forces the phone or the desktop behaviour; no value leaves the choice to isPhone().
void MailRow::setPhone(std::optional<bool> phone) {
    phone_ = phone;
}

bool MailRow::phone() const {
    return phone_ ? *phone_ : isPhone(this);
}

// Open and ticked rows have the full accent, which wins over the faint one of the hover. A
// transparent result tells paintEvent() to draw no fill.
QColor MailRow::background() const {
    const VTokens& tokens = VThemeX::v(const_cast<MailRow*>(this));
    if (inputs_.open || inputs_.checked)
        return tokens.accent;
    if (hovered_)
        return withOpacity(tokens.accent, 0.4);
    return Qt::transparent;
}

// The check badge appears under the pointer, during a selection and on a ticked row; otherwise the
// avatar is left plain.
void MailRow::refreshBadge() {
    if (avatarHovered_ || inputs_.selectionMode || inputs_.checked)
        avatar_->setBadge(inputs_.checked);
    else
        avatar_->setBadge(std::nullopt);
}

void MailRow::layoutAvatar() {
    // The avatar is a child widget, so the shift of the painter in paintEvent() doesn't move it;
    // it follows the swipe by being moved here.
    avatar_->move(int(kInset + kPadX + offset_), (kHeight - kAvatar) / 2);
}

void MailRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides where the texts are cut, so they are measured again.
    measureTexts();
    layoutAvatar();
}

void MailRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VTokens& tokens = VThemeX::v(this);
    const QRectF card = QRectF(rect()).adjusted(kInset, 2, -kInset, -2);

    // What a swipe uncovers, under the row.
    if (offset_ > 0.5 || offset_ < -0.5) {
        const bool archiving = offset_ > 0;
        QPainterPath under;
        under.addRoundedRect(card, kRowRadius, kRowRadius);
        painter.fillPath(under, archiving ? QColor::fromRgba(kArchiveSky) : tokens.destructive);
        // Both icons are 24 wide and keep 16 from the edge they are uncovered at: on the right,
        // starting 40 before the edge leaves 40 - 24 = 16.
        const QRectF icon = archiving ? QRectF(card.left() + 16, card.top(), 24, card.height())
                                      : QRectF(card.right() - 40, card.top(), 24, card.height());
        paintLucide(painter, icon, archiving ? lucide::kArchive : lucide::kTrash2, 18, Qt::white);
        // From here on everything is drawn shifted by the swipe, while the coloured layer above
        // stays in place.
        painter.translate(offset_, 0);
        QPainterPath cover;
        cover.addRoundedRect(card, kRowRadius, kRowRadius);
        // An opaque ground under the moved row, since its own fill may be translucent or absent
        // and the swipe colour would show through the texts.
        painter.fillPath(cover, tokens.background);
    }

    const QColor fill = background();
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(card, kRowRadius, kRowRadius);
        painter.fillPath(path, fill);
    }
    const bool unread = !inputs_.message.b("isRead");
    if (unread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mail::unreadInk(tokens));
        painter.drawRoundedRect(QRectF(card.left() + 3, card.top() + 14, 3, card.height() - 28),
                                1.5, 1.5);
    }

    // The texts were measured and cut when the row was bound or resized; a paint only draws.
    const Texts& t = texts_;
    const QColor muted = tokens.mutedForeground;
    // The same fonts are set as the lines were prepared with in measureTexts().
    painter.setFont(t.timeFont);
    painter.setPen(unread ? mail::unreadInk(tokens) : muted);
    _drawLine(painter, t.timeBox, t.time, true);
    if (t.attachments)
        paintLucide(painter, t.clipBox, lucide::kPaperclip, 13, muted);
    painter.setFont(t.senderFont);
    painter.setPen(tokens.foreground);
    _drawLine(painter, t.senderBox, t.sender);
    painter.setFont(t.subjectFont);
    painter.setPen(unread ? mail::unreadInk(tokens) : tokens.foreground);
    _drawLine(painter, t.subjectBox, t.subject);
    painter.setFont(t.previewFont);
    painter.setPen(muted);
    _drawLine(painter, t.previewBox, t.preview);
}

// Works out the fonts, boxes and shortened texts for the current width and message. It must run
// again when either changes, because paintEvent() uses the results as they are.
void MailRow::measureTexts() {
    Texts& t = texts_;
    const bool unread = !inputs_.message.b("isRead");
    const QRectF card = QRectF(rect()).adjusted(kInset, 2, -kInset, -2);
    const double left = card.left() + kPadX + kAvatar + kGap;
    double right = card.right() - kPadX;
    const double line1 = card.top() + 10;

    // First line: time at the end, the paperclip before it, the sender in what is left.
    const QString time = mail::shortTime(inputs_.message.s("receivedDateTime"), inputs_.now);
    t.timeFont = interFont(text_size::kCaption, unread ? QFont::DemiBold : QFont::Normal);
    t.time = _line(time, t.timeFont);
    const double timeWidth = QFontMetricsF(t.timeFont).horizontalAdvance(time);
    // The first line is filled from its end. With the card's right edge at 400 the limit is 388; a
    // time 30 wide starts at 358 and moves the limit to 352, and a paperclip takes 338 to 352 and
    // leaves the sender up to 332.
    t.timeBox = QRectF(right - timeWidth, line1, timeWidth + 1, 20);
    right -= timeWidth + 6;
    t.attachments = inputs_.message.b("hasAttachments");
    if (t.attachments) {
        t.clipBox = QRectF(right - 14, line1 + 3, 14, 14);
        right -= 20;
    }
    t.senderFont = interFont(text_size::kBody, unread ? QFont::Bold : QFont::Medium);
    // In a very narrow row the limit may lie left of the start, so the width is kept from going
    // below zero.
    const double senderWidth = std::max(0.0, right - left);
    t.senderBox = QRectF(left, line1, senderWidth, 20);
    t.sender =
        _line(kit::elidedLine(QFontMetricsF(t.senderFont), sender_, Qt::ElideRight, senderWidth),
              t.senderFont);

    // The time and the paperclip stand on the first line alone, so the subject and preview below
    // have the whole width up to the padding.
    const double width = std::max(0.0, card.right() - kPadX - left);
    QString subject = inputs_.message.s("subject");
    if (subject.isEmpty())
        subject = QStringLiteral("(nessun oggetto)");
    t.subjectFont = interFont(text_size::kSmall, unread ? QFont::DemiBold : QFont::Normal);
    t.subjectBox = QRectF(left, line1 + 20, width, 18);
    t.subject = _line(kit::elidedLine(QFontMetricsF(t.subjectFont), subject, Qt::ElideRight, width),
                      t.subjectFont);

    t.previewFont = interFont(text_size::kCaption);
    t.previewBox = QRectF(left, line1 + 38, width, 17);
    t.preview =
        _line(kit::elidedLine(QFontMetricsF(t.previewFont), preview_, Qt::ElideRight, width),
              t.previewFont);
}

// Starts a gesture and clears what the last one left behind. What the press means is settled
// later, by the moves, the long press timer or the release.
void MailRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    longPressed_ = false;
    dragged_ = false;
    swiping_ = false;
    pressAt_ = event->position();
    // A row still sliding back stops where it is, so the animation doesn't work against the
    // finger.
    back_->stop();
    if (phone()) {
        longPress_->start(kLongPressMs, [this] {
            if (!pressed_ || swiping_)
                return;
            // Remembered so that the release after a long press does nothing more; otherwise the
            // row would be ticked and then opened.
            longPressed_ = true;
            if (actions_.toggle)
                actions_.toggle();
        });
    }
    event->accept();
}

void MailRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF moved = event->position() - pressAt_;
    // A press that wandered off is a drag, not a tap, on every layout.
    if (moved.manhattanLength() > QApplication::startDragDistance()) {
        // Stays set until the next press, so coming back to the starting point doesn't make it a
        // tap again. The long press is off as well.
        dragged_ = true;
        longPress_->stop();
    }
    if (!phone() || inputs_.selectionMode)
        return;
    // A swipe needs more than 10 pixels sideways and more sideways than up or down: a move of 14
    // by 6 starts one, 14 by 20 doesn't. Once started, it goes on whatever the vertical movement.
    if (!swiping_ && std::abs(moved.x()) > 10 && std::abs(moved.x()) > std::abs(moved.y()))
        swiping_ = true;
    if (!swiping_)
        return;
    // The row stops at kSwipeTravel on either side, however far the finger goes.
    double offset = std::clamp(moved.x(), double(-kSwipeTravel), double(kSwipeTravel));
    // Towards the end edge archives, which this folder may not allow.
    if (offset > 0 && !inputs_.canArchive)
        offset = 0;
    offset_ = offset;
    layoutAvatar();
    update();
    event->accept();
}

void MailRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    longPress_->stop();
    event->accept();
    // The swipe is settled first, because a swipe that moved far enough has also been marked as a
    // drag.
    if (swiping_) {
        endSwipe();
        return;
    }
    if (longPressed_ || dragged_ || !rect().contains(event->position().toPoint()))
        return;
    // On a phone a tap during a selection ticks the row; elsewhere it opens the message. The
    // function is copied, as the call may bind the row again and replace actions_.
    const auto action = phone() && inputs_.selectionMode ? actions_.toggle : actions_.open;
    if (action)
        action();
}

// Decides by the distance at release: kSwipeAct or more to the right archives, where the folder
// allows it, and as much to the left removes. A shorter swipe just slides back.
void MailRow::endSwipe() {
    swiping_ = false;
    const double travelled = offset_;
    std::function<void()> action;
    if (travelled >= kSwipeAct && inputs_.canArchive)
        action = actions_.archive;
    else if (travelled <= -kSwipeAct)
        action = actions_.remove;
    // The row goes back whatever happens; the list drops it once the service has agreed.
    releasedOffset_ = offset_;
    // Started before the action, so that if the action leads to show(), its stop and reset come
    // last and the row rests at zero.
    back_->forward(0.0);
    if (action)
        action();
}

// Enter opens the message and Space ticks it, in each layout and also during a selection. Other
// keys go to the base class, which lets them pass to the parent.
void MailRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (actions_.open)
            actions_.open();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (actions_.toggle)
            actions_.toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MailRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // background() turns this into the faint accent at the next paint.
    hovered_ = true;
    update();
}

void MailRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The heading above the messages of a day group. It is reused for other groups, so its text comes
// through setLabel() and not the constructor.
class GroupLabel : public QWidget {
public:
    GroupLabel() {
        setFixedHeight(30);
        setAccessibleRole(this, QAccessible::StaticText);
    }
    void setLabel(const QString& label) {
        label_ = label;
        setAccessibleName(label);
        update();
    }
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(interFont(text_size::kCaption, QFont::DemiBold));
        painter.setPen(VThemeX::v(this).mutedForeground);
        // The left margin is the row's inset plus 12, the same as a row's inner padding, so the
        // heading lines up with the avatars.
        painter.drawText(rect().adjusted(MailRow::kInset + 12, 6, -12, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, label_);
    }

private:
    QString label_;
};

// The kinds tell the list which widgets may be reused for which rows. They must agree with what
// build makes, since bind() casts by the entry without checking.
constexpr int kLabelKind = 0;
constexpr int kRowKind = 1;

}  // namespace

MailList::MailList(MailListActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), list_(new kit::LazyList) {
    using namespace kit::tree;
    list_->setObjectName(QStringLiteral("elenco-mail"));
    list_->setAccessibleName(QStringLiteral("Messaggi"));
    // Just an estimate, as the headings between the rows are lower.
    list_->setEstimatedRowHeight(MailRow::kHeight);
    list_->setPadding(QMargins(0, 4, 0, 8));
    // The callbacks read entries_ at the moment they are called, so they are set once here, with
    // no rows, and serve whatever setMessages() puts in later.
    list_->setRows({.build = [this](int row) -> QWidget* {
                        QWidget* widget = entries_[size_t(row)].index < 0
                                              ? static_cast<QWidget*>(new GroupLabel)
                                              : static_cast<QWidget*>(new MailRow);
                        bind(widget, row);
                        return widget;
                    },
                    .rebind = [this](QWidget* widget, int row) { bind(widget, row); },
                    .kindOf =
                        [this](int row) {
                            return entries_[size_t(row)].index < 0 ? kLabelKind : kRowKind;
                        }},
                   0);
    Column{Flex(1, list_)}.applyTo(this);
}

MailList::~MailList() = default;

void MailList::setMessages(std::vector<Rec> messages, const QDateTime& now) {
    // Kept so that rows bound later work out their times from the same moment as the grouping.
    now_ = now;
    groups_ = mail::grouped(messages, now);
    entries_.clear();
    for (int group = 0; group < int(groups_.size()); ++group) {
        // A heading is an entry with index -1, followed by its messages. Groups of 2 and 1
        // messages give {0,-1}, {0,0}, {0,1}, {1,-1}, {1,0}, so five rows.
        entries_.push_back({group, -1});
        for (int index = 0; index < int(groups_[size_t(group)].messages.size()); ++index)
            entries_.push_back({group, index});
    }
    // Comes last, because the list asks for rows by number and needs groups_ and entries_ to be
    // complete and in step.
    list_->reset(int(entries_.size()));
}

// An empty id marks no row as open.
void MailList::setOpenId(const QString& id) {
    if (id == openId_)
        return;
    openId_ = id;
    rebindAll();
}

void MailList::setSelection(QSet<QString> selection) {
    if (selection == selection_)
        return;
    selection_ = std::move(selection);
    // Not just the changed rows: the first tick and the last untick switch the selection mode of
    // the whole list.
    rebindAll();
}

void MailList::setCanArchive(bool canArchive) {
    if (canArchive == canArchive_)
        return;
    canArchive_ = canArchive;
    rebindAll();
}

void MailList::setFooter(QWidget* footer) {
    list_->setFooter(footer);
}

// Finds the row widget that shows a message. The result is null if the id isn't listed, and also
// if the list holds no widget for that row.
MailRow* MailList::rowFor(const QString& id) const {
    for (int row = 0; row < int(entries_.size()); ++row) {
        const Entry& entry = entries_[size_t(row)];
        if (entry.index < 0 ||
            groups_[size_t(entry.group)].messages[size_t(entry.index)].s("id") != id)
            continue;
        return qobject_cast<MailRow*>(list_->rowWidget(row));
    }
    return nullptr;
}

// Collects what a row shows from the message and the list's state, so a change in that state
// reaches the rows through rebindAll().
MailRowInputs MailList::inputsFor(const Rec& message) const {
    const QString id = message.s("id");
    return {.message = message,
            .open = !openId_.isEmpty() && id == openId_,
            .canArchive = canArchive_,
            .selectionMode = !selection_.isEmpty(),
            .checked = selection_.contains(id),
            .now = now_.isValid() ? now_ : QDateTime::currentDateTime()};
}

// Ties the list's actions to one message. An action that isn't set stays an empty function, so the
// row's own checks before a call still work.
MailRowActions MailList::actionsFor(const Rec& message) const {
    const auto with = [message](const std::function<void(const Rec&)>& action) {
        // The action and the message are captured by copy, so a row's callback doesn't depend on
        // groups_, which setMessages() replaces.
        return action ? std::function<void()>([action, message] { action(message); })
                      : std::function<void()>();
    };
    return {.open = with(actions_.open),
            .archive = with(actions_.archive),
            .remove = with(actions_.remove),
            .toggle = with(actions_.toggle)};
}

// Fills a new or reused widget for a row number. The casts hold because build and kindOf use the
// same test on the entry's index.
void MailList::bind(QWidget* widget, int row) {
    const Entry& entry = entries_[size_t(row)];
    const mail::DayGroup& group = groups_[size_t(entry.group)];
    if (entry.index < 0) {
        static_cast<GroupLabel*>(widget)->setLabel(group.label);
        return;
    }
    const Rec& message = group.messages[size_t(entry.index)];
    static_cast<MailRow*>(widget)->show(inputsFor(message), actionsFor(message));
}

// Binds the rows again in place, without changing their number or order. An empty list has nothing
// to update.
void MailList::rebindAll() {
    if (!entries_.empty())
        list_->updateRows(0, int(entries_.size()));
}

}  // namespace vellutara
