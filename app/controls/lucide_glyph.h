#pragma once

// A Lucide glyph as a widget, in a colour of the current tokens: the icons handed as elements
// to rows and buttons that take any widget as their icon.

#include <QColor>
#include <QWidget>

#include <functional>

namespace vellutara {

struct VTokens;

//   auto* folder =
//       new LucideGlyph(lucide::kFolder, 16, [](const VTokens& t) { return t.primary; });
class LucideGlyph : public QWidget {
    Q_OBJECT
public:
    LucideGlyph(char32_t codePoint, double size, std::function<QColor(const VTokens&)> colour,
                QWidget* parent = nullptr);

    char32_t codePoint() const { return codePoint_; }
    // The colour it is drawn in now.
    QColor colour() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t codePoint_;
    double size_;
    std::function<QColor(const VTokens&)> colour_;
};

}  // namespace vellutara
