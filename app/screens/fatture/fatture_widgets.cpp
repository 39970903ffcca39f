/*
 * Draws the table pieces of the invoice lists and decides what their cells say. Free functions
 * such as scadenzaLook, rinvioLook and sdiLook turn an invoice, and an instant where it matters,
 * into a text and a colour, without touching a widget. The cells build their labels once and leave
 * them blank; setFattura or setBand then pours a look into them, so a row can pass to another
 * invoice without being rebuilt. Header, month band and resting row share one painting path,
 * paintBand, which keeps finished pictures. Theme colours are read while painting or through
 * colour functions, not stored as fixed values.
 */
#include "screens/fatture/fatture_widgets.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "core/cached_picture.h"
#include "core/formatting.h"
#include "core/responsive.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"

#include <QBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vellutara {

using namespace kit::tree;

namespace {

// 432,000,000 ms: five times 24 hours counted from the instant of rejection, not five calendar
// days.
constexpr qint64 kRinvioMs = 5LL * 24 * 60 * 60 * 1000;
constexpr qint64 kHourMs = 60LL * 60 * 1000;
// The limit is included: a due date 7 days away gets a note, one 8 days away does not.
constexpr int kScadenzaSoonDays = 7;
constexpr int kBandTitleSize = 13;
constexpr int kHintSize = 12;

// Draws straight onto the painter with nothing kept, which suits a fill that changes from frame to
// frame.
void traceBand(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
               const QColor& edge) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is one pixel wide and centred on its path; half a pixel of inset keeps the whole
    // stroke inside the rectangle, where it would otherwise be cut at the edges.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = squircle(inner, radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1.0));
    painter.drawPath(shape);
}

// Tracing the rounded outline costs more than the rest of a row; every band of one size and
// colour shares a picture drawn once.
void paintBand(QPainter& painter, const QWidget* widget, const QRect& rect, double radius,
               const QColor& fill, const QColor& edge) {
    // Whatever changes the look must be in the key or go to cachedPicture beside it, as size and
    // pixel ratio do; a property left out would let two different bands share one picture. rgba()
    // carries the alpha, which is the only thing that tells a row at rest from a lit one.
    const QString key =
        QStringLiteral("fatture-band:%1:%2:%3").arg(radius).arg(fill.rgba()).arg(edge.rgba());
    const QPixmap picture =
        cachedPicture(key, rect.size(), widget->devicePixelRatioF(), [&](QPainter& band) {
            // The picture has its own origin, so the band is traced at 0,0 and only the final
            // drawPixmap knows where it belongs.
            traceBand(band, QRectF(QPointF(0, 0), QSizeF(rect.size())), radius, fill, edge);
        });
    painter.drawPixmap(rect.topLeft(), picture);
}

ToneText* oneLine(const QString& text, int pixelSize, QFont::Weight weight,
                  std::function<QColor(const VTokens&)> colour,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new ToneText(text, {.pixelSize = double(pixelSize),
                                      .weight = weight,
                                      .maxLines = 1,
                                      .colour = std::move(colour),
                                      .lines = ToneLines::wholePixel,
                                      .alignment = alignment});
    // Names the label with its first text only. Cells that change their labels later put the full
    // wording in their own accessible name instead.
    label->setAccessibleName(text);
    return label;
}

// The colour is captured by value, so the function can outlive the caller's variable. It ignores
// the theme on purpose of its type: the same colour comes back for any tokens.
std::function<QColor(const VTokens&)> fixedColour(QColor colour) {
    return [colour](const VTokens&) {
        return colour;
    };
}

// A text in a colour of meaning: the shade of it that reads on the glass of the theme.
std::function<QColor(const VTokens&)> meaningInk(QColor colour) {
    // The shade is worked out on each call from the tokens passed in, so one function serves light
    // and dark themes.
    return [colour](const VTokens& tokens) {
        return tone::ink(tokens, colour);
    };
}

}  // namespace

