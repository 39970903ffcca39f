#pragma once

// Small pieces the sections of the connectors page share: the title row of a section (a Lucide
// icon and a semibold title) and the bordered box of a panel or card.

#include <QString>
#include <QWidget>

namespace vellutara {

// The title row of a section card: the icon, then the title.
QWidget* sectionHeader(char32_t icon, const QString& title);

// A rounded box with a thin border in the tokens' border colour around its content.
class BorderedBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 12.0;

    explicit BorderedBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellutara
