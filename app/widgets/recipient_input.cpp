/*
 * Searches an address book for the last entry of a recipient text and floats the matches under the
 * field. An edit runs query, which restarts the debounce timer; its timeout starts the coroutine
 * ask, and an answer that still fits the text goes to setSuggestions. The overlay is derived from
 * suggestions_, so a change of that list goes through setSuggestions, where syncOverlay rebuilds
 * or removes the popover. A tap on a row runs pick, which rewrites the text and empties the list.
 * The text controller has to be set, as query and pick use it unchecked.
 */
#include "widgets/recipient_input.h"

#include "controls/input_colours.h"
#include "controls/v_menu.h"
#include "controls/v_text_field.h"
#include "core/box_shadow.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/overlay_layer.h"
#include "kit/provider_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

// Compiled once and shared. A match is exactly one character long, which pickedText relies on when
// it cuts the text at last + 1.
const QRegularExpression& separators() {
    static const QRegularExpression pattern(QStringLiteral("[;,]"));
    return pattern;
}

// The floating list's surface: nearly opaque popover fill, hairline border, soft shadow.
class SuggestionSurface final : public QWidget {
public:
    // Margin left at the sides and the bottom for the shadow. The top has none, so the box starts
    // at the widget's upper edge, right under the field. The overlay placement and the padding in
    // buildList count on the same value.
    static constexpr int kShadowRoom = 10;

    SuggestionSurface() {
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(QStringLiteral("Suggerimenti"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A widget 320 wide paints its box from x 10 to 310: 300 wide, like the field it belongs
        // to.
        const QRectF box = QRectF(rect()).adjusted(kShadowRoom, 0, -kShadowRoom, -kShadowRoom);
        paintBoxShadow(painter, box, RecipientInput::kListRadius,
                       {QColor::fromRgba(fixed::kPopoverShadowNear), QPointF(0.0, 4.0), 12.0, 0.0});
        QPainterPath path;
        // The half pixel inset centres the one pixel pen inside the box, so the border stays sharp
        // and isn't cut off at the top edge.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), RecipientInput::kListRadius,
                            RecipientInput::kListRadius);
        // The popover fill of the look, not the translucent token: that one is a veil of white,
        // which made nearly opaque turns white under the dark theme's light text.
        painter.fillPath(
            path, fixed::pick(tokens.isDark, fixed::kPopoverFillDark, fixed::kPopoverFillLight));
        painter.setPen(QPen(tokens.border, 1.0));
        painter.drawPath(path);
    }
};

// One suggestion as a menu row: the name (when there is one) in medium weight, semibold on the
// first row, and the address under it, smaller and muted. Screen readers hear "name <address>".
class SuggestionRow final : public VMenuItem {
public:
    static constexpr int kLineGap = 1;

    // The first flag is kept only as the base's selected option, which nameFont reads back to
    // choose the weight.
    SuggestionRow(const ContactSuggestion& suggestion, bool first, std::function<void()> onTap)
        : VMenuItem({.label = suggestion.name.isEmpty() ? suggestion.email
                                                        : suggestion.name + QStringLiteral(" <") +
                                                              suggestion.email + QLatin1Char('>'),
                     .onTap = std::move(onTap),
                     .selected = first}),
          suggestion_(suggestion) {}

