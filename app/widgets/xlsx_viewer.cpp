/*
 * Shows the sheets of a workbook as a read-only table, one at a time, with a row of tabs above it
 * when there is more than one sheet. Choosing a tab goes through select to rebuild, which throws
 * the old grid away and builds a new SheetGrid over the chosen entry of sheets_. The grid wires a
 * SheetModel, which maps table cells to sheet cells, to a CellDelegate, which draws them and keeps
 * their laid-out text. The delegate asks the model directly for text and alignment, and takes its
 * colours from the grid, which looks them up at the start of each paint. The sideways scroll
 * position lives in the viewer, so it survives the change of grid.
 */
#include "widgets/xlsx_viewer.h"

#include "controls/accessible_role.h"
#include "controls/control_access.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QCache>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace vellutara {
namespace {

// Free space at the left and at the right of a cell's text, so text gets the cell's width less 16
// pixels.
constexpr int kCellPadding = 8;
constexpr int kBodyTextSize = text_size::kSmall;
// Small enough for a four-digit row number to fit the row-number column inside its padding.
constexpr int kHeaderTextSize = 11;
constexpr int kNoteTextSize = text_size::kCaption;
constexpr int kNoteHeight = 32;
// Columns are sized from the number of characters times this estimate, plus the allowance below,
// which spares measuring the text of every cell with font metrics.
constexpr double kCharacterWidth = 7.4;
constexpr double kWidthAllowance = 20.0;
constexpr int kTabGap = 6;
constexpr int kTabPadding = 8;
// Longer texts cannot show more than their start in the widest column; eliding the whole of a
// long paragraph on every paint would cost time for nothing.
constexpr int kMostCharactersShown = 200;
// Several screens' worth of cells, at 1/4 of a kilobyte or so each.
constexpr int kShapedCells = 6000;

// The count is part of the wording and is not computed from the rows a sheet holds.
const QString& truncationText() {
    static const QString text = QStringLiteral("Mostrate le prime 3000 righe.");
    return text;
}

// A, B, … Z, AA, AB …: the spreadsheet's name of the column at `index` (0 for A).
QString columnLetters(int index) {
    QString letters;
    // The letters count from 1 and have no zero, hence the `- 1` before each division and
    // remainder. Index 27 starts as 28: 27 % 26 gives B, 27 / 26 leaves 1, which gives A in front,
    // so the name is AB. Index 26 gives AA.
    for (int number = index + 1; number > 0; number = (number - 1) / 26)
        letters.prepend(QChar(u'A' + (number - 1) % 26));
    return letters;
}

// Numbers as the sheet's reader writes them, and percentages: an optional minus, digits,
// dots and commas, an optional final percent sign.
bool looksNumeric(QStringView text) {
    // Only the shape is checked, and only to choose the alignment. "-12,5%" loses its minus and
    // its percent sign and passes as "12,5"; "12-5" fails on the inner minus.
    if (text.startsWith(u'-'))
        text = text.sliced(1);
    if (text.endsWith(u'%'))
        text.chop(1);
    // A lone "-" or "%" has nothing left here. Without this test all_of would accept it, being
    // true for an empty range, and so would an empty cell.
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u','; });
}

// Gives one width for each column of the sheet, without the row-number column. Only the first
// kMeasuredRows rows count, so a long sheet costs no more than a short one; a longer text further
// down is elided when painted.
QList<int> columnWidths(const XlsxSheet& sheet) {
    const int columns = std::max(sheet.columnCount, 0);
    QList<double> widths(columns, XlsxViewer::kMinColumnWidth);
    const qsizetype measured = std::min<qsizetype>(sheet.rows.size(), XlsxViewer::kMeasuredRows);
    for (qsizetype row = 0; row < measured; ++row) {
        const QStringList& cells = sheet.rows[row];
        // Rows may be shorter or longer than columnCount: missing cells leave the width alone, and
        // surplus ones are passed over so that the index stays inside `widths`.
        const qsizetype inColumns = std::min<qsizetype>(cells.size(), columns);
        for (qsizetype column = 0; column < inColumns; ++column) {
            // A text of 12 characters asks for 12 * 7.4 + 20 = 108.8, rounded to 109 at the end if
            // it lies between the two limits. The widest request in a column wins.
            const double candidate = std::clamp(
                double(cells[column].size()) * kCharacterWidth + kWidthAllowance,
                double(XlsxViewer::kMinColumnWidth), double(XlsxViewer::kMaxColumnWidth));
            widths[column] = std::max(widths[column], candidate);
        }
    }
    QList<int> whole;
    whole.reserve(columns);
    for (const double width : widths) whole.append(qRound(width));
    return whole;
}

