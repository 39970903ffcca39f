/*
 * Turns the readings of the credit and storage providers into small pill-shaped chips and lays
 * them, with the notification bells, in a row that scrolls sideways. A provider change runs a
 * chip's subscription callback, which passes the reading through one of the functions returning
 * QuotaChipParts; ChipElement::apply then hides the chip or hands the parts to QuotaChip, which
 * measures and paints them. A chip subscribes only once it can find a provider container, so
 * watching starts from show events and not from constructors. The connection dialog closes the
 * loop: after credentials are accepted it invalidates the credit provider, and the Openapi chip
 * follows that provider through its subscription.
 */
#include "layout/top_bar_chips.h"

#include "build_config.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/toast.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_text_field.h"
#include "controls/v_tooltip.h"
#include "core/lucide_icons.h"
#include "core/openapi_api.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/notification_bells.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

// The value line of a chip in warning: the same red in both themes.
constexpr QRgb _warningRed = 0xFFDC2626;

const QString _loading = QStringLiteral("Carico...");
const QString _unavailable = QStringLiteral("n.d.");
const QString _openapiTooltip = QStringLiteral("Credito residuo e storico utilizzo Openapi");
const QString _connectTooltip = QStringLiteral("Collega il credito Openapi");
// In euros, compared with a strict less-than: 4.99 warns, 5.00 does not.
constexpr double _lowCredit = 5.0;
// In percent, compared after rounding to a whole number: a share of 89.6 becomes 90 and warns,
// 89.4 becomes 89 and does not.
constexpr double _fullShare = 90.0;

QString _usageText(const Usage& usage) {
    return _gb(usage.used) + QStringLiteral(" / ") + _gb(usage.total);
}

// The value line of a chip with nothing read yet: still loading, or a read that failed. A
// failed refresh keeps the last value, so this is only for a chip that never had one.
template <class T>
const QString& _waitingText(const kit::AsyncValue<T>& read) {
    // Both results are constants of this namespace, so the returned reference stays valid after
    // the call.
    return read.hasError() ? _unavailable : _loading;
}

}  // namespace

// Formats euros the Italian way whatever the system locale, because QString::number writes a plain
// point that is then replaced. 1234.5 becomes "1234.50", is split into "1234" and "50", and comes
// out as "1.234,50 €". The sign is taken off first so that it is not counted as a digit in the
// grouping.
QString _eur(double x) {
    const QString fixed = QString::number(std::abs(x), 'f', 2);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString whole = fixed.left(point);
    const QString decimals = fixed.mid(point + 1);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A dot goes before a digit when the digits left, itself included, are a multiple of
        // three: in "1234" that is at i = 1, with 3 left. The test on i keeps "123456" from
        // starting with a dot.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += whole[i];
    }
    return (x < 0 ? QStringLiteral("-") : QString()) + grouped + QLatin1Char(',') + decimals +
           QStringLiteral(" €");
}

