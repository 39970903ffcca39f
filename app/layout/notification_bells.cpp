#include "layout/notification_bells.h"

#include "controls/capped_scroll.h"
#include "controls/lucide_icon.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_popover.h"
#include "controls/v_tooltip.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/saturating.h"
#include "kit/url_encoding.h"
#include "layout/nav_items.h"
#include "models/rec.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vellutara {
namespace {

constexpr char32_t kClearIcon = 57742;
constexpr char32_t kGoIcon = 57529;
constexpr double kPopoverWidth = 384.0;
constexpr double kLeadingTint = 0.15;

QColor mutedOf(const VTokens& tokens) {
    return tokens.mutedForeground;
}
QColor foregroundOf(const VTokens& tokens) {
    return tokens.foreground;
}

std::optional<QString> textAt(const Json& payload, const char* key) {
    if (!payload.is_object() || !payload.contains(key) || !payload[key].is_string())
        return std::nullopt;
    return QString::fromStdString(payload[key].get<std::string>());
}

bool hasValue(const Json& payload, const char* key) {
    return payload.is_object() && payload.contains(key) && !payload[key].is_null();
}

bool isNumber(const Json& payload, const char* key) {
    return payload.is_object() && payload.contains(key) && payload[key].is_number();
}

QString numberText(const Json& payload, const char* key) {
    return jsonText(payload[key]);
}

void invalidateNotifications(kit::ProviderContainer& container) {
    container.invalidate(systemNotificationsProvider);
    container.invalidate(mailNotificationsProvider);
    container.invalidate(notificationsSummaryProvider);
}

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
        tint.setAlphaF(float(tint.alphaF() * kLeadingTint));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(rect()));
        if (icon_) {
            paintLucide(painter, QRectF(rect()), icon_, 16, tokens.primary);
            return;
        }
        painter.setPen(tokens.primary);
        QFont font = interFontOf(12, QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    static QFont interFontOf(double size, QFont::Weight weight) {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(int(size));
        font.setWeight(weight);
        return font;
    }
    QString initials_;
    char32_t icon_;
};

// A full-width hairline in the border colour.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), VThemeScope::of(this).border);
    }
};

ToneText* heading(const QString& text) {
    return new ToneText(text, {.pixelSize = 12, .weight = QFont::DemiBold, .colour = mutedOf});
}

QWidget* padded(QWidget* child, QMargins margins) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(child);
    return box;
}

// "Svuota" beside a section's title: the icon and the word, red while hovered.
class ClearLink : public Hoverable {
public:
    explicit ClearLink(std::function<void()> onTap) {
        setAccessibleName(QStringLiteral("Svuota"));
        setOnTap(std::move(onTap));
        setFixedSize(QSize(66, 20));
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        const QColor colour = isHovered() ? tokens.destructive : tokens.mutedForeground;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF iconBox(0, (height() - 14) / 2.0, 14, 14);
        paintLucide(painter, iconBox, kClearIcon, 14, colour);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Svuota"));
    }
};

QWidget* footerOf(std::vector<VButton*> buttons) {
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Hairline);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    for (VButton* button : buttons) row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
    return footer;
}

void clearLater(QWidget* context, QStringList categories, QString what) {
    QCoro::Task<> task = _clear(context, std::move(categories), std::move(what));
    Q_UNUSED(task);
}

// The data of a provider, or nothing while it has none.
template <class T>
T valueOr(const kit::AsyncValue<T>& value) {
    return value.value() ? *value.value() : T();
}

void goTo(QWidget* context, const QString& path, const std::function<void()>& close) {
    const QPointer<kit::Router> router = kit::Router::of(context);
    close();
    if (router)
        router->go(path);
}

QCoro::Task<> markReadOnService(QPointer<kit::ProviderScope> scope, qint64 id) {
    if (!scope)
        co_return;
    ApiClient* client = scope->container().read(apiClientProvider);
    try {
        QCoro::Task<Json> request =
            client->post(QStringLiteral("/api/webchat/notifications/%1/read").arg(id));
        co_await std::move(request);
    } catch (const std::exception&) {
        // The row stays until the next refresh; the navigation has happened anyway.
        co_return;
    }
    if (scope)
        invalidateNotifications(scope->container());
}

}  // namespace

