/*
 * Shows an address as a street field plus either a municipality picker or four free-text foreign
 * fields, and reports edits to the caller instead of keeping them. Typed search text waits out a
 * debounce, goes to the service in a coroutine, and the answer rebuilds the list of rows. A tapped
 * row travels from the search to the picker, which closes its popover, and then to the address
 * fields, which report city, province and code one after another. The display changes when the
 * caller answers with `setOptions`. Callbacks may re-enter this code that way, so they are copied
 * before being called.
 */
#include "widgets/address_fields.h"

#include "controls/capped_scroll.h"
#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/form_blocks.h"
#include "controls/hoverable.h"
#include "controls/lucide_icon.h"
#include "controls/v_checkbox.h"
#include "controls/v_field_box.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QAbstractScrollArea>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr char32_t kComuneChevrons = lucide::kChevronsUpDown;
constexpr int kListInset = 6;

// A Lucide glyph in `mutedForeground`, for icons inside fields.
class MutedGlyph final : public QWidget {
public:
    MutedGlyph(char32_t glyph, int size) : glyph_(glyph), size_(size) {
        setFixedSize(size, size);
        // Clicks fall through to the field box around the glyph, so tapping the icon still counts
        // as tapping the box.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is read at paint time, so after a theme change a repaint is enough.
        paintLucide(painter, QRectF(rect()), glyph_, size_, VThemeScope::of(this).mutedForeground);
    }

private:
    char32_t glyph_;
    int size_;
};

// One line of text cut with an ellipsis where the room ends, in `foreground` or, as a hint,
// in `mutedForeground`. A QLabel, so the field box around it reads its text out.
class LineText final : public QLabel {
public:
    explicit LineText(double pixelSize) {
        setTextFormat(Qt::PlainText);
        setFont(interFont(pixelSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The width hint is ignored so that a long municipality name is cut by the painter and
        // does not widen the form.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // Takes two arguments and hides `QWidget::show()` for callers holding a `LineText`. The
    // explicit `update()` covers a change of `hint` alone, since `QLabel::setText` does nothing
    // when the text is the same.
    void show(const QString& text, bool hint) {
        hint_ = hint;
        setText(text);
        update();
    }
    bool isHint() const { return hint_; }

    // Zero width lets the layout shrink the line below its text; the height stays the label's own.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(hint_ ? tokens.mutedForeground : tokens.foreground);
        const QRectF room(contentsRect());
        // Just the drawing is shortened. `text()` keeps the full string, which `boxText()` and the
        // accessible name rely on.
        painter.drawText(
            room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            kit::elidedLine(QFontMetricsF(font()), text(), Qt::ElideRight, room.width()));
    }

private:
    bool hint_ = false;
};

// A plain-text label in one of the token colours, wrapping.
QLabel* tokenLabel(const QString& text, double pixelSize, QColor VTokens::*colour,
                   QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(interFont(pixelSize, weight));
    // The colour comes in as a pointer to a member of the tokens, so the callback can look it up
    // afresh in whichever token set it is handed. Starting from the label's own palette leaves the
    // other colour roles as they were.
    followTokens(label, [label, colour](const VTokens& tokens) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tokens.*colour);
        label->setPalette(palette);
    });
    return label;
}

QString dashWhenEmpty(const QString& value) {
    return value.isEmpty() ? QStringLiteral("—") : value;
}

}  // namespace

// ---- ComuneSearch ----

