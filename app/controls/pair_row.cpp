/*
 * Places two child widgets by hand, without a QLayout. arrange works out both rectangles and the
 * height for a given width without touching the pieces, and the size hints, heightForWidth and
 * place all go through it, so the height asked for agrees with what is laid out. A resize, a
 * layout request from a piece, or a piece shown or hidden leads to place again.
 */
#include "controls/pair_row.h"

#include <QEvent>

#include <algorithm>

namespace vellutara {

namespace {

// isHidden and not isVisible: a piece is also not visible while the row's window has yet to be
// shown, and it must be measured then too.
bool shownPiece(const QWidget* piece) {
    return piece && !piece->isHidden();
}

// What the piece asks for across, within the bounds it was given.
int preferredWidth(const QWidget* piece) {
    // A plain widget without a layout has a hint of -1, hence the fallback and the floor of 0. A
    // hint of 300 on a piece with a maximum of 200 gives 200.
    int width = piece->sizeHint().width();
    if (width < 0)
        width = piece->minimumSizeHint().width();
    return std::clamp(std::max(width, 0), piece->minimumWidth(), piece->maximumWidth());
}

int leastWidth(const QWidget* piece) {
    return std::max({piece->minimumSizeHint().width(), piece->minimumWidth(), 0});
}

int heightAt(const QWidget* piece, int width) {
    // Asked at the width the piece will really get, so a label that wraps counts all its lines.
    int height = piece->hasHeightForWidth() ? piece->heightForWidth(width) : -1;
    if (height < 0)
        height = piece->sizeHint().height();
    return std::clamp(std::max(height, 0), piece->minimumHeight(), piece->maximumHeight());
}

int alignedTop(Qt::Alignment alignment, int room, int height) {
    if (alignment & Qt::AlignBottom)
        return room - height;
    if (alignment & Qt::AlignVCenter)
        return (room - height) / 2;
    return 0;
}

int alignedLeft(Qt::Alignment alignment, int room, int width) {
    if (alignment & Qt::AlignRight)
        return room - width;
    if (alignment & Qt::AlignHCenter)
        return (room - width) / 2;
    return 0;
}

}  // namespace

PairRow::PairRow(PairRowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget* piece : {options_.first, options_.second}) {
        if (!piece)
            continue;
        // The row becomes the parent, and so the owner, of both pieces.
        piece->setParent(this);
        piece->installEventFilter(this);
    }
}

bool PairRow::stacksAt(int width) const {
    if (!shownPiece(options_.first) || !shownPiece(options_.second))
        return false;
    const int firstNeed =
        options_.firstRoom >= 0 ? options_.firstRoom : preferredWidth(options_.first);
    // With pieces of 200 and 90 and a spacing of 8 the limit is 298: that width keeps one line,
    // 297 stacks. A firstRoom of 220 moves the limit to 318.
    return width < firstNeed + options_.spacing + preferredWidth(options_.second);
}

// With no piece shown no branch applies, and the result is empty rectangles and a height of 0.
PairRow::Places PairRow::arrange(int width) const {
    Places places;
    QWidget* first = shownPiece(options_.first) ? options_.first : nullptr;
    QWidget* second = shownPiece(options_.second) ? options_.second : nullptr;
    // Called only in branches where the second piece is set, since preferredWidth reads it. The
    // cap stops a wide piece from running past the row.
    const auto secondWidth = [&] {
        return std::min(preferredWidth(second), width);
    };
    if (first && !second) {
        places.height = heightAt(first, width);
        places.first = QRect(0, 0, width, places.height);
    } else if (second && !first) {
        const int across = secondWidth();
        places.height = heightAt(second, across);
        places.second =
            QRect(alignedLeft(options_.stackedAlign, width, across), 0, across, places.height);
    } else if (first && second && stacksAt(width)) {
        const int firstHeight = heightAt(first, width);
        const int across = secondWidth();
        const int secondHeight = heightAt(second, across);
        places.first = QRect(0, 0, width, firstHeight);
        places.second = QRect(alignedLeft(options_.stackedAlign, width, across),
                              firstHeight + options_.lineSpacing, across, secondHeight);
        places.height = firstHeight + options_.lineSpacing + secondHeight;
    } else if (first && second) {
        const int across = secondWidth();
        // At width 400, with a second piece of 90 and a spacing of 8, the first gets 302. Without
        // secondAtEnd a first piece that prefers 200 keeps 200, and the second starts at 208.
        int firstWidth = std::max(0, width - across - options_.spacing);
        if (!options_.secondAtEnd)
            firstWidth = std::min(firstWidth, preferredWidth(first));
        const int firstHeight = heightAt(first, firstWidth);
        const int secondHeight = heightAt(second, across);
        places.height = std::max(firstHeight, secondHeight);
        places.first = QRect(0, alignedTop(options_.alignInLine, places.height, firstHeight),
                             firstWidth, firstHeight);
        const int left = options_.secondAtEnd ? width - across : firstWidth + options_.spacing;
        places.second = QRect(left, alignedTop(options_.alignInLine, places.height, secondHeight),
                              across, secondHeight);
    }
    return places;
}

int PairRow::heightForWidth(int width) const {
    return arrange(width).height;
}

QSize PairRow::sizeHint() const {
    int width = 0;
    if (shownPiece(options_.first))
        width += preferredWidth(options_.first);
    if (shownPiece(options_.second))
        width += preferredWidth(options_.second);
    if (shownPiece(options_.first) && shownPiece(options_.second))
        width += options_.spacing;
    // The height belongs to this same width, the sum of the preferred widths and the spacing.
    return {width, heightForWidth(width)};
}

QSize PairRow::minimumSizeHint() const {
    int width = 0;
    for (const QWidget* piece : {options_.first, options_.second}) {
        // The pieces can stack, so the row may shrink to the wider of the two minimums, not their
        // sum: 60 and 90 give 90.
        if (shownPiece(piece))
            width = std::max(width, leastWidth(piece));
    }
    return {width, heightForWidth(width)};
}

void PairRow::place() {
    const Places places = arrange(width());
    if (shownPiece(options_.first))
        options_.first->setGeometry(places.first);
    if (shownPiece(options_.second))
        options_.second->setGeometry(places.second);
}

void PairRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool PairRow::event(QEvent* event) {
    // A piece that changed its wish posts the request to its parent, which has no layout.
    if (event->type() == QEvent::LayoutRequest) {
        // The parent layout is told first, as the height may change. place still has to run,
        // because no resize event comes if the row keeps its size.
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

bool PairRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        // These two report a piece's own show or hide, unlike Show and Hide, which also follow the
        // ancestors.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            updateGeometry();
            place();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vellutara
