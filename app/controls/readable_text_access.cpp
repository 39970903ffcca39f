/*
 * Gives marked widgets an accessible interface that serves their text by piece, with a caret, a
 * selection and the place of each character on screen. setReadableTextAccess marks a widget with a
 * property, and the factory it installs builds the interface for widgets carrying that mark. The
 * interface stores no text: each answer is worked out from the widget at that moment, and offsets
 * count characters of the string whole() returns. A text edit answers from its own document,
 * cursor and layout. A label is laid out in a temporary document when places are asked for, and
 * its caret is kept in a second property.
 */
#include "controls/readable_text_access.h"

#include "kit/readable_text.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <mutex>
#include <utility>

namespace vellutara {
namespace {

// Both are dynamic properties of the widget: the first is the mark readableFactory looks for, the
// second holds the caret of a label, which has none that this class could read.
constexpr char kReadableProperty[] = "_vellutara_readable_text";
constexpr char kCaretProperty[] = "_vellutara_readable_caret";

// [start, end) of the piece of `text` around `offset` that `boundary` cuts out.
std::pair<int, int> pieceAt(const QString& text, int offset,
                            QAccessible::TextBoundaryType boundary) {
    const int length = int(text.size());
    if (length == 0)
        return {0, 0};
    // An offset at or past the end, such as a caret after the last character, reads the last
    // piece.
    offset = std::clamp(offset, 0, length - 1);
    const auto byFinder = [&](QTextBoundaryFinder::BoundaryType type) -> std::pair<int, int> {
        QTextBoundaryFinder finder(type, text);
        finder.setPosition(offset);
        // On a boundary the piece starts at the offset itself; stepping back from there would take
        // in the piece before it.
        int start = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
        // The step back moved the finder, so it is put back before looking for the end. The finder
        // answers -1 when it finds no boundary, which becomes 0 for the start and the length for
        // the end.
        finder.setPosition(offset);
        int end = int(finder.toNextBoundary());
        return {std::max(0, start), end < 0 ? length : end};
    };
    switch (boundary) {
        case QAccessible::CharBoundary:
            return byFinder(QTextBoundaryFinder::Grapheme);
        case QAccessible::WordBoundary:
            return byFinder(QTextBoundaryFinder::Word);
        case QAccessible::SentenceBoundary:
            return byFinder(QTextBoundaryFinder::Sentence);
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary: {
            // The search starts one character back so that a newline belongs to the line it ends:
            // in "ab\ncd" offset 2 gives 0 to 3 and offset 3 gives 3 to 5. Offset 0 is apart
            // because a start of -1 would make lastIndexOf search from the end of the text.
            const int start = offset == 0 ? 0 : int(text.lastIndexOf(u'\n', offset - 1)) + 1;
            const int brk = int(text.indexOf(u'\n', offset));
            return {start, brk < 0 ? length : brk + 1};
        }
        case QAccessible::NoBoundary:
            break;
    }
    return {0, length};
}

// The reading of one widget: its text, caret, selection and places. Two kinds of widget hold
// such a text: a text view, whose document has the positions, and a label.
class ReadableTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // A static text, as Qt reads a read-only text view: a reader still walks it with a caret.
    explicit ReadableTextAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText) {}

