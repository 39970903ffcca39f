#pragma once

// The small pieces the invoice lists draw their tables from: the header band, the row that
// lights up under the pointer, the compact icon button and the fixed-width action cell (these
// four know nothing of invoices: the quotes list uses them too); the month band with its key
// and label; and three cells that carry meaning by colour: the exchange-state badge, the
// due-date cell and the resend hint of a rejected invoice.
//
//   auto* header = new TableHeaderRow({{"Numero", 17}, {"Cliente", 23}}, 272);
//   auto* row = new HoverRow(Row{numero, cliente, new Slot(36, new IconBtn(...))}.build(),
//                            {QStringLiteral("Numero"), QStringLiteral("Cliente")},
//                            [this, id] { apri(id); });

#include "controls/hoverable.h"
#include "controls/v_icon_button.h"
#include "models/fatture.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

class PhoneObserver;
class ToneText;
class VBadge;

namespace kit {
class AnimationController;
}

// Colours that carry a meaning in the invoice screens. They are fixed, whatever the theme, so
// "overdue" reads the same on every palette.
namespace fatture_colours {
inline constexpr QRgb kRosso = 0xFFE7000B;       // overdue, error, credit note, destructive
inline constexpr QRgb kAmbra = 0xFFD97706;       // due soon, still possible, already in a draft
inline constexpr QRgb kAmbraScuro = 0xFFB45309;  // a warning inside a dialog
inline constexpr QRgb kVerde = 0xFF2F6F5E;       // delivered, received, collected, paid
inline constexpr QRgb kArdesia = 0xFF64748B;     // being sent, open
inline constexpr QRgb kGrigioBlu = 0xFF607D8B;   // an exchange state the App does not know
}  // namespace fatture_colours

// The Italian name of a month, "Gennaio" to "Dicembre"; empty outside 1 to 12.
QString nomeMese(int month);
// "Marzo 2025" for the key "2025-03"; nothing when the key is not a year, a hyphen and a month
// from 01 to 12.
std::optional<QString> meseAnno(const QString& key);

struct TableColumn {
    QString label;
    int flex = 1;
    // The least width of the column, which its cells in every row keep too: the room the
    // App's own texts in it need whole. 0: none.
    int minWidth = 0;
};

// The band of column titles over a table. Rows drawn with HoverRow use the same side margins
// and flex values, so each title stands over its cells. Hidden on phones, where every row
// carries its own labels.
class TableHeaderRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAcross = 14;
    static constexpr int kDown = 9;
    static constexpr double kRadius = 12.0;

    TableHeaderRow(QList<TableColumn> columns, int actionsWidth,
                   QString actionsLabel = QStringLiteral("Azioni"), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PhoneObserver* phone_;
};

// A table row: a rounded box with a hairline border whose fill lights up under the pointer.
// `row` is a widget laid out as a horizontal box whose flexible cells carry stretch factors;
// on phones each flexible cell takes a line of its own, after its label in `labels` (one per
// flexible cell; a missing or empty label shows none), and the fixed cells (the action slots)
// share a last line on the right. A tap anywhere on the box runs `onTap`.
class HoverRow : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kAcross = TableHeaderRow::kAcross;
    static constexpr int kDown = 6;
    static constexpr int kHoverMs = 120;
    static constexpr double kRadius = 12.0;

    HoverRow(QWidget* row, QStringList labels = {}, std::function<void()> onTap = {},
             QWidget* parent = nullptr);

    // The fill at rest and under the pointer, for the theme.
    static QColor restFill(bool dark);
    static QColor hoverFill(bool dark);
    // The fill drawn now, between the two as the hover animation runs.
    QColor fill() const;
    // 0 at rest, 1 under the pointer.
    double hoverValue() const;
    QWidget* content() const { return content_; }

private:
    kit::AnimationController* hover_;
    QWidget* content_;
};

// The compact round icon button of table rows. Given exactly the red of the invoice screens
// it takes the destructive form; without `onTap` it is drawn faded and does nothing.
class IconBtn : public VIconButton {
    Q_OBJECT
public:
    IconBtn(char32_t icon, QString tooltip, std::function<void()> onTap = {},
            std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
};

// A fixed-width action cell holding its child at the centre right; with no child it stays
// empty, so a row keeps its column widths when an action does not apply to it.
class Slot : public QWidget {
    Q_OBJECT
public:
    explicit Slot(int width, QWidget* child = nullptr, QWidget* parent = nullptr);
};

// The month group of an invoice: the first seven characters of its work period's start
// ("2025-03"), or "none" without a start of at least seven characters.
QString periodoGroupKey(const Fattura& fattura);
// "Senza periodo di lavori" for "none", "Marzo 2025" for "2025-03"; a key that is not a
// year and a month is shown as it is.
QString periodoGroupLabel(const QString& key);

// The band that opens a month group: its label in bold and the summary beside it. It keeps a
// gap above itself when rows stand above it.
class GroupBand : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGapAbove = 14;
    static constexpr double kRadius = 12.0;
    static constexpr double kSummaryOpacity = 0.75;

