#include "controls/typing_text.h"

#include "controls/accessible_role.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

std::vector<int> graphemeBoundaries(const QString& text) {
    std::vector<int> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) boundaries.push_back(int(finder.position()));
    if (boundaries.back() != text.size())
        boundaries.push_back(int(text.size()));
    return boundaries;
}

// The pause a character always takes beyond the per-character delay; none for ordinary
// characters, which take a random one.
std::optional<int> fixedPause(QStringView character) {
    static const QString punctuation = QStringLiteral(",.?!");
    if (character.size() == 1 && punctuation.contains(character.front()))
        return TypingText::kPunctuationPauseMs;
    if (character == u" ")
        return TypingText::kBlankPauseMs;
    return std::nullopt;
}

int systemRandom(int bound) {
    return int(QRandomGenerator::global()->bounded(bound));
}

}  // namespace

TypingText::TypingText(TypingTextParams params, QWidget* parent)
    : QWidget(parent), random_(systemRandom) {
    setAccessibleRole(this, QAccessible::StaticText);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    restart(std::move(params));
}

TypingText::~TypingText() = default;

int TypingText::delayBefore(QStringView character, int charDelayMs, int jitter) {
    return charDelayMs + fixedPause(character).value_or(jitter);
}

void TypingText::restart(TypingTextParams params) {
    params_ = std::move(params);
    ++run_;
    boundaries_ = graphemeBoundaries(params_.text);
    setAccessibleName(params_.text);
    // Wrapped lines take the height their width gives; a single line keeps the policy its
    // owner chose.
    if (params_.wrap != sizePolicy().hasHeightForWidth()) {
        QSizePolicy policy(QSizePolicy::Preferred,
                           params_.wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
        policy.setHeightForWidth(params_.wrap);
        setSizePolicy(policy);
    }
    relayout();
    start();
}

void TypingText::setColor(const QColor& color) {
    if (params_.style.color == color)
        return;
    params_.style.color = color;
    update();
}

void TypingText::setRandomSource(RandomSource source) {
    random_ = source ? std::move(source) : RandomSource(systemRandom);
}

QString TypingText::revealedText() const {
    return params_.text.left(boundaries_[size_t(revealed_)]);
}

void TypingText::start() {
    auto& driver = kit::AnimationDriver::instance();
    revealed_ = 0;
    started_ = false;
    finished_ = false;
    cursorOn_ = false;
    cursorOpacity_ = kCursorMaxOpacity;
    nextAt_ = driver.now() + driver.scaled(std::max(0, params_.startDelayMs));
    ticker_ = driver.addTicker([this](qint64 now) { onFrame(now); });
    update();
}

int TypingText::nextDelay() {
    const int from = boundaries_[size_t(revealed_)];
    const QStringView character =
        QStringView(params_.text).mid(from, boundaries_[size_t(revealed_) + 1] - from);
    const int jitter =
        fixedPause(character) ? 0 : std::clamp(random_(kJitterBound), 0, kJitterBound - 1);
    return int(kit::AnimationDriver::instance().scaled(
        delayBefore(character, std::max(0, params_.charDelayMs), jitter)));
}

void TypingText::onFrame(qint64 now) {
    if (!started_) {
        if (now < nextAt_)
            return;
        started_ = true;
        cursorOn_ = params_.showCursor;
        cursorSince_ = nextAt_;
        if (revealed_ < length())
            nextAt_ += nextDelay();
        update();
    }
    // Deadlines follow from each other, not from the frame that met them, so the pace is the
    // same whatever the frame rate.
    bool changed = false;
    while (!finished_ && revealed_ < length() && now >= nextAt_) {
        ++revealed_;
        changed = true;
        if (revealed_ < length())
            nextAt_ += nextDelay();
    }
    if (!finished_ && revealed_ >= length()) {
        finished_ = true;
        if (!params_.keepCursor) {
            cursorOn_ = false;
            ticker_.stop();
        }
        update();
        const quint64 run = run_;
        if (params_.onDone)
            params_.onDone();
        // The end action may have restarted the typing, or deleted this widget's owner's
        // state; nothing of the old run goes on.
        if (run != run_)
            return;
    }
    if (cursorOn_)
        updateCursorOpacity(now);
    if (changed || cursorOn_)
        update();
}

void TypingText::updateCursorOpacity(qint64 now) {
    if (kit::AnimationDriver::instance().reduceMotion()) {
        cursorOpacity_ = kCursorMaxOpacity;
        return;
    }
    // Faint to strong over one swing, back over the next.
    const qint64 phase = (now - cursorSince_) % (2 * kBlinkMs);
    const double swing =
        phase < kBlinkMs ? double(phase) / kBlinkMs : double(2 * kBlinkMs - phase) / kBlinkMs;
    cursorOpacity_ = kCursorMinOpacity + (kCursorMaxOpacity - kCursorMinOpacity) * swing;
}

QFont TypingText::font() const {
    QFont result(params_.style.family);
    const double pixels = params_.style.pixelSize.value_or(kDefaultPixelSize);
    result.setPointSizeF(pixels * 72.0 / std::max(1, logicalDpiY()));
    result.setWeight(params_.style.weight);
    if (params_.style.letterSpacing != 0.0)
        result.setLetterSpacing(QFont::AbsoluteSpacing, params_.style.letterSpacing);
    return result;
}

double TypingText::cursorReserve() const {
    return params_.showCursor ? kCursorGap + kCursorWidth : 0.0;
}

double TypingText::cursorHeight() const {
    return params_.style.pixelSize.value_or(kDefaultPixelSize) * kCursorHeightFactor;
}

double TypingText::lineStep(const QTextLine& line) const {
    if (params_.style.lineHeight > 0.0)
        return params_.style.pixelSize.value_or(kDefaultPixelSize) * params_.style.lineHeight;
    return line.isValid() ? line.height() : 0.0;
}

double TypingText::linesExtent(int lines) const {
    const QTextLine first = layout_.lineCount() > 0 ? layout_.lineAt(0) : QTextLine();
    const double glyphs = first.isValid() ? first.height() : 0.0;
    // The last line's glyphs may reach past a line step tighter than the face.
    const double height =
        lines <= 0 ? 0.0 : (lines - 1) * lineStep(first) + std::max(glyphs, lineStep(first));
    return std::max(height, cursorHeight());
}

int TypingText::linesHeight(int lines) const {
    return int(std::ceil(linesExtent(lines)));
}

int TypingText::layOut(QTextLayout& layout, double width) const {
    layout.clearLayout();
    layout.setText(params_.text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(params_.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                    : QTextOption::NoWrap);
    layout.setTextOption(option);
    // The cursor's room stays free at the end of every line, wherever typing stands.
    const double lineWidth = params_.wrap ? std::max(1.0, width - cursorReserve()) : 1e6;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(lineWidth);
    layout.endLayout();
    return layout.lineCount();
}

void TypingText::relayout() {
    laidOutWidth_ = params_.wrap ? width() : -1;
    layOut(layout_, width());
    updateGeometry();
    update();
}

void TypingText::rewrap() {
    const int lines = layout_.lineCount();
    laidOutWidth_ = width();
    // The height for each width is answered apart from this layout: the parent needs telling
    // only when the lines shown no longer fit the height it gave.
    if (layOut(layout_, width()) != lines)
        updateGeometry();
    update();
}

void TypingText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::FontChange)
        relayout();
}