    // Qt asks here for the text interface; without this answer a reader would find only a plain
    // widget, with no text to walk.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        state.multiLine = true;
        state.editable = false;
        return state;
    }

    // Only the value is the text; the other kinds, the name among them, stay those of the widget.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return kit::readableText(whole());
        return QAccessibleWidget::text(kind);
    }

    // The view's content is read through this interface, not through its viewport.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // QAccessibleTextInterface
    int characterCount() const override { return int(whole().size()); }
    QString text(int startOffset, int endOffset) const override {
        const QString all = whole();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        const QString all = whole();
        // In a text edit a line is one as laid out, wrapping included; in a label it runs from
        // newline to newline.
        const auto [start, end] = boundary == QAccessible::LineBoundary && edit()
                                      ? visualLine(offset)
                                      : pieceAt(all, offset, boundary);
        return cut(all, start, end, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        const QString all = whole();
        int start = 0;
        int end = 0;
        textAtOffset(offset, boundary, &start, &end);
        // Nothing comes before the first piece, so the answer is an empty range at 0.
        if (start <= 0)
            return cut(all, 0, 0, startOffset, endOffset);
        // The character just before this piece is the last of the previous one, so asking for the
        // piece around it gives the whole of that one.
        return textAtOffset(start - 1, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        const QString all = whole();
        int start = 0;
        int end = 0;
        textAtOffset(offset, boundary, &start, &end);
        // Likewise an empty range at the end when no piece follows; otherwise the end, being
        // exclusive, is the first character of the next piece.
        if (end >= all.size())
            return cut(all, int(all.size()), int(all.size()), startOffset, endOffset);
        return textAtOffset(end, boundary, startOffset, endOffset);
    }

    int cursorPosition() const override {
        if (QTextEdit* view = edit())
            return view->textCursor().position();
        // A property never set reads as 0, and a caret left from a longer text is brought back
        // within the present one.
        return std::clamp(object()->property(kCaretProperty).toInt(), 0, characterCount());
    }
    void setCursorPosition(int position) override {
        position = std::clamp(position, 0, characterCount());
        if (QTextEdit* view = edit()) {
            QTextCursor cursor = view->textCursor();
            cursor.setPosition(position);
            view->setTextCursor(cursor);
            return;
        }
        object()->setProperty(kCaretProperty, position);
        // Setting a property tells a screen reader nothing, so the caret's move is announced here.
        QAccessibleTextCursorEvent event(object(), position);
        QAccessible::updateAccessibility(&event);
    }

    int selectionCount() const override {
        if (QTextEdit* view = edit())
            return view->textCursor().hasSelection() ? 1 : 0;
        return label() && label()->hasSelectedText() ? 1 : 0;
    }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Both kinds of widget hold one selection at most, so only index 0 can name one; otherwise
        // both offsets stay 0.
        if (selectionIndex != 0 || selectionCount() == 0)
            return;
        if (QTextEdit* view = edit()) {
            *startOffset = view->textCursor().selectionStart();
            *endOffset = view->textCursor().selectionEnd();
        } else if (QLabel* shown = label()) {
            *startOffset = shown->selectionStart();
            *endOffset = *startOffset + int(shown->selectedText().size());
        }
    }
    void addSelection(int startOffset, int endOffset) override {
        // With room for a single selection, adding one replaces the one there.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex != 0)
            return;
        if (QTextEdit* view = edit()) {
            QTextCursor cursor = view->textCursor();
            cursor.clearSelection();
            view->setTextCursor(cursor);
        } else if (QLabel* shown = label()) {
            shown->setSelection(0, 0);
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0)
            return;
        const int count = characterCount();
        startOffset = std::clamp(startOffset, 0, count);
        // The end is clamped on its own, not against the start, so a backward selection is kept:
        // from 7 to 3, a text edit gets its anchor at 7 and its caret at 3.
        endOffset = std::clamp(endOffset, 0, count);
        if (QTextEdit* view = edit()) {
            QTextCursor cursor = view->textCursor();
            cursor.setPosition(startOffset);
            cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        } else if (QLabel* shown = label()) {
            // A label takes a start and a length, so the ends are put in order first: 7 to 3
            // becomes start 3, length 4.
            shown->setSelection(std::min(startOffset, endOffset),
                                std::abs(endOffset - startOffset));
        }
    }

    QRect characterRect(int offset) const override {
        const QRect local = localCharacterRect(offset);
        if (local.isNull())
            return {};
        return QRect(placeOfText()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        if (QTextEdit* view = edit())
            return view->cursorForPosition(view->viewport()->mapFromGlobal(point)).position();
        if (QLabel* shown = label()) {
            QTextDocument document;
            layOutLabel(*shown, document);
            // The temporary document begins at the label's contents rectangle, so the point is
            // moved by its corner; localCharacterRect makes the opposite move.
            const QPoint at = shown->mapFromGlobal(point) - shown->contentsRect().topLeft();
            return document.documentLayout()->hitTest(at, Qt::FuzzyHit);
        }
        return -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        const QRect first = localCharacterRect(startIndex);
        // The end is exclusive, so the last character is one before it; an empty range falls back
        // on its first character.
        const QRect last = localCharacterRect(std::max(startIndex, endIndex - 1));
        if (first.isNull())
            return;
        if (QTextEdit* view = edit()) {
            QTextCursor cursor = view->textCursor();
            // ensureCursorVisible scrolls to the caret, so the caret has to move to the start of
            // the range first.
            cursor.setPosition(std::clamp(startIndex, 0, characterCount()));
            view->setTextCursor(cursor);
            view->ensureCursorVisible();
        }
        // A view as tall as its text scrolls with the page around it.
        const QRect span = first.united(last);
        // Only the nearest scroll area holding a widget is moved. A text edit is no QScrollArea,
        // so one met on the way up is passed over.
        for (QWidget* up = widget()->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up); scroll && scroll->widget()) {
                const QPoint at = placeOfText()->mapTo(scroll->widget(), span.center());
                // Margins of half the span plus 8 around its centre bring in the whole span: one
                // of 100 by 20 pixels asks for 58 and 18.
                scroll->ensureVisible(at.x(), at.y(), span.width() / 2 + 8, span.height() / 2 + 8);
                return;
            }
        }
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QTextEdit* edit() const { return qobject_cast<QTextEdit*>(object()); }
    QLabel* label() const { return qobject_cast<QLabel*>(object()); }
    // The widget whose coordinates localCharacterRect answers in; mapping from any other would
    // shift the boxes by a frame.
    QWidget* placeOfText() const {
        if (QTextEdit* view = edit())
            return view->viewport();
        return widget();
    }

    // The text with one character for each position of the widget's own.
    QString whole() const {
        // The raw text keeps the marks standing for frames and pictures, so an index in it is also
        // a cursor position in the document.
        if (QTextEdit* view = edit())
            return kit::readableChars(view->document()->toRawText());
        if (QLabel* shown = label()) {
            // A rich label's text is its markup, and offsets must not count tags: "<b>ab</b>" has
            // two characters here, not nine.
            if (isRich(*shown))
                return kit::readableChars(
                    QTextDocumentFragment::fromHtml(shown->text()).toPlainText());
            return kit::readableChars(shown->text());
        }
        return {};
    }

    // Both whole() and layOutLabel decide by this, so the string and the layout agree on what each
    // offset means.
    static bool isRich(const QLabel& shown) {
        return shown.textFormat() == Qt::RichText ||
               (shown.textFormat() == Qt::AutoText && Qt::mightBeRichText(shown.text()));
    }

    // The label's text laid out as the label lays it out, near enough to place characters.
    static void layOutLabel(const QLabel& shown, QTextDocument& document) {
        document.setDefaultFont(shown.font());
        // A document has a margin of its own by default, which would shift each box and each hit.
        document.setDocumentMargin(0);
        if (isRich(shown))
            document.setHtml(shown.text());
        else
            document.setPlainText(shown.text());
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(shown.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        document.setDefaultTextOption(option);
        // A width of -1 sets no limit, for a label that doesn't wrap.
        document.setTextWidth(shown.wordWrap() ? shown.contentsRect().width() : -1);
    }

    // The box of one character in the document's coordinates, or a null rectangle when no block or
    // line holds the offset.
    static QRect rectIn(const QTextDocument& document, int offset) {
        const QTextBlock block = document.findBlock(offset);
        if (!block.isValid())
            return {};
        // Asked first, as it lays the block out.
        const QRectF blockBox = document.documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        // A block's layout counts from the start of the block, not of the document.
        const int inBlock = offset - block.position();
        const QTextLine line = layout ? layout->lineForTextPosition(inBlock) : QTextLine();
        if (!line.isValid())
            return {};
        const double left = line.cursorToX(inBlock);
        // In right-to-left text the next position lies to the left, hence the smaller edge and the
        // absolute width below: edges at 30 and 22 give a box at 22, 8 wide. A position with no
        // advance, such as a block's end, still gets one pixel.
        const double right = line.cursorToX(inBlock + 1);
        return QRectF(blockBox.left() + std::min(left, right), blockBox.top() + line.y(),
                      std::max(1.0, std::abs(right - left)), line.height())
            .toAlignedRect();
    }

    QRect localCharacterRect(int offset) const {
        // The position after the last character is valid for a caret but has no character, so it
        // has no box.
        if (offset < 0 || offset >= characterCount())
            return {};
        if (QTextEdit* view = edit()) {
            QRect box = rectIn(*view->document(), offset);
            if (box.isNull())
                return {};
            // The layout knows nothing of scrolling; taking away the scroll bars' values turns
            // document coordinates into the viewport's.
            return box.translated(-view->horizontalScrollBar()->value(),
                                  -view->verticalScrollBar()->value());
        }
        if (QLabel* shown = label()) {
            QTextDocument document;
            layOutLabel(*shown, document);
            const QRect box = rectIn(document, offset);
            return box.isNull() ? box : box.translated(shown->contentsRect().topLeft());
        }
        return {};
    }

    // The line of the view's layout holding `offset`.
    std::pair<int, int> visualLine(int offset) const {
        // To be called only when the widget is a text edit, as textAtOffset checks first.
        const QTextDocument* document = edit()->document();
        const int count = characterCount();
        if (count == 0)
            return {0, 0};
        offset = std::clamp(offset, 0, count - 1);
        const QTextBlock block = document->findBlock(offset);
        const QTextLayout* layout = block.layout();
        const QTextLine line =
            layout ? layout->lineForTextPosition(offset - block.position()) : QTextLine();
        // With no laid-out line to go by, the paragraph stands in for it.
        if (!line.isValid())
            return pieceAt(whole(), offset, QAccessible::ParagraphBoundary);
        const int start = block.position() + line.textStart();
        // For a block starting at 10 whose 20 characters wrap after 12, the first line is 10 to 22
        // and the last 22 to 31, with its break, unless the text ends at 30.
        int end = start + line.textLength();
        // The line's break belongs to it, as a paragraph's does.
        if (line.lineNumber() == layout->lineCount() - 1 && end < count)
            ++end;
        return {start, std::min(end, count)};
    }

    static QString cut(const QString& all, int start, int end, int* startOffset, int* endOffset) {
        *startOffset = start;
        *endOffset = end;
        return all.mid(start, end - start);
    }
};

QAccessibleInterface* readableFactory(const QString&, QObject* object) {
    // Qt offers the factory objects of other kinds too; null leaves them to its other factories.
    // The widget check also makes the cast below valid.
    if (!object || !object->isWidgetType() || !object->property(kReadableProperty).toBool())
        return nullptr;
    return new ReadableTextAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void setReadableTextAccess(QWidget* widget) {
    // One factory serves all marked widgets, so it is installed on the first call only.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(readableFactory); });
    widget->setProperty(kReadableProperty, true);
}

}  // namespace vellutara