    // Measures with the fonts paintEvent draws with, and rounds the width up so that a fraction of
    // a pixel doesn't elide a text that would fit.
    QSize sizeHint() const override {
        return {
            kPaddingX * 2 + int(std::ceil(std::max(
                                QFontMetricsF(nameFont()).horizontalAdvance(suggestion_.name),
                                QFontMetricsF(emailFont()).horizontalAdvance(suggestion_.email)))),
            contentHeight() + 2 * kPaddingY};
    }
    // Only the paddings are a fixed width: a long name or address is elided rather than widening
    // the list. The height can't shrink.
    QSize minimumSizeHint() const override { return {kPaddingX * 2, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const double lit = highlightValue(); lit > 0.0) {
            QColor fill = tokens.accent;
            fill.setAlphaF(float(fill.alphaF() * lit));
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
            painter.fillPath(path, fill);
        }
        const double room = width() - 2.0 * kPaddingX;
        // The top of the current line; drawText wants the baseline, hence the ascent added at each
        // call.
        double y = kPaddingY;
        if (!suggestion_.name.isEmpty()) {
            const QFontMetricsF metrics(nameFont());
            painter.setFont(nameFont());
            painter.setPen(tokens.foreground);
            painter.drawText(QPointF(kPaddingX, y + metrics.ascent()),
                             kit::elidedLine(metrics, suggestion_.name, Qt::ElideRight, room));
            // Has to advance by what contentHeight adds for a name, or the address would leave the
            // row's padding.
            y += metrics.height() + kLineGap;
        }
        const QFontMetricsF metrics(emailFont());
        painter.setFont(emailFont());
        painter.setPen(tokens.mutedForeground);
        painter.drawText(QPointF(kPaddingX, y + metrics.ascent()),
                         kit::elidedLine(metrics, suggestion_.email, Qt::ElideRight, room));
    }

private:
    QFont nameFont() const {
        return interFont(text_size::kBody, options().selected
                                               ? QFont::DemiBold
                                               : QFont::Weight(RecipientInput::kNameWeight));
    }
    QFont emailFont() const { return interFont(text_size::kCaption); }
    // Sums the fractional heights and rounds once: 18.3 + 1 + 15.4 gives 34.7, so 35. A row
    // without a name is one line high.
    int contentHeight() const {
        double height = QFontMetricsF(emailFont()).height();
        if (!suggestion_.name.isEmpty())
            height += QFontMetricsF(nameFont()).height() + kLineGap;
        return int(std::ceil(height));
    }

    ContactSuggestion suggestion_;
};

}  // namespace

RecipientInput::RecipientInput(RecipientInputOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    field_ = new VTextField({.controller = options_.controller,
                             .placeholder = options_.placeholder,
                             .onChanged = [this](const QString&) {
                                 query();
                             }});
    if (!options_.label.isEmpty()) {
        field_->setAccessibleLabel(options_.label);
        setAccessibleName(options_.label);
    }
    Column{field_}.applyTo(this);

    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    // The term is passed by value, so a later edit can change pendingTerm_ while the request runs.
    // The discarded task goes on by itself: a QCoro coroutine isn't cancelled with its handle.
    connect(&debounce_, &QTimer::timeout, this, [this] { ask(pendingTerm_); });
    focusLoss_.setSingleShot(true);
    focusLoss_.setInterval(kFocusLossMs);
    // The delay leaves a click on a row time to arrive; emptying the list at once would take the
    // row away under the pointer.
    connect(&focusLoss_, &QTimer::timeout, this, [this] { setSuggestions({}); });
    connect(field_->focusNode(), &VFocusNode::focusChanged, this, [this](bool focus) {
        if (!focus)
            focusLoss_.start();
    });
}

// The placement and the row callbacks capture this, so the overlay entry must not outlive the
// field.
RecipientInput::~RecipientInput() {
    debounce_.stop();
    if (overlay_)
        overlay_->remove();
}

// Setting the same account keeps the list on show. A new one drops the waiting search, and ask
// discards an answer still under way because its account no longer matches. The next search starts
// with the next edit.
void RecipientInput::setAccountId(std::optional<qint64> accountId) {
    if (options_.accountId == accountId)
        return;
    options_.accountId = accountId;
    debounce_.stop();
    setSuggestions({});
}

// overlay_ empties itself when the entry is destroyed elsewhere, so the check also keeps stale row
// pointers from getting out.
QList<VMenuItem*> RecipientInput::rows() const {
    return overlay_ ? rows_ : QList<VMenuItem*>();
}

QWidget* RecipientInput::list() const {
    return overlay_ ? overlay_->content() : nullptr;
}

// Splitting gives at least one part, so last() is valid on empty text too. "rossi; Bia " gives
// "bia", while "rossi, " gives an empty term, for which query asks nothing.
QString RecipientInput::termOf(const QString& text) {
    return text.split(separators()).last().trimmed().toLower();
}

QString RecipientInput::pickedText(const QString& text, const QString& email) {
    // In "uno;due, tr" the last separator is at 7, so "uno;due," is kept and picking "tre" gives
    // "uno;due, tre, ". Without a separator the whole text is replaced.
    const qsizetype last = text.lastIndexOf(separators());
    const QString kept = last < 0 ? QString() : text.left(last + 1) + QLatin1Char(' ');
    return kept + email + QStringLiteral(", ");
}

