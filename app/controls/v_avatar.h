#pragma once

// The round initials badge of the top bar's user button: a disc with a faint shadow and the
// initials centred. The caller computes the initials.

#include "controls/fixed_colours.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace vellutara {

// Every use takes these values.
struct VAvatarStyle {
    int size = 32;
    QColor background = QColor::fromRgba(fixed::kAvatarFill);
    QColor textColor = QColor::fromRgba(fixed::kAvatarText);
};

class VAvatar : public QWidget {
    Q_OBJECT
public:
    explicit VAvatar(const QString& initials, VAvatarStyle style = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    const VAvatarStyle& style() const { return style_; }

    QSize sizeHint() const override { return {style_.size, style_.size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    VAvatarStyle style_;
};

}  // namespace vellutara
