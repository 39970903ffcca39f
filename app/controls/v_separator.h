#pragma once

// The short rule between groups of toolbar buttons: a 1 px line in the tokens' border colour,
// 24 px long and vertical at every use.

#include <QWidget>

namespace vellutara {

class VSeparator : public QWidget {
    Q_OBJECT
public:
    explicit VSeparator(bool vertical = true, int length = 24, QWidget* parent = nullptr);

    bool isVertical() const { return vertical_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool vertical_;
};

}  // namespace vellutara