QString nomeMese(int month) {
    static const QStringList kMesi = {
        QStringLiteral("Gennaio"), QStringLiteral("Febbraio"), QStringLiteral("Marzo"),
        QStringLiteral("Aprile"),  QStringLiteral("Maggio"),   QStringLiteral("Giugno"),
        QStringLiteral("Luglio"),  QStringLiteral("Agosto"),   QStringLiteral("Settembre"),
        QStringLiteral("Ottobre"), QStringLiteral("Novembre"), QStringLiteral("Dicembre")};
    // Months count from 1 and the list from 0, hence the check before the subtraction: 0 or 13
    // would index outside the list.
    if (month < 1 || month > 12)
        return QString();
    return kMesi.at(month - 1);
}

// "2025-03" splits into "2025" and "03" and becomes "Marzo 2025". A full date such as "2025-03-14"
// has three parts and is refused, so callers cut it first.
std::optional<QString> meseAnno(const QString& key) {
    // The service writes "2025-03"; anything else (a slash, a thirteenth month, letters) is
    // not a month the App can name.
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() != 2 || parts[0].isEmpty())
        return std::nullopt;
    bool yearOk = false;
    bool monthOk = false;
    parts[0].toInt(&yearOk);
    const int month = parts[1].toInt(&monthOk);
    // The length check refuses "2025-3", which would otherwise parse as March.
    if (!yearOk || !monthOk || parts[1].size() != 2)
        return std::nullopt;
    const QString name = nomeMese(month);
    if (name.isEmpty())
        return std::nullopt;
    // The year goes out as it was written; the parsing above only proves that it is a number.
    return name + QLatin1Char(' ') + parts[0];
}

// TableHeaderRow

TableHeaderRow::TableHeaderRow(QList<TableColumn> columns, int actionsWidth, QString actionsLabel,
                               QWidget* parent)
    : QWidget(parent), phone_(new PhoneObserver(this)) {
    std::vector<Node> row{padding(kAcross, kDown)};
    for (const TableColumn& column : std::as_const(columns)) {
        ToneText* title = oneLine(column.label, kBandTitleSize, QFont::DemiBold, tone::foreground);
        title->setMinimumWidth(column.minWidth);
        row.push_back(Flex(column.flex, title));
    }
    // The actions column has a fixed width and no flex, so the flexible columns share what is left
    // just as they do in rows whose action slots add up to the same width.
    row.push_back(Sized({.width = actionsWidth},
                        oneLine(actionsLabel, kBandTitleSize, QFont::DemiBold, tone::foreground,
                                Qt::AlignRight | Qt::AlignVCenter)));
    Row(row).applyTo(this);
    setAccessibleName(QStringLiteral("Intestazione della tabella"));
    // Sets the state for the window as it is now; the connection below handles later changes.
    setVisible(!phone_->isPhone());
    connect(phone_, &PhoneObserver::phoneChanged, this, [this](bool phone) { setVisible(!phone); });
}

void TableHeaderRow::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    paintBand(painter, this, rect(), kRadius, tokens.bandFill(), tokens.border);
}

// HoverRow

HoverRow::HoverRow(QWidget* row, QStringList labels, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), hover_(new kit::AnimationController(kHoverMs, this)) {
    // A null row gets an empty widget, so content() always has something to return and the layout
    // below something to hold.
    content_ = row ? phoneStack(row, labels) : new QWidget;
    Column{padding(kAcross, kDown), Flex(1, content_)}.applyTo(this);
    setOnTap(std::move(onTap));
    // The whole row is the target, also where no cell stands.
    setCursorShape(Qt::PointingHandCursor);
    setBuilder([this](QPainter& painter, Hoverable& self, bool, bool) {
        const VTokens& tokens = VThemeScope::of(&self);
        // Only the few frames of a hover in motion are traced in place.
        const double t = hover_->value();
        // At 0 and 1 the fill is one of two fixed colours, so the cache needs two pictures for a
        // given size and theme. Caching the values between would add a picture for nearly every
        // frame of every hover.
        if (t > 0.0 && t < 1.0)
            traceBand(painter, QRectF(self.rect()), kRadius, fill(), tokens.border);
        else
            paintBand(painter, &self, self.rect(), kRadius, fill(), tokens.border);
    });
    // The builder reads the animation only when the row is painted, so each new value has to ask
    // for a repaint.
    connect(hover_, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            hover_->forward();
        else
            hover_->reverse();
    });
}