void TypingText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (params_.wrap && width() != laidOutWidth_)
        rewrap();
}

bool TypingText::hasHeightForWidth() const {
    return params_.wrap;
}

int TypingText::heightForWidth(int width) const {
    if (!params_.wrap)
        return sizeHint().height();
    if (width == laidOutWidth_)
        return linesHeight(layout_.lineCount());
    QTextLayout measure;
    return linesHeight(layOut(measure, width));
}

QSize TypingText::sizeHint() const {
    // As wide as the text on one line; as high as the lines at the current width.
    QTextLayout oneLine;
    oneLine.setText(params_.text);
    oneLine.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    oneLine.setTextOption(option);
    oneLine.beginLayout();
    QTextLine line = oneLine.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    oneLine.endLayout();
    const double textWidth = line.isValid() ? line.naturalTextWidth() : 0.0;
    const int lines = params_.wrap ? std::max(1, layout_.lineCount()) : 1;
    return QSize(int(std::ceil(textWidth + cursorReserve())), linesHeight(lines));
}

QSize TypingText::minimumSizeHint() const {
    return QSize(0, linesHeight(1));
}

void TypingText::paintEvent(QPaintEvent*) {
    const int lines = layout_.lineCount();
    if (lines == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double step = lineStep(layout_.lineAt(0));
    const double blockHeight = linesExtent(lines);
    const double top = (height() - blockHeight) / 2.0;
    // Each line placed across by the alignment, with the cursor's room after it; the lines'
    // own positions are set before drawing, so one call draws them all.
    for (int index = 0; index < lines; ++index) {
        QTextLine line = layout_.lineAt(index);
        const double contentWidth = line.naturalTextWidth() + cursorReserve();
        double x = 0.0;
        if (params_.alignment & Qt::AlignHCenter)
            x = (width() - contentWidth) / 2.0;
        else if (params_.alignment & Qt::AlignRight)
            x = width() - contentWidth;
        line.setPosition(
            QPointF(x, index * step + (std::max(step, line.height()) - line.height()) / 2.0));
    }

    // The whole text is laid out; the part not typed yet is drawn transparent, so nothing
    // moves as characters appear.
    const int shown = boundaries_[size_t(revealed_)];
    QVector<QTextLayout::FormatRange> hidden;
    if (shown < params_.text.size()) {
        QTextLayout::FormatRange range;
        range.start = shown;
        range.length = int(params_.text.size()) - shown;
        range.format.setForeground(QColor(Qt::transparent));
        hidden.append(range);
    }
    painter.setPen(params_.style.color);
    layout_.draw(&painter, QPointF(0.0, top), hidden);

    if (!cursorOn_)
        return;
    // At the end of a line the next character starts the next one: the cursor waits there.
    const QTextLine line = layout_.lineForTextPosition(shown).isValid()
                               ? layout_.lineForTextPosition(shown)
                               : layout_.lineAt(lines - 1);
    const double barHeight = cursorHeight();
    const QRectF bar(line.cursorToX(shown) + kCursorGap,
                     top + line.y() + (line.height() - barHeight) / 2, kCursorWidth, barHeight);
    QColor color = params_.style.color;
    color.setAlphaF(float(color.alphaF() * cursorOpacity_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(bar, kCursorRadius, kCursorRadius);
}

}  // namespace vellutara
