#pragma once

// A line of text typed out one character at a time behind a blinking bar cursor (the splash
// screen's status phrases, the assistant's little waiting lines, the chat's greeting). It runs
// on the animation driver's clock, so tests step it with the manual clock. With `wrap` it
// breaks onto more lines where it is narrower than its text, and asks for their height; the
// whole text is laid out from the start, so the lines never move as it is typed.
//
//   auto* line = new TypingText({.text = QStringLiteral("Scaldo i motori della chat…"),
//                                .style = {.pixelSize = 14.5, .color = tokens.mutedForeground},
//                                .charDelayMs = 26,
//                                .onDone = [this] { next(); },
//                                .alignment = Qt::AlignHCenter});

#include "kit/animation_driver.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

struct TypingTextStyle {
    QString family = QStringLiteral("Inter");
    std::optional<double> pixelSize;  // 16 when unset
    QFont::Weight weight = QFont::Normal;
    QColor color;
    double letterSpacing = 0.0;  // absolute, in pixels
    // From one line to the next, a multiple of the size; 0: the face's own line height.
    double lineHeight = 0.0;
};

struct TypingTextParams {
    QString text;
    TypingTextStyle style;
    int startDelayMs = 0;
    int charDelayMs = 30;
    // Runs once, when the whole text is shown.
    std::function<void()> onDone;
    Qt::Alignment alignment = Qt::AlignLeft;
    // The bar cursor is shown while typing.
    bool showCursor = true;
    // The cursor keeps blinking after the end instead of going.
    bool keepCursor = false;
    // Breaks at word boundaries (or anywhere, for a word wider than the widget) onto as many
    // lines as the width needs; otherwise one line, cut by the widget's edges.
    bool wrap = false;
};

class TypingText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPunctuationPauseMs = 220;  // after ",", ".", "?" and "!"
    static constexpr int kBlankPauseMs = 10;
    static constexpr int kJitterBound = 28;  // any other character: 0 to 27 ms more
    static constexpr double kDefaultPixelSize = 16.0;
    static constexpr double kCursorWidth = 3.0;
    static constexpr double kCursorGap = 1.5;
    static constexpr double kCursorHeightFactor = 1.05;
    static constexpr double kCursorRadius = 2.0;
    static constexpr int kBlinkMs = 900;  // one swing, from faint to strong or back
    static constexpr double kCursorMinOpacity = 0.25;
    static constexpr double kCursorMaxOpacity = 0.9;

    // Gives a whole number from 0 up to (not including) `bound`.
    using RandomSource = std::function<int(int bound)>;

    explicit TypingText(TypingTextParams params, QWidget* parent = nullptr);
    ~TypingText() override;

    // A new key: types `params` from the start.
    void restart(TypingTextParams params);
    // The colour only (a change of theme), without typing again.
    void setColor(const QColor& color);
    // Where the extra pause of ordinary characters comes from; the default is the process's
    // random generator. Takes effect from the next character scheduled.
    void setRandomSource(RandomSource source);

    const TypingTextParams& params() const { return params_; }
    // Characters as the reader sees them (grapheme clusters): the total and those shown.
    int length() const { return int(boundaries_.size()) - 1; }
    int revealed() const { return revealed_; }
    QString revealedText() const;
    bool isFinished() const { return finished_; }
    bool cursorVisible() const { return cursorOn_; }
    double cursorOpacity() const { return cursorOpacity_; }

    // The wait before a character is shown: the per-character delay, plus 220 ms after
    // punctuation, 10 ms for a blank, otherwise the random `jitter`.
    static int delayBefore(QStringView character, int charDelayMs, int jitter);

    // Lines as laid out at the current width.
    int lineCount() const { return layout_.lineCount(); }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    void onFrame(qint64 now);
    int nextDelay();
    void updateCursorOpacity(qint64 now);
    void relayout();
    // Lays the text out again at a new width.
    void rewrap();
    // Lays `layout` out for `width` (one unbounded line without wrapping); its line count.
    int layOut(QTextLayout& layout, double width) const;
    QFont font() const;
    double cursorReserve() const;
    double cursorHeight() const;
    // From one line's top to the next one's.
    double lineStep(const QTextLine& line) const;
    // The height `lines` lines take, and that height in whole pixels.
    double linesExtent(int lines) const;
    int linesHeight(int lines) const;

    TypingTextParams params_;
    RandomSource random_;
    std::vector<int> boundaries_{0};  // grapheme boundaries, from 0 to the text's length
    QTextLayout layout_;
    int laidOutWidth_ = -1;  // the width layout_ was laid out for; -1 before any
    int revealed_ = 0;
    bool started_ = false;  // the start delay has passed
    bool finished_ = false;
    bool cursorOn_ = false;
    double cursorOpacity_ = kCursorMaxOpacity;
    qint64 nextAt_ = 0;  // when the next character shows (or the start delay ends)
    qint64 cursorSince_ = 0;
    quint64 run_ = 0;  // counts restarts, so an end action that restarts stops the old run
    kit::Ticker ticker_;
};

}  // namespace vellutara
