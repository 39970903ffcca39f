#pragma once

// The month calendar of the work register: a card with the weekday names and a row per week,
// each day a DayCell that says by its colour what kind of day it is and shows the day's
// clients, hours and amount. A change of the month's entries updates the cells in place; only
// the cells whose day changed repaint.

#include "models/rec.h"
#include "models/registro_mese.h"

#include <QDate>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;

namespace vellutara {

namespace kit {
class AnimationController;
}
class Hoverable;
struct MeseLavori;
class PhoneObserver;

// What one cell shows, as computed from its day's entries.
struct DayCellView {
    QString iso;
    // The distinct client names, in the order of the entries.
    QStringList clienti;
    bool lavorato = false;
    double ore = 0;
    double importo = 0;
    bool selected = false;

    static DayCellView of(const QString& iso, const GiornoInBreve& giorno,
                          const QHash<qint64, QString>& clienti);
    bool operator==(const DayCellView&) const = default;
};

class DayCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideHeight = 72;
    static constexpr int kPhoneHeight = 52;
    static constexpr int kAnimationMs = 140;
    static constexpr double kPressedScale = 0.97;
    static constexpr double kRadius = 12.0;
    static constexpr int kMaxNames = 2;

    DayCell(std::function<void(const QString&)> onTap, QWidget* parent = nullptr);

    const DayCellView& view() const { return view_; }
    // Repaints only when the view differs from the one shown.
    void setView(DayCellView view);
    void setPhone(bool phone);
    bool isPhone() const { return phone_; }
    // The fill the cell's kind of day gives it, in the current theme.
    QColor fill() const;
    // "+n" when more than two clients worked that day, else empty.
    QString more() const;
    // The footer line of the wide form: hours " · " amount; empty without entries.
    QString footer() const;
    // How many times the cell was given a view that differed from the one it showed.
    int changes() const { return changes_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshAccessible();

    std::function<void(const QString&)> onTap_;
    DayCellView view_;
    bool phone_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    kit::AnimationController* hover_;
    kit::AnimationController* press_;
    int changes_ = 0;
};

class RegistroCalendar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 6;
    static constexpr int kPhoneGap = 4;

    explicit RegistroCalendar(std::function<void(const QString&)> onDay, QWidget* parent = nullptr);

    // The month's cells made anew, blank and empty.
    void setMonth(QDate month);
    // Every day's view from the month's entries; unchanged days are left alone.
    void showMese(const MeseLavori& mese, const QHash<qint64, QString>& clienti,
                  const std::optional<QString>& selected);
    void setPhone(bool phone);

    QDate month() const { return month_; }
    int rows() const;
    // The cells in order, blanks as null.
    const std::vector<DayCell*>& cells() const { return cells_; }
    DayCell* cell(const QString& iso) const;
    QStringList header() const;

private:
    void relayout();

    std::function<void(const QString&)> onDay_;
    QDate month_;
    bool phone_ = false;
    std::vector<DayCell*> cells_;
    std::vector<QWidget*> blanks_;
    std::vector<QLabel*> header_;
    QGridLayout* grid_;
};

}  // namespace vellutara