// ---- Deep links and row texts ----

QString _target(const AppNotification& notification) {
    const Json& payload = notification.payload;
    const QString id = QString::number(notification.id);
    const QString& type = notification.type;
    if (type == QLatin1String("fattura_ricevuta") && isNumber(payload, "fatturaId"))
        return QStringLiteral("/fatture-acquisto?openId=") + numberText(payload, "fatturaId") +
               QStringLiteral("&notif=") + id;
    if ((type == QLatin1String("fattura_bozza_pronta") ||
         type == QLatin1String("fattura_errore_invio")) &&
        isNumber(payload, "bozzaId"))
        return QStringLiteral("/fatture?bozza=") + numberText(payload, "bozzaId");
    if (type == QLatin1String("fattura_errore_invio") && isNumber(payload, "fatturaId"))
        return QStringLiteral("/fatture?openId=") + numberText(payload, "fatturaId");
    if (notification.category != QLatin1String("mail"))
        return QStringLiteral("/notifications?openId=") + id;
    if (!hasValue(payload, "mailId") || !hasValue(payload, "connectorId"))
        return QStringLiteral("/mail");
    return QStringLiteral("/mail?openMailId=") + kit::percentEncoded(jsonText(payload["mailId"])) +
           QStringLiteral("&accountId=") + kit::percentEncoded(jsonText(payload["connectorId"]));
}

MailRowText mailRowText(const AppNotification& notification) {
    static const QRegularExpression pattern(QStringLiteral("^Nuova mail da (.+?): (.+)$"));
    const Json& payload = notification.payload;
    const QString message = textAt(payload, "message").value_or(QString());
    const QRegularExpressionMatch match = pattern.match(message);
    MailRowText row;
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
        row.preview = preview->trimmed();
    row.initials = row.sender.left(2).toUpper();
    return row;
}

std::vector<AppNotification> unreadMails(const std::vector<AppNotification>& mails,
                                         const QSet<QString>& readMailIds) {
    std::vector<AppNotification> unread;
    for (const AppNotification& mail : mails) {
        const Json& payload = mail.payload;
        const QString mailId = jsonText(
            payload.is_object() && payload.contains("mailId") ? payload["mailId"] : Json());
        if (!mail.readAt && !readMailIds.contains(mailId))
            unread.push_back(mail);
    }
    return unread;
}