// Divides by 2^30, so 1610612736 bytes give "1.5 GB". The decimal sign stays a point here, unlike
// the comma in _eur.
QString _gb(double bytes) {
    return QString::number(bytes / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

QuotaChipParts openapiChipParts(const kit::AsyncValue<OpenapiCredito>& credito) {
    QuotaChipParts parts{.icon = lucide::kLandmark, .title = QStringLiteral("Openapi")};
    const std::optional<OpenapiCredito>& value = credito.value();
    // Reading and credit are both optional, and an absent one gives no warning; the order of the
    // tests keeps an empty optional from being dereferenced.
    parts.warning = value && value->credito && *value->credito < _lowCredit;
    // Covers both a credit never read and an account not connected. Past this block the value is
    // present and configured, which the code below relies on when it dereferences it.
    if (!value || !value->configurato) {
        // A credit that could not be read is unknown, not unconnected; connecting stays at hand.
        if (credito.isLoading())
            parts.value = _loading;
        else
            parts.value =
                !value && credito.hasError() ? _unavailable : QStringLiteral("Collega credito");
        parts.tooltip = _connectTooltip;
        parts.tap = {ChipTap::connectOpenapi, {}};
        return parts;
    }
    parts.tooltip = _openapiTooltip;
    parts.tap = {ChipTap::go, QStringLiteral("/openapi")};
    if (value->credito) {
        parts.value = _eur(*value->credito) + QStringLiteral(" di credito");
    } else {
        // Connected but with no amount: the reading's own error field, not the provider's state,
        // decides between unavailable and still loading.
        parts.value = value->errore ? _unavailable : _loading;
    }
    return parts;
}

QuotaChipParts serverChipParts(const kit::AsyncValue<Usage>& storage) {
    QuotaChipParts parts{.icon = lucide::kHardDrive,
                         .title = QStringLiteral("Vellutara"),
                         .tooltip = QStringLiteral("Spazio del server Vellutara")};
    const std::optional<Usage>& usage = storage.value();
    if (!usage) {
        parts.value = _waitingText(storage);
        return parts;
    }
    parts.value = _usageText(*usage);
    // Without a positive total there is no share to warn about.
    parts.warning =
        usage->total > 0 && std::round(usage->used / usage->total * 100.0) >= _fullShare;
    return parts;
}

// No result means no chip: apply hides it. The outer optional of the account is empty until
// something is read, the inner one when there is no account. The test is on the optional and not
// on the number, so an id of 0 would count as an account.
std::optional<QuotaChipParts> oneDriveChipParts(
    const kit::AsyncValue<std::optional<qint64>>& account,
    const kit::AsyncValue<std::optional<Usage>>& quota) {
    if (!account.value() || !*account.value())
        return std::nullopt;
    QuotaChipParts parts{.icon = lucide::kCloud,
                         .title = QStringLiteral("OneDrive"),
                         .tap = {ChipTap::go, QStringLiteral("/onedrive")}};
    // Both layers must hold a value before the double dereference on the next line.
    const bool hasQuota = quota.value() && *quota.value();
    parts.value = hasQuota ? _usageText(**quota.value()) : _waitingText(quota);
    return parts;
}

std::optional<QuotaChipParts> googleDriveChipParts(
    const kit::AsyncValue<std::optional<qint64>>& account,
    const kit::AsyncValue<std::optional<Usage>>& quota) {
    if (!account.value() || !*account.value())
        return std::nullopt;
    QuotaChipParts parts{.icon = lucide::kHardDrive,
                         .title = QStringLiteral("Google Drive"),
                         .tap = {ChipTap::go, QStringLiteral("/google-drive")}};
    if (!quota.value() || !*quota.value()) {
        parts.value = _waitingText(quota);
        return parts;
    }
    const Usage& usage = **quota.value();
    // Without a positive total only the used space can be told: 1610612736 bytes used give "1.5 GB
    // usati", and with a total ten times that, "1.5 GB / 15.0 GB".
    parts.value =
        _gb(usage.used) + QLatin1Char(' ') +
        (usage.total > 0 ? QStringLiteral("/ ") + _gb(usage.total) : QStringLiteral("usati"));
    return parts;
}

// ---- QuotaChip --------------------------------------------------------------------------

QuotaChip::QuotaChip(QWidget* parent)
    : Hoverable(parent), hover_(new HoverSpring(VSpring::snappy, this)) {
    // Qt fills nothing behind the chip, so the bar shows through wherever paint leaves the pill
    // transparent.
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setBuilder(
        [this](QPainter& painter, Hoverable&, bool hovered, bool) { paint(painter, hovered); });
    // Hovering only sets the spring's target; each value the spring then passes through asks for a
    // repaint, which fades the fill in and out.
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
}

QuotaChip::~QuotaChip() = default;

QFont QuotaChip::titleFont() const {
    return interFont(text_size::kCaption, QFont::DemiBold);
}

// The weight changes with the warning, and with it the width of the text, which is why setParts
// counts a changed warning as a resize.
QFont QuotaChip::valueFont() const {
    return interFont(11, parts_.warning ? QFont::Medium : QFont::Normal);
}

void QuotaChip::setParts(const QuotaChipParts& parts, std::function<void()> onTap) {
    // Must be worked out before parts_ is overwritten. The icon is left out because its box has a
    // fixed size and cannot change the hint.
    const bool resized = parts.title != parts_.title || parts.value != parts_.value ||
                         parts.warning != parts_.warning;
    parts_ = parts;
    // An empty function replaces the earlier action too, so a chip that loses its tap does not
    // keep the old one.
    setOnTap(std::move(onTap));
    if (!parts_.tooltip.isEmpty()) {
        if (!tooltip_)
            tooltip_ = new VTooltip(parts_.tooltip, this, {.below = true});
        tooltip_->setMessage(parts_.tooltip);
    } else if (tooltip_) {
        // The exchange clears the member as the tooltip is deleted, so a later call with a text
        // builds a new one instead of using a dangling pointer.
        delete std::exchange(tooltip_, nullptr);
    }
    setAccessibleName(parts_.title + QStringLiteral(": ") + parts_.value);
    if (resized)
        updateGeometry();
    update();
}

QSize QuotaChip::sizeHint() const {
    const QFontMetrics title(titleFont());
    const QFontMetrics value(valueFont());
    const int textWidth =
        std::max(title.horizontalAdvance(parts_.title), value.horizontalAdvance(parts_.value));
    const int width = 12 + int(std::ceil(kIconSize)) + 8 + textWidth + 1 + 12;
    // The taller of the icon and the two stacked lines, with 6 above and below.
    const int height = 6 + std::max(int(std::ceil(kIconSize)), title.height() + value.height()) + 6;
    return {width, height};
}

// Takes the lit amount from the spring and not from the hovered argument, so the look follows the
// animation rather than jumping. The tokens are fetched on every paint, never stored.
void QuotaChip::paint(QPainter& painter, bool) {
    const VTokens& tokens = VThemeScope::of(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(rect());
    // A chip without a tap never lights up.
    const double lit = isActive() ? hover_->value() : 0.0;
    QColor fill = tokens.accent;
    // The clamp keeps the alpha valid should the spring give a value outside 0 to 1.
    fill.setAlphaF(float(std::clamp(lit, 0.0, 1.0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const QRectF icon(12, (box.height() - kIconSize) / 2, kIconSize, kIconSize);
    paintLucide(painter, icon, parts_.icon, kIconSize, tokens.mutedForeground);

    const QFont title = titleFont();
    const QFont value = valueFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics valueMetrics(value);
    const int left = 12 + int(std::ceil(kIconSize)) + 8;
    // Never negative, even when the chip is squeezed narrower than its icon and paddings.
    const int width = std::max(0, int(box.width()) - left - 12);
    // Centres the two lines as one block: in a box 40 high, lines of 15 and 14 start at (40 - 29)
    // / 2 = 5.
    const int top = (int(box.height()) - titleMetrics.height() - valueMetrics.height()) / 2;
    painter.setFont(title);
    painter.setPen(mix(tokens.foreground, tokens.accentForeground, lit));
    painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft,
                     kit::elidedLine(titleMetrics, parts_.title, Qt::ElideRight, width));
    painter.setFont(value);
    painter.setPen(parts_.warning ? tone::ink(tokens, QColor::fromRgba(_warningRed))
                                  : tokens.mutedForeground);
    painter.drawText(QRect(left, top + titleMetrics.height(), width, valueMetrics.height()),
                     Qt::AlignLeft | Qt::TextSingleLine, parts_.value);
}

// ---- The chip elements -------------------------------------------------------------------

void ChipElement::showEvent(QShowEvent* event) {
    QuotaChip::showEvent(event);
    startWatching();
}

// May be called any number of times; only the first call that finds a container subscribes.
// Without a container the flag stays false, so a later show tries again.
void ChipElement::startWatching() {
    if (watching_)
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        // Set before watch, because watch ends in apply, whose show can raise a show event and
        // come back here; the flag stops a second subscription.
        watching_ = true;
        watch(*container);
    }
}

void ChipElement::apply(const std::optional<QuotaChipParts>& parts) {
    if (!parts) {
        // Only the widget is hidden. Its subscriptions live on, so a later reading can bring the
        // chip back.
        hide();
        return;
    }
    std::function<void()> onTap;
    switch (parts->tap.kind) {
        case ChipTap::none:
            break;
        case ChipTap::go:
            // The route is copied because the lambda outlives the parts it came from. The router
            // is looked up at the tap, and without one the tap does nothing.
            onTap = [this, route = parts->tap.route] {
                if (kit::Router* router = kit::Router::of(this))
                    router->go(route);
            };
            break;
        case ChipTap::connectOpenapi:
            // The returned task is not awaited: a QCoro task starts running when it is called, so
            // the dialog opens without it.
            onTap = [this] {
                _collegaOpenapi(this);
            };
            break;
    }
    setParts(*parts, std::move(onTap));
    // Comes after setParts, so a chip that was hidden appears with its new text already in place.
    show();
}

void OpenapiChip::watch(kit::ProviderContainer& container) {
    sub_ =
        container.watch(openapiCreditoProvider, [this] { apply(openapiChipParts(sub_.read())); });
    // Fills the chip from the current reading at once instead of waiting for the first change. The
    // callback reads through sub_, so this has to follow the assignment.
    apply(openapiChipParts(sub_.read()));
}

void ServerChip::watch(kit::ProviderContainer& container) {
    sub_ = container.watch(serverStorageProvider, [this] { apply(serverChipParts(sub_.read())); });
    apply(serverChipParts(sub_.read()));
}

DriveChip::DriveChip(Drive drive, QWidget* parent) : ChipElement(parent), drive_(drive) {
    // Until its account is known a drive chip takes no space.
    hide();
}

void DriveChip::watch(kit::ProviderContainer& container) {
    const bool one = drive_ == oneDrive;
    accountSub_ = container.watch(one ? ms365AccountIdProvider : googleDriveAccountIdProvider,
                                  [this] { recompute(); });
    quotaSub_ = container.watch(one ? onedriveQuotaProvider : googleDriveQuotaProvider,
                                [this] { recompute(); });
    recompute();
}

void DriveChip::recompute() {
    // A callback that came between the two watch calls would find the second subscription not yet
    // active. Skipping it loses nothing, since watch ends with a recompute of its own.
    if (!accountSub_.active() || !quotaSub_.active())
        return;
    const auto account = accountSub_.read();
    const auto quota = quotaSub_.read();
    apply(drive_ == oneDrive ? oneDriveChipParts(account, quota)
                             : googleDriveChipParts(account, quota));
}

// ---- ChipRow ----------------------------------------------------------------------------

ChipRow::ChipRow(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content grows to the viewport when there is room, so the spacer can push the items to
    // the right; when there is not, it keeps its minimum width and scrolls.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    openapi_ = new OpenapiChip;
    server_ = new ServerChip;
    oneDrive_ = new OneDriveChip;
    googleDrive_ = new GoogleDriveChip;
    // The order on screen. The two bells must stay last, as TitleAndChips keeps room for them at
    // the row's end.
    items_ = {
        openapi_, server_, oneDrive_, googleDrive_, new MailNotifications, new SystemNotifications};
    std::vector<kit::Node> row{spacing(kGap), Spacer()};
    for (QWidget* item : items_) row.push_back(Align(Qt::AlignVCenter, item));
    QWidget* content = Row(row).build();
    content->setAutoFillBackground(false);
    setWidget(content);
    // setWidget gives the content a fill of its own; the bar's glass shows through instead.
    content->setAutoFillBackground(false);

    // Follows the right end until the user scrolls away from it.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (!scrolledByUser_)
            horizontalScrollBar()->setValue(maximum);
    });
    // Lets eventFilter see the content's layout requests, which is how the row's height is kept up
    // to date.
    content->installEventFilter(this);
}

void ChipRow::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // The drive chips are hidden until their account is known, so the row starts their watch.
    for (ChipElement* chip :
         {static_cast<ChipElement*>(openapi_), static_cast<ChipElement*>(server_),
          static_cast<ChipElement*>(oneDrive_), static_cast<ChipElement*>(googleDrive_)})
        chip->startWatching();
}

QList<QWidget*> ChipRow::items() const {
    return items_;
}

// A width of zero leaves the row's width to whoever lays it out; only the height comes from the
// content.
QSize ChipRow::sizeHint() const {
    return {0, widget()->sizeHint().height()};
}

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    // A chip that appears, hides or changes its hint makes the content ask for a new layout, and
    // the row's height is fixed again to match. The event is still passed on, so QScrollArea can
    // do its own resizing.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        setFixedHeight(widget()->sizeHint().height());
    return QScrollArea::eventFilter(watched, event);
}