// White at about 7% (0x12 is 18 of 255) on a dark theme and about 45% (0x73 is 115 of 255) on a
// light one.
QColor HoverRow::restFill(bool dark) {
    return dark ? QColor::fromRgba(0x12FFFFFF) : QColor::fromRgba(0x73FFFFFF);
}

QColor HoverRow::hoverFill(bool dark) {
    return dark ? QColor::fromRgba(0x24FFFFFF) : withOpacity(Qt::white, 0.7);
}

double HoverRow::hoverValue() const {
    return hover_->value();
}

QColor HoverRow::fill() const {
    const bool dark = VThemeScope::of(const_cast<HoverRow*>(this)).isDark;
    const QColor rest = restFill(dark);
    const QColor lit = hoverFill(dark);
    const double t = hover_->value();
    // Both ends are white, so only the alpha moves.
    QColor colour = rest;
    colour.setAlphaF(float(rest.alphaF() + (lit.alphaF() - rest.alphaF()) * t));
    return colour;
}

// IconBtn

IconBtn::IconBtn(char32_t icon, QString tooltip, std::function<void()> onTap,
                 std::optional<QColor> colour, QWidget* parent)
    : VIconButton({.icon = icon,
                   .onPressed = std::move(onTap),
                   .tooltip = std::move(tooltip),
                   .size = 30.0,
                   .iconSize = 16.0,
                   .color = colour ? std::function<QColor(const VTokens&)>(fixedColour(*colour))
                                   : std::function<QColor(const VTokens&)>(),
                   .destructive = colour && colour->rgba() == fatture_colours::kRosso},
                  parent) {}

// Slot

Slot::Slot(int width, QWidget* child, QWidget* parent) : QWidget(parent) {
    setFixedWidth(width);
    // The spacer takes the spare width and pushes the child to the right edge.
    Row{Spacer(), child ? Align(Qt::AlignVCenter, child) : Node()}.applyTo(this);
}

// GroupBand

QString periodoGroupKey(const Fattura& fattura) {
    // "2025-03-14" gives "2025-03". The length is checked but not the form, so a malformed start
    // makes a group of its own, which periodoGroupLabel shows by its raw key.
    if (!fattura.periodoInizio || fattura.periodoInizio->size() < 7)
        return QStringLiteral("none");
    return fattura.periodoInizio->left(7);
}

QString periodoGroupLabel(const QString& key) {
    if (key == QLatin1String("none"))
        return QStringLiteral("Senza periodo di lavori");
    return meseAnno(key).value_or(key);
}

GroupBand::GroupBand(const QString& label, const QString& summary, bool rowsAbove, QWidget* parent)
    : QWidget(parent) {
    // The band is an inner widget so that the gap above it can be a margin of the outer layout,
    // outside the painted box.
    band_ = new QWidget;
    label_ = oneLine(QString(), kBandTitleSize, QFont::Bold, tone::foreground);
    summary_ = oneLine(QString(), kBandTitleSize, QFont::Normal, [](const VTokens& tokens) {
        return withOpacity(tokens.foreground, kSummaryOpacity);
    });
    Row{padding(TableHeaderRow::kAcross, TableHeaderRow::kDown), spacing(10), label_,
        Flex(1, summary_)}
        .applyTo(band_);
    Column{band_}.applyTo(this);
    setBand(label, summary, rowsAbove);
}

void GroupBand::setBand(const QString& label, const QString& summary, bool rowsAbove) {
    label_->setText(label);
    summary_->setText(summary);
    // The gap changes with the position: the same widget may open the list, with no gap, and later
    // stand below other rows, with 14 pixels.
    layout()->setContentsMargins(0, rowsAbove ? kGapAbove : 0, 0, 0);
    setAccessibleName(summary.isEmpty() ? label : label + QStringLiteral(" · ") + summary);
}

void GroupBand::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    // Paints over the inner widget's area only. Using rect() here would fill the gap as well.
    paintBand(painter, this, band_->geometry(), kRadius, tokens.bandFill(), tokens.border);
}

// SdiBadge

std::optional<SdiLook> sdiLook(const std::optional<QString>& state) {
    if (!state || state->isEmpty())
        return std::nullopt;
    const QString upper = state->toUpper();
    using namespace fatture_colours;
    if (upper == QLatin1String("NEW"))
        return SdiLook{QStringLiteral("In invio"), QColor::fromRgba(kArdesia), false};
    if (upper == QLatin1String("SENT"))
        return SdiLook{QStringLiteral("Inviata allo SdI"), QColor::fromRgba(kArdesia), false};
    if (upper == QLatin1String("DONE"))
        return SdiLook{QStringLiteral("Consegnata"), QColor::fromRgba(kVerde), true};
    if (upper == QLatin1String("RECEIVED"))
        return SdiLook{QStringLiteral("Ricevuta"), QColor::fromRgba(kVerde), true};
    if (upper == QLatin1String("ERROR"))
        return SdiLook{QStringLiteral("Errore SdI"), QColor::fromRgba(kRosso), true};
    // Returns the state in its original spelling, not the upper-case copy used for comparing.
    return SdiLook{*state, QColor::fromRgba(kGrigioBlu), false};
}

VBadge* sdiBadge(const std::optional<QString>& state) {
    const std::optional<SdiLook> look = sdiLook(state);
    if (!look)
        return nullptr;
    // The badge has no parent yet; the caller must place it in a layout or delete it.
    auto* badge = new VBadge({.label = look->text, .color = look->colour, .solid = look->solid});
    badge->setAccessibleName(look->text);
    return badge;
}

// ScadenzaCell

ScadenzaLook scadenzaLook(const Fattura& fattura, const QDate& today) {
    // Each early return leaves the defaults in place: a muted date and no note.
    ScadenzaLook look;
    if (!fattura.dataScadenza) {
        look.data = QStringLiteral("—");
        return look;
    }
    look.data = dataIt(fattura.dataScadenza);
    if (!fattura.daIncassare())
        return look;
    // Only the first ten characters are read, so a date followed by a time still parses.
    const QDate due = QDate::fromString(fattura.dataScadenza->left(10), Qt::ISODate);
    if (!due.isValid())
        return look;
    // Positive while the date lies ahead. Seen on 10 March, a due date of 14 March gives 4, "scade
    // tra 4 gg", and 7 March gives -3, "scaduta da 3 gg".
    const qint64 days = today.daysTo(due);
    if (days > kScadenzaSoonDays)
        return look;
    look.dataMuted = false;
    if (days < 0) {
        look.nota = QStringLiteral("scaduta da %1 gg").arg(-days);
        look.notaColour = QColor::fromRgba(fatture_colours::kRosso);
    } else if (days == 0) {
        look.nota = QStringLiteral("scade oggi");
        look.notaColour = QColor::fromRgba(fatture_colours::kAmbra);
    } else {
        look.nota = QStringLiteral("scade tra %1 gg").arg(days);
        look.notaColour = QColor::fromRgba(fatture_colours::kAmbra);
    }
    return look;
}

ScadenzaCell::ScadenzaCell(const Fattura& fattura, QDate today, QWidget* parent) : QWidget(parent) {
    data_ = oneLine(QString(), kBandTitleSize, QFont::Normal, tone::muted);
    nota_ = oneLine(QString(), kHintSize, QFont::DemiBold, tone::muted);
    Column{spacing(1), data_, nota_}.applyTo(this);
    setFattura(fattura, today);
}

int ScadenzaCell::widestNote() {
    // A cell whose note counts three digits of days, the most a note shows whole.
    Fattura fattura;
    fattura.stato = QStringLiteral("emessa");
    // Read once and used both for the due date and for the cell, so the note counts exactly 999
    // days even if midnight passes in between.
    const QDate today = QDate::currentDate();
    fattura.dataScadenza = today.addDays(-999).toString(Qt::ISODate);
    const ScadenzaCell cell(fattura, today);
    // Date and note stand one above the other, so the wider of the two sets the width.
    return std::max(cell.data_->sizeHint().width(), cell.nota_->sizeHint().width());
}