ComuneSearch::ComuneSearch(QWidget* context, std::function<void(const ComuneOption&)> onSelected,
                           QString currentCitta, QString currentCap, QWidget* parent)
    : QWidget(parent),
      context_(context),
      onSelected_(std::move(onSelected)),
      currentCitta_(std::move(currentCitta)),
      currentCap_(std::move(currentCap)),
      controller_(new VTextController({}, this)),
      timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, some 11 ms of the 220; the precise
    // one keeps to the millisecond where the system can.
    timer_->setTimerType(Qt::PreciseTimer);

    field_ =
        new VTextField({.controller = controller_,
                        .placeholder = QStringLiteral("Scrivi il nome della città o il CAP..."),
                        .autofocus = true,
                        .onChanged = [this](const QString& text) { _search(text); },
                        .prefixIcon = new MutedGlyph(kSearchGlyph, kSearchGlyphSize)});
    // Qt misplaces a graphics effect under another one (the popover's surface draws through
    // its own): the field goes without its outside chrome there, its border still showing
    // the focus.
    if (QGraphicsEffect* chrome = field_->graphicsEffect())
        chrome->setEnabled(false);
    // Kept in a local because the height limit of the list below is worked out from this block's
    // size.
    QWidget* top = Column{padding(kPadding), Flex(1, field_)}.build();

    // The list's rows are rebuilt on every answer, so its column stays a plain layout.
    list_ = new QWidget;
    setControlAccess(list_, {.role = QAccessible::List, .name = [] {
                                 return QStringLiteral("Comuni");
                             }});
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(kListInset, 0, kListInset, kListInset);
    listLayout_->setSpacing(0);
    // Only the list scrolls, under the field, so the popover stays within its height with
    // the text always in view.
    listScroll_ = new CappedScroll(list_, [this, top](const QWidget&) {
        // Within the room the popover has: below a picker near the window's foot that is less
        // than its usual height, and the field must stay in it.
        double room = ComunePicker::kMaxHeight;
        // When the context is gone or is not a picker the cast gives null, and the full 340 is
        // used.
        if (const auto* picker = qobject_cast<const ComunePicker*>(context_.data())) {
            const double cap = std::clamp(picker->popover()->state().heightCap(),
                                          double(VPopoverState::kMinHeightCap),
                                          double(VPopoverState::kMaxHeightCap));
            room = std::min(room, cap);
        }
        // What remains after the field goes to the list: with a room of 340 and a top block of 56
        // high, the list gets 284. The floor of zero covers a room smaller than the field itself.
        return std::max(0, int(room) - top->sizeHint().height());
    });
    // This hides the bar without disabling scrolling: `ensureWidgetVisible` in the event filter
    // still moves the list.
    listScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Column{top, Flex(1, listScroll_)}.applyTo(this);
    // With no results yet, this puts the prompt line in place, so the list does not start out
    // blank.
    rebuildList();
}

ComuneSearch::~ComuneSearch() {
    // Both waits hold callbacks that use this object, so they are dropped before its members go.
    stopWaiting();
}

// Drops a search that is still waiting, on either clock. The `disconnect()` matters as much as the
// stop: `_search` connects the timeout anew for each text, and a connection left behind would send
// the old text along with the new one. A request already sent is not affected; `_fetch` copes with
// that case itself.
void ComuneSearch::stopWaiting() {
    timer_->stop();
    timer_->disconnect();
    manualTimer_.stop();
}

bool ComuneSearch::isDebouncing() const {
    // At most one of the two runs, because `_search` stops both before it starts either.
    return timer_->isActive() || manualTimer_.active();
}

QString ComuneSearch::message() const {
    if (!results_.empty())
        return QString();
    // The same trimmed length decides here and in `_search`, so "B " counts as one character and
    // gets the prompt, not a search.
    if (controller_->text().trimmed().size() < kMinChars)
        return QStringLiteral("Scrivi almeno 2 caratteri...");
    return busy_ ? QStringLiteral("Cerco...") : QStringLiteral("Nessun comune trovato.");
}

QString ComuneSearch::optionLabel(const ComuneOption& option) {
    return option.comune + QStringLiteral(" (") + option.provinciaSigla + QStringLiteral(") — ") +
           option.cap;
}

void ComuneSearch::_search(const QString& text) {
    // Recorded before the length check, so that clearing the field also makes the answer to an
    // earlier, longer text count as outdated.
    lastTyped_ = text;
    stopWaiting();
    // Too short to search: the old results go at once, without waiting for the debounce.
    if (text.trimmed().size() < kMinChars) {
        results_.clear();
        rebuildList();
        return;
    }
    // The text is captured by value, as it is needed after this call has returned. QCoro starts
    // the task at once and lets it run on when the `Task` object is dropped, so leaving the lambda
    // does not cancel the request.
    const auto fire = [this, text] {
        QCoro::Task<> fetching = _fetch(text);
    };
    kit::AnimationDriver& driver = kit::AnimationDriver::instance();
    // On a manual clock real time does not count, so the wait is a ticker compared with a due
    // time. A key at 1000 is due at 1220: a tick at 1219 returns, one at 1220 sends the search.
    if (driver.manualClock()) {
        const qint64 due = driver.now() + kDebounceMs;
        manualTimer_ = driver.addTicker([this, due, fire](qint64 now) {
            if (now < due)
                return;
            // Stopped first, so that later ticks do not send the same search again.
            manualTimer_.stop();
            fire();
        });
        return;
    }
    // `stopWaiting()` above has removed the previous connection, so this one, with the latest
    // text, is the one that fires.
    connect(timer_, &QTimer::timeout, this, fire);
    timer_->start(kDebounceMs);
}

