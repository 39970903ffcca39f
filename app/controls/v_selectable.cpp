/*
 * Gives a label or a text edit a context menu with copy and select-all, shown as a panel in the
 * window's overlay layer. attach() creates one helper per widget and records it in a property of
 * the widget, where of() finds it again. The helper filters the widget's context menu events into
 * openMenu(), and the panel's rows act on the helper and then call closeMenu(). The text methods
 * branch on whether the helper was made for a label or an edit. entry_ stands for the open menu,
 * and the getters for its parts answer null once that entry is closing.
 */
#include "controls/v_selectable.h"

#include "controls/accessible_role.h"
#include "controls/field_box_look.h"
#include "controls/input_colours.h"
#include "controls/v_menu.h"
#include "core/box_shadow.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/overlay_layer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {
namespace {

// The constructor writes this property and of() reads it.
constexpr char kHelperProperty[] = "vellutara_selectable";

// Used for both the effect's bounds and its painting, so the room reserved matches what is drawn.
QList<BoxShadow> panelShadows() {
    return {{QColor::fromRgba(fixed::kPopoverShadowFar), QPointF(0.0, 16.0), 40.0, -10.0},
            {QColor::fromRgba(fixed::kPopoverShadowNear), QPointF(0.0, 2.0), 6.0, 0.0}};
}

// Draws the panel's soft shadow outside its box, which stays the box, so presses beside the
// panel reach the page.
class PanelShadow final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // Widens the box on all sides by the farthest-reaching shadow; two shadows reaching 30 and 8
    // would give 30. Without this the shadows would be cut off at the panel's edge.
    QRectF boundingRectFor(const QRectF& rect) const override {
        double reach = 0.0;
        for (const BoxShadow& shadow : panelShadows()) reach = std::max(reach, shadowReach(shadow));
        return rect.adjusted(-reach, -reach, reach, reach);
    }

protected:
    void draw(QPainter* painter) override {
        // The panel's own box, without the margin added in boundingRectFor().
        const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        for (const BoxShadow& shadow : panelShadows())
            paintBoxShadow(*painter, box, VSelectable::kMenuRadius, shadow,
                           ShadowCorners::Squircle);
        painter->restore();
        // Drawn last so that the panel covers the part of the shadows beneath it.
        drawSource(painter);
    }
};

// The floating panel of the menu: nearly opaque after the token set, a hairline in `border`,
// superellipse corners. Escape closes it; the arrows move between its rows.
class MenuPanel final : public QWidget {
public:
    explicit MenuPanel(std::function<void()> onEscape) : onEscape_(std::move(onEscape)) {
        // The panel fills only its rounded shape, so the corners outside it must not receive a
        // background.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setFont(interFont(VSelectable::kMenuTextSize));
        setAccessibleRole(this, QAccessible::PopupMenu);
        // The rows' text colours come through the palette, while the fill and border are read from
        // the tokens in paintEvent(); hence both the palette change and the repaint.
        followTokens(this, [this](const VTokens& tokens) {
            QPalette palette = this->palette();
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, tokens.foreground);
            setPalette(palette);
            update();
        });
        setGraphicsEffect(new PanelShadow(this));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(VSelectable::kMenuPadding, VSelectable::kMenuPadding,
                                   VSelectable::kMenuPadding, VSelectable::kMenuPadding);
        column->setSpacing(0);
    }

    // The cast holds because the constructor installs a QVBoxLayout and nothing replaces it.
    void addItem(VMenuItem* item) { static_cast<QVBoxLayout*>(layout())->addWidget(item); }

    QSize sizeHint() const override {
        // The width is fixed whatever the rows ask for; the height follows them.
        return {VSelectable::kMenuWidth, layout()->sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.fillPath(
            squircle(box, VSelectable::kMenuRadius),
            QColor::fromRgba(tokens.isDark ? fixed::kPopoverFillDark : fixed::kPopoverFillLight));
        // The inset of half a pixel keeps the one-pixel pen inside the box: a line centred at 0.5
        // covers 0 to 1.
        painter.strokePath(squircle(box.adjusted(0.5, 0.5, -0.5, -0.5), VSelectable::kMenuRadius),
                           QPen(tokens.border, 1.0));
    }

    // Qt passes a key that the focused row ignores up to its parent, so the panel can handle these
    // keys for its rows.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Escape:
                event->accept();
                // The callback closes the menu this panel belongs to, so nothing of the panel is
                // used after it.
                onEscape_();
                return;
            case Qt::Key_Down:
            case Qt::Key_Up:
                event->accept();
                moveFocus(event->key() == Qt::Key_Down);
                return;
            default:
                QWidget::keyPressEvent(event);
        }
    }