QString bellBadgeText(qint64 count) {
    if (count <= 0)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// ---- Clearing and opening ----

QCoro::Task<> _clear(QWidget* context, QStringList categories, QString what) {
    const QPointer<QWidget> element = context;
    const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(context);
    QCoro::Task<bool> asking =
        showVConfirm(context, QStringLiteral("OK"),
                     QStringLiteral("Eliminare ") + what +
                         QStringLiteral("? L'operazione non si può annullare."),
                     QStringLiteral("Conferma"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !scope)
        co_return;
    const QPointer<ApiClient> client = scope->container().read(apiClientProvider);
    qint64 removed = 0;
    for (const QString& category : categories) {
        if (!client)
            co_return;
        try {
            QCoro::Task<Json> request =
                client->post(QStringLiteral("/api/webchat/notifications/clear"),
                             Json{{"category", category.toStdString()}});
            const Json answer = co_await std::move(request);
            if (answer.is_object() && answer.contains("removed"))
                removed = kit::saturatingAdd(removed, jsonWhole(answer["removed"]).value_or(0));
        } catch (const std::exception&) {
            co_return;
        }
    }
    if (scope)
        invalidateNotifications(scope->container());
    if (!element)
        co_return;
    toast(element, removed == 1
                       ? QStringLiteral("1 notifica eliminata.")
                       : QString::number(removed) + QStringLiteral(" notifiche eliminate."));
}

void _markAndGo(QWidget* context, const AppNotification& notification,
                std::function<void()> close) {
    const Json& payload = notification.payload;
    if (notification.category == QLatin1String("mail") && hasValue(payload, "mailId")) {
        std::optional<qint64> account;
        if (isNumber(payload, "connectorId"))
            account = Rec::of(payload).i("connectorId");
        if (const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(context)) {
            QCoro::Task<> marking =
                markMailRead(scope->container(), jsonText(payload["mailId"]), account);
            Q_UNUSED(marking);
        }
    } else if (!notification.readAt) {
        QCoro::Task<> marking =
            markReadOnService(kit::ProviderScope::above(context), notification.id);
        Q_UNUSED(marking);
    }
    goTo(context, _target(notification), close);
}

// ---- BellButton ----

BellButton::BellButton(char32_t icon, qint64 count, std::function<void()> onTap, QString tooltip,
                       QWidget* parent)
    : Hoverable(parent), icon_(icon) {
    setAccessibleName(tooltip);
    setOnTap(std::move(onTap));
    setFixedSize(kSide, kSide);
    tooltip_ = new VTooltip(tooltip, this, {.below = true});
    badge_ = new VBadgeUi(QString(), /*destructive=*/true, /*compact=*/true);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    setCount(count);
}

BellButton::~BellButton() {
    delete badge_.data();
}

void BellButton::setCount(qint64 count) {
    count_ = count;
    const QString text = bellBadgeText(count);
    setAccessibleDescription(text);
    if (badge_)
        badge_->setText(text);
    placeBadge();
}

void BellButton::watchAncestors() {
    for (const QPointer<QWidget>& widget : watched_) {
        if (widget)
            widget->removeEventFilter(this);
    }
    watched_.clear();
    for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        at->installEventFilter(this);
        watched_ << at;
        if (at->isWindow())
            break;
    }
}

void BellButton::placeBadge() {
    if (!badge_)
        return;
    if (count_ <= 0 || !isVisible()) {
        badge_->hide();
        return;
    }
    const QSize size = badge_->sizeHint();
    const QRect inBell(width() + kBadgeOut - size.width(), -kBadgeOut, size.width(), size.height());
    // The nearest ancestor with room for it, so that it is not cut where it leaves the bell.
    QWidget* host = nullptr;
    for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        host = at;
        const QRect there(mapTo(at, inBell.topLeft()), inBell.size());
        if (at->rect().contains(there) || at->isWindow())
            break;
    }
    if (!host)
        return;
    if (badge_->parentWidget() != host)
        badge_->setParent(host);
    badge_->setGeometry(QRect(mapTo(host, inBell.topLeft()), inBell.size()));
    badge_->show();
    badge_->raise();
}

bool BellButton::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            watchAncestors();
            placeBadge();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            placeBadge();
            break;
        default:
            break;
    }
    return Hoverable::event(event);
}

bool BellButton::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            placeBadge();
            break;
        case QEvent::ParentChange:
            watchAncestors();
            placeBadge();
            break;
        default:
            break;
    }
    return Hoverable::eventFilter(watched, event);
}

void BellButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = isHovered();
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.accent);
        painter.drawEllipse(QRectF(rect()));
    }
    paintLucide(painter, QRectF(rect()), icon_, kIconSize,
                hovered ? tokens.accentForeground : tokens.foreground);
}

// ---- NotifRow ----