void ScadenzaCell::setFattura(const Fattura& fattura, QDate today) {
    show(scadenzaLook(fattura, today.isValid() ? today : QDate::currentDate()));
}

void ScadenzaCell::show(ScadenzaLook look) {
    // look_ starts with default values that no label has been given yet, so the first call sets
    // the colours without trusting the comparison.
    const bool first = !shown_;
    shown_ = true;
    if (first || look.dataMuted != look_.dataMuted) {
        ToneTextOptions options = data_->options();
        options.colour = look.dataMuted ? tone::muted : tone::foreground;
        data_->setOptions(std::move(options));
    }
    // An empty note is about to be hidden, so its colour is left alone. Its look is stored with an
    // invalid colour, which makes the next real note set its colour again.
    if (!look.nota.isEmpty() && (first || look.notaColour != look_.notaColour)) {
        ToneTextOptions options = nota_->options();
        options.colour = meaningInk(look.notaColour);
        nota_->setOptions(std::move(options));
    }
    data_->setText(look.data);
    nota_->setText(look.nota);
    // Hidden, the note takes no line, so a cell without one keeps the date alone.
    nota_->setVisible(!look.nota.isEmpty());
    setAccessibleName(look.nota.isEmpty() ? look.data : look.data + QLatin1Char(' ') + look.nota);
    // Comes last, because the comparisons above need the old look and the move empties the new
    // one.
    look_ = std::move(look);
}

// RinvioHint

RinvioLook rinvioLook(const Fattura& fattura, qint64 nowMs) {
    // The fallback matters for invoices without a recorded state instant. Both values must be
    // epoch milliseconds, like nowMs, for the subtraction below to hold.
    const qint64 rifiuto = fattura.sdiStateAt.value_or(fattura.updatedAt);
    const qint64 termine = rifiuto + kRinvioMs;
    // Past the deadline the whole hours left can still round up to "0 gg" for a day; the
    // invoice can no longer be sent again under its number, so it says so.
    if (nowMs > termine) {
        return {QStringLiteral("termine di rinvio scaduto"),
                QColor::fromRgba(fatture_colours::kRosso)};
    }
    const qint64 ore = (termine - nowMs) / kHourMs;
    // Adding 23 before the whole division rounds up: 120 hours left give 143 / 24 = 5 days, 25
    // hours give 2 and 24 give 1.
    const qint64 giorni = (ore + 23) / 24;
    return {QStringLiteral("rinvio possibile ancora %1 gg").arg(giorni),
            QColor::fromRgba(fatture_colours::kAmbra)};
}

RinvioHint::RinvioHint(const Fattura& fattura, std::optional<qint64> nowMs, QWidget* parent)
    : QWidget(parent) {
    // In the narrow state column the hint takes a second line rather than being cut.
    text_ = new ToneText(QString(), {.pixelSize = double(kHintSize),
                                     .weight = QFont::DemiBold,
                                     .maxLines = 2,
                                     .colour = tone::muted,
                                     .lines = ToneLines::wholePixel,
                                     .wrap = QTextOption::WordWrap});
    Row{text_}.applyTo(this);
    setFattura(fattura, nowMs);
}

void RinvioHint::setFattura(const Fattura& fattura, std::optional<qint64> nowMs) {
    show(rinvioLook(fattura, nowMs.value_or(QDateTime::currentMSecsSinceEpoch())));
}

void RinvioHint::show(RinvioLook look) {
    // A new hint holds an invalid colour, so its first look sets the ink; after that only a change
    // between amber and red does.
    if (look.colour != look_.colour || !look_.colour.isValid()) {
        ToneTextOptions options = text_->options();
        options.colour = meaningInk(look.colour);
        text_->setOptions(std::move(options));
    }
    text_->setText(look.text);
    setAccessibleName(look.text);
    look_ = std::move(look);
}

// StatoCell