// `text` is taken by value because the coroutine outlives its caller's string; a reference could
// dangle after the first suspension.
QCoro::Task<> ComuneSearch::_fetch(QString text) {
    // The popover may close and take this widget away while the request is out. Members may be
    // touched again after the `co_await` once this pointer has been checked.
    const QPointer<ComuneSearch> alive(this);
    busy_ = true;
    // With an empty list this shows the busy line; with results from an earlier search those rows
    // stay until the answer is in.
    rebuildList();
    // No value means the search failed or could not be made. An empty vector is a real answer and
    // does replace the list.
    std::optional<std::vector<ComuneOption>> answer;
    // Without a context or a provider container nothing is asked, and the search still settles
    // below with `shown` false.
    if (kit::ProviderContainer* container =
            context_ ? kit::ProviderScope::find(context_) : nullptr) {
        try {
            // Held in the coroutine's frame, so the API object stays alive while the request is
            // awaited.
            const std::shared_ptr<const AnagraficheApi> api =
                container->read(anagraficheApiProvider);
            QCoro::Task<std::vector<ComuneOption>> request = api->comuni(text.trimmed());
            answer = co_await std::move(request);
        } catch (const std::exception&) {
            // A failed search says nothing: the list keeps what it had.
        }
    }
    if (!alive)
        co_return;
    // Like with like: a blank typed after the search began changes nothing it asked for.
    const bool shown = answer.has_value() && lastTyped_.trimmed() == text.trimmed();
    // If "Ber" is asked for and "Berg" is typed before the answer, the texts differ and the answer
    // is dropped. "Ber " still matches, because both sides are trimmed.
    if (shown)
        results_ = std::move(*answer);
    busy_ = false;
    rebuildList();
    // Sent after the list has been rebuilt, so a listener finds the new rows in place. Failed and
    // outdated searches are reported too, with `shown` false.
    Q_EMIT searchSettled(text, shown);
}