// A cell shows one line: line breaks inside it read as spaces.
QString oneLine(const QString& text) {
    // Cutting first bounds the work of the loop and of the eliding that follows. Each character is
    // replaced by exactly one space, so a carriage return with a line feed reads as two.
    QString line = text.left(kMostCharactersShown);
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == u'\t')
            c = u' ';
    }
    return line;
}

// Draws only the right and bottom edges, so neighbouring cells share a single line instead of
// doubling it. The fill has to come first or it would cover them.
void drawCellFrame(QPainter& painter, const QRect& cell, const VTokens& tokens, bool header) {
    if (header)
        painter.fillRect(cell, tokens.bandFill());
    // QRect::right() is the last pixel column inside the cell, not the one after it, so the line
    // stays within the cell; bottom() works the same way.
    painter.fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), tokens.border);
    painter.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), tokens.border);
}

void drawCellText(QPainter& painter, const QRect& cell, const QString& text,
                  Qt::Alignment alignment) {
    if (text.isEmpty())
        return;
    // The bottom pixel is left out because the frame's line lies there; the text is centred in
    // what remains above it.
    const QRect inside = cell.adjusted(kCellPadding, 0, -kCellPadding, -1);
    if (inside.width() <= 0)
        return;
    const QString shown =
        kit::elidedLine(painter.fontMetrics(), oneLine(text), Qt::ElideRight, inside.width());
    painter.drawText(inside, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

// The sheet as a table: column 0 holds the row numbers, so that they scroll sideways with
// the cells; the rows after the sheet's own hold the truncation note.
class SheetModel final : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy: the rows remain in the viewer's sheets_, which must not be
    // changed while a grid shows them.
    explicit SheetModel(const XlsxSheet& sheet, QObject* parent)
        : QAbstractTableModel(parent), sheet_(sheet) {}

    int sheetRows() const { return int(sheet_.rows.size()); }
    // Sheet rows run from 0 to sheetRows() - 1, so a truncated sheet of 3000 rows has its note at
    // row 3000. The methods below test for this first, because that row has no entry in
    // sheet_.rows.
    bool isNoteRow(int row) const { return row >= sheetRows(); }

    // Table column 1 is the sheet's column 0, hence the `column - 1` here and in alignment.
    QString text(int row, int column) const {
        if (isNoteRow(row))
            return column == 0 ? truncationText() : QString();
        if (column == 0)
            return QString::number(row + 1);
        // QStringList::value gives an empty string past the end, so a row with fewer cells than
        // the sheet has columns reads as blank there.
        return sheet_.rows[row].value(column - 1);
    }

    Qt::Alignment alignment(int row, int column) const {
        if (isNoteRow(row))
            return Qt::AlignLeft;
        if (column == 0)
            return Qt::AlignRight;
        return looksNumeric(sheet_.rows[row].value(column - 1)) ? Qt::AlignRight : Qt::AlignLeft;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A table has no children, so a valid parent must report 0 rows, and 0 columns below.
        return parent.isValid() ? 0 : sheetRows() + (sheet_.truncated ? 1 : 0);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : std::max(sheet_.columnCount, 0) + 1;
    }

    // Serves the view and screen readers. CellDelegate does not come through here, so a change to
    // what a cell shows belongs in text or alignment, which both paths use.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return text(index.row(), index.column());
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(alignment(index.row(), index.column()) |
                                           Qt::AlignVCenter);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        if (orientation == Qt::Vertical)
            return isNoteRow(section) ? QString() : QString::number(section + 1);
        // Section 0 stands over the row numbers and has no letter; section 1 is A.
        return section == 0 ? QString() : columnLetters(section - 1);
    }

    // Read-only and not selectable: the grid is for reading.
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }

private:
    const XlsxSheet& sheet_;
};

// The row of column letters over the grid, on the band fill like the row numbers.
class LetterHeader final : public QHeaderView {
public:
    // Widths are set by SheetGrid alone: the sections are fixed so that the pointer cannot resize
    // them, and the minimum of 0 keeps the style's own minimum from widening a narrow column.
    explicit LetterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(0);
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
    }

    // QTableView takes the height of its header from this hint, so the letters get a row as tall
    // as the sheet's.
    QSize sizeHint() const override { return {length(), XlsxViewer::kRowHeight}; }

protected:
    // Only the sections: the space after the last column stays the panel's own.
    void paintEvent(QPaintEvent* event) override {
        if (count() == 0)
            return;
        QPainter painter(viewport());
        const VTokens& tokens = VThemeScope::of(viewport());
        painter.setFont(interFont(kHeaderTextSize, QFont::DemiBold));
        painter.setPen(tokens.mutedForeground);
        // Only the sections touched by the exposed area are drawn. visualIndexAt gives -1 where
        // there is no section, as in the space after the last column; falling back to the first or
        // last section then draws too much rather than too little.
        int first = visualIndexAt(event->rect().left());
        int last = visualIndexAt(event->rect().right());
        if (first < 0)
            first = 0;
        if (last < 0)
            last = count() - 1;
        for (int visual = first; visual <= last; ++visual) {
            const int logical = logicalIndex(visual);
            const QRect cell(sectionViewportPosition(logical), 0, sectionSize(logical), height());
            drawCellFrame(painter, cell, tokens, true);
            drawCellText(painter, cell, model()->headerData(logical, orientation()).toString(),
                         Qt::AlignLeft);
        }
    }
};

class SheetGrid;

// Shaping a line of text costs far more than drawing it: each cell's cut text is laid out once
// and kept while it may scroll back into view.
class CellDelegate final : public QAbstractItemDelegate {
public:
    // The delegate is created without a parent because SheetGrid is still an incomplete type here
    // and cannot be converted to QObject; the grid adopts it right afterwards.
    CellDelegate(SheetGrid* grid, const SheetModel* model)
        : QAbstractItemDelegate(nullptr),
          grid_(grid),
          model_(model),
          bodyFont_(interFont(kBodyTextSize)),
          headerFont_(interFont(kHeaderTextSize, QFont::DemiBold)),
          bodyHeight_(QFontMetricsF(bodyFont_).height()),
          headerHeight_(QFontMetricsF(headerFont_).height()) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {XlsxViewer::kMinColumnWidth, XlsxViewer::kRowHeight};
    }

private:
    // The laid-out text of one cell and whether it sits at the right edge. Both are worked out
    // together in shaped, so a repaint needs neither the model nor the numeric test.
    struct Shaped {
        QStaticText text;
        bool right = false;
    };

    const Shaped& shaped(int row, int column, int width, const QFont& font) const;

    SheetGrid* grid_;
    const SheetModel* model_;
    // The fonts must stay declared before the two heights, since members are initialised in this
    // order and the heights are measured from the fonts.
    QFont bodyFont_;
    QFont headerFont_;
    double bodyHeight_;
    double headerHeight_;
    // Each entry goes in at the default cost of 1, so the limit counts cells, and the least
    // recently used go first. It is mutable because paint and shaped are const.
    mutable QCache<quint64, Shaped> shaped_{kShapedCells};
};

// A scrollbar drawn as a slim rounded thumb on no track, in the tokens' muted ink.
class ThinScrollBar final : public QScrollBar {
public:
    static constexpr int kThickness = 10;
    static constexpr int kThumbThickness = 6;
    static constexpr int kMinThumb = 28;

