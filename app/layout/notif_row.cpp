/*
 * Builds and paints a notification's row, and works out the texts of a mail row from the
 * notification's payload. For a mail, mailRowText supplies the strings, leadingCircle turns the
 * initials into a mark, and the NotifRow constructor lays both out with the age and, while unread,
 * a dot. The labels draw themselves; paintEvent adds the hover fill, the bottom line and the dot
 * around them. The look for read or unread is settled in the constructor, so a changed
 * notification needs a new row.
 */
#include "layout/notif_row.h"

#include "controls/lucide_icon.h"
#include "controls/tone_text.h"
#include "core/formatting.h"
#include "core/mail_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "layout/notification_target.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr double kLeadingTint = 0.15;

using detail::textAt;

// A 36 × 36 circle in the primary colour at 15 %, with initials or an icon in it.
class LeadingCircle : public QWidget {
public:
    LeadingCircle(QString initials, char32_t icon) : initials_(std::move(initials)), icon_(icon) {
        setFixedSize(NotifRow::kLeading, NotifRow::kLeading);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = tokens.primary;
        // Scales the token's own alpha instead of replacing it: a primary colour at alpha 0.5
        // gives a disc at 0.075.
        tint.setAlphaF(float(tint.alphaF() * kLeadingTint));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(rect()));
        // Letters and glyph in the brand colour's readable shade; the disc keeps its own tint.
        if (icon_) {
            // A code point of zero means no icon was given; otherwise the icon wins and the
            // initials are not drawn.
            paintLucide(painter, QRectF(rect()), icon_, 16, tone::link(tokens));
            return;
        }
        painter.setPen(tone::link(tokens));
        QFont font = interFont(12, QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QString initials_;
    char32_t icon_;
};

}  // namespace

namespace detail {

// The circle comes back without a parent, so the caller has to place it; NotifRow's constructor
// adopts the one it is given.
QWidget* leadingCircle(QString initials, char32_t icon) {
    return new LeadingCircle(std::move(initials), icon);
}

}  // namespace detail

// Sender and subject fall back separately, first to the message's wording and then to a fixed
// phrase, so a payload with a name but no subject still takes its subject from the message.
MailRowText mailRowText(const AppNotification& notification) {
    // The first group is lazy and ends at the first colon and space, the second takes the rest:
    // "Nuova mail da Anna: Re: offerta" gives "Anna" and "Re: offerta".
    static const QRegularExpression pattern(QStringLiteral("^Nuova mail da (.+?): (.+)$"));
    const Json payload = notification.payload.json();
    const QString message = textAt(payload, "message").value_or(QString());
    const QRegularExpressionMatch match = pattern.match(message);
    MailRowText row;
    // Trimmed before the test, so a name made of blanks counts as missing and the address is tried
    // next.
    const QString fromName = textAt(payload, "fromName").value_or(QString()).trimmed();
    const QString fromEmail = textAt(payload, "fromEmail").value_or(QString()).trimmed();
    if (!fromName.isEmpty()) {
        row.sender = fromName;
    } else if (!fromEmail.isEmpty()) {
        row.sender = fromEmail;
    } else if (match.hasMatch()) {
        row.sender = match.captured(1);
    } else {
        row.sender = QStringLiteral("Mittente sconosciuto");
    }
    const QString subject = textAt(payload, "subject").value_or(QString());
    if (!subject.isEmpty()) {
        row.subject = subject;
    } else if (match.hasMatch()) {
        row.subject = match.captured(2);
    } else {
        row.subject = QStringLiteral("(nessun oggetto)");
    }
    if (const std::optional<QString> preview = textAt(payload, "bodyPreview"))
        row.preview = readablePreview(*preview);
    // Takes the first two characters of whatever sender was chosen, not one letter per word: "Anna
    // Rossi" gives "AN".
    row.initials = row.sender.left(2).toUpper();
    return row;
}

