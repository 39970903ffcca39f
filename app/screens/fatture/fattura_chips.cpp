/*
 * Turns the outcome of an invoice's checks into a row of pills and opens a dialog with a pill's
 * items. aggiorna() compares the new view with the last one, throws the old widgets away when they
 * differ and takes a fresh set from chipsIntestazione(), which decides what is shown and in which
 * order. FatturaChip measures itself in sizeHint() and draws in paintEvent(); the two walk the
 * same paddings and gaps, so a change in one needs the same change in the other.
 */
#include "screens/fatture/fattura_chips.h"

#include "controls/accessible_role.h"
#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/fixed_colours.h"
#include "controls/lucide_icon.h"
#include "controls/tone_text.h"
#include "controls/v_compat.h"
#include "controls/wrap_layout.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace vellutara {

using namespace kit::tree;

namespace {

constexpr double kPadLeft = 9.0;
constexpr double kPadRight = 11.0;
constexpr double kChipItemGap = 6.0;
constexpr double kBubbleMin = 18.0;
constexpr int kDialogWidth = 460;

QColor bianco() {
    return QColor::fromRgba(fixed::kBadgeText);
}

QLabel* titoloDialog(const QString& text) {
    auto* title = new QLabel(text);
    // Plain text keeps a title that contains markup characters from being read as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(interFont(text_size::kBody, QFont::DemiBold));
    title->setWordWrap(true);
    return title;
}

}  // namespace

QColor coloreTono(FatturaTono tono) {
    using namespace fatture_colours;
    switch (tono) {
        case FatturaTono::errore:
            return QColor::fromRgba(kTonoErrore);
        case FatturaTono::attenzione:
            return QColor::fromRgba(kTonoAttenzione);
        case FatturaTono::info:
            return QColor::fromRgba(kTonoInfo);
        case FatturaTono::ok:
            return QColor::fromRgba(kTonoOk);
    }
    // The switch has no default, which lets the compiler warn about a tone added without a colour;
    // this return covers a value outside the enum.
    return QColor::fromRgba(kTonoInfo);
}

char32_t iconaTono(FatturaTono tono) {
    switch (tono) {
        case FatturaTono::ok:
            return lucide::kCheck;
        case FatturaTono::info:
            return lucide::kInfo;
        case FatturaTono::errore:
        case FatturaTono::attenzione:
            break;
    }
    return lucide::kAlertTriangle;
}

QString voceChip(const QString& item) {
    return QStringLiteral("• ") + item;
}

// FatturaChip

FatturaChip::FatturaChip(FatturaTono tono, QString label, QStringList items, QWidget* parent)
    : Hoverable(parent), tono_(tono), label_(std::move(label)), items_(std::move(items)) {
    setAccessibleRole(this, QAccessible::Button);
    setOnTap([this] { apriVociChip(this, label_, items_); });
    // Tab reaches the chip but a click does not focus it, so the ring drawn for hasFocus() follows
    // the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_);
    // Two items or more are announced by their count, a single one by its own text; value(0) gives
    // an empty string when there is none.
    setAccessibleDescription(items_.size() >= 2
                                 ? QString::number(items_.size()) + QStringLiteral(" elementi")
                                 : items_.value(0));
}

QString FatturaChip::bubble() const {
    return items_.size() >= 2 ? QString::number(items_.size()) : QString();
}

QFont FatturaChip::labelFont() const {
    return interFont(kTextSize, QFont::DemiBold);
}

QSize FatturaChip::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    // With a label 80 wide and no bubble: 9 + 13 + 6 + 80 + 11 = 119. A count 7 wide needs 17, is
    // raised to the minimum of 18 and with its gap adds 24, which makes 143. Fractions are rounded
    // up so the content is not cut.
    double width =
        kPadLeft + kIconSize + kChipItemGap + metrics.horizontalAdvance(label_) + kPadRight;
    const QString count = bubble();
    if (!count.isEmpty())
        width += kChipItemGap + std::max(kBubbleMin, metrics.horizontalAdvance(count) + 10.0);
    return QSize(int(std::ceil(width)), kHeight);
}

void FatturaChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // Lettered white: the tone's shade that white reads on.
    QColor fill = tone::underWhite(coloreTono(tono_));
    if (isHovered())
        fill = fill.darker(108);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    // The ring sits 2 pixels inside the pill: 26 high with radius 13 becomes 22 high with radius
    // 11, so both curves share their centres.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(bianco(), 0.7), 1.5));
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), box.height() / 2.0 - 2,
                                box.height() / 2.0 - 2);
    }

    double x = kPadLeft;
    paintLucide(painter, QRectF(x, (box.height() - kIconSize) / 2.0, kIconSize, kIconSize),
                iconaTono(tono_), kIconSize, bianco());
    x += kIconSize + kChipItemGap;

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(bianco());
    const double labelWidth = metrics.horizontalAdvance(label_);
    painter.drawText(QRectF(x, 0, labelWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label_);
    x += labelWidth;

    const QString count = bubble();
    if (count.isEmpty())
        return;
    x += kChipItemGap;
    const double bubbleWidth = std::max(kBubbleMin, metrics.horizontalAdvance(count) + 10.0);
    // kBubbleMin is the height too, so a short count sits in a circle 18 across, 4 pixels from the
    // top of a 26 pixel pill; a longer one stretches it sideways.
    const QRectF bubbleBox(x, (box.height() - kBubbleMin) / 2.0, bubbleWidth, kBubbleMin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(bianco(), kBubbleOpacity));
    painter.drawRoundedRect(bubbleBox, kBubbleMin / 2.0, kBubbleMin / 2.0);
    painter.setPen(bianco());
    painter.drawText(bubbleBox, Qt::AlignCenter, count);
}