private:
    void moveFocus(bool next) {
        const QList<VMenuItem*> items = findChildren<VMenuItem*>();
        if (items.isEmpty())
            return;
        const qsizetype count = items.size();
        // Just after opening the panel itself has the focus; the cast then gives null, which is
        // not in the list, and the index is -1.
        const qsizetype current = items.indexOf(qobject_cast<VMenuItem*>(focusWidget()));
        // From -1, Down starts at the first row and Up at the last. Otherwise it goes round: with
        // two rows, Up from row 0 gives (0 + 1) % 2 = 1, and Down from row 1 gives (1 + 1) % 2 =
        // 0.
        const qsizetype target =
            current < 0 ? (next ? 0 : count - 1) : (current + (next ? 1 : count - 1)) % count;
        items[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    std::function<void()> onEscape_;
};

// The number of characters a label's document holds, for selecting them all: a label has no
// select-all of its own, and a selection past its end is refused.
int labelLength(const QLabel* label) {
    const QString text = label->text();
    Qt::TextFormat format = label->textFormat();
    // Settles the automatic format with Qt's own test for rich text, since the markup must be read
    // as the label reads it.
    if (format == Qt::AutoText)
        format = Qt::mightBeRichText(text) ? Qt::RichText : Qt::PlainText;
    // The source text's length will not do for markup: "<b>Ciao</b>" has 11 characters but only 4
    // that can be selected.
    QTextDocument document;
    switch (format) {
        case Qt::RichText:
            document.setHtml(text);
            break;
        case Qt::MarkdownText:
            document.setMarkdown(text);
            break;
        default:
            document.setPlainText(text);
    }
    // A document counts one closing paragraph mark beyond its text, so "Ciao" counts 5 and gives
    // 4, and an empty text counts 1 and gives 0.
    return std::max(0, document.characterCount() - 1);
}

}  // namespace

// The target becomes the QObject parent, so the helper is destroyed along with it and callers of
// attach() need not delete it.
VSelectable::VSelectable(QWidget* target, QLabel* label, QTextEdit* edit)
    : QObject(target), target_(target), label_(label), edit_(edit) {
    target->setProperty(kHelperProperty, QVariant::fromValue<QObject*>(this));
    // The menu is ours: Qt's own would open as a top-level window.
    target->setContextMenuPolicy(Qt::DefaultContextMenu);
    // A text edit is a scroll area, whose viewport is what receives the context menu events; a
    // label receives its own.
    QWidget* receiver = edit ? edit->viewport() : target;
    receiver->installEventFilter(this);
}

VSelectable* VSelectable::attach(QLabel* label) {
    if (!label)
        return nullptr;
    // A second attach() returns the first helper, so a widget does not end up with two filters
    // opening two menus.
    if (VSelectable* known = of(label))
        return known;
    // Copy and select-all keys work with mouse selection alone; keyboard selection would put
    // a caret into a text nobody edits.
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
    return new VSelectable(label, label, nullptr);
}

VSelectable* VSelectable::attach(QTextEdit* edit) {
    if (!edit)
        return nullptr;
    if (VSelectable* known = of(edit))
        return known;
    // Adding to the present flags keeps what the edit already allows, such as editing or following
    // links.
    edit->setTextInteractionFlags(edit->textInteractionFlags() | Qt::TextSelectableByMouse |
                                  Qt::TextSelectableByKeyboard);
    return new VSelectable(edit, nullptr, edit);
}

VSelectable* VSelectable::of(const QWidget* widget) {
    if (!widget)
        return nullptr;
    // A widget without the property yields a null object, which the cast passes on as null.
    return qobject_cast<VSelectable*>(widget->property(kHelperProperty).value<QObject*>());
}

QString VSelectable::selectedText() const {
    if (label_)
        return label_->selectedText();
    // Goes through the fragment because the cursor's own selectedText() separates paragraphs with
    // U+2029 instead of line breaks.
    if (edit_)
        return edit_->textCursor().selection().toPlainText();
    return {};
}

bool VSelectable::hasSelection() const {
    if (label_)
        return label_->hasSelectedText();
    if (edit_)
        return edit_->textCursor().hasSelection();
    return false;
}

void VSelectable::copy() {
    // Without a selection the clipboard keeps what it holds instead of being overwritten with an
    // empty text.
    if (!hasSelection())
        return;
    if (edit_) {
        // As the copy key does: the rich form too, so a table pastes as a table.
        edit_->copy();
    } else {
        QApplication::clipboard()->setText(selectedText());
    }
}

void VSelectable::selectAll() {
    if (label_)
        label_->setSelection(0, labelLength(label_));
    else if (edit_)
        edit_->selectAll();
}