bool ComuneSearch::eventFilter(QObject* watched, QEvent* event) {
    // The arrows move the focus through the items: the list scrolls to the one it reaches.
    if (event->type() == QEvent::FocusIn) {
        // `rebuildList` installs this filter on the rows. The event is only observed: the base
        // class lets it through, so the row still gets its focus.
        if (auto* item = qobject_cast<VMenuItem*>(watched))
            listScroll_->ensureWidgetVisible(item, 0, 0);
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the rows or the message line with what `results_` and `message()` give now. Old widgets
// are hidden at once so that they take no room in the layout, and deleted later so that one still
// handling an event is not destroyed under it.
void ComuneSearch::rebuildList() {
    for (VMenuItem* item : std::as_const(items_)) {
        item->hide();
        item->deleteLater();
    }
    // Cleared now, so that `items()` does not hand out rows that are waiting to be deleted.
    items_.clear();
    if (message_) {
        message_->hide();
        message_->deleteLater();
        message_ = nullptr;
    }
    if (results_.empty()) {
        message_ = tokenLabel(message(), kLineSize, &VTokens::mutedForeground);
        // The list's layout already insets by 6, so 8 - 6 = 2 more brings the text in line with
        // the padding of 8 around the field.
        message_->setContentsMargins(kPadding - kListInset, 2, kPadding - kListInset, 4);
        listLayout_->addWidget(message_);
        listScroll_->updateGeometry();
        return;
    }
    for (const ComuneOption& option : results_) {
        // Name and postal code must both match, so another entry for the same town under a
        // different code is not marked.
        const bool current = option.comune == currentCitta_ && option.cap == currentCap_;
        // The tap handler keeps its own copy of the option, because `results_` may be replaced by
        // a later answer.
        auto* item = new VMenuItem({.label = optionLabel(option),
                                    .onTap =
                                        [this, option] {
                                            // Copied because choosing closes the popover, which
                                            // may take this search, and the function being run,
                                            // away.
                                            const auto chosen = onSelected_;
                                            if (chosen)
                                                chosen(option);
                                        },
                                    .selected = current,
                                    .checkable = true});
        setListItemAccess(item);
        listLayout_->addWidget(item);
        item->installEventFilter(this);
        items_.append(item);
    }
    // A scroll area does not grow with its content by itself: the popover measures again.
    listScroll_->updateGeometry();
}

// ---- ComunePicker ----

ComunePicker::ComunePicker(ComunePickerOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // The first function builds the box in the form, the second the search for the popover. The
    // first must have run by the time this constructor returns, since the lines below use `box_`
    // and `text_`.
    popover_ = new VPopover(
        [this](VPopoverState& state) {
            text_ = new LineText(kTextSize);
            box_ = new VFieldBox({.text = text_,
                                  .icon = new MutedGlyph(kComuneChevrons, kChevronSize),
                                  .height = kFieldHeight,
                                  .onTap = [this, &state] {
                                      // Checked at the tap, so a later `setOptions` takes effect
                                      // without rebuilding the box.
                                      if (options_.enabled)
                                          toggle(state);
                                  }});
            return box_;
        },
        [this](std::function<void()>) -> QWidget* {
            const auto onSelected = [this](const ComuneOption& option) {
                choose(option);
            };
            // The search copies the current city and code when it is made. New options given while
            // it is open change the marked row at the next opening.
            auto* search =
                new ComuneSearch(this, onSelected, options_.currentCitta, options_.currentCap);
            search_ = search;
            return search;
        },
        // The search opens below whenever its field and a result fit there: opened above, it
        // would grow upwards as results come, carrying the field being typed in with it.
        {.side = PopSide::bottom,
         .align = PopAlign::start,
         .gap = kGap,
         .padding = QMargins(),
         .matchAnchorWidth = true,
         .maxHeight = kMaxHeight,
         .flipBelow = VPopoverState::kMinHeightCap});
    // The whole picker dims while disabled, its hairline with it.
    box_->setGraphicsEffect(new FieldBoxChrome(box_, [this] {
        FieldBoxLook look;
        look.shadows.append(fieldHairline());
        look.opacity = drawOpacity();
        return look;
    }));
    // The name is what the box draws, hint included, while the value is the real text and stays
    // empty when the hint shows. `press` repeats the enabled check because it does not go through
    // the box's `onTap`.
    setControlAccess(box_, {.role = QAccessible::ComboBox,
                            .name = [this] { return boxText(); },
                            .value = [this] { return options_.text; },
                            .active = [this] { return options_.enabled; },
                            .press =
                                [this] {
                                    if (options_.enabled)
                                        toggle(popover_->state());
                                }});
    // Ends just the debounce. A request already sent runs on, and `_fetch` checks for itself
    // whether the search still exists.
    connect(&popover_->state(), &VPopoverState::openChanged, this, [this](bool open) {
        if (!open && search_)
            search_->stopWaiting();
    });
    Column{Flex(1, popover_)}.applyTo(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

ComunePicker::~ComunePicker() = default;

void ComunePicker::setOptions(ComunePickerOptions options) {
    options_ = std::move(options);
    refresh();
}

QString ComunePicker::boxText() const {
    return text_->text();
}

bool ComunePicker::showsHint() const {
    // The cast holds because the constructor puts nothing but a `LineText` in `text_`; the header
    // sees a plain `QLabel` as that class is local to this file.
    return static_cast<LineText*>(text_)->isHint();
}

double ComunePicker::drawOpacity() const {
    return options_.enabled ? 1.0 : kDimmedOpacity;
}

void ComunePicker::toggle(VPopoverState& state) {
    // The form is scrolled before the popover opens, so that it is placed against the box's final
    // position. Closing needs no scrolling.
    if (!state.isOpen())
        makeRoomBelow();
    state.toggle();
}

// A picker near the foot of a scrolling form is scrolled up, as far as the form goes, until
// the whole search fits under it; the box itself stays in view.
void ComunePicker::makeRoomBelow() {
    QWidget* window = this->window();
    // The gap and the full height, 6 + 340 = 346, plus the margin kept to the window's edge.
    const int wanted = int(kGap + kMaxHeight) + VPopoverState::kWindowMargin;
    for (QWidget* up = parentWidget(); up && up != window; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        // An area counts when the picker lies inside its viewport, the part that its scroll bar
        // moves.
        if (!area || !area->viewport()->isAncestorOf(this))
            continue;
        QScrollBar* bar = area->verticalScrollBar();
        const int bottom = mapTo(window, QPoint(0, height())).y();
        const int missing = wanted - (window->height() - bottom);
        const int boxTop = mapTo(area->viewport(), QPoint()).y();
        // The smallest of three limits: the room still missing, what the form can still scroll,
        // and the distance from the box to the viewport's top. With 246 missing, 400 left to
        // scroll and the box 200 down, the shift is 200 and the box ends at the top edge. Zero or
        // less means that nothing needs to move or can.
        const int shift = std::min({missing, bar->maximum() - bar->value(), boxTop});
        if (shift > 0)
            bar->setValue(bar->value() + shift);
        // The nearest scroll area alone is moved; outer ones are left as they are.
        return;
    }
}

ComuneSearch* ComunePicker::search() const {
    // The pointer may still be set while a closed popover's content waits to be removed, so the
    // open state decides.
    return popover_->state().isOpen() ? search_.data() : nullptr;
}

void ComunePicker::choose(const ComuneOption& option) {
    // A copy: closing starts taking the list, and with it the option's item, away.
    const ComuneOption chosen = option;
    popover_->state().close();
    // Taken by copy because the callback may call `setOptions`, which replaces `options_` and the
    // function stored in it.
    const auto onSelected = options_.onSelected;
    if (onSelected)
        onSelected(chosen);
}

void ComunePicker::refresh() {
    const bool empty = options_.text.isEmpty();
    static_cast<LineText*>(text_)->show(empty ? hint() : options_.text, empty);
    box_->setInteractive(options_.enabled);
    // A picker disabled while its search is open must not go on offering choices.
    if (!options_.enabled)
        popover_->state().close();
    // The effect's look is computed from `drawOpacity()`, so asking for a redraw is enough to dim
    // or restore the box.
    if (auto* effect = box_->graphicsEffect())
        effect->update();
    notifyAccessValue(box_);
}

// ---- AddressFields ----

AddressFields::AddressFields(AddressFieldsOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kGap);

    const auto onVia = [this](const QString& value) {
        report(&AddressFieldsOptions::onVia, value);
    };
    via_ = new VTextField({.initialValue = options_.via, .onChanged = onVia});
    via_->setObjectName(QStringLiteral("via"));
    column_->addWidget(new LField(QStringLiteral("Via"), via_));

    // The check box reports the value it is given (a tap gives the opposite of `estero`; the
    // assistant may give either), the rest of the row the opposite.
    modeCheck_ = new VCheckbox({.value = options_.estero,
                                .onChanged =
                                    [this](bool estero) {
                                        // Looked up when the change arrives, so the latest options
                                        // count. The row's handler below does the same.
                                        if (options_.readOnly)
                                            return;
                                        // Copied since the caller usually answers with
                                        // `setOptions`, which would destroy this function while it
                                        // runs.
                                        const auto onEstero = options_.onEstero;
                                        if (onEstero)
                                            onEstero(estero);
                                    },
                                .size = kModeCheckSize});
    modeRow_ = new Hoverable({.onTap = [this] {
        if (options_.readOnly)
            return;
        const auto onEstero = options_.onEstero;
        // The request goes to the caller and nothing changes here; check box and section switch
        // when the new options come back.
        if (onEstero)
            onEstero(!options_.estero);
    }});
    modeRow_->setAccessibleName(modeText());
    UiFieldLabel::set(modeRow_, modeText());
    QLabel* modeLabel = tokenLabel(modeText(), kModeTextSize, &VTokens::foreground);
    // Lets taps on the words reach the row.
    modeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    Row{spacing(kModeGap), Align(Qt::AlignVCenter, modeCheck_), Flex(1, modeLabel)}.applyTo(
        modeRow_);
    column_->addWidget(modeRow_);

    // Comes after the street and the check row because the section is added at the column's end.
    // `applyReadOnly` follows, as it also sets the fields made here.
    buildMode();
    applyReadOnly();
}

AddressFields::~AddressFields() = default;

QString AddressFields::comuneText(const QString& citta, const QString& provincia,
                                  const QString& cap) {
    // Without a city the result is empty even if a code is given, which makes the picker show its
    // hint. "Bergamo", "BG" and "24121" give "Bergamo (BG) — 24121"; without a province it is
    // "Bergamo — 24121".
    if (citta.isEmpty())
        return QString();
    QString text = citta;
    if (!provincia.isEmpty())
        text += QStringLiteral(" (") + provincia + QLatin1Char(')');
    if (!cap.isEmpty())
        text += QStringLiteral(" — ") + cap;
    return text;
}

void AddressFields::setOptions(AddressFieldsOptions options) {
    // Compared before the old options are overwritten on the next line.
    const bool modeChanged = options.estero != options_.estero;
    options_ = std::move(options);
    // Brings the box back to the caller's value, also when the caller has kept the old mode.
    modeCheck_->setValue(options_.estero);
    if (modeChanged) {
        buildMode();
    } else {
        applyValues();
    }
    applyReadOnly();
}

QString AddressFields::provinciaShown() const {
    return provinciaText_ ? provinciaText_->text() : QString();
}

QString AddressFields::capShown() const {
    return capText_ ? capText_->text() : QString();
}

void AddressFields::buildMode() {
    if (mode_) {
        // Later: the switch may come from inside the section that goes.
        mode_->hide();
        mode_->deleteLater();
    }
    // The old section's widgets are on their way out, so the pointers to them are cleared before
    // building. Null is also how `applyValues`, `applyReadOnly` and the getters tell which mode is
    // shown.
    picker_ = nullptr;
    provinciaBox_ = nullptr;
    capBox_ = nullptr;
    provinciaText_ = nullptr;
    capText_ = nullptr;
    paese_ = nullptr;
    cittaEstero_ = nullptr;
    provinciaEstero_ = nullptr;
    capEstero_ = nullptr;
    mode_ = options_.estero ? buildForeign() : buildItalian();
    column_->addWidget(mode_);
}

QWidget* AddressFields::buildItalian() {
    // Just the callback is given here; `applyValues` at the end fills in text, marks and enabled
    // state.
    picker_ = new ComunePicker({.onSelected = [this](const ComuneOption& option) {
        chooseComune(option);
    }});
    picker_->box()->setAccessibleName(QStringLiteral("Città"));

    // `text` is a reference to the member, so the new label is stored there. The lambdas inside
    // capture it by value and so hold the label's pointer, not the reference.
    const auto fixedBox = [](QLabel*& text, const QString& name) {
        text = new QLabel;
        text->setTextFormat(Qt::PlainText);
        text->setFont(interFont(ComunePicker::kTextSize));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        followTokens(text, [text](const VTokens& tokens) {
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, tokens.foreground);
            text->setPalette(palette);
        });
        auto* box = new VFieldBox({.text = text, .height = kFieldHeight});
        box->setGraphicsEffect(new FieldBoxChrome(box, [] {
            FieldBoxLook look;
            look.shadows.append(fieldHairline());
            look.opacity = kFixedBoxOpacity;
            return look;
        }));
        // Filled only by the municipality search: read out as text, not as a button.
        setControlAccess(box, {.role = QAccessible::StaticText, .value = [text] {
                                   return text->text();
                               }});
        box->setAccessibleName(name);
        return box;
    };
    provinciaBox_ = fixedBox(provinciaText_, QStringLiteral("Provincia"));
    capBox_ = fixedBox(capText_, QStringLiteral("CAP"));

    QWidget* section = Column{spacing(kGap), new LField(QStringLiteral("Città"), picker_),
                              new FieldRow({new LField(QStringLiteral("Provincia"), provinciaBox_),
                                            new LField(QStringLiteral("CAP"), capBox_)},
                                           QList<int>{1, 2})}
                           .build();
    // Must come after both boxes exist: `applyValues` checks `picker_` alone and then uses both
    // labels.
    applyValues();
    return section;
}

QWidget* AddressFields::buildForeign() {
    // Passing the callback as a member pointer makes `report` look it up when the user types, so
    // callbacks replaced by `setOptions` are picked up by existing fields.
    const auto field = [this](const QString& value, const char* identity,
                              const QString& placeholder,
                              std::function<void(const QString&)> AddressFieldsOptions::*callback) {
        auto* text = new VTextField({.initialValue = value,
                                     .placeholder = placeholder,
                                     .onChanged = [this, callback](const QString& typed) {
                                         report(callback, typed);
                                     }});
        text->setObjectName(QString::fromLatin1(identity));
        return text;
    };
    paese_ = field(options_.paese, "paese", QStringLiteral("Es. Francia, Svizzera..."),
                   &AddressFieldsOptions::onPaese);
    // City, province and code start from the same options the Italian mode shows, so whatever the
    // caller keeps across the switch appears here.
    cittaEstero_ = field(options_.citta, "citta-e", QString(), &AddressFieldsOptions::onCitta);
    provinciaEstero_ =
        field(options_.provincia, "prov-e", QString(), &AddressFieldsOptions::onProvincia);
    capEstero_ = field(options_.cap, "cap-e", QString(), &AddressFieldsOptions::onCap);

    return Column{
        spacing(kGap), new LField(QStringLiteral("Paese"), paese_),
        new FieldRow({new LField(QStringLiteral("Città"), cittaEstero_),
                      new LField(QStringLiteral("Stato / Provincia / Regione"), provinciaEstero_)}),
        new LField(QStringLiteral("Codice postale"), capEstero_)}
        .build();
}

void AddressFields::applyValues() {
    // No picker means the foreign mode, whose fields hold what the user is typing and are left
    // alone.
    if (!picker_)
        return;
    // Starting from the picker's present options keeps its `onSelected`, which is set just once,
    // in `buildItalian`.
    ComunePickerOptions picker = picker_->options();
    picker.text = comuneText(options_.citta, options_.provincia, options_.cap);
    picker.currentCitta = options_.citta;
    picker.currentCap = options_.cap;
    picker.enabled = !options_.readOnly;
    picker_->setOptions(std::move(picker));
    // The dash is the label's real text, so `provinciaShown()` and `capShown()` return it too for
    // an empty value.
    provinciaText_->setText(dashWhenEmpty(options_.provincia));
    capText_->setText(dashWhenEmpty(options_.cap));
}

void AddressFields::applyReadOnly() {
    const bool editable = !options_.readOnly;
    via_->setEnabled(editable);
    modeRow_->setInteractive(editable);
    modeCheck_->setInteractive(editable);
    modeCheck_->setEnabled(editable);
    // These four are null in Italian mode.
    for (VTextField* field : {paese_, cittaEstero_, provinciaEstero_, capEstero_}) {
        if (field)
            field->setEnabled(editable);
    }
    // `applyValues` may have set this already; an equal state skips a second refresh of the
    // picker.
    if (picker_ && picker_->options().enabled != editable) {
        ComunePickerOptions picker = picker_->options();
        picker.enabled = editable;
        picker_->setOptions(std::move(picker));
    }
}

// Makes three separate reports, and a caller that answers each with `setOptions` passes through
// mixed states: going from Bergamo to Milano, the box reads "Milano (BG) — 24121" after the first.
// The copy keeps the option valid whatever the first report sets off.
void AddressFields::chooseComune(const ComuneOption& option) {
    const ComuneOption chosen = option;
    report(&AddressFieldsOptions::onCitta, chosen.comune);
    report(&AddressFieldsOptions::onProvincia, chosen.provinciaSigla);
    report(&AddressFieldsOptions::onCap, chosen.cap);
}

void AddressFields::report(std::function<void(const QString&)> AddressFieldsOptions::*callback,
                           const QString& value) {
    // A copy: the caller may give new options, and new callbacks, from inside it.
    const auto call = options_.*callback;
    // Callbacks are optional; without one the report is dropped.
    if (call)
        call(value);
}

AddressFieldsOptions addressOptionsOver(Json& values, const AddressKeys& keys, bool estero,
                                        std::function<void()> changed,
                                        std::function<void(bool)> onEstero) {
    const auto read = [&values](const char* key) {
        const auto found = values.find(key);
        return found != values.end() && found->is_string()
                   ? QString::fromStdString(found->get<std::string>())
                   : QString();
    };
    const auto writer = [&values, changed](const char* key) {
        // The key is kept as a bare pointer, so the strings in `keys` must live as long as these
        // callbacks; string literals do.
        return [&values, changed, key](const QString& value) {
            // Stored before `changed` runs, so that a form rebuilding its options there reads the
            // new value. `changed` is called unchecked and must not be empty.
            values[key] = value.toStdString();
            changed();
        };
    };
    // The texts are a snapshot taken now, so a form calls this again after a change to get fresh
    // ones. `readOnly` is not set and stays false; a form that needs it sets it on the result.
    return {.via = read(keys.via),
            .citta = read(keys.citta),
            .provincia = read(keys.provincia),
            .cap = read(keys.cap),
            .paese = read(keys.paese),
            .estero = estero,
            .onVia = writer(keys.via),
            .onCitta = writer(keys.citta),
            .onProvincia = writer(keys.provincia),
            .onCap = writer(keys.cap),
            .onPaese = writer(keys.paese),
            .onEstero = std::move(onEstero)};
}

}  // namespace vellutara
