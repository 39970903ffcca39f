#pragma once

// The texts and the boxes of the sign-in pages: plain text painted from the theme's tokens with
// an exact line height (AuthText), the framed box of an error or a result (AuthNoticeBox), and
// the e-mail check both pages share (matchesEmailRe).

#include "controls/tone_text.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace vellutara {

struct VTokens;

// How an AuthText is drawn.
struct AuthTextStyle {
    QString family = QStringLiteral("Inter");
    int pixelSize = 14;
    double lineHeight = 20.0;  // pixels
    QFont::Weight weight = QFont::Normal;
    std::function<QColor(const VTokens&)> color;  // mutedForeground when absent
    double opacity = 1.0;
    // Wraps at word boundaries (or anywhere in a word too long for the line); off: one line.
    bool wrap = true;
};

// Plain text (service text included) that screen readers read as it is shown: a ToneText
// with the exact line boxes of the sign-in pages, the ascent and descent scaled into each.
class AuthText : public ToneText {
    Q_OBJECT
public:
    explicit AuthText(const QString& text = {}, AuthTextStyle style = {},
                      QWidget* parent = nullptr);

    const AuthTextStyle& style() const { return style_; }

private:
    AuthTextStyle style_;
};

// A full-width box with the tokens' card fill, a one-pixel border, corner radius 16 and 16 by
// 12 of inner padding, holding a column of widgets.
class AuthNoticeBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 16.0;

    explicit AuthNoticeBox(const QList<QWidget*>& children, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The trimmed e-mail matches the pattern of the sign-in pages: no leading dot, no two dots in a
// row, no dot or apostrophe right before the at sign, a last label of two letters at least.
bool matchesEmailRe(const QString& trimmedEmail);

// After a page swaps or hides part of its card: every layout from `changed` up to `page`
// measures again. Qt passes a change of height-for-width up only while size hints change
// too, so a card whose new step has the same hints would keep the old step's height.
void relayoutUpTo(QWidget* changed, QWidget* page);

// The example address shown in the e-mail fields of both pages.
QString emailPlaceholder();

}  // namespace vellutara