    explicit ThinScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {
        // Hover tracking makes the bar repaint when the pointer enters or leaves, which the
        // brighter thumb in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        // QScrollBar declares itself opaque by default. With no track drawn, the area around the
        // thumb would then never be cleared, so what lies behind has to be painted first.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    QSize sizeHint() const override {
        return orientation() == Qt::Horizontal ? QSize(kMinThumb * 2, kThickness)
                                               : QSize(kThickness, kMinThumb * 2);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect thumb = thumbRect();
        if (thumb.isEmpty())
            return;
        const VTokens& tokens = VThemeScope::of(this);
        const bool lit = dragging_ || underMouse();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double radius = kThumbThickness / 2.0;
        path.addRoundedRect(QRectF(thumb), radius, radius);
        painter.fillPath(path, withOpacity(tokens.mutedForeground, lit ? 0.7 : 0.4));
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        const QRect thumb = thumbRect();
        if (thumb.contains(event->position().toPoint())) {
            dragging_ = true;
            // Remembers where on the thumb it was grabbed, so that it follows the pointer without
            // first jumping its start there.
            grabOffset_ = along(event->position().toPoint()) - along(thumb.topLeft());
            setSliderDown(true);
            update();
        } else if (!thumb.isEmpty()) {
            // A press beside the thumb moves one page towards the pointer. triggerAction also
            // emits actionTriggered, by which the viewer knows that the user scrolled.
            triggerAction(along(event->position().toPoint()) < along(thumb.topLeft())
                              ? QAbstractSlider::SliderPageStepSub
                              : QAbstractSlider::SliderPageStepAdd);
        }
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) {
            event->ignore();
            return;
        }
        // The thumb's start can move over the bar's length less its own, and that travel stands
        // for the whole range. With a length of 300, a thumb of 75 and a range of 900, a start at
        // 90 is 90 / 225 = 0.4 of the way, which sets position 360. thumbRect does the reverse.
        const int travel = length() - thumbLength();
        const int range = maximum() - minimum();
        if (travel > 0 && range > 0) {
            const int start = along(event->position().toPoint()) - grabOffset_;
            const double share = std::clamp(double(start) / travel, 0.0, 1.0);
            setSliderPosition(minimum() + qRound(share * range));
        }
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releases of other buttons pass through here too, so the slider is let go only if a drag
        // was under way.
        if (dragging_) {
            dragging_ = false;
            setSliderDown(false);
            update();
        }
        event->accept();
    }

    // Qt's menu of scroll positions would open as a window of its own.
    void contextMenuEvent(QContextMenuEvent* event) override { event->ignore(); }

private:
    int along(QPoint point) const {
        return orientation() == Qt::Horizontal ? point.x() : point.y();
    }
    int length() const { return orientation() == Qt::Horizontal ? width() : height(); }

    // The thumb takes the share of the bar that the page takes of the whole content: length 300,
    // page 300 and range 900 give 300 * 300 / 1200 = 75. Long sheets would shrink it to a few
    // pixels, hence the minimum of 28, which in turn may not exceed the bar itself.
    int thumbLength() const {
        const int range = maximum() - minimum();
        const double page = std::max(pageStep(), 1);
        const int wanted = int(length() * page / (range + page));
        return std::min(length(), std::max(kMinThumb, wanted));
    }

    QRect thumbRect() const {
        const int range = maximum() - minimum();
        // With nothing to scroll the rectangle is empty: paintEvent draws nothing and a press
        // neither drags nor pages. It also keeps the division below from meeting a range of 0.
        if (range <= 0 || length() <= 0)
            return {};
        const int thumb = thumbLength();
        const int start =
            int(double(sliderPosition() - minimum()) * (length() - thumb) / double(range));
        // Centres the thumb across the bar: (10 - 6) / 2 leaves 2 pixels on either side.
        const int across = (kThickness - kThumbThickness) / 2;
        return orientation() == Qt::Horizontal ? QRect(start, across, thumb, kThumbThickness)
                                               : QRect(across, start, kThumbThickness, thumb);
    }

    bool dragging_ = false;
    int grabOffset_ = 0;
};

