#pragma once

#include <QWidget>

namespace vellutara {

// The white sheet, framed in the border colour, that a sender's HTML (a body, a signature) is
// drawn on in either theme: such HTML brings its own colours, chosen for white paper.
class MailPaper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 10;

    explicit MailPaper(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellutara
