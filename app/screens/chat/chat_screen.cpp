/*
 * Draws the chat page and, in the phone form, a history panel that slides in over it with the past
 * conversations. ChatScreen::syncForm() creates or destroys the phone-only widgets as
 * PhoneObserver reports changes, and place() derives their position, opacity and visibility from
 * the animation value. HistoryList mirrors the conversations provider through sync() and sends
 * opening, new chats and deletions back through the providers, calling its close callback when the
 * panel should leave. The phone-only pointers are null outside that form, with layer_ as the
 * marker that the other methods test first.
 */
#include "screens/chat/chat_screen.h"

#include "chat/chat_controller.h"
#include "chat/chat_view.h"
#include "controls/accessible_role.h"
#include "controls/hoverable.h"
#include "controls/lucide_icon.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "core/chat_api.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "state/shared_state.h"
#include "state/ui_state.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr char32_t _historyIcon = 57642;
constexpr char32_t _newChatIcon = lucide::kEdit;
constexpr char32_t _closeIcon = lucide::kX;
constexpr char32_t _rowIcon = lucide::kMessageSquare;
constexpr char32_t _deleteIcon = lucide::kTrash2;
constexpr int _rowTitlePx = 14;
constexpr int _rowIconPx = 15;
// Where the panel starts its slide, as a share of its width to the left.
constexpr double _slideFrom = 0.15;

// The substitute also becomes the row's accessible name, so an untitled conversation is still
// announced.
QString _titleOf(const ChatConversation& conversation) {
    return conversation.title.isEmpty() ? QStringLiteral("Senza titolo") : conversation.title;
}

QFont _interFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The text on at most two lines at `width`, the second cut with an ellipsis.
QStringList _twoLines(const QString& text, const QFont& font, int width) {
    // The layout only finds where the first line breaks; the second line is the whole remainder,
    // cut by elidedLine(). If "Preventivo tetto scuola" has room for two words, the lines are
    // "Preventivo tetto" and "scuola".
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        // endLayout() has to close beginLayout() on this exit as well.
        layout.endLayout();
        return lines;
    }
    // Setting the width is what breaks the line, so the start and length read below are valid only
    // after it.
    first.setLineWidth(width);
    lines << text.mid(first.textStart(), first.textLength()).trimmed();
    const QString rest = text.mid(first.textStart() + first.textLength()).trimmed();
    layout.endLayout();
    // A short title yields one line rather than a blank second one, which lets the painter centre
    // it properly.
    if (!rest.isEmpty())
        lines << kit::elidedLine(QFontMetrics(font), rest, Qt::ElideRight, width);
    return lines;
}

// One past conversation: its icon, its title on two lines, and its delete button.
class ConversationRow : public Hoverable {
public:
    static constexpr int kHeight = 58;

    explicit ConversationRow(QWidget* parent = nullptr) : Hoverable(parent) {
        setAccessibleRole(this, QAccessible::Button);
        // The button is made once while the row is reused, so it looks up onRemove_ at the moment
        // of the press and gets the callback of the conversation shown then.
        remove_ = new VIconButton({.icon = _deleteIcon,
                                   .onPressed =
                                       [this] {
                                           if (onRemove_)
                                               onRemove_();
                                       },
                                   .tooltip = QStringLiteral("Elimina"),
                                   .size = 30,
                                   .iconSize = 15},
                                  this);
        // The painter reads title_ each time it runs, so show() has only to store the new title
        // and ask for an update.
        setBuilder([this](QPainter& painter, Hoverable& surface, bool hovered, bool) {
            const VTokens& tokens = VThemeX::v(&surface);
            painter.setRenderHint(QPainter::Antialiasing);
            if (hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(tokens.accent);
                // Two pixels stay free above and below: a row 58 high gets a highlight 54 high,
                // and neighbouring highlights do not touch.
                painter.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 10, 10);
            }
            const QRectF icon(10, (height() - 18) / 2.0, 18, 18);
            paintLucide(painter, icon, _rowIcon, _rowIconPx, tokens.mutedForeground);
            const QFont font = _interFont(_rowTitlePx);
            painter.setFont(font);
            painter.setPen(tokens.foreground);
            const int textLeft = 38;
            // The text stops 6 px before the delete button. In a row 240 wide with a 30 px button,
            // the button sits at 206 and the text gets 206 - 6 - 38 = 162. The minimum of 10 keeps
            // the width positive in a very narrow row.
            const int textWidth = std::max(10, remove_->x() - 6 - textLeft);
            const QStringList lines = _twoLines(title_, font, textWidth);
            const QFontMetrics metrics(font);
            const int lineHeight = metrics.height();
            int y = (height() - lineHeight * int(lines.size())) / 2 + metrics.ascent();
            for (const QString& line : lines) {
                painter.drawText(textLeft, y, line);
                y += lineHeight;
            }
        });
    }

    // Refills the row when it is built and again when the list reuses it for another conversation,
    // so everything that depends on the conversation must be set here. For callers holding a
    // ConversationRow it hides QWidget::show() and does not change visibility.
    void show(const ChatConversation& conversation, std::function<void()> onOpen,
              std::function<void()> onRemove) {
        title_ = _titleOf(conversation);
        setAccessibleName(title_);
        setOnTap(std::move(onOpen));
        onRemove_ = std::move(onRemove);
        update();
    }

    QSize sizeHint() const override { return QSize(240, kHeight); }

protected:
    // The delete button is outside any layout and is placed by hand; the painter takes its text
    // width from the button's position.
    void resizeEvent(QResizeEvent* event) override {
        Hoverable::resizeEvent(event);
        remove_->move(width() - remove_->width() - 4, (height() - remove_->height()) / 2);
    }

private:
    QString title_;
    VIconButton* remove_;
    std::function<void()> onRemove_;
};

}  // namespace

// ---- RoundBtn -----------------------------------------------------------------------------

RoundBtn::RoundBtn(char32_t icon, QString name, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), icon_(icon), onTap_(std::move(onTap)) {
    // The button shows only an icon, so the name has to serve both as tooltip and as accessible
    // name.
    setFixedSize(kSize, kSize);
    // Leaves the corners outside the circle transparent, so the chat shows through them.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(name);
    setToolTip(name);
    setAccessibleRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    // Takes focus by Tab as well as by click, without which keyPressEvent() would never be reached
    // from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
}

void RoundBtn::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(tokens.popover);
    // The half pixel of inset keeps the 1 px outline, which is centred on the path, wholly inside
    // the widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    paintLucide(painter, rect(), icon_, 17, tokens.foreground);
}

// Acts on release and only if the pointer is still inside, so a press can be called off by sliding
// away.
void RoundBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

void RoundBtn::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onTap_) {
        onTap_();
        return;
    }
    // Other keys go to the base class, which leaves them for the parent widgets.
    QWidget::keyPressEvent(event);
}

// ---- HistoryList --------------------------------------------------------------------------

HistoryList::HistoryList(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), onClose_(std::move(onClose)), list_(new kit::LazyList) {
    // The close callback is called without a check throughout this class, so the caller has to
    // supply one.
    setAccessibleName(QStringLiteral("Chat precedenti"));
    auto* title = new QLabel(QStringLiteral("Chat"));
    title->setFont(_interFont(17, QFont::DemiBold));
    auto* close = new VIconButton({.icon = _closeIcon,
                                   .onPressed = [this] { onClose_(); },
                                   .tooltip = QStringLiteral("Chiudi")});
    auto* fresh = new VButton(
        {.onPressed =
             [this] {
                 // The new chat is started before the panel is told to close, while this list
                 // certainly still exists.
                 kit::ProviderScope::of(this).notifier(chatControllerProvider).newChat();
                 onClose_();
             },
         .label = QStringLiteral("Nuova chat"),
         .icon = _newChatIcon,
         .expand = true});

    spinner_ = new QWidget;
    Column{padding(0, 24, 0, 0), Align(Qt::AlignHCenter, new VSpinner(20)), Spacer()}.applyTo(
        spinner_);
    empty_ = new QWidget;
    auto* emptyText = new QLabel(QStringLiteral("Nessuna conversazione ancora."));
    emptyText->setWordWrap(true);
    emptyText->setFont(_interFont(14));
    Column{padding(6, 16, 6, 0), emptyText, Spacer()}.applyTo(empty_);
    list_->setObjectName(QStringLiteral("conversations"));
    list_->setAccessibleName(QStringLiteral("Conversazioni"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->setSpacing(2);
    list_->setEstimatedRowHeight(ConversationRow::kHeight);

    // Spinner, empty text and list share one area; sync() decides which of them is in front.
    auto* area = new QWidget;
    auto* stack = new QStackedLayout(area);
    stack->addWidget(spinner_);
    stack->addWidget(empty_);
    stack->addWidget(list_);

    Column{padding(14), spacing(12), Row{title, Spacer(), close}, fresh, Flex(1, area)}.applyTo(
        this);

    // Works on a copy of each palette and replaces only the text colour, leaving the other roles
    // alone. Kept as a function so that the theme watch can run it.
    const auto colour = [title, emptyText] {
        const VTokens& tokens = VThemeX::v(title);
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, tokens.foreground);
        title->setPalette(palette);
        palette = emptyText->palette();
        palette.setColor(QPalette::WindowText, tokens.mutedForeground);
        emptyText->setPalette(palette);
    };
    VThemeScope::watch(this, colour);

    // The callbacks capture the conversation's id and not its row number, because rows shift when
    // the list is read again.
    const auto bind = [this](QWidget* widget, int row) {
        const ChatConversation conversation = conversations_[size_t(row)];
        static_cast<ConversationRow*>(widget)->show(
            conversation,
            [this, id = conversation.id] {
                // Dropping the task does not cancel it: a QCoro task starts at once and goes on
                // without its handle, so the panel can close while the conversation loads.
                QCoro::Task<> opening = kit::ProviderScope::of(this)
                                            .notifier(chatControllerProvider)
                                            .openConversation(id);
                Q_UNUSED(opening);
                onClose_();
            },
            [this, id = conversation.id] {
                QCoro::Task<> removing = remove(id);
                Q_UNUSED(removing);
            });
    };
    // Starts with no rows; sync() sets the real count. New rows are filled by the same bind as
    // reused ones, so the two cannot differ.
    list_->setRows({.build =
                        [bind](int row) {
                            auto* widget = new ConversationRow;
                            bind(widget, row);
                            return widget;
                        },
                    .rebind = bind},
                   0);

    // The scope is looked up from the parent, so this widget needs a parent that already stands
    // under a ProviderScope. The subscription comes after the stack and the list because sync()
    // uses both.
    subscription_ =
        kit::ProviderScope::of(parent).watch(chatConversationsProvider, [this] { sync(); });
    // Shows the state the provider is already in, without waiting for its first change.
    sync();
}

HistoryList::~HistoryList() = default;

QString HistoryList::showing() const {
    // The stacked layout is not kept as a member; it is reached through the area widget, which
    // became the list's parent when the list was added.
    const QWidget* current =
        static_cast<QStackedLayout*>(list_->parentWidget()->layout())->currentWidget();
    if (current == spinner_)
        return QStringLiteral("spinner");
    return current == empty_ ? QStringLiteral("empty") : QStringLiteral("list");
}

void HistoryList::sync() {
    const kit::AsyncValue<std::vector<ChatConversation>> value = subscription_.read();
    // A failed read keeps the list at hand; without one it reads as empty.
    conversations_ = value.value().value_or(std::vector<ChatConversation>());
    auto* stack = static_cast<QStackedLayout*>(list_->parentWidget()->layout());
    // The spinner appears only when there is nothing to show; during a reload the rows already
    // held stay in view.
    if (value.isLoading() && conversations_.empty()) {
        stack->setCurrentWidget(spinner_);
    } else if (conversations_.empty()) {
        stack->setCurrentWidget(empty_);
    } else {
        stack->setCurrentWidget(list_);
    }
    // Comes after conversations_ has been replaced, since binding a row indexes straight into that
    // vector.
    list_->reset(int(conversations_.size()));
}

// The id is taken by value because it must outlive the row that asked for the deletion.
QCoro::Task<> HistoryList::remove(QString id) {
    const QPointer<HistoryList> self(this);
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    try {
        QCoro::Task<> request = container.read(chatApiProvider)->eliminaConversazione(id);
        co_await std::move(request);
    } catch (const std::exception&) {
        // A failed deletion says nothing; the row stays.
        co_return;
    }
    // The row is not taken out here: invalidating the provider leads back to sync() with the new
    // list. The check comes first because the panel may have been destroyed during the wait.
    if (self)
        container.invalidate(chatConversationsProvider);
}

// ---- ChatScreen ---------------------------------------------------------------------------

ChatScreen::ChatScreen(QWidget* parent)
    : QWidget(parent),
      chat_(new ChatView(/*compact=*/false, this)),
      phone_(new PhoneObserver(this)),
      motion_(new kit::AnimationController(kSlideMs, this)) {
    setObjectName(QStringLiteral("chatScreen"));
    setAccessibleName(QStringLiteral("Chat"));
    // There is no margin at the bottom, so the chat reaches the lower edge of the page. Only the
    // chat is in this layout; the phone widgets float above it.
    Column{padding(kMargin, kMargin, kMargin, 0), Flex(1, chat_)}.applyTo(this);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { syncForm(); });
    // Each step of the animation lays the panel out anew, so place() needs no timer of its own.
    connect(motion_, &kit::AnimationController::valueChanged, this, [this] { place(); });
    syncForm();
}

