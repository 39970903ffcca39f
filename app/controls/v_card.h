#pragma once

// The card of the sign-in and password-reset pages: a glass surface holding a column of
// children (VCard), usually a title with its description (VCardHeader) and a content block
// (VCardContent). The card has no side padding, so header and content keep their own.

#include "core/glass.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

namespace vellutara {

// Every use of the card takes these values.
struct VCardStyle {
    int maxWidth = 384;
    int gap = 16;                    // between consecutive children, none before the first
    QMargins padding{0, 24, 0, 24};  // above and below the column, none at the sides
};

// A glass surface of radius 24 with the default fill and highlight and no shadow, holding its
// children in a column as tall as they need, each stretched to the card's width.
class VCard : public GlassSurface {
    Q_OBJECT
public:
    explicit VCard(const QList<QWidget*>& children, VCardStyle style = {},
                   QWidget* parent = nullptr);

    static constexpr double kRadius = 24.0;

    // The children, in column order.
    QList<QWidget*> items() const { return items_; }

private:
    QList<QWidget*> items_;
};

// Title (foreground, 19 px, weight 600) over a description (mutedForeground, 14 px), 8 px
// apart, aligned to the start, with 24 px of room left and right. Both texts are plain text
// and readable by screen readers.
class VCardHeader : public QWidget {
    Q_OBJECT
public:
    VCardHeader(const QString& title, const QString& description, QWidget* parent = nullptr);
    // A description of another kind; it inherits the description's font and colour.
    VCardHeader(const QString& title, QWidget* description, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QWidget* titleWidget() const { return titleWidget_; }
    QWidget* description() const { return description_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restyleDescription();

    QString title_;
    QWidget* titleWidget_ = nullptr;
    QWidget* description_ = nullptr;
    bool plainDescription_ = false;
};

// The card's content: its child with 24 px of room left and right.
class VCardContent : public QWidget {
    Q_OBJECT
public:
    explicit VCardContent(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

private:
    QWidget* child_;
};

}  // namespace vellutara
