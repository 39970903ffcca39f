#include "screens/mail/message_card.h"

#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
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
#include <QVBoxLayout>

namespace vellutara {

using namespace kit::tree;

namespace {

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

QCoro::Task<> ignore(QCoro::Task<> task) {
    co_await std::move(task);
}

// The white sheet under an HTML body.
class Sheet : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VThemeScope::of(this).border, 1));
        painter.setBrush(QColor::fromRgba(fixed::kMailPaper));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

}  // namespace

QString formatMailDate(const QString& iso) {
    QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return iso;
    static const char* const kMonths[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                          "lug", "ago", "set", "ott", "nov", "dic"};
    at = at.toLocalTime();
    return QStringLiteral("%1 %2, %3:%4")
        .arg(at.date().day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[at.date().month() - 1]))
        .arg(at.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
}

QString mailBytes(double size) {
    static const QLocale italian = [] {
        QLocale locale(QLocale::Italian, QLocale::Italy);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    if (size < 1024)
        return QString::number(qint64(size)) + QStringLiteral(" B");
    if (size < 1024.0 * 1024.0)
        return italian.toString(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return italian.toString(size / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString stripQuoted(const QString& html) {
    if (html.isEmpty())
        return html;
    const QRegularExpressionMatch match = quoteMarkers().match(html);
    return match.hasMatch() ? html.left(match.capturedStart()) : html;
}

QString resolveCid(const QString& html, const QHash<QString, QString>& pictures) {
    if (html.isEmpty() || pictures.isEmpty())
        return html;
    QString out;
    qsizetype from = 0;
    for (auto it = cidSources().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = pictures.constFind(match.captured(2));
        if (found == pictures.constEnd())
            continue;
        if (out.isEmpty())
            out.reserve(html.size() + found->size());
        out += QStringView(html).sliced(from, match.capturedStart() - from);
        out += QStringLiteral("src=") + match.captured(1) + *found + match.captured(1);
        from = match.capturedEnd();
    }
    if (from == 0)
        return html;
    out += QStringView(html).sliced(from);
    return out;
}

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

QString MailReadCache::keyOf(qint64 accountId, const QString& messageId) {
    return QString::number(accountId) + QLatin1Char('|') + messageId;
}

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

void MailReadCache::putAttachments(const QString& key, std::vector<Rec> records) {
    auto it = find(key);
    if (it == entries_.end()) {
        entries_.push_front(Entry{.key = key});
        it = entries_.begin();
    }
    it->records = std::move(records);
    trim();
}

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
    if (it == entries_.end())
        return;
    const qsizetype before = it->pictures.value(contentId).size();
    it->pictures.insert(contentId, dataUrl);
    const qsizetype grown = (dataUrl.size() - before) * qsizetype(sizeof(QChar));
    it->bytes += grown;
    bytes_ += grown;
    trim();
}

void MailReadCache::trim() {
    // The entry just used stays, even alone over the budget: its card is showing it.
    while (entries_.size() > 1 && (int(entries_.size()) > kMaxMessages || bytes_ > kMaxBytes)) {
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

void MailReadCache::clear() {
    entries_.clear();
    bytes_ = 0;
    reading_.clear();
}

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
    key_ = MailReadCache::keyOf(options_.accountId, messageId());
    MailReadCache& cache = MailReadCache::instance();

    const QString sender = mailSenderName(options_.message);
    const QString shownSender = sender.isEmpty() ? QStringLiteral("—") : sender;
    auto* initials = new ToneText(sender.left(2).toUpper(),
                                  {.pixelSize = text_size::kCaption,
                                   .weight = QFont::DemiBold,
                                   .maxLines = 1,
                                   .colour = [](const VTokens& t) { return t.primary; },
                                   .wrap = QTextOption::NoWrap,
                                   .alignment = Qt::AlignCenter});
    initials->setFixedSize(kInitialsSide, kInitialsSide);
    initials->setObjectName(QStringLiteral("iniziali"));
    sender_ = new ToneText(
        shownSender, {.pixelSize = text_size::kBody,
                      .weight = options_.message.b("isRead") ? QFont::Normal : QFont::DemiBold,
                      .maxLines = 1,
                      .wrap = QTextOption::NoWrap});
    sender_->setAccessibleName(QStringLiteral("Mittente"));
    auto* date = new ToneText(formatMailDate(options_.message.s("receivedDateTime")),
                              {.pixelSize = text_size::kCaption,
                               .maxLines = 1,
                               .colour = tone::muted,
                               .wrap = QTextOption::NoWrap});
    date->setAccessibleName(QStringLiteral("Data"));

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
    if (isHtml()) {
        sheet_ = new SafeHtmlView;
        sheet_->setAccessibleName(QStringLiteral("Testo del messaggio"));
        sheet_->setFrameShape(QFrame::NoFrame);
        sheet_->viewport()->setAutoFillBackground(false);
        sheet_->setAutoFillBackground(false);
        VSelectable::attach(sheet_);
        connect(sheet_, &SafeHtmlView::linkActivated, this, [](const QUrl& url) {
            if (!SafeHtmlView::isOpenableLink(url))
                return;
            try {
                platform::platformChannel<platform::UrlOpener>().openUrl(url);
            } catch (const platform::PlatformError&) {
                // Without the host's URL service there is nothing to open it with.
            }
        });
        auto* sheet = new Sheet;
        Column{padding(14, 12), sheet_}.applyTo(sheet);
        bodyNode = sheet;
    } else {
        QString text = contentOf(options_.message);
        if (text.isEmpty())
            text = options_.message.s("bodyPreview");
        plain_ = new QLabel(text);
        plain_->setTextFormat(Qt::PlainText);
        plain_->setWordWrap(true);
        plain_->setFont(interFont(kBodyPixels));
        plain_->setAccessibleName(QStringLiteral("Testo del messaggio"));
        VSelectable::attach(plain_);
        bodyNode = plain_;
    }

    Column{padding(14, 12), spacing(10),
           Row{spacing(10), Align(Qt::AlignVCenter, initials),
               Flex(1, Column{spacing(2), sender_, date})},
           attachmentsBox_, bodyNode}
        .applyTo(this);

    const std::optional<std::vector<Rec>> known = cache.attachments(key_);
    if (known) {
        listKnown_ = true;
        atts_ = *known;
        cid_ = cache.pictures(key_);
    }
    showAttachments();
}

void MessageCard::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (started_)
        return;
    // The service is reached through the scope above, so reading waits until the card is in it;
    // and the body is laid out once, at the width it is shown at.
    started_ = true;
    showBody();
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
            ignore(readPictures(std::move(missing)));
    } else if (wantsList) {
        ignore(loadAttachments());
    }
}

MessageCard::~MessageCard() = default;

QString MessageCard::messageId() const {
    return jsonText(options_.message.raw("id"));
}

bool MessageCard::isHtml() const {
    const std::optional<Rec> body = options_.message.o("body");
    return body && body->s("contentType").compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0;
}

QString MessageCard::preparedHtml(const QString& content) {
    if (prepared_ && picturesCounted_ == cid_.size())
        return *prepared_;
    prepared_ = resolveCid(stripQuoted(content), cid_);
    picturesCounted_ = int(cid_.size());
    return *prepared_;
}

void MessageCard::showBody() {
    if (!sheet_)
        return;
    const QString html = preparedHtml(contentOf(options_.message));
    const QColor ink = QColor::fromRgba(fixed::kMailInk);
    sheet_->setHtml(QStringLiteral("<div style=\"color:%1;font-size:%2px;line-height:%3%\">")
                        .arg(ink.name())
                        .arg(qRound(kBodyPixels))
                        .arg(qRound(kBodyLineHeight * 100)) +
                    html + QStringLiteral("</div>"));
}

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
            failed_ = true;
            loading_ = false;
            self->showAttachments();
        }
        co_return;
    }
    // Only a list read while the card stood is kept, as a list read for nobody may be stale.
    if (!self)
        co_return;
    MailReadCache::instance().putAttachments(key, records);
    atts_ = records;
    loading_ = false;
    showAttachments();
    std::vector<Rec> inline_;
    for (const Rec& record : records) {
        if (record.b("isInline") && !record.s("contentId").isEmpty())
            inline_.push_back(record);
    }
    co_await readPictures(std::move(inline_));
}