NotifRow::NotifRow(const AppNotification& notification, std::function<void()> onTap,
                   QWidget* leading, const QString& title, const QString& body,
                   std::optional<QString> preview, QWidget* parent)
    : Hoverable(parent), notification_(notification) {
    setAccessibleName(title);
    setAccessibleDescription(body);
    setOnTap(std::move(onTap));
    connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    const bool unread = isUnread();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding + 1);
    row->setSpacing(0);
    leading->setParent(this);
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(leading, 0, Qt::AlignTop);
    row->addSpacing(12);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    title_ = new ToneText(title, {.pixelSize = 14,
                                  .weight = unread ? QFont::DemiBold : QFont::Normal,
                                  .maxLines = 1,
                                  .colour = unread ? foregroundOf : mutedOf});
    auto* age = new ToneText(agoIt(notification.createdAt),
                             {.pixelSize = 11, .maxLines = 1, .colour = mutedOf});
    age->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The two sit on one baseline.
    auto* ageBox = new QVBoxLayout;
    ageBox->setContentsMargins(
        0, int(std::lround(std::max(0.0, title_->firstBaseline() - age->firstBaseline()))), 0, 0);
    ageBox->addWidget(age);
    ageBox->addStretch(1);
    line->addWidget(title_, 1);
    line->addLayout(ageBox);
    column->addLayout(line);

    if (preview) {
        body_ = new ToneText(body, {.pixelSize = 14,
                                    .weight = unread ? QFont::Medium : QFont::Normal,
                                    .maxLines = 2,
                                    .colour = unread ? foregroundOf : mutedOf});
    } else {
        body_ = new ToneText(body, {.pixelSize = 12, .maxLines = 4, .colour = mutedOf});
    }
    column->addWidget(body_);
    if (preview && !preview->isEmpty()) {
        column->addSpacing(2);
        preview_ = new ToneText(*preview, {.pixelSize = 12, .maxLines = 3, .colour = mutedOf});
        column->addWidget(preview_);
    }
    row->addLayout(column, 1);
    if (unread) {
        row->addSpacing(12);
        auto* dotBox = new QVBoxLayout;
        dotBox->setContentsMargins(0, 6, 0, 0);
        auto* dot = new QWidget;
        dot->setObjectName(QStringLiteral("unread-dot"));
        dot->setFixedSize(8, 8);
        dotBox->addWidget(dot);
        dotBox->addStretch(1);
        row->addLayout(dotBox);
    }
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
    painter.fillRect(QRect(0, height() - 1, width(), 1), tokens.border);
    if (auto* dot = findChild<QWidget*>(QStringLiteral("unread-dot"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.primary);
        painter.drawEllipse(QRectF(dot->geometry()));
    }
}

// ---- BellBase ----

BellBase::BellBase(char32_t icon, QString tooltip, QWidget* parent)
    : QWidget(parent), icon_(icon), tooltip_(std::move(tooltip)) {}

BellBase::~BellBase() = default;

void BellBase::setUp(std::function<QWidget*(std::function<void()> close)> content,
                     std::function<std::optional<double>()> maxHeight) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    popover_ = new VPopover(
        [this, maxHeight](VPopoverState& state) -> QWidget* {
            bell_ = new BellButton(
                icon_, 0,
                [this, &state, maxHeight] {
                    VPopoverOptions options = state.options();
                    options.maxHeight = maxHeight();
                    state.setOptions(options);
                    state.toggle();
                },
                tooltip_);
            return bell_;
        },
        std::move(content),
        {.align = PopAlign::end, .width = kPopoverWidth, .gap = 6, .padding = QMargins()});
    layout->addWidget(popover_);
    setFixedSize(BellButton::kSide, BellButton::kSide);
}

VPopoverState& BellBase::popover() const {
    return popover_->state();
}

qint64 BellBase::count() const {
    return bell_ ? bell_->count() : 0;
}

kit::ProviderContainer* BellBase::container() const {
    return kit::ProviderScope::find(this);
}

void BellBase::refresh() {
    if (bell_)
        bell_->setCount(computeCount());
    Q_EMIT changed();
}

void BellBase::showEvent(QShowEvent* event) {
    if (!watching_) {
        if (kit::ProviderContainer* found = container()) {
            watching_ = true;
            watchProviders(*found);
        }
    }
    QWidget::showEvent(event);
}

// ---- MailNotifications ----

MailNotifications::MailNotifications(QWidget* parent)
    : BellBase(kIcon, QStringLiteral("Notifiche mail"), parent) {
    setUp([this](std::function<void()> close) { return buildContent(std::move(close)); },
          [] { return std::optional<double>(); });
}

void MailNotifications::watchProviders(kit::ProviderContainer& container) {
    // The values come with each change: a listener may not read what is notifying it.
    mailsSub_ = container.listen(
        mailNotificationsProvider,
        [this](const auto&, const kit::AsyncValue<std::vector<AppNotification>>& next) {
            mails_ = valueOr(next);
            recompute();
        });
    readIdsSub_ =
        container.listen(readMailIdsProvider, [this](const auto&, const QSet<QString>& next) {
            readIds_ = next;
            recompute();
        });
    mails_ = valueOr(mailsSub_.read());
    readIds_ = readIdsSub_.read();
    recompute();
}

