#pragma once

// The outcome of a draft's checks in the invoice editor's header: a chip per list ("Per
// inviare manca", "Attenzione", "Note") in the colour of its tone, the green badge "Pronta"
// and the chip of the last explicit check. A tap on a chip lists its items in a dialog.
// The lists come from the editor's state; these only draw them:
//
//   auto* chips = new FatturaChipsRow;
//   chips->aggiorna({.bloccanti = ..., .problemi = ..., .avvisi = ..., .note = ...,
//                    .pronta = ready, .verifica = message, .verificaOk = passed});

#include "controls/hoverable.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vellutara {

class VBadge;
class VDialogRoute;

// The meaning colours of the check chips and of "Pronta".
namespace fatture_colours {
inline constexpr QRgb kTonoErrore = 0xFFDC2626;
inline constexpr QRgb kTonoAttenzione = 0xFFF59E0B;
inline constexpr QRgb kTonoInfo = 0xFF0284C7;
inline constexpr QRgb kTonoOk = 0xFF059669;
}  // namespace fatture_colours

enum class FatturaTono { errore, attenzione, info, ok };

QColor coloreTono(FatturaTono tono);
// A check for ok, an information sign for info, a warning sign for the other two.
char32_t iconaTono(FatturaTono tono);

// A pill in its tone's colour with a white icon, its label and, from two items on, a bubble
// with their count. A tap (or Enter, or Space) opens the dialog of its items.
class FatturaChip : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;
    static constexpr double kBubbleOpacity = 0.24;
    static constexpr int kIconSize = 13;
    static constexpr int kTextSize = 12;

    FatturaChip(FatturaTono tono, QString label, QStringList items, QWidget* parent = nullptr);

    FatturaTono tono() const { return tono_; }
    const QString& label() const { return label_; }
    const QStringList& items() const { return items_; }
    // The count shown in the bubble; empty when there is no bubble.
    QString bubble() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont labelFont() const;

    FatturaTono tono_;
    QString label_;
    QStringList items_;
};

// The dialog of a chip: titled with `titolo`, every item as "• item", one under the other,
// scrolling when long, at most 460 px wide, closed by "Chiudi" or a tap outside.
VDialogRoute* apriVociChip(QWidget* context, const QString& titolo, const QStringList& voci);
// One line of that dialog.
QString voceChip(const QString& item);

// The green "Pronta" badge with its check.
VBadge* prontaBadge();

struct FatturaControlliView {
    QStringList bloccanti;
    QStringList problemi;
    QStringList avvisi;
    QStringList note;
    bool pronta = false;
    bool inviata = false;
    // The message of the last explicit check, while it stands.
    std::optional<QString> verifica;
    bool verificaOk = false;

    bool operator==(const FatturaControlliView&) const = default;
};

// The header's group, in order: "Per inviare manca" (blocking issues then problems),
// "Attenzione", "Note", "Pronta", the explicit check's chip. A sent draft shows only the
// notes and the check. The caller takes the widgets over.
QList<QWidget*> chipsIntestazione(const FatturaControlliView& view);

// The header's group in a wrapping row, built again only when what it shows changes.
class FatturaChipsRow : public QWidget {
    Q_OBJECT
public:
    explicit FatturaChipsRow(QWidget* parent = nullptr);
    void aggiorna(const FatturaControlliView& view);
    // What it shows now, in order.
    QList<QWidget*> shown() const { return shown_; }
    FatturaChip* chip(const QString& label) const;
    bool showsPronta() const;

private:
    std::optional<FatturaControlliView> view_;
    QList<QWidget*> shown_;
};

}  // namespace vellutara
