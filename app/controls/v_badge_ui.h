#pragma once

// The pill badge of status words ("collegato", "testato", "errore") and counts: white text on
// the primary colour, or on the destructive one. Compact, a one-digit count is a 17 px circle.

#include <QString>
#include <QWidget>

namespace vellutara {

class VBadgeUi : public QWidget {
    Q_OBJECT
public:
    explicit VBadgeUi(const QString& text, bool destructive = false, bool compact = false,
                      QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    bool isDestructive() const { return destructive_; }
    bool isCompact() const { return compact_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool destructive_;
    bool compact_;
};

}  // namespace vellutara
