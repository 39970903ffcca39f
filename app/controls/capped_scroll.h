#pragma once

// A vertical scroll area as tall as its content needs, up to a cap (fixed, or a share of the
// window's height), scrolling beyond it: the lists inside dialogs and popovers.

#include <QScrollArea>

#include <functional>

namespace vellutara {

class CappedScroll : public QScrollArea {
    Q_OBJECT
public:
    // Between the content and the bar, while the bar shows.
    static constexpr int kBarGap = 8;

    // `cap` is asked each time the height is measured.
    CappedScroll(QWidget* inner, std::function<int(const QWidget& self)> cap,
                 QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<int(const QWidget&)> cap_;
    QWidget* barHolder_ = nullptr;
};

}  // namespace vellutara
