#pragma once

// A clickable, underlined phrase that can stand inside running text ("Recuperala qui",
// "Torna al login"): muted until the pointer is over it, then in the brand colour.

#include <QFont>
#include <QWidget>

#include <functional>

namespace vellutara {

//   auto* back = new InlineLink(QStringLiteral("Torna al login"),
//                               [this] { kit::Router::of(this)->go("/sign-in"); });
class InlineLink : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTextSize = 14;
    static constexpr int kLineHeight = 20;

    InlineLink(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);

    QString text() const { return text_; }
    bool isHovered() const { return hovered_; }
    // The colour the phrase is drawn in now.
    QColor inkColor() const;
    // The face the phrase is drawn with (running text beside it measures with the same).
    static QFont linkFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    QString text_;
    std::function<void()> onTap_;
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace vellutara