ChatScreen::~ChatScreen() {
    if (!title_ || !titleScope_)
        return;
    // Queued: a page opened meanwhile sets its own title first, and keeps it.
    PageTitle* notifier = title_;
    // The scope is the timer's context because the page itself is gone when it fires; if the scope
    // is destroyed first, the call is dropped with it.
    QTimer::singleShot(0, titleScope_.data(), [notifier] {
        if (notifier->state() == QStringLiteral("Chat"))
            notifier->set(QString());
    });
}

// The layer exists exactly as long as the phone form does, so no separate flag can fall out of
// step with it.
bool ChatScreen::isPhoneForm() const {
    return layer_ != nullptr;
}

void ChatScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncForm();
    if (titled_)
        return;
    // Showing the page again does not set the title a second time.
    titled_ = true;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    title_ = &container->notifier(pageTitleProvider);
    // Climbs from this widget through its parents and stops at the first that has a ProviderScope
    // as a direct child.
    for (QWidget* each = this; each && !titleScope_; each = each->parentWidget())
        titleScope_ = each->findChild<kit::ProviderScope*>(QString(), Qt::FindDirectChildrenOnly);
    // Runs on a later turn of the event loop, and not at all if the page is destroyed before that.
    QTimer::singleShot(0, this, [this] { title_->set(QStringLiteral("Chat")); });
}