void FatturaChip::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            activate();
            return;
        default:
            Hoverable::keyPressEvent(event);
    }
}

VDialogRoute* apriVociChip(QWidget* context, const QString& titolo, const QStringList& voci) {
    // The builder owns copies of the title and the items, so the dialog does not depend on the
    // strings of a chip that aggiorna() may delete meanwhile.
    const VDialogBuilder builder = [titolo, voci](VDialogRoute& route) -> QWidget* {
        std::vector<Node> lines{spacing(8)};
        for (const QString& voce : voci) {
            auto* line = new ToneText(voceChip(voce), {.pixelSize = text_size::kBody});
            line->setAccessibleName(voceChip(voce));
            lines.push_back(line);
        }
        auto* list = Column(lines).build();
        list->setObjectName(QStringLiteral("voci"));
        // The list may take half the window's height but at least 120: 450 in a window 900 high,
        // 120 in one 200 high.
        auto* scroll = new CappedScroll(list, [](const QWidget& self) {
            const QWidget* window = self.window();
            return window ? std::max(120, window->height() / 2) : 320;
        });
        auto* chiudi = new VTextButton({.onPressed = [&route] { route.pop(); }, .child = "Chiudi"});
        return new VAlertDialog({.title = titoloDialog(titolo),
                                 .content = scroll,
                                 .actions = {chiudi},
                                 .maxWidth = kDialogWidth});
    };
    return openVDialog(context, builder, true);
}

VBadge* prontaBadge() {
    auto* badge = new VBadge({.label = QStringLiteral("Pronta"),
                              .color = QColor::fromRgba(fatture_colours::kTonoOk),
                              .solid = true,
                              .icon = lucide::kCheck});
    // showsPronta() finds the badge by this name, so the two must change together.
    badge->setObjectName(QStringLiteral("Pronta"));
    return badge;
}

QList<QWidget*> chipsIntestazione(const FatturaControlliView& view) {
    QList<QWidget*> shown;
    if (!view.inviata) {
        // Both lists share one chip: two blocking issues and one problem give a single pill with a
        // bubble of 3.
        const QStringList manca = view.bloccanti + view.problemi;
        if (!manca.isEmpty())
            shown << new FatturaChip(FatturaTono::errore, QStringLiteral("Per inviare manca"),
                                     manca);
        if (!view.avvisi.isEmpty())
            shown << new FatturaChip(FatturaTono::attenzione, QStringLiteral("Attenzione"),
                                     view.avvisi);
    }
    if (!view.note.isEmpty())
        shown << new FatturaChip(FatturaTono::info, QStringLiteral("Note"), view.note);
    if (view.pronta && !view.inviata)
        shown << prontaBadge();
    // The message alone decides whether this chip appears; verificaOk only picks its tone and
    // label, and has no effect without a message.
    if (view.verifica) {
        shown << new FatturaChip(view.verificaOk ? FatturaTono::ok : FatturaTono::errore,
                                 view.verificaOk ? QStringLiteral("Verifica superata")
                                                 : QStringLiteral("Verifica non superata"),
                                 {*view.verifica});
    }
    return shown;
}

// FatturaChipsRow

FatturaChipsRow::FatturaChipsRow(QWidget* parent) : QWidget(parent) {
    auto* wrap = new WrapLayout(this, 8, 6);
    wrap->setContentsMargins(0, 0, 0, 0);
    setAccessibleName(QStringLiteral("Esito dei controlli"));
}

void FatturaChipsRow::aggiorna(const FatturaControlliView& view) {
    // view_ is absent before the first call, so that one always builds.
    if (view_ && *view_ == view)
        return;
    view_ = view;
    // deleteLater() lets a chip finish the event it may be handling; until then it must be out of
    // the layout and hidden, or it would show beside the new ones.
    for (QWidget* old : std::as_const(shown_)) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    shown_ = chipsIntestazione(view);
    for (QWidget* widget : std::as_const(shown_)) layout()->addWidget(widget);
    setVisible(!shown_.isEmpty());
    updateGeometry();
}

FatturaChip* FatturaChipsRow::chip(const QString& label) const {
    for (QWidget* widget : shown_) {
        // The cast skips the "Pronta" badge, which is no FatturaChip. With equal labels the first
        // in the row wins.
        if (auto* chip = qobject_cast<FatturaChip*>(widget); chip && chip->label() == label)
            return chip;
    }
    return nullptr;
}

bool FatturaChipsRow::showsPronta() const {
    for (QWidget* widget : shown_) {
        if (widget->objectName() == QLatin1String("Pronta"))
            return true;
    }
    return false;
}

}  // namespace vellutara
