#pragma once

// The palette chooser of the settings page: one chip per palette of kPalettes and a last one,
// "Predefinita", for no palette; a tap stores the chip's choice at once.
//
//   column->addWidget(new Appearance);

#include "controls/hoverable.h"
#include "core/lucide_icons.h"
#include "kit/providers.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QEvent;

namespace vellutara {

class HoverSpring;
class VSection;

// One chip: a tile with the palette's swatch circle over its label, the chosen one bordered
// in the primary colour and marked with a tick.
class PaletteChip : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kRadius = 14.0;
    static constexpr int kPadding = 10;
    static constexpr int kCircle = 36;
    static constexpr int kLabelGap = 6;
    static constexpr int kLabelSize = 12;
    static constexpr int kMarkSize = 16;
    static constexpr char32_t kMarkIcon = lucide::kCheck;

    // `id` nothing: the chip "Predefinita"; `swatch` is a CSS colour text.
    PaletteChip(std::optional<QString> id, QString label, QString swatch,
                QWidget* parent = nullptr);
    ~PaletteChip() override;

    const std::optional<QString>& id() const { return id_; }
    const QString& label() const { return label_; }
    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);
    double hoverValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> id_;
    QString label_;
    QString swatch_;
    bool chosen_ = false;
    HoverSpring* hover_;
};

class Appearance : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChipGap = 12;
    static constexpr int kTextSize = 14;

    explicit Appearance(QWidget* parent = nullptr);
    ~Appearance() override;

    static QString title() { return QStringLiteral("Aspetto"); }
    static QString hint();

    VSection* section() const { return section_; }
    // The chips in the order shown: the palettes, then "Predefinita".
    const QList<PaletteChip*>& chips() const { return chips_; }

protected:
    bool event(QEvent* event) override;

private:
    void attach();
    void choose(const std::optional<QString>& id);
    void showChosen();

    VSection* section_;
    QList<PaletteChip*> chips_;
    kit::ProviderSubscription<std::optional<QString>> palette_;
};

}  // namespace vellutara