void ChipRow::wheelEvent(QWheelEvent* event) {
    // An ordinary wheel scrolls the row sideways: it has no vertical extent.
    const QPoint delta = event->angleDelta();
    // A sideways delta wins over a vertical one. One notch up on an ordinary wheel is 120, so a
    // bar at 300 moves to 180, towards the left.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - step);
    // Read back after setValue, which clamps: with a maximum of 300, a move from 250 to 370 ends
    // at 300, the flag goes false and the row follows its right end again.
    scrolledByUser_ = bar->value() != bar->maximum();
    event->accept();
}

// ---- The Openapi connection dialog -------------------------------------------------------

namespace {

// The body of the connection dialog: the two fields and "Collega".
class CollegaBody : public QWidget {
public:
    // Keeps a reference to the route, which must therefore outlive the body.
    explicit CollegaBody(VDialogRoute& route) : route_(route) {
        email_ = new VTextField({.placeholder = QStringLiteral("Email della console Openapi")});
        key_ = new VTextField({.placeholder = QStringLiteral("API key"), .obscure = true});
        collega_ = new VButton({.label = QStringLiteral("Collega"), .variant = VVariant::primary});
        Column{spacing(6),
               label(QStringLiteral("Email della console Openapi")),
               email_,
               Gap(8),
               label(QStringLiteral("API key")),
               key_,
               Gap(12),
               Align(Qt::AlignLeft, collega_)}
            .applyTo(this);
        // Every change of either text, typed or set by the assistant.
        connect(email_->controller(), &VTextController::changed, this, [this] { refresh(); });
        connect(key_->controller(), &VTextController::changed, this, [this] { refresh(); });
        // Sets the starting state: with both fields empty the button has no action.
        refresh();
    }

