#pragma once

// The pieces of the splash gate (splash_gate.h), apart so its tests can look at them: the
// splash screen itself (Splash) with its progress bar (Barra), and the one-shot timer on the
// animation clock every wait of the gate uses.

#include "kit/animation_driver.h"
#include "kit/clock_timer.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QRgb>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QTimer;

namespace vellutara {

class AuroraBackground;
class TypingText;

// The splash's own fixed colours: the track of the progress bar, white at 10 % over the dark
// theme and at 72 % over the light one.
namespace fixed {
inline constexpr QRgb kSplashTrackDark = 0x1AFFFFFF;
inline constexpr QRgb kSplashTrackLight = 0xB8FFFFFF;
inline QColor splashTrack(bool dark) {
    return QColor::fromRgba(dark ? kSplashTrackDark : kSplashTrackLight);
}
}  // namespace fixed

namespace splash {

// The progress bar: a squircle track with a gradient bar from the left, which moves to a new
// progress over 520 ms on an ease-out cubic curve.
class Barra : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 8;
    static constexpr double kRadius = 5.0;
    static constexpr int kMoveMs = 520;

    explicit Barra(QWidget* parent = nullptr);

    // Clamped to 0..1; the first one grows from 0.
    void setProgress(double progress);
    double progress() const { return target_; }
    // The fraction drawn now.
    double shown() const;

    QSize sizeHint() const override { return QSize(120, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::AnimationController* move_;
    double from_ = 0.0;
    double target_ = 0.0;
};

// The splash screen: the aurora, and over it a column with the breathing brand tile, the
// product name, the typed phrases, the progress bar and the status line.
class Splash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 420;
    static constexpr int kSideSpace = 36;
    static constexpr int kEntranceMs = 650;
    static constexpr double kEntranceRise = 14.0;
    static constexpr int kBreathMs = 2400;
    static constexpr double kTileSize = 104.0;
    static constexpr double kTileBoxRadius = 34.0;
    static constexpr double kBreathScale = 0.035;
    static constexpr int kCharDelayMs = 26;
    static constexpr int kNextPhraseMs = 650;
    static constexpr int kPhraseLineHeight = 24;

    static const QStringList& phrases();

    explicit Splash(QWidget* parent = nullptr);
    ~Splash() override;

    void setShown(double progress, const QString& status, int percent);

    int phraseIndex() const { return index_; }
    TypingText* phrase() const { return phrase_; }
    Barra* bar() const { return bar_; }
    QString statusText() const;
    QString percentText() const;
    // Where the column stands now (it rises into place as it fades in).
    QRect columnGeometry() const;
    double breath() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The background's first paint is the splash's first frame: the column enters from it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _avanti();
    void startPhrase();
    void applyTokens();
    void placeColumn();

    AuroraBackground* aurora_;
    QWidget* column_;
    TypingText* phrase_;
    Barra* bar_;
    QLabel* title_;
    QWidget* status_;
    QLabel* percent_;
    QGraphicsOpacityEffect* fadeIn_;
    kit::AnimationController* entrance_;
    kit::AnimationController* breath_;
    kit::ClockTimer next_;
    int index_ = 0;
};

}  // namespace splash
}  // namespace vellutara