// Paints only the cells in view, from the model, with the tokens read once per paint.
class SheetGrid final : public QTableView {
public:
    SheetGrid(const XlsxSheet& sheet, QWidget* parent) : QTableView(parent) {
        setFrameShape(QFrame::NoFrame);
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The view takes ownership of both bars, and of the header set further down.
        setHorizontalScrollBar(new ThinScrollBar(Qt::Horizontal));
        setVerticalScrollBar(new ThinScrollBar(Qt::Vertical));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        setAccessibleName(sheet.name);

        setHorizontalHeader(new LetterHeader(this));
        // The order matters from here on: header sections exist only once the model is set, so all
        // row heights, column widths and the span must follow setModel.
        model_ = new SheetModel(sheet, this);
        setModel(model_);
        delegate_ = new CellDelegate(this, model_);
        // A view does not own its delegate, so without a parent it would leak each time rebuild
        // discards a grid.
        delegate_->setParent(this);
        setItemDelegate(delegate_);

        QHeaderView* rows = verticalHeader();
        // The hidden header still decides the row heights. The numbers themselves are drawn as
        // column 0.
        rows->hide();
        rows->setMinimumSectionSize(0);
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setDefaultSectionSize(XlsxViewer::kRowHeight);
        if (sheet.truncated)
            rows->resizeSection(model_->sheetRows(), kNoteHeight);

        QHeaderView* columns = horizontalHeader();
        columns->resizeSection(0, XlsxViewer::kRowNumberWidth);
        const QList<int> widths = columnWidths(sheet);
        // The widths start at the sheet's first column, one place to the right of the row numbers.
        for (int column = 0; column < widths.size(); ++column)
            columns->resizeSection(column + 1, widths[column]);
        // The note stretches over the whole row. A sheet without columns leaves only the
        // row-number column, where there is nothing to join.
        if (sheet.truncated && model_->columnCount() > 1)
            setSpan(model_->sheetRows(), 0, 1, model_->columnCount());
    }

    const VTokens& tokens() const { return *tokens_; }

protected:
    // The delegate is called from within the base paintEvent, so the tokens must be fetched before
    // it. A change of theme thus shows at the next paint, without a lookup for every cell.
    void paintEvent(QPaintEvent* event) override {
        tokens_ = &VThemeScope::of(viewport());
        QTableView::paintEvent(event);
    }

private:
    SheetModel* model_;
    CellDelegate* delegate_;
    // Points at a valid set from the start, so tokens() can be called before the first paint.
    const VTokens* tokens_ = &VTokens::light();
};

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const VTokens& tokens = grid_->tokens();
    const int row = index.row();
    const int column = index.column();
    if (model_->isNoteRow(row)) {
        // The note may be wider than a narrow grid: it runs on past the cells.
        painter->setFont(interFont(kNoteTextSize));
        painter->setPen(tokens.mutedForeground);
        // The line is at least as wide as the viewport, since the joined cells of a sheet with few
        // columns can be narrower than the text.
        const QRect line(option.rect.left() + kCellPadding, option.rect.top(),
                         std::max(option.rect.width(), grid_->viewport()->width()),
                         option.rect.height());
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          model_->text(row, column));
        return;
    }
    const bool header = column == 0;
    const QRect& cell = option.rect;
    drawCellFrame(*painter, cell, tokens, header);
    const int room = cell.width() - 2 * kCellPadding;
    if (room <= 0)
        return;
    const QFont& font = header ? headerFont_ : bodyFont_;
    // The reference points into the cache and holds only until another call inserts an entry, so
    // it is used up within this call.
    const Shaped& line = shaped(row, column, room, font);
    if (line.text.text().isEmpty())
        return;
    painter->setFont(font);
    painter->setPen(header ? tokens.mutedForeground : tokens.foreground);
    const double width = line.text.size().width();
    // right() + 1 is the true right edge. A cell with left 100 and width 80 has right() 179, so a
    // text 40 wide starts at 179 + 1 - 8 - 40 = 132.
    const double x =
        line.right ? cell.right() + 1 - kCellPadding - width : cell.left() + kCellPadding;
    // Static text is placed by its top left corner, not its baseline. The bottom line is taken off
    // before centring: a cell 29 high and a font 16 high put the text (29 - 1 - 16) / 2 = 6 below
    // the top.
    const double y = cell.top() + (cell.height() - 1 - (header ? headerHeight_ : bodyHeight_)) / 2;
    painter->drawStaticText(QPointF(x, y), line.text);
}