    GroupBand(const QString& label, const QString& summary, bool rowsAbove,
              QWidget* parent = nullptr);
    // Shows another month in the same band, as the list scrolls.
    void setBand(const QString& label, const QString& summary, bool rowsAbove);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* band_;
    ToneText* label_;
    ToneText* summary_;
};

// How a state of the e-invoicing exchange is shown.
struct SdiLook {
    QString text;
    QColor colour;
    bool solid = false;
};
// The look of `state`, compared in upper case ("done" is DONE); nothing for no state or an
// empty one. A state the App does not know is shown as received, tinted blue grey.
std::optional<SdiLook> sdiLook(const std::optional<QString>& state);
// The badge of `state`, or null when there is nothing to show.
VBadge* sdiBadge(const std::optional<QString>& state);

// What the due-date cell shows: the date, and under it a note in a colour.
struct ScadenzaLook {
    QString data;  // "—" without a due date
    bool dataMuted = true;
    QString nota;  // empty: no second line
    QColor notaColour;
};
// The due date of an invoice seen on `today`: muted for a closed invoice or one due in more
// than 7 days; for an open one due within the week "scade tra N gg" or "scade oggi" in amber,
// past due "scaduta da N gg" in red. A due date that does not read as a date has no note.
ScadenzaLook scadenzaLook(const Fattura& fattura, const QDate& today);

// The due-date cell. `today` is for tests; invalid: the local date now.
class ScadenzaCell : public QWidget {
    Q_OBJECT
public:
    explicit ScadenzaCell(const Fattura& fattura, QDate today = {}, QWidget* parent = nullptr);
    // The width of the longest note the cell can show ("scaduta da 999 gg") with its date.
    static int widestNote();
    const ScadenzaLook& look() const { return look_; }
    // Shows another invoice in the same cell: a row rebound as the list scrolls keeps its
    // widgets and only changes their texts and colours.
    void setFattura(const Fattura& fattura, QDate today = {});

private:
    void show(ScadenzaLook look);

    ScadenzaLook look_;
    bool shown_ = false;
    ToneText* data_;
    ToneText* nota_;
};

// How long a rejected sales invoice can still be corrected and sent again under its number.
struct RinvioLook {
    QString text;
    QColor colour;
};
// The rejection instant is sdiStateAt, else updatedAt; the deadline five days later. Once
// the deadline has passed the hint says so in red; before it, the days left (the whole hours
// left divided by 24, rounded up) in amber.
RinvioLook rinvioLook(const Fattura& fattura, qint64 nowMs);

// The resend hint. `nowMs` is for tests; absent: the clock now.
class RinvioHint : public QWidget {
    Q_OBJECT
public:
    explicit RinvioHint(const Fattura& fattura, std::optional<qint64> nowMs = std::nullopt,
                        QWidget* parent = nullptr);
    const RinvioLook& look() const { return look_; }
    // Shows another invoice's deadline in the same hint.
    void setFattura(const Fattura& fattura, std::optional<qint64> nowMs = std::nullopt);

private:
    void show(RinvioLook look);

    RinvioLook look_;
    ToneText* text_;
};

// The state cell of an invoice row: the invoice's own state as a badge, its exchange state
// under it when it has one and, for a rejected sale, the resend hint. A row rebound as the
// list scrolls keeps the three and only changes what they say and which of them show.
class StatoCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 4;

    explicit StatoCell(bool acquisto, QWidget* parent = nullptr);
    // The width of the widest badge a state of the App's own can show: the column keeps it,
    // so no state is cut.
    static int widestKnownBadge(bool acquisto);
    // `nowMs` is for tests; absent: the clock now.
    void setFattura(const Fattura& fattura, std::optional<qint64> nowMs = std::nullopt);

    VBadge* statoBadge() const { return stato_; }
    VBadge* sdiStateBadge() const { return sdi_; }
    RinvioHint* rinvioHint() const { return rinvio_; }

private:
    bool acquisto_;
    VBadge* stato_;
    VBadge* sdi_;
    RinvioHint* rinvio_;
};

}  // namespace vellutara