QCoro::Task<> MessageCard::readPictures(std::vector<Rec> records) {
    const QPointer<MessageCard> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    const QString key = key_;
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
            if (self) {
                cid_.insert(contentId, url);
                showBody();
            }
        } catch (const std::exception&) {
            // One picture that cannot be read stays a cid: reference; the next one may.
        }
    }
    MailReadCache::instance().release(key);
}

void MessageCard::showAttachments() {
    if (!attachmentRows_)
        return;
    QLayout* rows = attachmentRows_->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (loading_ || failed_) {
        rows->addWidget(new ToneText(
            failed_ ? QStringLiteral("Non sono riuscito a leggere gli allegati.")
                    : QStringLiteral("Carico gli allegati..."),
            {.pixelSize = text_size::kSmall, .colour = failed_ ? tone::destructive : tone::muted}));
        return;
    }
    for (const Rec& attachment : atts_) {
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
                                           ignore(open(attachment));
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
        auto* apri = new VIconButton({.icon = lucide::kEye,
                                      .onPressed = [this, attachment] { ignore(open(attachment)); },
                                      .tooltip = QStringLiteral("Apri"),
                                      .size = 28,
                                      .iconSize = 14});
        auto* scarica =
            new VIconButton({.icon = lucide::kDownload,
                             .onPressed = [this, attachment] { ignore(download(attachment)); },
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
    apriDocumento(
        this,
        [api, account, id, attachmentId, name] {
            return api->scaricaAllegato(account, id, attachmentId, name);
        },
        nomePulito(name));
    co_return;
}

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
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(options_.selected ? tokens.primary : tokens.border, 1));
    painter.setBrush(tokens.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    // The initials' disc, under the label that writes them.
    if (const QWidget* initials = findChild<QWidget*>(QStringLiteral("iniziali"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.primary, 0.15));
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
