#pragma once

// A QR code of a short text (an authenticator's otpauth address), drawn crisp: whole-pixel
// modules, dark on a light quiet zone of four modules in either theme, so a phone's camera
// reads it from the dark theme too.

#include <QString>
#include <QWidget>

#include <vector>

namespace vellutara {

class QrCode : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuietModules = 4;

    // `side` is the widget's width and height; the code takes the largest whole module size
    // that fits, centred.
    explicit QrCode(const QString& text, int side = 168, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // Modules per side without the quiet zone; 0 when the text could not be encoded.
    int modules() const { return width_; }
    bool dark(int x, int y) const;
    // Pixels per module at the current size.
    int moduleSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int side_;
    int width_ = 0;
    std::vector<bool> cells_;
};

}  // namespace vellutara