const CellDelegate::Shaped& CellDelegate::shaped(int row, int column, int width,
                                                 const QFont& font) const {
    // Row and column fill one half of the key each, so no two cells share one. The width and font
    // are not part of it: column widths are set once in SheetGrid's constructor, and anything that
    // changed them later would have to clear the cache.
    const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
    if (const Shaped* known = shaped_.object(key))
        return *known;
    auto* made = new Shaped;
    const QString text = model_->text(row, column);
    // A blank cell is cached as well, with an empty text that paint recognises and skips.
    if (!text.isEmpty()) {
        made->text.setText(
            kit::elidedLine(QFontMetrics(font), oneLine(text), Qt::ElideRight, width));
        // By default QStaticText guesses the format, and a cell holding something like markup
        // would be drawn as rich text instead of as written.
        made->text.setTextFormat(Qt::PlainText);
        // Lays the text out now, for the same font that paint sets on the painter; drawing it with
        // a different font would mean laying it out again.
        made->text.prepare(QTransform(), font);
        made->right = model_->alignment(row, column) == Qt::AlignRight;
    }
    // The cache owns the entry from here on. Returning it is sound because a cost of 1 is below
    // the limit, so insert does not delete it at once.
    shaped_.insert(key, made);
    return *made;
}

}  // namespace

namespace detail {

// The sheets' tabs in one line that scrolls sideways, by the wheel as well.
class XlsxTabStrip final : public QScrollArea {
public:
    explicit XlsxTabStrip(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBar(new ThinScrollBar(Qt::Horizontal));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The fixed vertical policy holds the strip to the height of its hint, leaving the
        // remaining height to the grid or the empty note.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        line_ = new QHBoxLayout(content);
        line_->setContentsMargins(kTabPadding, kTabPadding, kTabPadding, 0);
        line_->setSpacing(kTabGap);
        // Every tab keeps its whole name; the strip scrolls instead.
        line_->setSizeConstraint(QLayout::SetFixedSize);
        setWidget(content);
        content->setAutoFillBackground(false);
        setAccessibleName(QStringLiteral("Fogli"));
    }

    // Adding to the layout also hands the tab, created without a parent, to the content widget.
    void add(VButton* tab) { line_->addWidget(tab); }

    // The bar's room is kept below the tabs whether it shows or not, so the grid does not
    // jump when the window narrows.
    QSize sizeHint() const override {
        return {widget()->sizeHint().width(),
                widget()->sizeHint().height() + ThinScrollBar::kThickness};
    }
    // No minimum width, so many tabs make the strip scroll rather than force the window wider.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void wheelEvent(QWheelEvent* event) override {
        // An ordinary vertical wheel moves a horizontal QScrollBar too when the event is sent to
        // it directly; the scroll area would pass it to the hidden vertical bar.
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
    }

    // The tabs change height with the phone form of the buttons.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // setWidget installs the scroll area as the content's event filter, which is how the
        // resize arrives here. The surrounding layout must be told, or it would keep the old strip
        // height. The base class still needs the event to adjust its scroll range.
        if (watched == widget() && event->type() == QEvent::Resize)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QHBoxLayout* line_;
};

}  // namespace detail

