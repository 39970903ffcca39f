#pragma once

// The frame of the pages outside the shell (sign-in, password reset): the brand header above
// one card, centred in the window and scrolling when the window is too short for it.

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vellutara {

//   auto* page = new AuthLayout(new VCard({header, content}));
class AuthLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaddingY = 32;
    static constexpr int kPaddingX = 32;
    static constexpr int kWidePaddingX = 64;
    // From this page width on, the sides take the wide padding.
    static constexpr int kWideFrom = 640;
    static constexpr int kTileSize = 40;
    static constexpr int kTileGap = 10;
    static constexpr int kHeaderGap = 24;

    explicit AuthLayout(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The padding of the content now, for the page's current width.
    QMargins contentPadding() const;
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
};

}  // namespace vellutara