// The point is in the target's coordinates. A hidden target opens nothing.
void VSelectable::openMenu(const QPoint& point) {
    if (!target_ || !target_->isVisible())
        return;
    // At most one menu per helper: a second right click replaces the first menu at the new place.
    closeMenu();

    // The panel belongs to the overlay and not to this helper, so its callbacks check that the
    // helper still exists.
    const QPointer<VSelectable> self = this;
    auto* panel = new MenuPanel([self] {
        if (self)
            self->closeMenu();
    });
    auto* copyRow =
        new VMenuItem({.label = QStringLiteral("Copia"), .icon = lucide::kCopy, .onTap = [self] {
                           if (!self)
                               return;
                           // The action comes before the closing, while the text's selection is
                           // still untouched by the focus moving back.
                           self->copy();
                           self->closeMenu();
                       }});
    auto* allRow = new VMenuItem({.label = QStringLiteral("Seleziona tutto"),
                                  .icon = lucide::kSquareDashedText,
                                  .onTap = [self] {
                                      if (!self)
                                          return;
                                      self->selectAll();
                                      self->closeMenu();
                                  }});
    copyRow->setAccessibleName(copyRow->options().label);
    allRow->setAccessibleName(allRow->options().label);
    panel->addItem(copyRow);
    panel->addItem(allRow);

    kit::OverlayLayer* layer = kit::OverlayLayer::of(target_);
    // Goes by way of the window, the common ancestor through which the target's coordinates are
    // turned into the layer's.
    const QPoint corner =
        layer->mapFrom(target_->window(), target_->mapTo(target_->window(), point));
    kit::OverlayOptions options;
    options.anchor = target_;
    options.opener = target_;
    // Makes the entry report presses beside the panel, which the connection below turns into
    // closeMenu().
    options.watchOutsidePress = true;
    // At the click, moved back only as far as keeps it inside the window.
    options.placement = [corner](const kit::OverlayPlacementInput& input) {
        const QSize size = input.contentSize;
        const QRect& bounds = input.bounds;
        // QRect::right() is the last pixel inside, hence the + 1. In bounds from 0 to 799, a panel
        // 200 wide opened at 700 moves back to 799 + 1 - 200 = 600. If the panel is wider than the
        // bounds, the outer maximum lets the left edge win, so the start of the rows stays in
        // view.
        const int x =
            std::max(bounds.left(), std::min(corner.x(), bounds.right() + 1 - size.width()));
        const int y =
            std::max(bounds.top(), std::min(corner.y(), bounds.bottom() + 1 - size.height()));
        return QRect(QPoint(x, y), size);
    };
    kit::OverlayEntry* entry = layer->insert(kit::OverlayKind::Popover, panel, options);
    connect(entry, &kit::OverlayEntry::outsidePressed, this, &VSelectable::closeMenu);
    entry_ = entry;
    panel_ = panel;
    copyItem_ = copyRow;
    selectAllItem_ = allRow;
    // A focus that leaves for a popup keeps the text's selection; any other clears it, and
    // pressing a row would otherwise take the focus from the text first.
    panel->setFocus(Qt::PopupFocusReason);
}

void VSelectable::closeMenu() {
    if (auto* entry = static_cast<kit::OverlayEntry*>(entry_.data())) {
        // Cleared before the removal, so a closeMenu() reached again in its course finds nothing
        // left to do.
        entry_ = nullptr;
        entry->remove();
    }
}

bool VSelectable::isMenuOpen() const {
    const auto* entry = static_cast<kit::OverlayEntry*>(entry_.data());
    // closeMenu() clears entry_ itself; isClosing() covers an entry that is being closed by some
    // other route.
    return entry && !entry->isClosing();
}

QWidget* VSelectable::menuPanel() const {
    // The panel can still exist while its entry closes, so the pointer alone would not tell
    // whether the menu is open.
    return isMenuOpen() ? panel_.data() : nullptr;
}

kit::OverlayEntry* VSelectable::menuEntry() const {
    return isMenuOpen() ? static_cast<kit::OverlayEntry*>(entry_.data()) : nullptr;
}

VMenuItem* VSelectable::copyItem() const {
    return isMenuOpen() ? copyItem_.data() : nullptr;
}

VMenuItem* VSelectable::selectAllItem() const {
    return isMenuOpen() ? selectAllItem_.data() : nullptr;
}

bool VSelectable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && target_) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        auto* receiver = static_cast<QWidget*>(watched);
        // The event's position is relative to the widget that received it. For an edit that is the
        // viewport, which may be offset from the edit by its frame; for a label the mapping
        // changes nothing.
        openMenu(receiver->mapTo(target_, menuEvent->pos()));
        event->accept();
        // Stops the event here, so the widget's own handler does not open Qt's menu as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vellutara