    VTextField* email() const { return email_; }
    VTextField* key() const { return key_; }
    VButton* collega() const { return collega_; }

private:
    static QLabel* label(const QString& text) {
        auto* label = new QLabel(text);
        // Keeps Qt from guessing that a text is rich text and reading markup in it.
        label->setTextFormat(Qt::PlainText);
        label->setFont(interFont(text_size::kBody, QFont::Medium));
        return label;
    }

    // Nothing is trimmed: a space is a character.
    void refresh() {
        const bool ready = !email_->text().isEmpty() && !key_->text().isEmpty();
        collega_->setOnPressed(ready ? std::function<void()>([this] { send(); })
                                     : std::function<void()>());
    }

    // Sends the credentials and either shows the failure and leaves the dialog open for another
    // try, or refreshes the credit and closes it. The failure is carried out of the try block so
    // that both outcomes pass through the same check that the body still exists.
    QCoro::Task<> send() {
        // The dialog can be closed while the request is awaited, which destroys this body; the
        // pointer then turns null.
        QPointer<CollegaBody> self(this);
        kit::ProviderContainer* container = kit::ProviderScope::find(this);
        if (!container)
            co_return;
        const auto api = container->read(openapiApiProvider);
        // Copied before the wait, so the request works on the texts as they were when the button
        // was pressed.
        const QString email = email_->text();
        const QString key = key_->text();
        collega_->setLoading(true);
        std::optional<QString> failure;
        try {
            QCoro::Task<Json> request = api->collegaCredito(email, key);
            const Json answer = co_await std::move(request);
            // A call that succeeds can still carry a refusal in its "errore" field; a missing or
            // null field counts as success.
            if (answer.is_object() && answer.contains("errore") && !answer["errore"].is_null()) {
                const Json& errore = answer["errore"];
                // A string is taken as it is, since dump would put it in quotes; any other kind of
                // value is shown as its JSON text.
                failure = errore.is_string() ? QString::fromStdString(errore.get<std::string>())
                                             : QString::fromStdString(errore.dump());
            }
        } catch (...) {
            failure = QStringLiteral("Credenziali non valide o Openapi non raggiungibile.");
        }
        // No member may be touched between the wait and this test.
        if (!self)
            co_return;
        collega_->setLoading(false);
        if (failure) {
            toast(this, *failure, {.error = true});
            co_return;
        }
        // Done before the pop so that the chip's provider is already marked for a new read when
        // the dialog goes away.
        container->invalidate(openapiCreditoProvider);
        // Kept as the last step, because closing the dialog can destroy this body.
        route_.pop(true);
    }

    VDialogRoute& route_;
    VTextField* email_;
    VTextField* key_;
    VButton* collega_;
};

}  // namespace

QCoro::Task<> _collegaOpenapi(QWidget* context) {
    const QString description =
        QStringLiteral(
            "Per leggere il credito (gratis) servono l'email di accesso e la API key "
            "della console Openapi (") +
        QString::fromUtf8(build::kOpenapiConsoleUrl) +
        QStringLiteral(" → Credenziali / API key). Non è il token delle fatture.");
    // The description is captured by copy, so the builder does not depend on this function's local
    // variable.
    auto dialog = showVDialog<bool>(context, [description](VDialogRoute& route) -> QWidget* {
        return new VDialogFrame({.title = QStringLiteral("Credito residuo Openapi"),
                                 .subtitle = description,
                                 .body = new CollegaBody(route),
                                 .maxWidth = 520});
    });
    // The dialog's result is dropped: the chip learns of a new connection from the invalidated
    // provider, not from here.
    co_await std::move(dialog);
}

}  // namespace vellutara
