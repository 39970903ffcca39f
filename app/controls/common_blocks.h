#pragma once

// Small blocks the module screens share: a titled section card, a status badge, a grid whose
// cells in a row share one height, a hoverable list row, the bar at the top of an overlay
// panel and the row of buttons at the foot of a dialog.

#include "controls/hoverable.h"
#include "kit/animation_driver.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vellutara {

struct VTokens;
class PhoneObserver;
class VButton;

struct SectionCardOptions {
    QString title;
    QWidget* child = nullptr;
    QList<QWidget*> actions;
};

// A card with a header band (title and actions) over its body.
class SectionCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 20.0;
    static constexpr int kBandHeight = 46;

    explicit SectionCard(SectionCardOptions options, QWidget* parent = nullptr);
    QWidget* band() const { return band_; }
    QWidget* body() const { return body_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPhone(bool phone);

    PhoneObserver* phone_;
    QWidget* band_;
    QWidget* body_;
};

struct VBadgeOptions {
    QString label;
    // Absent: mutedForeground of the current tokens, or their foreground when `inText`.
    std::optional<QColor> color;
    bool inText = false;
    // A colour of the current tokens, read at each paint; wins over `color`.
    std::function<QColor(const VTokens&)> tone;
    // Filled with the colour and lettered white.
    bool solid = false;
    // Lucide code point; 0 for none.
    char32_t icon = 0;
};

// A pill with a small leading icon and one line of text, cut with an ellipsis.
class VBadge : public QWidget {
    Q_OBJECT
public:
    explicit VBadge(VBadgeOptions options, QWidget* parent = nullptr);
    const VBadgeOptions& options() const { return options_; }
    // The colour drawn with now.
    QColor color() const;
    // The text as drawn at the current width.
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    double contentLeft() const;

    VBadgeOptions options_;
};

// Cells in rows of `columns` (below 1 counts as 1), each cell `gap` from the next and each row
// `gap` below the one before; every cell of a row takes that row's tallest height. The last
// row is completed with empty cells.
class EqualGrid : public QWidget {
    Q_OBJECT
public:
    // The number of columns at a given width.
    using ColumnsFor = std::function<int(int width)>;

    EqualGrid(QList<QWidget*> children, int columns, double gap = 16.0, QWidget* parent = nullptr);
    // Columns that follow the width the grid is given.
    EqualGrid(QList<QWidget*> children, ColumnsFor columnsFor, double gap = 16.0,
              QWidget* parent = nullptr);

    // At the current width.
    int columns() const { return columnsAt(width()); }
    int columnsAt(int width) const;
    int rowCount() const;
    const QList<QWidget*>& cells() const { return children_; }
    // Where cell `index` lies at the current width, before rounding to whole pixels.
    QRectF cellRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Placement {
        QList<QRectF> cells;
        double height = 0.0;
    };
    Placement arrange(double width) const;
    void place();

    QList<QWidget*> children_;
    ColumnsFor columnsFor_;
    double gap_;
};

struct RowCardOptions {
    // A widget laid out as a horizontal row; stacked on phones.
    QWidget* row = nullptr;
    std::function<void()> onTap;
    QMargins padding;
};

// A rounded, hoverable card around a row; a tap anywhere on it runs onTap.
class RowCard : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 120;
    static constexpr double kRadius = 14.0;

    explicit RowCard(RowCardOptions options, QWidget* parent = nullptr);
    // 0 at rest, 1 while hovered, animated between.
    double hoverValue() const { return hover_->value(); }
    QWidget* content() const { return content_; }

private:
    kit::AnimationController* hover_;
    QWidget* content_;
};

struct PanelBarOptions {
    QString title;
    QList<QWidget*> actions;
    // Absent: closes the module panel the bar stands in.
    std::function<void()> onBack;
    QString backLabel = QStringLiteral("Indietro");
};

// The first line of an overlay panel: back button, title, actions.
class PanelBar : public QWidget {
    Q_OBJECT
public:
    explicit PanelBar(PanelBarOptions options, QWidget* parent = nullptr);
    VButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    // Cut to the bar's width as the first one; screen readers get it whole.
    void setTitle(const QString& title);

private:
    VButton* back_;
    QLabel* title_;
};

// The buttons at the foot of a dialog, 8 pixels apart, wrapping onto further lines.
class DialogActions : public QWidget {
    Q_OBJECT
public:
    DialogActions(QList<QWidget*> children, bool alignEnd, QWidget* parent = nullptr);
};

}  // namespace vellutara