// Does nothing when the form already fits, so the constructor, each show and the observer can all
// call it freely.
void ChatScreen::syncForm() {
    const bool phone = phone_->isPhone();
    if (phone == isPhoneForm())
        return;
    if (!phone) {
        // Deleting the layer also deletes the panel and the history inside it, so those pointers
        // are only cleared.
        delete layer_;
        layer_ = nullptr;
        panel_ = nullptr;
        history_ = nullptr;
        delete historyButton_;
        delete newChatButton_;
        historyButton_ = newChatButton_ = nullptr;
        historyOpen_ = false;
        // The layer pointer is already null here, so the place() call that this change can set off
        // returns at once.
        motion_->setValue(0.0);
        return;
    }
    historyButton_ = new RoundBtn(
        _historyIcon, QStringLiteral("Cronologia chat"), [this] { setHistoryOpen(true); }, this);
    newChatButton_ = new RoundBtn(
        _newChatIcon, QStringLiteral("Nuova chat"),
        [this] { kit::ProviderScope::of(this).notifier(chatControllerProvider).newChat(); }, this);

    layer_ = new QWidget(this);
    layer_->setObjectName(QStringLiteral("historyLayer"));
    layer_->installEventFilter(this);
    layer_->setGraphicsEffect(new QGraphicsOpacityEffect(layer_));
    // The layer is passed as parent from the start because HistoryList looks up its providers
    // while it is being constructed.
    history_ = new HistoryList([this] { setHistoryOpen(false); }, layer_);
    panel_ = new GlassSurface(history_, GlassStyle{.radius = 0.0}, layer_);
    panel_->setObjectName(QStringLiteral("historyPanel"));
    // Children added to a widget that is already visible stay hidden until shown. The layer is
    // shown too, but place() hides it again as long as the animation stands at 0.
    historyButton_->show();
    newChatButton_->show();
    layer_->show();
    place();
}

void ChatScreen::setHistoryOpen(bool open) {
    if (!layer_ || open == historyOpen_)
        return;
    // Set before the animation starts, because place() reads it to decide whether the layer takes
    // presses.
    historyOpen_ = open;
    open ? motion_->forward() : motion_->reverse();
    // Applies the new press handling at once instead of at the next animation step.
    place();
}

bool ChatScreen::eventFilter(QObject* watched, QEvent* event) {
    // The layer is the backdrop: a press beside the panel closes the history.
    if (watched == layer_ && event->type() == QEvent::MouseButtonPress && historyOpen_) {
        // Both the position and the panel's geometry are in the layer's coordinates, so they can
        // be compared directly.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Presses on the panel's own empty space reach here too; they keep it open.
        if (!panel_->geometry().contains(at))
            setHistoryOpen(false);
        // Swallows the press in either case, so it does not travel on to the chat.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The layer and the panel belong to no layout, so they follow the page's size only through this
// call.
void ChatScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ChatScreen::place() {
    if (!layer_)
        return;
    historyButton_->move(12, 12);
    newChatButton_->move(12 + RoundBtn::kSize + 8, 12);
    // The buttons are raised above the chat, and the layer is raised last of all, so the open
    // panel covers them.
    historyButton_->raise();
    newChatButton_->raise();

    const double value = motion_->value();
    // The value times kSlideMs is the time elapsed, so the fade is complete after kFadeMs and the
    // clamp holds it at 1 for the rest of the slide.
    const double fade = std::clamp(value * double(kSlideMs) / kFadeMs, 0.0, 1.0);
    const double slide = kit::easeOutCubic(value);
    layer_->setGeometry(rect());
    // Closed, it is invisible and lets every press through to the chat.
    layer_->setVisible(value > 0.0);
    // Depends on the target state and not on the value: while the panel is still sliding shut,
    // presses already reach the chat.
    layer_->setAttribute(Qt::WA_TransparentForMouseEvents, !historyOpen_);
    static_cast<QGraphicsOpacityEffect*>(layer_->graphicsEffect())->setOpacity(fade);
    // The offset shrinks to 0 as the slide ends. A panel 300 wide starts at -45; halfway the
    // easing gives 0.875, so x is -45 * 0.125, rounded to -6.
    const int x = int(std::lround(-_slideFrom * kPanelWidth * (1.0 - slide)));
    panel_->setGeometry(x, 0, kPanelWidth, height());
    layer_->raise();
}

}  // namespace vellutara
