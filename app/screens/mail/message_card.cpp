/*
 * Draws one mail message as a card: sender and date, an attachment box and the body, with an LRU
 * cache shared by the cards so that a message opened again needs fewer reads. The constructor
 * builds the widgets and takes what the cache knows; the first show queues the HTML body and
 * starts the reads that are still needed. Long bodies grow by a loop: a paint starts a
 * zero-interval timer, the timer adds a part, and the new part brings the next paint. Network work
 * runs in coroutines that may outlive the card, so they copy what they need before suspending and
 * check a QPointer before touching it again.
 */
#include "screens/mail/message_card.h"

#include "controls/accessible_role.h"
#include "controls/embedded_pictures.h"
#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/mail_paper.h"
#include "controls/parts_cut_line.h"
#include "controls/readable_text_access.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_selectable.h"
#include "core/file_helpers.h"
#include "core/lucide_icons.h"
#include "core/mail_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "widgets/file_viewer_panel.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {

using namespace kit::tree;

namespace {

// A link in a mail opens with the system's default application: a web address (http or https,
// as a mail reader opens it) or a mail address. Whatever else a sender may write (javascript:,
// file:, data:, a custom scheme or a bare path that the system would hand to a local program)
// does not.
bool mailLinkOpens(const QUrl& url) {
    if (!url.isValid())
        return false;
    // QUrl gives the scheme in lower case, so these exact comparisons also cover "HTTPS:" as a
    // sender may write it.
    const QString scheme = url.scheme();
    if (scheme == u"https" || scheme == u"http")
        return !url.host().isEmpty();
    // A mailto link keeps its recipient in the path, so "mailto:?subject=x" has an empty path and
    // is refused.
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return false;
}

// The last alternative finds reply headers that carry no other marker. In "From: Ann<br>Sent:" the
// part before the tag takes "Ann", and "<br>" uses 4 of the 80 characters allowed before the date
// label. The pattern is built once, on first use.
const QRegularExpression& quoteMarkers() {
    // One pattern with the four signs as alternatives: the first match is the earliest of them.
    static const QRegularExpression pattern(
        QStringLiteral("<div\\s+id=[\"']divRplyFwdMsg[\"']"
                       "|<blockquote"
                       "|-{2,}\\s*(?:Messaggio originale|Original Message)\\s*-{2,}"
                       "|(?:Da|From):\\s*[^<\\n]*[\\s\\S]{0,80}(?:Data|Inviato|Sent):"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& cidSources() {
    // Group 1 is the opening quote, which \1 requires again at the end; group 2 is the content id.
    // resolveCid relies on both numbers.
    static const QRegularExpression pattern(QStringLiteral("src=([\"'])cid:([^\"']+)\\1"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<Rec> emailAddressOf(const Rec& message) {
    const std::optional<Rec> from = message.o("from");
    if (!from)
        return std::nullopt;
    return from->o("emailAddress");
}

// The body's "content", as text whatever the service sent.
QString contentOf(const Rec& message) {
    const std::optional<Rec> body = message.o("body");
    return body ? body->s("content") : QString();
}

// `end` and `next` differ only when a line break is dropped between two parts; otherwise they are
// equal and no character is lost.
struct PlainCut {
    // Where the part ends, and where the next one begins.
    qsizetype end;
    qsizetype next;
};

// The part of a plain body beginning at `from`, of at most `chars` characters: up to its last
// line break, which the edge between two parts stands for; else after its last blank; else
// `chars` characters, never half a surrogate pair.
PlainCut plainCut(QStringView text, qsizetype from, qsizetype chars) {
    // At least 2 characters, so that stepping back from a high surrogate still leaves one. With 1,
    // a part could end where it began and the body would never advance.
    const qsizetype limit = from + std::max<qsizetype>(chars, 2);
    if (limit >= text.size())
        return {text.size(), text.size()};
    const QStringView window = text.sliced(from, limit - from);
    // A break at position 0 does not count, since it would give an empty part; the search then
    // goes on to blanks.
    if (const qsizetype lineBreak = window.lastIndexOf(u'\n'); lineBreak > 0)
        return {from + lineBreak, from + lineBreak + 1};
    // The blank stays at the end of this part, so the next one begins with the word after it.
    if (const qsizetype blank = window.lastIndexOf(u' '); blank > 0)
        return {from + blank + 1, from + blank + 1};
    const qsizetype end = text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    return {end, end};
}

}  // namespace

namespace {

// Holds the task in its own coroutine frame, so callers in event handlers can drop the returned
// task while the work goes on.
QCoro::Task<> startCardTask(QCoro::Task<> task) {
    co_await std::move(task);
}

// One part of a plain body. A word-wrapped label lays its whole text out again each time it is
// asked its height, and the column asks every part again whenever a part joins it: the heights
// are kept per width until the font changes.
class PlainBodyPart : public QLabel {
public:
    // Described as readable text before it holds any: setting a label's text already makes Qt
    // create and keep the label's accessible interface.
    explicit PlainBodyPart(const QString& text) {
        // The text must not change after construction, because the kept heights are dropped for
        // font and style changes but not for new text.
        setReadableTextAccess(this);
        setText(text);
    }

    // Only the height for the width it is given matters: a label's own hints lay its text out
    // at its natural width and again at no width at all.
    QSize sizeHint() const override {
        // Before the first layout the width is 0, and the fallback gives the column a plausible
        // height instead of one measured at no width.
        const int width = this->width() > 0 ? this->width() : kHintWidth;
        return {width, heightForWidth(width)};
    }
    // A zero minimum lets the column make the label as narrow as the card needs, and saves QLabel
    // from laying the text out to find its own minimum.
    QSize minimumSizeHint() const override { return {0, 0}; }

    int heightForWidth(int width) const override {
        if (const auto known = heights_.constFind(width); known != heights_.cend())
            return *known;
        // A window being dragged asks for many widths in turn. Emptying the whole table at 16
        // entries keeps it small, at the cost of measuring the current width again.
        if (heights_.size() >= 16)
            heights_.clear();
        const int height = QLabel::heightForWidth(width);
        heights_.insert(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override {
        // The heights go before QLabel handles the event, so any height asked for during that
        // handling is measured with the new font.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            heights_.clear();
        QLabel::changeEvent(event);
    }

private:
    static constexpr int kHintWidth = 480;
    // Maps a width to its height; mutable because heightForWidth is const and fills it.
    mutable QHash<int, int> heights_;
};

}  // namespace

// Text that does not parse as an ISO date comes back unchanged, so the card shows what the service
// sent. A local time of 09:07 on the fifth of March becomes "05 mar, 09:07".
QString formatMailDate(const QString& iso) {
    QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return iso;
    static const char* const kMonths[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                          "lug", "ago", "set", "ott", "nov", "dic"};
    // Converted before the day and month are read, because a time in UTC can fall on another day
    // locally.
    at = at.toLocalTime();
    return QStringLiteral("%1 %2, %3:%4")
        .arg(at.date().day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[at.date().month() - 1]))
        .arg(at.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
}

// Uses steps of 1024 and an Italian decimal comma whatever the system's language: 1536 gives "1,5
// KB".
QString mailBytes(double size) {
    static const QLocale italian = [] {
        QLocale locale(QLocale::Italian, QLocale::Italy);
        // Just below one megabyte the value rounds up to four digits: 1048575 bytes are 1023,999
        // KB and print as "1024,0 KB". With grouping on, that would be "1.024,0 KB".
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    if (size < 1024)
        return QString::number(qint64(size)) + QStringLiteral(" B");
    if (size < 1024.0 * 1024.0)
        return italian.toString(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return italian.toString(size / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// Everything from the earliest marker on is dropped. Text without a marker returns whole, and a
// marker at position 0 leaves an empty string.
QString stripQuoted(const QString& html) {
    if (html.isEmpty())
        return html;
    const QRegularExpressionMatch match = quoteMarkers().match(html);
    return match.hasMatch() ? html.left(match.capturedStart()) : html;
}

// Copies the text between matches and swaps each known source in place. In <img src="cid:a"> the
// match runs from 5 to 16; `out` receives "<img ", then the new source in the same kind of quotes,
// and the final step adds ">".
QString resolveCid(const QString& html, const QHash<QString, QString>& pictures) {
    if (html.isEmpty() || pictures.isEmpty())
        return html;
    QString out;
    qsizetype from = 0;
    for (auto it = cidSources().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = pictures.constFind(match.captured(2));
        // `from` stays where it was, so the unknown reference is copied as written with the next
        // stretch of text.
        if (found == pictures.constEnd())
            continue;
        if (out.isEmpty())
            out.reserve(html.size() + found->size());
        out += QStringView(html).sliced(from, match.capturedStart() - from);
        out += QStringLiteral("src=") + match.captured(1) + *found + match.captured(1);
        from = match.capturedEnd();
    }
    // A replacement moves `from` past the end of a match, which is above 0, so 0 here means
    // nothing was replaced and the input can be returned as it is.
    if (from == 0)
        return html;
    out += QStringView(html).sliced(from);
    return out;
}

std::vector<QString> htmlBodyParts(const QString& html, qsizetype firstChars, qsizetype partChars) {
    if (html.size() <= firstChars)
        return {html};
    HtmlBodyCutter cutter(html, firstChars, partChars);
    std::vector<QString> parts;
    while (std::optional<QString> part = cutter.next()) parts.push_back(std::move(*part));
    return parts;
}

// Falls back to the address when the name is empty, and to an empty string when the message has no
// sender record.
QString mailSenderName(const Rec& message) {
    const std::optional<Rec> address = emailAddressOf(message);
    if (!address)
        return {};
    const QString name = address->s("name");
    return name.isEmpty() ? address->s("address") : name;
}

QString mailSenderAddress(const Rec& message) {
    const std::optional<Rec> address = emailAddressOf(message);
    return address ? address->s("address") : QString();
}

// The read cache -----------------------------------------------------------------------------

MailReadCache& MailReadCache::instance() {
    static MailReadCache cache;
    return cache;
}

// The account number cannot contain a bar, so the first bar ends it and two accounts never share a
// key: account 7 and id "abc" give "7|abc".
QString MailReadCache::keyOf(qint64 accountId, const QString& messageId) {
    return QString::number(accountId) + QLatin1Char('|') + messageId;
}

// Looking an entry up also makes it the most recent: splice moves it to the front without copying,
// and trim drops from the back. A hit is therefore returned as begin().
std::list<MailReadCache::Entry>::iterator MailReadCache::find(const QString& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&key](const Entry& entry) { return entry.key == key; });
    if (it != entries_.end() && it != entries_.begin())
        entries_.splice(entries_.begin(), entries_, it);
    return it == entries_.end() ? it : entries_.begin();
}

std::optional<std::vector<Rec>> MailReadCache::attachments(const QString& key) {
    const auto it = find(key);
    if (it == entries_.end())
        return std::nullopt;
    return it->records;
}

// The entry written is at the front when trim runs, so it survives. Pictures already kept under
// the key stay when the list is replaced.
void MailReadCache::putAttachments(const QString& key, std::vector<Rec> records) {
    auto it = find(key);
    if (it == entries_.end()) {
        entries_.push_front(Entry{.key = key});
        it = entries_.begin();
    }
    it->records = std::move(records);
    trim();
}

// Does not go through find, so the order of use is left alone; the card asks for the attachments
// first, and that call has already moved the entry.
QHash<QString, QString> MailReadCache::pictures(const QString& key) const {
    for (const Entry& entry : entries_) {
        if (entry.key == key)
            return entry.pictures;
    }
    return {};
}

void MailReadCache::putPicture(const QString& key, const QString& contentId,
                               const QString& dataUrl) {
    const auto it = find(key);
    // The entry may have been trimmed or cleared while the picture was on its way. It is then
    // dropped, since without a list the entry would be of no use to a new card.
    if (it == entries_.end())
        return;
    const qsizetype before = it->pictures.value(contentId).size();
    it->pictures.insert(contentId, dataUrl);
    // Only the difference is counted, so a repeated picture is not charged twice. Replacing 100
    // characters with 150 adds 100 bytes, a QChar being 2. The records themselves are not part of
    // the total.
    const qsizetype grown = (dataUrl.size() - before) * qsizetype(sizeof(QChar));
    it->bytes += grown;
    bytes_ += grown;
    trim();
}

void MailReadCache::trim() {
    // The entry just used stays, even alone over the budget: its card is showing it.
    while (entries_.size() > 1 && (int(entries_.size()) > kMaxMessages || bytes_ > kMaxBytes)) {
        // The bytes are taken off before the entry is destroyed, which keeps bytes_ equal to the
        // sum over the entries.
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

void MailReadCache::clear() {
    entries_.clear();
    bytes_ = 0;
    reading_.clear();
}

// Lets one reader at a time fetch a message's pictures. A caller that gets true must call release
// when it ends, or the key stays taken until clear.
bool MailReadCache::claim(const QString& key) {
    if (reading_.contains(key))
        return false;
    reading_.insert(key);
    return true;
}

void MailReadCache::release(const QString& key) {
    reading_.remove(key);
}

// The card ----------------------------------------------------------------------------------

MessageCard::MessageCard(MessageCardOptions options, QWidget* parent)
    : QFrame(parent), options_(std::move(options)) {
    setAccessibleName(QStringLiteral("Messaggio di ") + mailSenderName(options_.message));
    // Needs options_, which the initialiser list has already filled; the cache lookups further
    // down use this key.
    key_ = MailReadCache::keyOf(options_.accountId, messageId());
    MailReadCache& cache = MailReadCache::instance();

    const QString sender = mailSenderName(options_.message);
    const QString shownSender = sender.isEmpty() ? QStringLiteral("—") : sender;
    auto* initials =
        new ToneText(sender.left(2).toUpper(),
                     {.pixelSize = text_size::kCaption,
                      .weight = QFont::DemiBold,
                      .maxLines = 1,
                      .colour = [](const VTokens& t) { return tone::ink(t, t.primary); },
                      .wrap = QTextOption::NoWrap,
                      .alignment = Qt::AlignCenter});
    initials->setFixedSize(kInitialsSide, kInitialsSide);
    // paintEvent finds the label by this name to draw the disc beneath it, so the two strings must
    // match.
    initials->setObjectName(QStringLiteral("iniziali"));
    sender_ = new ToneText(
        shownSender, {.pixelSize = text_size::kBody,
                      .weight = options_.message.b("isRead") ? QFont::Normal : QFont::DemiBold,
                      .maxLines = 1,
                      .wrap = QTextOption::NoWrap});
    sender_->setAccessibleName(QStringLiteral("Mittente"));
    // The name says what the line is; its value is who, with the address the card leaves out.
    const QString senderAddress = mailSenderAddress(options_.message);
    // The address is added only when it tells something new. If the mail carries no name, `sender`
    // is already the address and is not repeated.
    setAccessibleShownText(sender_,
                           !sender.isEmpty() && !senderAddress.isEmpty() && senderAddress != sender
                               ? QStringLiteral("%1 <%2>").arg(sender, senderAddress)
                               : shownSender);
    auto* date = new ToneText(formatMailDate(options_.message.s("receivedDateTime")),
                              {.pixelSize = text_size::kCaption,
                               .maxLines = 1,
                               .colour = tone::muted,
                               .wrap = QTextOption::NoWrap});
    date->setAccessibleName(QStringLiteral("Data"));

    // Without this flag attachmentRows_ stays null and showAttachments returns at once, even if a
    // list is later read for the pictures in the body.
    if (options_.message.b("hasAttachments")) {
        auto* title = new ToneText(
            QStringLiteral("Allegati"),
            {.pixelSize = text_size::kCaption, .weight = QFont::Medium, .colour = tone::muted});
        attachmentRows_ = new QWidget;
        new QVBoxLayout(attachmentRows_);
        attachmentRows_->layout()->setContentsMargins(0, 0, 0, 0);
        attachmentRows_->layout()->setSpacing(2);
        attachmentsBox_ = Named(QStringLiteral("allegati"),
                                Column{padding(10, 8), spacing(6), title, attachmentRows_})
                              .build();
    }

    QWidget* bodyNode = nullptr;
    nextPart_ = new QTimer(this);
    // An interval of 0 fires on each pass of the event loop, so input and painting get their turn
    // between parts. The timer repeats until addPart stops it.
    nextPart_->setInterval(0);
    connect(nextPart_, &QTimer::timeout, this, &MessageCard::addPart);
    // An HTML card starts with an empty view that showBody fills later, while a plain one gets its
    // first label here. From now on sheet_ or plain_ being set tells the other methods which kind
    // it is.
    if (isHtml()) {
        sheet_ = newPartView();
        views_.push_back(sheet_);
        auto* sheet = new MailPaper;
        Column{padding(14, 12), Keep(sheetColumn_, Column{sheet_})}.applyTo(sheet);
        cutLine_ = new PartsCutLine([this] { showMoreParts(); });
        bodyNode = Column{spacing(10), sheet, cutLine_}.build();
    } else {
        // Plain text is shown with any quoted reply in it; only the HTML way goes through
        // stripQuoted.
        plainText_ = contentOf(options_.message);
        if (plainText_.isEmpty())
            plainText_ = options_.message.s("bodyPreview");
        plain_ = nextPlainPart(kPlainPartChars);
        bodyNode = Keep(plainColumn_, Column{plain_}).build();
    }

    Column{padding(14, 12), spacing(10),
           Row{spacing(10), Align(Qt::AlignVCenter, initials),
               Flex(1, Column{spacing(2), sender_, date})},
           attachmentsBox_, bodyNode}
        .applyTo(this);

    const std::optional<std::vector<Rec>> known = cache.attachments(key_);
    if (known) {
        // Tells showEvent that the list need not be requested, even when it is empty.
        listKnown_ = true;
        atts_ = *known;
        cid_ = cache.pictures(key_);
    }
    showAttachments();
}

void MessageCard::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // A widget is shown again whenever its page returns; started_ keeps the reads and the first
    // layout to one time per card.
    if (started_)
        return;
    // The service is reached through the scope above, so reading waits until the card is in it.
    // The body is laid out once, at the width it is shown at: a card put into a column already
    // on show gets that width from the column's next layout, which is queued before this.
    started_ = true;
    QMetaObject::invokeMethod(this, &MessageCard::showBody, Qt::QueuedConnection);
    // A body can name cid: pictures while hasAttachments is false. The list is then read just for
    // those pictures.
    const bool wantsList = options_.message.b("hasAttachments") ||
                           contentOf(options_.message).contains(QStringLiteral("cid:"));
    if (listKnown_) {
        // A message left before all its pictures arrived reads only the ones still missing.
        std::vector<Rec> missing;
        for (const Rec& record : atts_) {
            const QString id = record.s("contentId");
            if (record.b("isInline") && !id.isEmpty() && !cid_.contains(id))
                missing.push_back(record);
        }
        if (!missing.empty())
            startCardTask(readPictures(std::move(missing)));
    } else if (wantsList) {
        startCardTask(loadAttachments());
    }
}

MessageCard::~MessageCard() = default;

QString MessageCard::messageId() const {
    return jsonText(options_.message.raw("id"));
}

// A message without a body counts as plain, and the constructor then falls back to bodyPreview.
bool MessageCard::isHtml() const {
    const std::optional<Rec> body = options_.message.o("body");
    return body && body->s("contentType").compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0;
}

// For HTML this is false until showBody has made the cutter, and afterwards until the cutter is
// done and every part cut has its view.
bool MessageCard::bodyComplete() const {
    if (!sheet_)
        return plainRead_ >= plainText_.size();
    return cutter_ && cutter_->done() && views_.size() == bodyParts_.size();
}

bool MessageCard::bodyCut() const {
    // isHidden is about the line itself, so the answer is the same while the card or its window is
    // not on show; isVisible would say false then.
    return cutLine_ && !cutLine_->isHidden();
}

QString MessageCard::cutNotice(int percent) {
    return QStringLiteral(
               "Il messaggio è troppo lungo per essere mostrato per intero: ne è "
               "mostrato %1.")
        .arg(html_parts::shownShare(percent));
}

// The notice appears when text remains and the allowed number of parts has been reached, not while
// parts are still being added.
void MessageCard::syncCutLine() {
    if (!cutLine_)
        return;
    const bool cut = !bodyComplete() && cutter_ && views_.size() >= partsAllowed_;
    if (cut) {
        // At least 1, to keep an empty body from dividing by zero. The division rounds down, so
        // 999 of 1000 characters count as 99 percent and not as complete.
        const qsizetype whole = std::max<qsizetype>(cutBody().size(), 1);
        cutLine_->setNotice(cutNotice(int(cutter_->given() * 100 / whole)));
    }
    cutLine_->setVisible(cut);
}

void MessageCard::showMoreParts() {
    if (!bodyCut())
        return;
    // Counted from the views that exist, and raised before the timer starts; otherwise addPart
    // would meet the old limit and stop at once.
    partsAllowed_ = views_.size() + kPartsPerStep;
    cutLine_->hide();
    nextPart_->start();
}

QString MessageCard::preparedHtml(const QString& content) {
    if (prepared_ && picturesCounted_ == cid_.size())
        return *prepared_;
    // The card's own body is cut once; another text is cut on its own.
    prepared_ =
        resolveCid(content == contentOf(options_.message) ? cutBody() : stripQuoted(content), cid_);
    picturesCounted_ = int(cid_.size());
    return *prepared_;
}

// Kept after the first call, so the markers are searched once. The cutter and the percentage in
// syncCutLine work on this same text and must agree on its length.
const QString& MessageCard::cutBody() {
    if (!cut_)
        cut_ = stripQuoted(contentOf(options_.message));
    return *cut_;
}

SafeHtmlView* MessageCard::newPartView() {
    auto* view = new SafeHtmlView;
    // One store serves all the part views of this card, so it is made with the first view and
    // handed to each later one.
    if (!decoded_)
        decoded_ = std::make_shared<EmbeddedPictures>();
    view->setPictures(decoded_);
    view->setAccessibleName(QStringLiteral("Testo del messaggio"));
    view->setOnPaper(true);
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    VSelectable::attach(view);
    // A refused link says so rather than doing nothing.
    view->setLinkRule(mailLinkOpens);
    connect(view, &SafeHtmlView::linkRefused, this,
            [this] { toast(this, linkRefused(), {.error = true}); });
    connect(view, &SafeHtmlView::linkActivated, this, [](const QUrl& url) {
        try {
            platform::platformChannel<platform::UrlOpener>().openUrl(url);
        } catch (const platform::PlatformError&) {
            // Without the host's URL service there is nothing to open it with.
        }
    });
    return view;
}

// Runs from the queued call in showEvent and again for each picture that arrives. Whichever comes
// first makes the cutter; later calls only refresh the parts.
void MessageCard::showBody() {
    if (!sheet_)
        return;
    if (!cutter_) {
        cutter_ = std::make_unique<HtmlBodyCutter>(cutBody(), kFirstPartChars, kPartChars);
        // An empty part stands in when the cutter yields nothing, because views_ already holds one
        // view and each view needs a part at its index.
        bodyParts_.push_back(cutter_->next().value_or(QString()));
    }
    // Pictures that arrive reach only the parts that name them: the others keep their layout.
    for (size_t index = 0; index < views_.size(); ++index) showPart(index);
}

void MessageCard::showPart(size_t index) {
    const QColor ink = QColor::fromRgba(fixed::kMailInk);
    QString html = QStringLiteral("<div style=\"color:%1;font-size:%2px;line-height:%3%\">")
                       .arg(ink.name())
                       .arg(qRound(kBodyPixels))
                       .arg(qRound(kBodyLineHeight * 100));
    // bodyParts_ keeps the raw cid: references and they are resolved at each showing, so a late
    // picture can still be put in and long data URLs do not count towards a part's length. The
    // body is appended after the arg calls, so a "%1" written in the mail stays as it is.
    html += resolveCid(bodyParts_[index], cid_);
    html += QStringLiteral("</div>");
    // Setting the same HTML again would lay the part out anew for nothing. shownParts_ grows by
    // push_back, so parts must first be shown in index order.
    if (index < shownParts_.size() && shownParts_[index] == html)
        return;
    views_[index]->setHtml(html);
    if (index < shownParts_.size())
        shownParts_[index] = std::move(html);
    else
        shownParts_.push_back(std::move(html));
}

// Takes the text from plainRead_ on and moves that position forward. An empty body still gives a
// label, so plain_ is never null on a plain card. The caller puts the label into the column.
QLabel* MessageCard::nextPlainPart(qsizetype chars) {
    const auto [end, next] = plainCut(plainText_, plainRead_, chars);
    auto* part = new PlainBodyPart(plainText_.sliced(plainRead_, end - plainRead_));
    plainRead_ = next;
    // Without a fixed format QLabel guesses, and a plain mail containing tags could be drawn as
    // rich text.
    part->setTextFormat(Qt::PlainText);
    part->setWordWrap(true);
    part->setFont(interFont(kBodyPixels));
    part->setAccessibleName(QStringLiteral("Testo del messaggio"));
    VSelectable::attach(part);
    plainParts_.push_back(part);
    return part;
}

// True when the last label ends less than one visible height, or kPlainAheadPixels if that is
// more, below the part of the card on screen. With 600 pixels visible the text is thus prepared at
// least 600 ahead of scrolling.
bool MessageCard::plainEndInSight() const {
    if (!plain_)
        return false;
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isEmpty())
        return false;
    // plainParts_ is not empty here, since nextPlainPart adds to it before plain_ is set.
    const QWidget* last = plainParts_.back();
    const int end = last->mapTo(this, QPoint(0, last->height())).y();
    return end < seen.bottom() + std::max(seen.height(), kPlainAheadPixels);
}

void MessageCard::addPart() {
    if (plain_) {
        // One part, then the paint that shows it tells whether the end is still in sight.
        nextPart_->stop();
        if (!bodyComplete())
            plainColumn_->addWidget(nextPlainPart(kPlainPartChars));
        return;
    }
    // An HTML card keeps the timer running from part to part up to this limit, unlike a plain one,
    // which waits for a paint after each label.
    if (views_.size() >= partsAllowed_) {
        nextPart_->stop();
        syncCutLine();
        return;
    }
    if (views_.size() == bodyParts_.size()) {
        std::optional<QString> part = cutter_ ? cutter_->next() : std::nullopt;
        if (!part) {
            nextPart_->stop();
            syncCutLine();
            return;
        }
        bodyParts_.push_back(std::move(*part));
    }
    SafeHtmlView* view = newPartView();
    // bodyParts_ has its new entry before views_ does, so showPart below finds the text at the
    // same index as the view.
    views_.push_back(view);
    sheetColumn_->addWidget(view);
    // On show at its width before it has its part, which is then laid out once: a text view
    // lays all its content out again when its width changes.
    view->resize(sheet_->width(), 0);
    view->setVisible(sheet_->isVisible());
    showPart(views_.size() - 1);
    if (bodyComplete() || views_.size() >= partsAllowed_)
        nextPart_->stop();
    syncCutLine();
}

// `this` may be gone after the await, so account, id and key are copied first and members are
// touched again only once `self` has been checked.
QCoro::Task<> MessageCard::loadAttachments() {
    const QPointer<MessageCard> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const qint64 account = options_.accountId;
    const QString id = messageId();
    const QString key = key_;
    loading_ = true;
    showAttachments();
    std::vector<Rec> records;
    try {
        QCoro::Task<std::vector<Rec>> request = api->allegati(account, id);
        records = co_await std::move(request);
    } catch (const std::exception&) {
        if (self) {
            // A failed read is not put in the cache, so this card keeps the error line while a new
            // card for the same message asks again.
            failed_ = true;
            loading_ = false;
            self->showAttachments();
        }
        co_return;
    }
    // Only a list read while the card stood is kept, as a list read for nobody may be stale.
    if (!self)
        co_return;
    // The entry has to exist before any picture arrives, because putPicture ignores a key it does
    // not find.
    MailReadCache::instance().putAttachments(key, records);
    atts_ = records;
    loading_ = false;
    showAttachments();
    std::vector<Rec> inline_;
    for (const Rec& record : records) {
        // A picture without a content id cannot be named by the body, so reading it would serve
        // nothing.
        if (record.b("isInline") && !record.s("contentId").isEmpty())
            inline_.push_back(record);
    }
    co_await readPictures(std::move(inline_));
}

// The records are taken by value so that they live in the coroutine frame across the awaits.
// Pictures are read one after another.
QCoro::Task<> MessageCard::readPictures(std::vector<Rec> records) {
    const QPointer<MessageCard> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    const QString key = key_;
    // claim comes last on purpose: the earlier exits take no key, so they leave nothing to
    // release.
    if (!container || records.empty() || !MailReadCache::instance().claim(key))
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const qint64 account = options_.accountId;
    const QString id = messageId();
    // The pictures go on arriving into the cache when the user has moved on, so coming back
    // shows them without reading them again.
    for (const Rec& record : records) {
        const QString contentId = record.s("contentId");
        try {
            QCoro::Task<Rec> request = api->allegatoInline(account, id, jsonText(record.raw("id")));
            const Rec part = co_await std::move(request);
            const QString url = QStringLiteral("data:") + part.s("contentType") +
                                QStringLiteral(";base64,") + part.s("contentBytes");
            MailReadCache::instance().putPicture(key, contentId, url);
            // The cache is filled either way; only the card's own copy and its redraw depend on
            // the card still being there.
            if (self) {
                cid_.insert(contentId, url);
                showBody();
            }
        } catch (const std::exception&) {
            // One picture that cannot be read stays a cid: reference; the next one may.
        }
    }
    // Reached after failed pictures too, as each failure is caught inside the loop, so a later
    // card can claim the key and read what is missing.
    MailReadCache::instance().release(key);
}

void MessageCard::showAttachments() {
    if (!attachmentRows_)
        return;
    QLayout* rows = attachmentRows_->layout();
    // takeAt hands over the layout item but not its widget, so both are deleted; otherwise old
    // rows would stay on the card under the new ones.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // failed_ is tested first in the choices below, so the error text wins if both flags are set.
    if (loading_ || failed_) {
        rows->addWidget(new ToneText(
            failed_ ? QStringLiteral("Non sono riuscito a leggere gli allegati.")
                    : QStringLiteral("Carico gli allegati..."),
            {.pixelSize = text_size::kSmall, .colour = failed_ ? tone::destructive : tone::muted}));
        return;
    }
    for (const Rec& attachment : atts_) {
        // Inline pictures appear in the body, so they get no row here.
        if (attachment.b("isInline"))
            continue;
        auto* row = new Hoverable({.builder =
                                       [](QPainter& p, Hoverable& s, bool hovered, bool) {
                                           if (!hovered)
                                               return;
                                           p.setRenderHint(QPainter::Antialiasing);
                                           p.setPen(Qt::NoPen);
                                           p.setBrush(withOpacity(VThemeScope::of(&s).accent, 0.4));
                                           p.drawRoundedRect(QRectF(s.rect()), 8, 8);
                                       },
                                   .onTap =
                                       [this, attachment] {
                                           // The record is captured by value, since the row
                                           // outlives this loop and atts_ can be replaced while it
                                           // is on show.
                                           startCardTask(open(attachment));
                                       }});
        row->setAccessibleName(attachment.s("name"));
        auto* clip = new LucideGlyph(lucide::kPaperclip, 14, tone::muted);
        auto* name = new ToneText(
            attachment.s("name"),
            {.pixelSize = text_size::kSmall, .maxLines = 1, .wrap = QTextOption::NoWrap});
        auto* size =
            new ToneText(mailBytes(attachment.dbl("size")), {.pixelSize = text_size::kCaption,
                                                             .maxLines = 1,
                                                             .colour = tone::muted,
                                                             .wrap = QTextOption::NoWrap});
        auto* apri =
            new VIconButton({.icon = lucide::kEye,
                             .onPressed = [this, attachment] { startCardTask(open(attachment)); },
                             .tooltip = QStringLiteral("Apri"),
                             .size = 28,
                             .iconSize = 14});
        auto* scarica = new VIconButton(
            {.icon = lucide::kDownload,
             .onPressed = [this, attachment] { startCardTask(download(attachment)); },
             .tooltip = QStringLiteral("Scarica"),
             .size = 28,
             .iconSize = 14});
        Row{padding(6, 2),
            spacing(8),
            Align(Qt::AlignVCenter, clip),
            Flex(1, name),
            Align(Qt::AlignVCenter, size),
            apri,
            scarica}
            .applyTo(row);
        rows->addWidget(row);
    }
}

QCoro::Task<> MessageCard::open(Rec attachment) {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const qint64 account = options_.accountId;
    const QString id = messageId();
    const QString attachmentId = jsonText(attachment.raw("id"));
    const QString name = attachment.s("name");
    // The fetch function captures values and not `this`, so it can still run if the card is
    // deleted after the call.
    apriDocumento(
        this,
        [api, account, id, attachmentId, name] {
            return api->scaricaAllegato(account, id, attachmentId, name);
        },
        nomePulito(name));
    co_return;
}

// Awaits twice, for the bytes and for the saving, and checks `self` after each. No path means no
// message, and an exception from either step ends in the same error toast.
QCoro::Task<> MessageCard::download(Rec attachment) {
    const QPointer<MessageCard> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    const QString name = attachment.s("name");
    try {
        QCoro::Task<QByteArray> request = api->scaricaAllegato(
            options_.accountId, messageId(), jsonText(attachment.raw("id")), name);
        QByteArray bytes = co_await std::move(request);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> saving = salvaFile(nomePulito(name), std::move(bytes));
        const std::optional<QString> path = co_await std::move(saving);
        if (path && self)
            toast(self, QStringLiteral("Salvato in ") + *path);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Download non riuscito."), {.error = true});
    }
}

void MessageCard::paintEvent(QPaintEvent*) {
    // The rest of a long body waits until the card has been drawn with its first part, so that
    // frame comes first; a card never drawn (out of view) does not lay out what nobody sees.
    if (!bodyComplete() && !nextPart_->isActive() &&
        ((cutter_ && views_.size() < partsAllowed_) || plainEndInSight()))
        nextPart_->start();
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(options_.selected ? tokens.primary : tokens.border, 1));
    painter.setBrush(tokens.card);
    // A pen 1 pixel wide is centred on its path, so moving in by half a pixel fills whole pixels:
    // on a width of 100 the path runs from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    // The initials' disc, under the label that writes them.
    if (const QWidget* initials = findChild<QWidget*>(QStringLiteral("iniziali"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.primary, 0.15));
        // geometry() is in the parent's coordinates, so this label and the attachment box below
        // must be direct children of the card. The card paints before its children, which puts the
        // disc behind the letters.
        painter.drawEllipse(QRectF(initials->geometry()));
    }
    if (attachmentsBox_) {
        painter.setPen(QPen(tokens.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(attachmentsBox_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5),
                                10, 10);
    }
}

}  // namespace vellutara
