/*
 * Offers a client's known addresses as tick boxes over a recipients text that the caller holds.
 * Two provider subscriptions feed rebuildEntries, which gathers the addresses, hides the picker
 * when there are too few and refills a list that is open. A tap goes through toggle, which works
 * out the new text and only reports it; the stored text changes when the caller answers with
 * setValue. The guarded pointer list_ tells whether a list exists, and the row and box pointers
 * count only while it does.
 */
#include "widgets/cliente_email_picker.h"

#include "controls/field_box_look.h"
#include "controls/hoverable.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_popover.h"
#include "core/anagrafiche_api.h"
#include "core/session_scoped.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vellutara {

const kit::FutureProviderFamily<qint64, std::vector<Rec>> clienteEmailsProvider(
    [](kit::Ref ref, qint64 clienteId) -> QCoro::Task<std::vector<Rec>> {
        // The handle stays in the coroutine's frame, so it is held until the awaited request has
        // ended.
        const auto api = ref.read(anagraficheApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->emailsCliente(clienteId);
        co_return co_await std::move(task);
    },
    {.keepAlive = true, .tags = {kSessionScoped}});

QStringList parseEmails(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList addresses;
    for (const QString& part : text.split(separators)) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

namespace {

using namespace kit::tree;

// One line cut with an ellipsis where the room ends, in one of the token colours.
class ElidedText final : public QLabel {
public:
    // The colour is kept as a pointer to a token member and looked up at each paint, so a repaint
    // after a theme change uses the new theme's value.
    ElidedText(const QString& text, double pixelSize, QColor VTokens::*colour)
        : QLabel(text), colour_(colour) {
        // The base class still measures the text for the size hints, so it must not take an
        // address containing "<" for markup.
        setTextFormat(Qt::PlainText);
        setFont(interFont(pixelSize));
        // Clicks fall through to the row beneath, which handles the tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // With no minimum width the layout may squeeze the text below its full length; the label's own
    // minimum would push the row wider instead of letting the ellipsis appear.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(VThemeScope::of(this).*colour_);
        const QRectF room(contentsRect());
        painter.drawText(
            room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            kit::elidedLine(QFontMetricsF(font()), text(), Qt::ElideRight, room.width()));
    }

private:
    QColor VTokens::*colour_;
};

// The small no-break space is a gap between the word and the glyph. The glyph's code point goes in
// as a number because the "&#...;" entity is written in decimal.
QString buttonLabel() {
    return QStringLiteral(
               "Destinatari<span style=\"font-size:6px\">&nbsp;</span>"
               "<span style=\"font-family:'lucide'; font-size:%1px\">&#%2;</span>")
        .arg(ClienteEmailPicker::kButtonGlyphSize)
        .arg(quint32(ClienteEmailPicker::kButtonGlyph));
}

// Data, or data kept while it is fetched again; a failure or a first load gives nothing.
template <class T>
const T* usable(const kit::AsyncValue<T>& value) {
    // An error wins even when an older value is still present, so addresses from before a failed
    // fetch are not offered.
    if (value.hasError() || !value.hasValue())
        return nullptr;
    return &*value.value();
}
// It points into the value: never into a temporary.
template <class T>
const T* usable(const kit::AsyncValue<T>&&) = delete;

}  // namespace

ClienteEmailPicker::ClienteEmailPicker(ClienteEmailPickerOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    popover_ = new VPopover(
        [this](VPopoverState& state) {
            // The button keeps a reference to the popover's state, so that state has to live as
            // long as the button. Until the popover calls this builder, button_ is null.
            button_ = new VButton({.onPressed = [&state] { state.toggle(); },
                                   .richLabel = buttonLabel(),
                                   .variant = VVariant::outline,
                                   .size = VSize::sm});
            return button_;
        },
        [this](std::function<void()>) { return buildList(); },
        {.side = PopSide::bottom,
         .align = PopAlign::start,
         .width = kPopoverWidth,
         .gap = kGap,
         .padding = QMargins(kPadding, kPadding, kPadding, kPadding)});
    Row{Flex(1, popover_)}.applyTo(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a parent there is no scope above to search yet; event() tries again later.
    if (parent)
        watchProviders();
}

ClienteEmailPicker::~ClienteEmailPicker() = default;

// Stores the text without calling onChanged, so a caller can use it inside that callback without
// starting a loop.
void ClienteEmailPicker::setValue(const QString& value) {
    options_.value = value;
    refreshTicks();
}

void ClienteEmailPicker::setOnChanged(std::function<void(const QString&)> onChanged) {
    options_.onChanged = std::move(onChanged);
}

// The stored pointers dangle once the popover has destroyed its list, so they are handed out only
// while list_ is set; checks() follows the same rule.
QList<Hoverable*> ClienteEmailPicker::rows() const {
    return list_ ? rows_ : QList<Hoverable*>();
}

QList<VCheckbox*> ClienteEmailPicker::checks() const {
    return list_ ? checks_ : QList<VCheckbox*>();
}

void ClienteEmailPicker::toggle(const QString& address) {
    QStringList recipients = parseEmails(options_.value);
    if (recipients.contains(address)) {
        recipients.removeAll(address);
    } else {
        recipients.append(address);
    }
    // A copy: the caller may replace it while it runs.
    const auto onChanged = options_.onChanged;
    if (onChanged)
        onChanged(recipients.join(QStringLiteral(", ")));
    // Reads the text as the callback left it: if the caller did not take the change over, the
    // tapped box returns to its former state.
    refreshTicks();
}

bool ClienteEmailPicker::event(QEvent* event) {
    // Placed under its scope, or shown: whichever comes first.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchProviders();
    return QWidget::event(event);
}

// May be called any number of times. A search that finds no scope leaves watching_ false, so the
// next event repeats it.
void ClienteEmailPicker::watchProviders() {
    if (watching_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // Set before the first build, because showing the picker there sends a Show event that leads
    // back here.
    watching_ = true;
    emails_ =
        container->watch(clienteEmailsProvider(options_.clienteId), [this] { rebuildEntries(); });
    clienti_ = container->watch(clientiProvider, [this] { rebuildEntries(); });
    // Takes the main address and whatever is already loaded without waiting for a notification.
    rebuildEntries();
}

// The order is main address, certified one, then the extra records. While nothing has loaded, at
// most the main address is known, so the picker stays hidden. Without a parent the visibility is
// left alone, since showing a parentless widget would open it as a window.
void ClienteEmailPicker::rebuildEntries() {
    QList<Entry> next;
    const QString main = options_.email.value_or(QString());
    if (!main.isEmpty())
        next.append({main, QStringLiteral("Principale")});
    // Held here: what usable() points into.
    const kit::AsyncValue<std::vector<Cliente>> clientiNow = clienti_.read();
    const kit::AsyncValue<std::vector<Rec>> emailsNow = emails_.read();
    if (const auto* clienti = usable(clientiNow)) {
        for (const Cliente& cliente : *clienti) {
            if (cliente.id() != options_.clienteId)
                continue;
            const QString pec = cliente.s("sdi_pec");
            if (!pec.isEmpty() && pec != main)
                next.append({pec, QStringLiteral("PEC")});
            break;
        }
    }
    if (const auto* emails = usable(emailsNow)) {
        for (const Rec& email : *emails) next.append({email.s("email"), email.s("etichetta")});
    }
    // Compared before the move empties next. A notification that brings the same entries leaves
    // the open list's widgets in place.
    const bool changed = next != entries_;
    entries_ = std::move(next);
    // Hidden, it takes no room in its parent's layout.
    if (parentWidget())
        setVisible(entries_.size() >= 2);
    if (changed && list_)
        fillList();
}

QWidget* ClienteEmailPicker::buildList() {
    // Fresh at every opening: the list of an earlier one may still be leaving.
    list_ = new QWidget;
    // Filled again on every change of the value, so the column stays a plain layout.
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Needs list_ and its layout already in place, as it reaches the column through them.
    fillList();
    return list_;
}

void ClienteEmailPicker::fillList() {
    QLayout* column = list_->layout();
    // takeAt hands over the item but not its widget, so each is disposed of separately.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deletion waits for the event loop, because a tap on one of these rows may have led
            // here and its handler is still running; hiding takes the row off the screen
            // meanwhile.
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    checks_.clear();

    auto* caption = new QLabel(ClienteEmailPicker::caption());
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(interFont(kCaptionSize, QFont::Medium));
    followTokens(caption, [caption](const VTokens& tokens) {
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, tokens.mutedForeground);
        caption->setPalette(palette);
    });
    caption->setContentsMargins(0, 0, 0, kCaptionGap);
    column->addWidget(caption);

    const QStringList recipients = parseEmails(options_.value);
    for (const Entry& entry : std::as_const(entries_)) {
        // A copy for the handlers below, since entries_ can be replaced while the row lives.
        const QString address = entry.address;
        // The box's new state is ignored: toggle decides from the recipients text, so the text and
        // the ticks cannot drift apart.
        auto* check = new VCheckbox({.value = recipients.contains(address),
                                     .onChanged = [this, address](bool) { toggle(address); },
                                     .size = kCheckSize});
        auto* row = new Hoverable({.onTap = [this, address] {
            toggle(address);
        }});
        row->setAccessibleName(address);
        UiFieldLabel::set(row, address);
        // Stays null for an entry without a label, so no empty brackets are made.
        QLabel* label = nullptr;
        if (!entry.label.isEmpty()) {
            label = new QLabel(QLatin1Char('(') + entry.label + QLatin1Char(')'));
            label->setTextFormat(Qt::PlainText);
            label->setFont(interFont(kLabelSize));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            followTokens(label, [label](const VTokens& tokens) {
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, tokens.mutedForeground);
                label->setPalette(palette);
            });
        }
        Row{padding(0, kRowPaddingY), spacing(kCheckGap), Align(Qt::AlignVCenter, check),
            Flex(1, new ElidedText(address, kAddressSize, &VTokens::foreground)),
            Align(Qt::AlignVCenter, label)}
            .applyTo(row);
        column->addWidget(row);
        // Both lists grow in the order of entries_, and refreshTicks matches boxes to addresses by
        // that index.
        rows_.append(row);
        checks_.append(check);
    }
}

void ClienteEmailPicker::refreshTicks() {
    if (!list_)
        return;
    const QStringList recipients = parseEmails(options_.value);
    // Bounded by both lists, because rebuildEntries replaces the entries before it refills the
    // boxes.
    for (qsizetype index = 0; index < checks_.size() && index < entries_.size(); ++index)
        checks_[index]->setValue(recipients.contains(entries_[index].address));
}

}  // namespace vellutara