// With a term to search, the old list stays up until the answer comes; an empty term or no account
// closes it without waiting.
void RecipientInput::query() {
    if (options_.onChanged)
        options_.onChanged();
    debounce_.stop();
    const QString term = termOf(options_.controller->text());
    if (!term.isEmpty() && options_.accountId) {
        pendingTerm_ = term;
        debounce_.start();
        return;
    }
    setSuggestions({});
}

QCoro::Task<> RecipientInput::ask(QString term) {
    const QPointer<RecipientInput> self(this);
    // Remembered to be compared after the wait, since setAccountId may run while the request is
    // under way.
    const std::optional<qint64> account = options_.accountId;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!account || !container)
        co_return;
    std::vector<ContactSuggestion> found;
    try {
        // Made inside the try, so that a failure to start the request is swallowed like a failed
        // answer.
        QCoro::Task<std::vector<ContactSuggestion>> request =
            container->read(mailApiProvider)->contatti(*account, term);
        found = co_await std::move(request);
    } catch (const std::exception&) {
        // Suggestions are a help, never a message: the list stays as it was.
        co_return;
    }
    // An answer for a term the user has since typed past is not this field's any more.
    if (!self || termOf(options_.controller->text()) != term || options_.accountId != account)
        co_return;
    // Cut before the rows are built: of nine answers the first six stay, in the order received.
    if (found.size() > size_t(kMaxSuggestions))
        found.resize(kMaxSuggestions);
    setSuggestions(std::move(found));
}

// The suggestion may be a reference into suggestions_ or into the tapped row, so it is read before
// setSuggestions empties the list.
void RecipientInput::pick(const ContactSuggestion& suggestion) {
    const QString text = pickedText(options_.controller->text(), suggestion.email);
    options_.controller->setText(text);
    options_.controller->setSelection(int(text.size()), int(text.size()));
    setSuggestions({});
    if (options_.onChanged)
        options_.onChanged();
}

void RecipientInput::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A zero width is ignored, so the list keeps the last real width, or kUnmeasuredWidth if there
    // was none.
    if (width() > 0)
        width_ = width();
    if (overlay_)
        overlay_->relayout();
}

void RecipientInput::setSuggestions(std::vector<ContactSuggestion> suggestions) {
    suggestions_ = std::move(suggestions);
    syncOverlay();
}

// Builds a new list for each change instead of updating rows in place. On an empty list rows_ and
// overlay_ are both reset, so rows() and list() report nothing.
void RecipientInput::syncOverlay() {
    if (suggestions_.empty()) {
        rows_.clear();
        if (overlay_)
            overlay_->remove();
        overlay_.clear();
        return;
    }
    if (width() > 0)
        width_ = width();
    QWidget* content = buildList();
    if (overlay_)
        overlay_->remove();
    kit::OverlayLayer* layer = kit::OverlayLayer::of(this);
    overlay_ =
        layer->insert(kit::OverlayKind::Popover, content,
                      {.opener = this,
                       .anchor = field_,
                       .placement = [this](const kit::OverlayPlacementInput& input) {
                           // For an anchor starting at x 100 and a width_ of 300, the rectangle
                           // starts at 90 and is 320 wide, which puts the painted box exactly at
                           // 100 to 400. width_ is read at each placement, so relayout after a
                           // resize follows the field.
                           const int room = SuggestionSurface::kShadowRoom;
                           return QRect(input.anchor.left() - room, input.anchor.bottom() + 1,
                                        width_ + 2 * room, input.contentSize.height());
                       }});
}

// Returns a surface without a parent, for the overlay layer to take in, and refills rows_ in the
// order of suggestions_.
QWidget* RecipientInput::buildList() {
    auto* surface = new SuggestionSurface;
    rows_.clear();
    std::vector<kit::Node> items;
    for (size_t at = 0; at < suggestions_.size(); ++at) {
        // A copy for the callback to own: suggestions_ may be replaced while the row still exists.
        const ContactSuggestion suggestion = suggestions_[at];
        auto* row =
            new SuggestionRow(suggestion, at == 0, [this, suggestion] { pick(suggestion); });
        rows_ << row;
        items.push_back(row);
    }
    const int room = SuggestionSurface::kShadowRoom;
    // The shadow margin plus 4 on three sides, but only 4 at the top, where the surface has no
    // shadow margin.
    Column{padding(room + 4, 4, room + 4, room + 4), spacing(0), Column(std::move(items))}.applyTo(
        surface);
    return surface;
}

}  // namespace vellutara
