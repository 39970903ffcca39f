/*
 * Builds the row once, in the constructor, from the record it is given; nothing here redraws it
 * from a changed record. azioneScontrino() picks the single file button, and its press leads to
 * the invoice page, the file preview or the link dialog. Linking and deleting share one way back:
 * the onChanged callback, handed to the dialog or run by _elimina() after a successful delete. The
 * left and right blocks sit in one box layout, whose direction arrange() flips on each resize that
 * changes whether they fit.
 */
#include "screens/scontrini/scontrino_row.h"

#include "controls/common_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_badge_ui.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/wrap_layout.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/scontrini_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "models/app_error.h"
#include "screens/scontrini/scontrini_mese.h"
#include "widgets/drive_file_preview.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kRadius = 12.0;
constexpr double kAmountSize = 16.0;

// A function rather than a fixed colour, so the tone is taken from whichever tokens it is called
// with.
QColor _rowMuted(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// Gathers what the preview needs from the receipt's own fields. It is called at the press, not
// while the row is built.
DriveFileRef _fileRef(const Rec& scontrino) {
    return {.accountId = scontrino.i("connectorId"),
            .fileId = scontrino.n("onedriveItemId"),
            .name = scontrino.s("fileName"),
            .path = scontrino.n("onedrivePath"),
            .provider = scontrino.n("provider")};
}

}  // namespace

ScontrinoRow::ScontrinoRow(Rec scontrino, std::function<void()> onChanged,
                           CollegaFileScontrino collegaFile, QWidget* parent)
    : QWidget(parent), scontrino_(std::move(scontrino)), onChanged_(std::move(onChanged)) {
    // A receipt with id 42 is named "scontrino-42", so its row can be found by name among its
    // siblings.
    setObjectName(QStringLiteral("scontrino-") + QString::number(scontrino_.id()));
    setAccessibleName(QStringLiteral("Scontrino del ") + dataIt(scontrino_.n("data")));

    left_ = new QWidget;
    auto* items = new WrapLayout(left_, kGap, 6);
    items->addWidget(new ToneText(
        dataIt(scontrino_.n("data")),
        {.pixelSize = text_size::kBody, .weight = QFont::DemiBold, .wrap = QTextOption::NoWrap}));
    // The category and invoice badges are left out altogether when there is no value, so no empty
    // badge takes up room.
    if (const std::optional<QString> categoria = scontrino_.n("categoria"))
        items->addWidget(new VBadge({.label = *categoria}));
    if (const std::optional<QString> fattura = badgeFattura(scontrino_))
        items->addWidget(new VBadge({.label = *fattura}));
    auto* descrizione = new ToneText(scontrino_.s("descrizione"), {.pixelSize = text_size::kBody,
                                                                   .maxLines = 1,
                                                                   .colour = _rowMuted,
                                                                   .wrap = QTextOption::NoWrap});
    descrizione->setObjectName(QStringLiteral("descrizione"));
    // However long the text, the description stays on one line of at most 360 pixels.
    descrizione->setMaximumWidth(kDescriptionWidth);
    items->addWidget(descrizione);
    if (scontrino::rimborsabile(scontrino_))
        items->addWidget(new VBadgeUi(QStringLiteral("Rimborsabile")));
    else
        items->addWidget(new VBadge({.label = QStringLiteral("Non rimborsabile")}));

    auto* importo = new ToneText(
        // A receipt sent without its amount says so rather than read as nothing spent.
        eur(scontrino_.dblN("importo")),
        {.pixelSize = kAmountSize, .weight = QFont::Bold, .wrap = QTextOption::NoWrap});
    importo->setObjectName(QStringLiteral("importo"));

    // The file button's callbacks hold the row through this guarded pointer, which turns null when
    // the row is destroyed, and test it before they use the row.
    const QPointer<ScontrinoRow> self(this);
    // Every case has to set file_: the member has no default value and the layout below places it.
    // A new action therefore needs its own case here.
    switch (azioneScontrino(scontrino_)) {
        case AzioneScontrino::apriFattura:
            // The invoice id is copied into the callback while the row is built: id 7 leads to
            // "/fatture-acquisto?openId=7". Without a router around the row the press does
            // nothing.
            file_ = new VButton(
                {.onPressed =
                     [self, id = scontrino_.i("fatturaId")] {
                         if (kit::Router* router = self ? kit::Router::of(self) : nullptr)
                             router->go(QStringLiteral("/fatture-acquisto?openId=") +
                                        QString::number(id));
                     },
                 .label = QStringLiteral("Apri la fattura"),
                 .variant = VVariant::outline,
                 .size = VSize::sm});
            break;
        case AzioneScontrino::visualizza:
            file_ = new VButton({.onPressed =
                                     [self] {
                                         if (self)
                                             showDriveFilePreview(self, _fileRef(self->scontrino_));
                                     },
                                 .label = QStringLiteral("Visualizza"),
                                 .icon = lucide::kEye,
                                 .variant = VVariant::outline,
                                 .size = VSize::sm});
            break;
        case AzioneScontrino::collegaFile: {
            // Stays empty when no dialog was supplied, which is what leaves the button disabled.
            // Wrapping an empty collegaFile in the lambda would give a callback that looks usable
            // and throws when pressed.
            std::function<void()> pressed;
            if (collegaFile) {
                pressed = [self, collegaFile] {
                    if (self)
                        collegaFile(self, self->scontrino_, self->onChanged_);
                };
            }
            file_ = new VButton({.onPressed = std::move(pressed),
                                 .label = QStringLiteral("Collega file"),
                                 .icon = lucide::kLink2,
                                 .variant = VVariant::outline,
                                 .size = VSize::sm});
            break;
        }
    }
    // The task returned by _elimina() is dropped on purpose: a QCoro task starts at once and runs
    // to its end without anyone holding it.
    delete_ = new VIconButton({.icon = lucide::kTrash2,
                               .onPressed = [this] { _elimina(); },
                               .tooltip = QStringLiteral("Elimina scontrino"),
                               .size = 30,
                               .iconSize = 16,
                               .destructive = true});
    right_ = Row{spacing(10), Align(Qt::AlignVCenter, importo), Align(Qt::AlignVCenter, file_),
                 Align(Qt::AlignVCenter, delete_)}
                 .build();

    // Keep stores the inner box layout in blocks_ for arrange(). The row starts side by side with
    // stretch 1 on the left block, the same state arrange() restores when it unstacks, so its
    // early return is right from the first resize.
    Column{Keep(blocks_, Row{padding(14, 10), spacing(kGap), Flex(1, left_),
                             Align(Qt::AlignVCenter, right_)})}
        .applyTo(this);
}