namespace {

VBadgeOptions statoBadgeLook(const Fattura& fattura, bool acquisto) {
    const bool chiusa = fattura.stato == u"incassata" || fattura.stato == u"pagata";
    QString label;
    // Only the closing state of the page's own kind changes the wording. Any other state, an empty
    // one included, falls back to "Ricevuta" for purchases or "Emessa" for sales.
    if (acquisto)
        label = fattura.stato == u"pagata" ? QStringLiteral("Pagata") : QStringLiteral("Ricevuta");
    else
        label =
            fattura.stato == u"incassata" ? QStringLiteral("Incassata") : QStringLiteral("Emessa");
    return {.label = label,
            .color = QColor::fromRgba(chiusa ? fatture_colours::kVerde : fatture_colours::kArdesia),
            .solid = chiusa};
}

// A badge says one thing for its whole life: a row that needs another look puts a new badge
// in the old one's place (a handful of states, so this is rare while scrolling), and keeps it
// when the look is the same.
void restyle(QWidget* cell, VBadge*& badge, VBadgeOptions look, bool shown) {
    // This reference points into the badge that may be deleted below, so it must not be read past
    // the comparison. The badge itself must not be null, which is why the cell starts with blank
    // ones.
    const VBadgeOptions& now = badge->options();
    if (now.label != look.label || now.color != look.color || now.solid != look.solid) {
        auto* next = new VBadge(std::move(look));
        // replaceWidget hands back the old layout item, which the caller then owns, and leaves the
        // old badge alive as a child of the cell; both need deleting. The badge parameter is a
        // reference, so the cell's member follows to the new one, but a pointer taken earlier from
        // statoBadge() or sdiStateBadge() does not: fetch it again after setFattura.
        delete cell->layout()->replaceWidget(badge, next);
        delete badge;
        badge = next;
    }
    // Needed even when the look is unchanged, since an earlier invoice may have left this badge
    // hidden.
    badge->setVisible(shown);
}

}  // namespace

StatoCell::StatoCell(bool acquisto, QWidget* parent)
    : QWidget(parent),
      acquisto_(acquisto),
      stato_(new VBadge({})),
      sdi_(new VBadge({})),
      rinvio_(new RinvioHint(Fattura{})) {
    // Each badge keeps its own width at the left, as a row of its own would.
    Column{spacing(kSpacing), Align(Qt::AlignLeft, stato_), Align(Qt::AlignLeft, sdi_), rinvio_}
        .applyTo(this);
    // Both wait hidden until setFattura finds something for them to say.
    sdi_->hide();
    rinvio_->hide();
}

int StatoCell::widestKnownBadge(bool acquisto) {
    QStringList labels;
    for (const char* stato : {"emessa", "incassata", "ricevuta", "pagata"}) {
        Fattura fattura;
        fattura.stato = QString::fromLatin1(stato);
        labels << statoBadgeLook(fattura, acquisto).label;
    }
    // All five are states sdiLook knows, so the result can be read without a check. A code added
    // there belongs in this list too, or the column may come out too narrow for it.
    for (const char* state : {"NEW", "SENT", "DONE", "RECEIVED", "ERROR"})
        labels << sdiLook(QString::fromLatin1(state))->text;
    int widest = 0;
    // The label alone is measured, on badges that are never shown.
    for (const QString& label : std::as_const(labels))
        widest = std::max(widest, VBadge({.label = label}).sizeHint().width());
    return widest;
}

void StatoCell::setFattura(const Fattura& fattura, std::optional<qint64> nowMs) {
    restyle(this, stato_, statoBadgeLook(fattura, acquisto_), true);
    if (const std::optional<SdiLook> sdi = sdiLook(fattura.sdiState))
        restyle(this, sdi_, {.label = sdi->text, .color = sdi->colour, .solid = sdi->solid}, true);
    else
        sdi_->hide();
    // Purchases never get the hint: resending concerns only invoices issued from here.
    const bool rinvio = !acquisto_ && fattura.sdiState == QStringLiteral("ERROR");
    // A hint about to be hidden keeps its old text, which is replaced before it shows again.
    if (rinvio)
        rinvio_->setFattura(fattura, nowMs);
    rinvio_->setVisible(rinvio);
}

}  // namespace vellutara
