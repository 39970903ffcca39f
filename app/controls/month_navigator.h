#pragma once

// The month switcher of lists by month (work register, deadlines): the month's name and year
// between two arrows in a rounded box. It keeps no month of its own choosing: an arrow reports
// the first day of the month before or after, and the owner sets the month it stores.

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;

namespace vellutara {

class PhoneObserver;
class VIconButton;

struct MonthNavigatorOptions {
    // Any day of the month on show.
    QDate month;
    // Receives the first day of the new month.
    std::function<void(QDate)> onChanged;
};

//   auto* mese = new MonthNavigator({.month = month_, .onChanged = [this](QDate first) {
//                                        month_ = first;
//                                        mese->setMonth(first);
//                                        reload();
//                                    }});
//
// Full width on phones, with the month filling the room between the arrows; elsewhere as
// narrow as its content, the month in a box 150 pixels wide.
class MonthNavigator : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 18.0;
    static constexpr int kPadding = 4;
    static constexpr int kTitleWidth = 150;
    static constexpr double kButtonSide = 34.0;
    static constexpr double kGlyphSize = 18.0;

    explicit MonthNavigator(MonthNavigatorOptions options, QWidget* parent = nullptr);
    ~MonthNavigator() override;

    QDate month() const { return options_.month; }
    void setMonth(QDate month);
    void setOnChanged(std::function<void(QDate)> onChanged);

    // "Marzo 2025".
    QString title() const;
    QLabel* titleLabel() const { return title_; }
    VIconButton* previousButton() const { return previous_; }
    VIconButton* nextButton() const { return next_; }
    bool isPhoneForm() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step(int months);
    void applyPhone(bool phone);

    MonthNavigatorOptions options_;
    PhoneObserver* phone_;
    QLabel* title_;
    VIconButton* previous_;
    VIconButton* next_;
};

}  // namespace vellutara