void MailNotifications::recompute() {
    entries_ = unreadMails(mails_, readIds_);
    refresh();
}

QWidget* MailNotifications::buildContent(std::function<void()> close) {
    auto* content = new QWidget;
    content->setFixedWidth(int(kPopoverWidth));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(padded(heading(QStringLiteral("NUOVE MAIL")), QMargins(12, 10, 12, 10)));
    column->addWidget(new Hairline);

    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    auto* list = new CappedScroll(rows, [](const QWidget&) { return kListCap; });
    column->addWidget(list);
    auto* empty = padded(
        new ToneText(QStringLiteral("Nessuna mail nuova."), {.pixelSize = 14, .colour = mutedOf}),
        QMargins(12, 16, 12, 16));
    column->addWidget(empty);

    const QPointer<QWidget> self = this;
    auto* clear = new VButton({.onPressed = {},
                               .label = QStringLiteral("Svuota"),
                               .icon = kClearIcon,
                               .variant = VVariant::ghost,
                               .size = VSize::sm});
    auto* toMail = new VButton({.onPressed =
                                    [self, close] {
                                        if (self)
                                            goTo(self, QStringLiteral("/mail"), close);
                                    },
                                .label = QStringLiteral("Vai alla posta"),
                                .icon = kGoIcon,
                                .variant = VVariant::ghost,
                                .size = VSize::sm});
    column->addWidget(footerOf({clear, toMail}));

    auto fill = [this, self, rows, rowsColumn, list, empty, clear, close] {
        // Later: the tap of a row may be what changed the list.
        while (QLayoutItem* item = rowsColumn->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        for (const AppNotification& mail : entries_) {
            const MailRowText text = mailRowText(mail);
            auto* row = new NotifRow(
                mail,
                [self, mail, close] {
                    if (self)
                        _markAndGo(self, mail, close);
                },
                new LeadingCircle(text.initials, 0), text.sender, text.subject, text.preview);
            rowsColumn->addWidget(row);
        }
        const bool any = !entries_.empty();
        list->setVisible(any);
        empty->setVisible(!any);
        const qint64 listed = qint64(entries_.size());
        clear->setOnPressed(any ? std::function<void()>([self, listed] {
            if (self)
                clearLater(self, {QStringLiteral("mail")},
                           QStringLiteral("tutte le %1 notifiche mail").arg(listed));
        })
                                : std::function<void()>());
        rows->adjustSize();
        list->updateGeometry();
    };
    fill();
    connect(this, &BellBase::changed, content, fill);
    return content;
}

// ---- SystemNotifications ----

const std::vector<SystemNotifications::Section>& SystemNotifications::sections() {
    static const std::vector<Section> kSections{
        {QStringLiteral("gestione"), QStringLiteral("Sistema")},
        {QStringLiteral("errore"), QStringLiteral("Errori")},
    };
    return kSections;
}

SystemNotifications::SystemNotifications(QWidget* parent)
    : BellBase(kIcon, QStringLiteral("Notifiche di sistema"), parent) {
    setUp([this](std::function<void()> close) { return buildContent(std::move(close)); },
          [this] { return std::optional<double>(window()->height() * kHeightShare); });
}

void SystemNotifications::watchProviders(kit::ProviderContainer& container) {
    summarySub_ = container.listen(
        notificationsSummaryProvider,
        [this](const auto&, const kit::AsyncValue<std::map<QString, qint64>>& next) {
            counts_ = valueOr(next);
            recompute();
        });
    listSub_ = container.listen(
        systemNotificationsProvider,
        [this](const auto&, const kit::AsyncValue<std::vector<AppNotification>>& next) {
            all_ = valueOr(next);
            recompute();
        });
    typeSub_ = container.listen(
        notificationTypeMetaProvider,
        [this](const auto&, const kit::AsyncValue<std::map<QString, NotifTypeMeta>>& next) {
            types_ = valueOr(next);
            recompute();
        });
    counts_ = valueOr(summarySub_.read());
    all_ = valueOr(listSub_.read());
    types_ = valueOr(typeSub_.read());
    recompute();
}

void SystemNotifications::recompute() {
    refresh();
}

qint64 SystemNotifications::computeCount() const {
    qint64 total = 0;
    for (const Section& section : sections()) {
        const auto found = counts_.find(section.key);
        total = kit::saturatingAdd(total, found == counts_.end() ? 0 : found->second);
    }
    return total;
}

std::vector<AppNotification> SystemNotifications::entriesOf(const QString& key) const {
    std::vector<AppNotification> picked;
    for (const AppNotification& notification : all_) {
        if (notification.category == key)
            picked.push_back(notification);
    }
    return picked;
}

QWidget* SystemNotifications::buildContent(std::function<void()> close) {
    auto* content = new QWidget;
    content->setFixedWidth(int(kPopoverWidth));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    column->addWidget(body);

    const QPointer<QWidget> self = this;
    auto* clearAll = new VButton({.onPressed = {},
                                  .label = QStringLiteral("Svuota tutto"),
                                  .icon = kClearIcon,
                                  .variant = VVariant::ghost,
                                  .size = VSize::sm});
    auto* seeAll = new VButton({.onPressed =
                                    [self, close] {
                                        if (self)
                                            goTo(self, QStringLiteral("/notifications"), close);
                                    },
                                .label = QStringLiteral("Vedi tutte"),
                                .icon = kGoIcon,
                                .variant = VVariant::ghost,
                                .size = VSize::sm});
    column->addWidget(footerOf({clearAll, seeAll}));

    auto fill = [this, self, body, bodyColumn, clearAll, close] {
        while (QLayoutItem* item = bodyColumn->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        bool any = false;
        bool first = true;
        for (const Section& section : sections()) {
            const std::vector<AppNotification> entries = entriesOf(section.key);
            any = any || !entries.empty();
            if (!first)
                bodyColumn->addWidget(new Hairline);
            first = false;
            auto* header = new QWidget;
            auto* headerRow = new QHBoxLayout(header);
            headerRow->setContentsMargins(12, 10, 12, 10);
            headerRow->addWidget(heading(section.title.toUpper()), 1);
            if (!entries.empty()) {
                const QString what = QStringLiteral("tutte le %1 notifiche \"%2\"")
                                         .arg(entries.size())
                                         .arg(section.title);
                const QStringList categories{section.key};
                headerRow->addWidget(new ClearLink([self, categories, what] {
                    if (self)
                        clearLater(self, categories, what);
                }));
            }
            bodyColumn->addWidget(header);
            bodyColumn->addWidget(new Hairline);
            if (entries.empty()) {
                bodyColumn->addWidget(padded(new ToneText(QStringLiteral("Nessuna notifica."),
                                                          {.pixelSize = 14, .colour = mutedOf}),
                                             QMargins(12, 16, 12, 16)));
                continue;
            }
            for (const AppNotification& notification : entries) {
                const auto type = types_.find(notification.type);
                const bool described = type != types_.end();
                const char32_t icon = notificationIcon(described ? type->second.icon : QString());
                const QString title = described ? type->second.label : notification.type;
                const QString message = textAt(notification.payload, "message").value_or(QString());
                bodyColumn->addWidget(new NotifRow(
                    notification,
                    [self, notification, close] {
                        if (self)
                            _markAndGo(self, notification, close);
                    },
                    new LeadingCircle(QString(), icon), title, message, std::nullopt));
            }
        }
        clearAll->setOnPressed(any ? std::function<void()>([self] {
            if (self)
                clearLater(self, {QStringLiteral("gestione"), QStringLiteral("errore")},
                           QStringLiteral("tutte le notifiche di sistema ed errori"));
        })
                                   : std::function<void()>());
        body->updateGeometry();
    };
    fill();
    connect(this, &BellBase::changed, content, fill);
    return content;
}

}  // namespace vellutara