// The layout's direction is the only record of the state; there is no separate flag to keep in
// step.
bool ScontrinoRow::isStacked() const {
    return blocks_->direction() == QBoxLayout::TopToBottom;
}

void ScontrinoRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Side by side while both blocks fit on one line at their natural width; else the left block
// wraps across the whole width and the right one stands under it at the end.
void ScontrinoRow::arrange() {
    // The comparison uses natural widths, not current ones. With a left block of 420, the gap of 8
    // and a right block of 250 the row needs 678 pixels: a room of 678 keeps one line, 677 stacks.
    const QMargins margins = blocks_->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const bool stacked =
        left_->sizeHint().width() + blocks_->spacing() + right_->sizeHint().width() > room;
    // Leaves the layout alone unless the state flips, since changing it asks for another layout
    // pass.
    if (stacked == isStacked())
        return;
    blocks_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    blocks_->setAlignment(right_, stacked ? Qt::AlignRight : Qt::AlignVCenter);
    // Stretch acts along the layout's direction: side by side it gives the left block the spare
    // width, but in a stack it would give it spare height, hence 0 there.
    blocks_->setStretchFactor(left_, stacked ? 0 : 1);
}

void ScontrinoRow::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.border, 1.0));
    // The outline is centred on its path, so half a pixel of inset keeps the 1-pixel line inside
    // the widget: in a row 100 wide it runs from 0.5 to 99.5 and covers the outermost pixels
    // whole.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// Asks, deletes, then reports. Each co_await hands control back to the event loop, where the row
// may be destroyed, so whatever is needed afterwards is copied first and the row is used only
// after testing self.
QCoro::Task<> ScontrinoRow::_elimina() {
    const QPointer<ScontrinoRow> self(this);
    // The screen's re-read, kept apart from the row: it runs even when the row has gone.
    const std::function<void()> onChanged = onChanged_;
    const qint64 id = scontrino_.id();
    const bool confirmed = co_await showVConfirm(
        this, QStringLiteral("Elimina"),
        QStringLiteral("Il file viene spostato nel cestino di OneDrive (recuperabile), la riga "
                       "rimossa da Vellutara."),
        QStringLiteral("Eliminare questo scontrino?"), {.destructive = true});
    // Nothing is deleted when the user declines, nor when the row went away while the question was
    // open.
    if (!confirmed || !self)
        co_return;
    // Looked up while the row is known to exist, because the scope is found through it.
    const auto api = kit::ProviderScope::of(this).read(scontriniApiProvider);
    try {
        QCoro::Task<> request = api->elimina(id);
        co_await std::move(request);
    } catch (const std::exception&) {
        if (self)
            toast(self, QStringLiteral("Impossibile eliminare lo scontrino."), {.error = true});
        // A failed request ends here, so onChanged does not run.
        co_return;
    }
    // The message needs the living row, so it comes before onChanged, which may lead to the row
    // being replaced. Nothing after that call may touch the row.
    if (self)
        toast(self, QStringLiteral("Scontrino spostato nel cestino OneDrive."));
    if (onChanged)
        onChanged();
}

}  // namespace vellutara