XlsxViewer::XlsxViewer(QList<XlsxSheet> sheets, QWidget* parent)
    : QWidget(parent), sheets_(std::move(sheets)) {
    // An empty list becomes one blank sheet, so rebuild has a sheet to read and shows the empty
    // note.
    if (sheets_.isEmpty())
        sheets_.append(XlsxSheet{});
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // A single sheet gets no strip, and tabs_ stays empty, so the tab loop in rebuild does
    // nothing.
    if (sheets_.size() > 1) {
        strip_ = new detail::XlsxTabStrip(this);
        setAccessibleRole(strip_, QAccessible::PageTabList);
        strip_->setAccessibleName(QStringLiteral("Fogli"));
        // Cut once here: the button measures its label at every layout.
        const QFontMetricsF tabMetrics(
            interFont(vButtonMetrics(VSize::sm, false).labelSize, QFont::Medium));
        for (int index = 0; index < sheets_.size(); ++index) {
            // Each tab keeps its index by value, so tabs_ and sheets_ must stay in the same order.
            auto* tab = new VButton({.keepLabel = true,
                                     .onPressed = [this, index] { select(index); },
                                     .label = kit::elidedLine(tabMetrics, sheets_[index].name,
                                                              Qt::ElideRight, kTabLabelWidth),
                                     .variant = VVariant::outline,
                                     .size = VSize::sm});
            // The sheets are the workbook's views: screen readers hear tabs.
            setChoiceAccess(tab, QAccessible::PageTab,
                            [this, index] { return index == selected_; });
            strip_->add(tab);
            tabs_.append(tab);
        }
        column_->addWidget(strip_);
    }
    rebuild();
}

XlsxViewer::~XlsxViewer() = default;

void XlsxViewer::select(int index) {
    // An index outside the list leaves the current sheet in place. Choosing the sheet already
    // shown builds its grid anew.
    if (index < 0 || index >= sheets_.size())
        return;
    selected_ = index;
    rebuild();
}

// Replaces whatever is below the strip. Deleting a widget also takes it out of the layout, so the
// column holds the strip, if there is one, and either the grid or the empty note. Tab looks and
// accessibility are refreshed first, because an empty sheet returns early.
void XlsxViewer::rebuild() {
    delete grid_;
    grid_ = nullptr;
    delete emptyNote_;
    emptyNote_ = nullptr;
    for (int index = 0; index < tabs_.size(); ++index) {
        tabs_[index]->setVariant(index == selected_ ? VVariant::secondary : VVariant::outline);
        notifyAccessState(tabs_[index]);
    }

    const XlsxSheet& sheet = sheets_[selected_];
    if (sheet.rows.isEmpty()) {
        emptyNote_ =
            new ToneText(QStringLiteral("Foglio vuoto."),
                         {.pixelSize = kBodyTextSize,
                          .maxLines = 1,
                          .colour = [](const VTokens& tokens) { return tokens.mutedForeground; },
                          .wrap = QTextOption::NoWrap,
                          .alignment = Qt::AlignCenter});
        column_->addWidget(emptyNote_, 1, Qt::AlignCenter);
        return;
    }

    auto* grid = new SheetGrid(sheet, this);
    grid_ = grid;
    QScrollBar* bar = grid->horizontalScrollBar();
    // The kept position is put back as the new grid learns its width, until the user scrolls.
    auto restoring = std::make_shared<bool>(horizontalScroll_ > 0);
    connect(bar, &QScrollBar::rangeChanged, grid, [this, bar, restoring] {
        // setValue is clamped to the range known so far. With 500 kept and a first range of 300
        // the bar goes to 300, then to 500 once the range allows it. The value is set from code,
        // so actionTriggered is not emitted and restoring goes on.
        if (*restoring)
            bar->setValue(horizontalScroll_);
    });
    // Qt emits this before the value changes, so the user's first scroll is already recorded by
    // the handler below.
    connect(bar, &QScrollBar::actionTriggered, grid, [restoring] { *restoring = false; });
    connect(bar, &QScrollBar::valueChanged, grid, [this, restoring](int value) {
        // Clamped values met while restoring are not stored, so passing through a narrow sheet
        // does not lose the position for a wider one.
        if (!*restoring)
            horizontalScroll_ = value;
    });
    column_->addWidget(grid, 1);
}

}  // namespace vellutara