NotificationList unreadMails(const NotificationList& mails, const QSet<QString>& readMailIds) {
    // Two sources count as read: the time stored with the notification, and the set of ids passed
    // in, which covers mails whose stored copy has no read time yet.
    return mails.where([&readMailIds](const AppNotification& mail) {
        return !mail.readAt && !readMailIds.contains(mail.payload.mailId().value_or(QString()));
    });
}

NotifRow::NotifRow(const AppNotification& notification, std::function<void()> onTap,
                   QWidget* leading, const QString& title, const QString& body,
                   std::optional<QString> preview, QWidget* parent)
    : Hoverable(parent), notification_(notification) {
    setAccessibleName(title);
    setAccessibleDescription(body);
    setOnTap(std::move(onTap));
    connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    const bool unread = isUnread();

    // The row becomes the parent of the mark and so deletes it; the pointer must not be null.
    // Mouse events pass through the mark so that a tap on it reaches the row.
    leading->setParent(this);
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = new ToneText(title, {.pixelSize = 14,
                                  .weight = unread ? QFont::DemiBold : QFont::Normal,
                                  .maxLines = 1,
                                  .colour = unread ? tone::foreground : tone::muted});
    auto* age = new ToneText(agoIt(notification.createdAt),
                             {.pixelSize = 11, .maxLines = 1, .colour = tone::muted});
    // The age keeps its full width, which leaves the title as the part that gives way in a narrow
    // row.
    age->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The two sit on one baseline.
    const int ageDrop =
        int(std::lround(std::max(0.0, title_->firstBaseline() - age->firstBaseline())));
    // The presence of a preview, even an empty one, picks the style of the body: 14 px on up to
    // two lines with one, 12 px on up to four without.
    if (preview) {
        body_ = new ToneText(body, {.pixelSize = 14,
                                    .weight = unread ? QFont::Medium : QFont::Normal,
                                    .maxLines = 2,
                                    .colour = unread ? tone::foreground : tone::muted});
    } else {
        body_ = new ToneText(body, {.pixelSize = 12, .maxLines = 4, .colour = tone::muted});
    }
    if (preview && !preview->isEmpty())
        preview_ = new ToneText(*preview, {.pixelSize = 12, .maxLines = 3, .colour = tone::muted});
    // The dot widget only reserves 8 × 8 pixels in the layout. paintEvent looks it up by object
    // name and paints the disc at its geometry, so the name must stay the same in both places.
    QWidget* dot = nullptr;
    if (unread) {
        dot = new QWidget;
        dot->setObjectName(QStringLiteral("unread-dot"));
        dot->setFixedSize(8, 8);
    }

    // Beside a taller leading mark, the extra height goes below the title line.
    Row{padding(kPadding, kPadding, kPadding, kPadding + 1),
        Align(Qt::AlignTop, leading),
        Gap(12),
        Flex(1, Column{Flex(1, Row{spacing(8), Flex(1, title_),
                                   Column{padding(0, ageDrop, 0, 0), age, Spacer()}}),
                       body_, preview_ ? Gap(2) : kit::Node(), preview_}),
        dot ? Gap(12) : kit::Node(),
        dot ? Column{padding(0, 6, 0, 0), dot, Spacer()} : kit::Node()}
        .applyTo(this);
    // Has to follow the layout step, because findChildren sees only labels that already have the
    // row as an ancestor.
    for (ToneText* text : findChildren<ToneText*>())
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString NotifRow::title() const {
    return title_->text();
}

QString NotifRow::body() const {
    return body_->text();
}

std::optional<QString> NotifRow::preview() const {
    // Also none when the constructor was given an empty preview, since it makes no label for that.
    if (!preview_)
        return std::nullopt;
    return preview_->text();
}

void NotifRow::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        painter.fillRect(rect(), tokens.accent);
    // The layout's bottom padding is one pixel larger than the others, which leaves room for this
    // line below the content.
    painter.fillRect(QRect(0, height() - 1, width(), 1), tokens.border);
    if (auto* dot = findChild<QWidget*>(QStringLiteral("unread-dot"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.primary);
        painter.drawEllipse(QRectF(dot->geometry()));
    }
}

}  // namespace vellutara
