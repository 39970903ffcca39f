#pragma once

// A short run of plain text in a colour of the current tokens, wrapped to the width it is
// given and cut with an ellipsis after a number of lines: the names, subjects and previews of
// cards and rows, which come from the service and are never read as markup.
//
//   auto* body = new ToneText(subject, {.pixelSize = 14, .maxLines = 2,
//                                       .colour = [](const VTokens& t) { return t.foreground; }});

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

namespace vellutara {

struct VTokens;

struct ToneTextOptions {
    double pixelSize = 14.0;
    QFont::Weight weight = QFont::Normal;
    // 0: as many lines as the text needs.
    int maxLines = 0;
    // A multiple of the size; 0: the face's own line spacing.
    double lineHeight = 0.0;
    std::function<QColor(const VTokens&)> colour;
};

class ToneText : public QWidget {
    Q_OBJECT
public:
    explicit ToneText(QString text, ToneTextOptions options, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setOptions(ToneTextOptions options);
    const ToneTextOptions& options() const { return options_; }
    // The lines as drawn at the current width, the last one cut with "…" when the text
    // needed more lines than allowed.
    QStringList shownLines() const;
    // From the top of the widget to the first line's baseline.
    double firstBaseline() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QString text;
        double baseline;
    };
    QFont font() const;
    double lineStep() const;
    std::vector<Line> layoutLines(double width) const;

    QString text_;
    ToneTextOptions options_;
};

}  // namespace vellutara
