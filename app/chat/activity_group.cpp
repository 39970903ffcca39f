/*
 * Shows the technical side of a chat turn: a pill that unfolds into one card per message, and a
 * live status row with moving dots and a count of seconds. Binding a group picks its open state
 * from a memory object shared with the caller, then builds the cards when they are first needed. A
 * card's change of height travels upwards by signals, from the collapsible through its item to the
 * group, which places its children by hand and tells its own parent. Height queries and placement
 * share the same measuring helpers, so they have to change together.
 */
#include "chat/activity_group.h"

#include "controls/v_selectable.h"

#include "chat/chat_colours.h"
#include "chat/message_processor.h"
#include "controls/accessible_role.h"
#include "controls/brand_icon_tile.h"
#include "controls/field_box_look.h"
#include "controls/hoverable.h"
#include "controls/lucide_glyph.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/tone_text.h"
#include "controls/v_spinner.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/clock_timer.h"
#include "kit/easing.h"
#include "kit/elided_line.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

namespace colours = chat_colours;

// The row: at most 70 % of the window, kept within 280..760, and 14 px above the next row.
constexpr double kWidthShare = 0.7;
constexpr int kMinRowWidth = 280;
constexpr int kMaxRowWidth = 760;
constexpr int kRowGap = 14;

// The pill.
constexpr int kPillHeight = 28;
constexpr int kPillPadding = 10;
constexpr int kPillGap = 6;
constexpr double kPillIcon = 13;
constexpr int kPillText = 12;
constexpr double kPillSpinner = 12;
constexpr double kPillExpand = 12;
constexpr int kHoverMs = 140;

// The rule beside the cards: 8 px in from the pill's left edge and 8 px below it, the cards
// 12 px right of it.
constexpr int kRuleX = 8;
constexpr int kRuleWidth = 2;
constexpr int kRuleGap = 8;
// Comes to 8 + 2 + 12 = 22 px, which is taken off the row's width both when the cards are measured
// and when they are placed.
constexpr int kCardsX = kRuleX + kRuleWidth + 12;

// Cards.
constexpr double kCardRadius = 14;
// The gap under a card belongs to the card's own widget: the layouts and heights include it and
// the painting leaves it empty, so cards can be stacked with no spacing between them.
constexpr int kCardBelow = 8;
constexpr int kCardPadding = 10;
constexpr double kCardIcon = 13;
constexpr int kCardTitle = 12;
constexpr int kIconGap = 7;  // so the tool's raw name sits 20 px in, under the title
// Used above the title row and again below it, so a collapsible's header is 8 + 20 + 8 = 36 px
// high.
constexpr int kCollapsibleTop = 8;
constexpr int kCollapsibleRow = 20;
constexpr int kCollapsibleBodyGap = 6;
constexpr double kBadgeHeight = 18;
constexpr int kBadgePadding = 7;
constexpr int kBadgeTextSize = 11;
constexpr double kCollapsibleExpand = 14;
constexpr int kBodyText = 12;
constexpr double kBodyLineHeight = 1.4;
constexpr double kPlanRadius = 10;

// The live status.
constexpr double kAvatar = 34;
constexpr int kAvatarGap = 14;
constexpr double kStatusRadius = 18;
constexpr int kStatusPaddingX = 16;
constexpr int kStatusPaddingY = 12;
constexpr int kStatusBelow = 22;
constexpr double kDot = 7;
constexpr double kDotGap = 4;
constexpr double kDotRise = 4;
constexpr int kDotsToHeadline = 12;
constexpr int kHeadlineToElapsed = 10;
constexpr int kDetailGap = 6;
constexpr int kHeadlineSize = 14;
constexpr int kHeadlineLines = 2;
constexpr int kElapsedSize = 12;
constexpr int kDetailSize = 12;
constexpr double kDetailLineHeight = 1.35;
constexpr int kDetailLines = 3;
constexpr int kWaveMs = 1300;
constexpr int kHeadlineChangeMs = 200;
constexpr int kSecondMs = 1000;

// fromRgba keeps the alpha byte, which QColor's plain constructor from a QRgb would drop.
QColor kindColour(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

int rowWidthFor(const QWidget* row, int width) {
    const QWidget* top = row->window();
    // A row that is its own window, as before it has a parent, has no outer window to take a share
    // of, so the given width stands in for it.
    const int windowWidth = top && top != row ? top->width() : width;
    const int cap =
        std::clamp(int(std::lround(windowWidth * kWidthShare)), kMinRowWidth, kMaxRowWidth);
    // The offered width wins over the lower bound, so a row does not outgrow its parent. In a 1000
    // px window the cap is 700, and a row offered 900 gets 700; in a 300 px window the share of
    // 210 is raised to 280, but a row offered 250 still gets 250.
    return std::max(0, std::min(width, cap));
}

QFont monospaceFont(int pixels, bool italic = false) {
    QFont font(monospaceFamily());
    font.setPixelSize(pixels);
    font.setItalic(italic);
    return font;
}

void paintSurface(QPainter& painter, const QRectF& box, double radius, const QColor& fill,
                  const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
    // box, where the widget's edge cannot cut it.
    painter.drawPath(squircle(box.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    painter.restore();
}

// The expand icon, turned by `turn` half turns about its centre.
void paintExpand(QPainter& painter, const QRectF& box, double size, const QColor& colour,
                 double turn) {
    painter.save();
    // Painter transforms reach the drawn shape in reverse order: the box's centre goes to the
    // origin, is turned there and goes back. A turn of 0 points the chevron down, 0.5 sideways and
    // 1 up.
    painter.translate(box.center());
    painter.rotate(180.0 * turn);
    painter.translate(-box.center());
    paintLucide(painter, box, lucide::kChevronDown, size, colour);
    painter.restore();
}

// A spring that shows `value` at once: a row's widget given another row's memory must not
// play the other row's opening.
void jumpTo(SpringValue*& spring, double value, QObject* owner,
            const std::function<void()>& onChange) {
    // Deleting the old spring also drops its connections, so a motion still running cannot call
    // back. The pointer must be null or own a spring. The new one is connected after it is made,
    // so the starting value does not reach `onChange` and the caller has to lay out by itself
    // where that matters.
    delete spring;
    spring = new SpringValue(value, VSpring::smooth, owner);
    QObject::connect(spring, &SpringValue::valueChanged, owner, onChange);
}

// The text of a body, laid out as the selectable view lays it out: monospace, lines 1.4 times
// the size, wrapping anywhere a word is too long for the card.
std::unique_ptr<QTextDocument> bodyDocument(const QString& text, bool italic) {
    auto document = std::make_unique<QTextDocument>();
    // The default document margin would shift the text and add to every measured height.
    document->setDocumentMargin(0);
    document->setDefaultFont(monospaceFont(kBodyText, italic));
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPlainText(text);
    // The line height is a format of the blocks that setPlainText makes, so it is merged once the
    // text is in. Proportional heights are in per cent, so 1.4 becomes 140.
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(kBodyLineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    return document;
}

// A read-only view of a body text, selectable with the App's copy menu.
class SelectableBody final : public QTextEdit {
public:
    SelectableBody(std::unique_ptr<QTextDocument> document, QWidget* parent) : QTextEdit(parent) {
        // Owned as a child, so it goes with the view.
        QTextDocument* text = document.release();
        text->setParent(this);
        setDocument(text);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        // Collapsible gives this view the full height of its text and cuts it off with a parent
        // widget. A scroll bar would take some of the width and wrap the text differently from
        // what was measured.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        // Has to match the wrap mode in bodyDocument, or the lines shown would differ from those
        // counted for the height.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::ClickFocus);
        VThemeScope::watch(this, [this] { restyle(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        restyle();
        QTextEdit::showEvent(event);
    }

private:
    void restyle() {
        const VTokens& tokens = VThemeX::v(this);
        QPalette colours = palette();
        const QColor ink = tokens.mutedForeground;
        // With the ink and the highlight already in place there is nothing to do, so showing the
        // view again costs no palette change and no repaint.
        if (colours.color(QPalette::Text) == ink &&
            colours.color(QPalette::Highlight) == tokens.primary)
            return;
        colours.setColor(QPalette::Text, ink);
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Highlight, tokens.primary);
        colours.setColor(QPalette::HighlightedText, tokens.primaryForeground);
        setPalette(colours);
        viewport()->update();
    }
};

QWidget* selectableBody(const QString& text, bool italic, QWidget* parent) {
    auto* body = new SelectableBody(bodyDocument(text, italic), parent);
    VSelectable::attach(body);
    return body;
}

// The lines `text` takes in `width`, at most `maxLines`, the last one allowed cut with "…".
QStringList clampedLines(const QString& text, const QFont& font, double width, int maxLines) {
    QString prepared = text;
    // A QTextLayout holds a single paragraph and breaks at line separators, so newlines are turned
    // into those first.
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        const int end = line.textStart() + line.textLength();
        // On the last line allowed, text left over means a cut. Everything from this line's start
        // is then elided as one line, so the ellipsis stands for all that follows. A text that
        // ends exactly here has `end` equal to its size and stays whole.
        if (int(lines.size()) == maxLines - 1 && end < prepared.size()) {
            QString rest = prepared.mid(line.textStart());
            // The remainder is drawn as a single line, so its breaks become spaces.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(kit::elidedLine(QFontMetricsF(font), rest, Qt::ElideRight, width));
            break;
        }
        QString piece = prepared.mid(line.textStart(), line.textLength());
        // A line's range includes the separator that ended it, which must not reach drawText.
        piece.remove(QChar::LineSeparator);
        lines.append(piece);
    }
    layout.endLayout();
    return lines;
}

QString todoCountLine(const std::vector<TodoItem>& todos) {
    // Statuses other than "completed" count towards the total alone, and an empty list reads "0 of
    // 0 completed".
    const auto done = std::count_if(todos.begin(), todos.end(), [](const TodoItem& todo) {
        return todo.status == QStringLiteral("completed");
    });
    return QStringLiteral("%1 of %2 completed").arg(done).arg(todos.size());
}

ToneText* cardText(const QString& text, ToneTextOptions options) {
    auto* label = new ToneText(text, std::move(options));
    // Lets clicks on the words go to the widget behind them. The label is made without a parent
    // and gets one from the layout it is put in.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

std::function<QColor(const VTokens&)> fixedColour(QRgb rgb) {
    // Takes the tokens to fit the signature that the glyphs and texts expect, and ignores them:
    // the colour stays the same in both themes.
    return [rgb](const VTokens&) {
        return QColor::fromRgba(rgb);
    };
}

// A todo's words in their colour of meaning: the shade of it that reads in the theme.
std::function<QColor(const VTokens&)> todoInk(QRgb rgb) {
    return [rgb](const VTokens& tokens) {
        return tone::ink(tokens, QColor::fromRgba(rgb));
    };
}

QColor mutedText(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The icon and title row that opens every plain card.
QLayout* cardHeader(QRgb colour, char32_t icon, const QString& title) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kIconGap);
    // Aligned to the top so that the icon stays beside the first line when the title is taller
    // than it.
    row->addWidget(new LucideGlyph(icon, kCardIcon, fixedColour(colour)), 0, Qt::AlignTop);
    row->addWidget(
        cardText(title, {.pixelSize = kCardTitle, .weight = QFont::DemiBold, .lineHeight = 1.3}),
        1);
    return row;
}

QVBoxLayout* cardColumn(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    // The card around the content supplies the padding, and the gaps between parts are added one
    // by one, so the layout's own margins and spacing must be zero.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QWidget* toolContent(const ToolMsg& tool) {
    auto* content = new QWidget;
    QVBoxLayout* column = cardColumn(content);
    column->addLayout(cardHeader(colours::kActivityGreen, lucide::kHammer, tool.title));
    // A tool without a raw name gets neither the second line nor the gap above it.
    if (!tool.name.isEmpty()) {
        column->addSpacing(2);
        auto* name = cardText(tool.name,
                              {.pixelSize = 11, .colour = mutedText, .family = monospaceFamily()});
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(kCardIcon + kIconGap, 0, 0, 0);
        indented->addWidget(name);
        column->addLayout(indented);
    }
    return content;
}

// The plan text on a box tinted with the kind's colour.
class TintBox final : public QWidget {
public:
    TintBox(QColor tint, QWidget* child) : tint_(tint) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
        // Adding the child to the layout makes this box its parent, so the box deletes it.
        column->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tint_, 0.10));
        painter.drawPath(squircle(QRectF(rect()), kPlanRadius));
    }

private:
    QColor tint_;
};

QWidget* planContent(const PlanMsg& plan) {
    auto* content = new QWidget;
    QVBoxLayout* column = cardColumn(content);
    column->addLayout(
        cardHeader(colours::kActivityBlue, lucide::kFileText, QStringLiteral("Ready to code?")));
    column->addSpacing(8);
    column->addWidget(new TintBox(
        kindColour(colours::kActivityBlue),
        cardText(plan.plan,
                 {.pixelSize = 13, .lineHeight = kBodyLineHeight, .family = monospaceFamily()})));
    return content;
}

struct TodoLook {
    char32_t icon;
    std::function<QColor(const VTokens&)> iconColour;
    std::function<QColor(const VTokens&)> textColour;
};

TodoLook todoLook(const QString& status) {
    if (status == QStringLiteral("completed"))
        return {lucide::kCheckCircle2, fixedColour(colours::kTodoDoneIcon),
                todoInk(colours::kTodoDoneText)};
    if (status == QStringLiteral("in_progress"))
        return {lucide::kRefreshCw, fixedColour(colours::kTodoActiveIcon),
                todoInk(colours::kTodoActiveText)};
    // The fallback for every other status, an empty or unknown one included.
    return {lucide::kHistory, mutedText, mutedText};
}

QWidget* todoContent(const TodoMsg& todo) {
    auto* content = new QWidget;
    QVBoxLayout* column = cardColumn(content);
    column->addLayout(cardHeader(colours::kActivityAmber, lucide::kFileText,
                                 QStringLiteral("Todo List Updated")));
    column->addSpacing(8);
    for (const TodoItem& entry : todo.todos) {
        const TodoLook look = todoLook(entry.status);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new LucideGlyph(look.icon, 14, look.iconColour), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(cardText(entry.content,
                                  {.pixelSize = 13, .lineHeight = 1.3, .colour = look.textColour}));
        // Only the entry in progress has a second line, which gives its active form in small
        // italics.
        if (entry.status == QStringLiteral("in_progress")) {
            auto* active = new QLabel(entry.activeForm);
            // QLabel would otherwise guess the format, and text that looks like markup would be
            // shown as rich text.
            active->setTextFormat(Qt::PlainText);
            active->setWordWrap(true);
            QFont font = interFont(11);
            font.setItalic(true);
            active->setFont(font);
            followTokens(active, [active](const VTokens& tokens) {
                QPalette ink = active->palette();
                // QLabel draws its text in the palette's WindowText, so the ink is set there,
                // starting from the label's present palette to keep its other colours.
                ink.setColor(QPalette::WindowText,
                             tone::ink(tokens, kindColour(colours::kTodoActiveForm)));
                active->setPalette(ink);
            });
            texts->addWidget(active);
        }
        line->addLayout(texts, 1);
        column->addLayout(line);
        column->addSpacing(5);
    }
    // Each entry already leaves 5 px below it, so the count sits 6 px under the last one.
    column->addSpacing(1);
    column->addWidget(cardText(todoCountLine(todo.todos),
                               {.pixelSize = 11, .colour = todoInk(colours::kTodoCount)}));
    return content;
}

}  // namespace

// Card

Card::Card(QColor colour, QWidget* content, QWidget* parent) : QWidget(parent), colour_(colour) {
    auto* column = new QVBoxLayout(this);
    // The bottom margin is 10 + 8 = 18 px: the padding inside the box and then the empty strip
    // below it, which paintEvent takes off again.
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding + kCardBelow);
    column->addWidget(content);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()).adjusted(0, 0, 0, -kCardBelow), kCardRadius,
                 withOpacity(colour_, 0.12), withOpacity(colour_, 0.30));
}

// Collapsible

struct Collapsible::Private {
    CollapsibleOptions options;
    // A body of nothing but white space counts as none; then there is no view, no chevron and no
    // tap.
    bool hasBody = false;
    bool open = false;
    Hoverable* header = nullptr;
    QWidget* clip = nullptr;  // shows the body's top while the height springs
    QWidget* text = nullptr;
    SpringValue* spring = nullptr;

    // One measurement of the body. `width` is the text's width, not the card's, and its -1 matches
    // no real width, so the first query measures. `whole` is the full height and `cut` the height
    // when closed; they are equal when the body has no more lines than a closed card shows.
    struct Measure {
        int width = -1;
        int lines = 0;
        int whole = 0;
        int cut = 0;
    };
    // Filled in by const height queries. One entry is enough, as the body and its style are fixed
    // at construction and only the width can vary.
    mutable Measure measure;

    const Measure& measured(int width) const {
        const int textWidth = std::max(1, width - 2 * kCardPadding);
        if (measure.width == textWidth)
            return measure;
        // Starts from a fresh value, so the count of lines begins at zero again for the new width.
        measure = {.width = textWidth};
        const std::unique_ptr<QTextDocument> document = bodyDocument(options.body, options.italic);
        document->setTextWidth(textWidth);
        // Asking for the size completes the layout, so the lines read below are final. Rounding up
        // keeps a fraction of a pixel from being cut off the last line.
        measure.whole = int(std::ceil(document->size().height()));
        measure.cut = measure.whole;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            const QRectF blockBox = document->documentLayout()->blockBoundingRect(block);
            for (int i = 0; i < layout->lineCount(); ++i) {
                // The line with index kClosedLines is the first one hidden, and its top is where
                // the closed body ends. If kClosedLines were 3, that would be the top of the
                // fourth line. The block's top is in the document's coordinates and the line's y
                // in the block's, hence the sum. Counting goes on to the end, since `lines` is the
                // total.
                if (measure.lines == kClosedLines)
                    measure.cut = int(std::ceil(blockBox.top() + layout->lineAt(i).y()));
                ++measure.lines;
            }
        }
        return measure;
    }
};

Collapsible::Collapsible(CollapsibleOptions options, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    d->options = std::move(options);
    d->hasBody = !d->options.body.trimmed().isEmpty();
    // A card without a body cannot be open, whatever the options say.
    d->open = d->hasBody && d->options.open;

    d->header = new Hoverable(this);
    d->header->setAccessibleName(d->options.title);
    // Reads the options and the spring each time it is called, so a repaint is all that is needed
    // to show a new turn of the chevron.
    d->header->setBuilder([this](QPainter& painter, Hoverable& surface, bool, bool) {
        const VTokens& tokens = VThemeX::v(&surface);
        painter.setRenderHint(QPainter::Antialiasing);
        const double rowTop = kCollapsibleTop;
        const QRectF row(kCardPadding, rowTop, surface.width() - 2 * kCardPadding, kCollapsibleRow);
        double x = row.left();
        paintLucide(painter, QRectF(x, row.top(), kCardIcon, row.height()), d->options.icon,
                    kCardIcon, d->options.colour);
        x += kCardIcon + kIconGap;
        // The chevron's 14 px and an 8 px gap, or nothing when there is no body to open.
        const double expandRoom = d->hasBody ? kCollapsibleExpand + 8 : 0;
        const double room = row.right() - expandRoom - x;

        const QFont titleFont = interFont(kCardTitle, QFont::DemiBold);
        const QFontMetricsF titleMetrics(titleFont);
        const QString title = kit::elidedLine(titleMetrics, d->options.title, Qt::ElideRight, room);
        painter.setFont(titleFont);
        painter.setPen(tokens.foreground);
        painter.drawText(QRectF(x, row.top(), room, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title);
        x += titleMetrics.horizontalAdvance(title) + 8;

        // The title takes the room first and the badge gets what is left. In a header 300 px wide
        // the row runs from 10 to 290 and the title starts at 30. A title of 80 px moves x to 118,
        // which leaves 290 - 22 - 118 - 14 = 136 px for the badge's text. With 12 px or less the
        // badge is left out, not squeezed to an ellipsis.
        const double badgeRoom = row.right() - expandRoom - x - 2 * kBadgePadding;
        if (!d->options.badge.isEmpty() && badgeRoom > 12) {
            const QFont badgeFont = interFont(kBadgeTextSize);
            const QFontMetricsF badgeMetrics(badgeFont);
            const QString badge =
                kit::elidedLine(badgeMetrics, d->options.badge, Qt::ElideRight, badgeRoom);
            const QRectF pill(x, row.center().y() - kBadgeHeight / 2,
                              badgeMetrics.horizontalAdvance(badge) + 2 * kBadgePadding,
                              kBadgeHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(d->options.colour, 0.20));
            painter.drawRoundedRect(pill, kBadgeHeight / 2, kBadgeHeight / 2);
            painter.setFont(badgeFont);
            painter.setPen(tokens.mutedForeground);
            painter.drawText(pill, Qt::AlignCenter, badge);
        }
        if (d->hasBody) {
            const QRectF box(row.right() - kCollapsibleExpand, row.center().y() - 7,
                             kCollapsibleExpand, kCollapsibleExpand);
            paintExpand(painter, box, kCollapsibleExpand, tokens.mutedForeground,
                        d->spring->value());
        }
    });
    if (d->hasBody) {
        // Without a body the header gets no tap handler, so `open` stays false. With one, the
        // state flips at once and the spring follows; the caller is told the new state, not the
        // end of the motion.
        d->header->setOnTap([this] {
            d->open = !d->open;
            d->spring->setTarget(d->open ? 1.0 : 0.0);
            if (d->options.onToggled)
                d->options.onToggled(d->open);
        });
        // The clip's height follows the spring while the text inside keeps its full height, so the
        // text is not wrapped again at each step of the motion.
        d->clip = new QWidget(this);
        d->text = selectableBody(d->options.body, d->options.italic, d->clip);
    }
    // Runs at each step of the spring. updateGeometry alone would not do: the item and the group
    // above place their children without layouts, so they rely on heightChanged to place them
    // anew.
    jumpTo(d->spring, d->open ? 1.0 : 0.0, this, [this] {
        relayout();
        d->header->update();
        updateGeometry();
        Q_EMIT heightChanged();
    });
}

// Defined here, where Private is complete, because the unique pointer needs the full type to
// delete it.
Collapsible::~Collapsible() = default;

bool Collapsible::hasBody() const {
    return d->hasBody;
}

bool Collapsible::isOpen() const {
    return d->open;
}

Hoverable* Collapsible::header() const {
    return d->header;
}

QWidget* Collapsible::bodyText() const {
    // Null when there is no body.
    return d->text;
}

int Collapsible::displayedLines(int width) const {
    // Counts all the lines the body takes at this width, whether or not the card is open.
    return d->hasBody ? d->measured(width).lines : 0;
}

int Collapsible::bodyHeight(int width, bool open) const {
    if (!d->hasBody)
        return 0;
    const Private::Measure& measure = d->measured(width);
    // Gives the two ends of the motion; the height at a given moment lies between them by the
    // spring's value.
    return open ? measure.whole : measure.cut;
}

namespace {

int between(int from, int to, double t) {
    // Straight-line mixing: from 60 to 200 at 0.5 gives 130. A value outside 0..1 goes past the
    // ends, so the callers keep the result from falling below zero.
    return int(std::lround(from + (to - from) * t));
}

}  // namespace

int Collapsible::shownBodyHeight() const {
    if (!d->hasBody)
        return 0;
    // Uses the widget's present width, for placing. heightForWidth does the same sum for a width
    // it is asked about, which may not be the present one.
    return std::max(
        0, between(bodyHeight(width(), false), bodyHeight(width(), true), d->spring->value()));
}

int Collapsible::heightForWidth(int width) const {
    const int top = kCollapsibleTop + kCollapsibleRow;
    // Without a body the height is 28 + 8 + 8 = 44 px, the last 8 being the gap below the box.
    // With one, a closed body of 51 px gives 28 + 6 + 51 + 10 + 8 = 103 px.
    if (!d->hasBody)
        return top + kCollapsibleTop + kCardBelow;
    const int body =
        std::max(0, between(bodyHeight(width, false), bodyHeight(width, true), d->spring->value()));
    return top + kCollapsibleBodyGap + body + kCardPadding + kCardBelow;
}

QSize Collapsible::sizeHint() const {
    // The height depends on the width, so a widget that has no width yet answers for the narrowest
    // row.
    const int width = this->width() > 0 ? this->width() : kMinRowWidth;
    return {width, heightForWidth(width)};
}

void Collapsible::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void Collapsible::relayout() {
    const int top = kCollapsibleTop + kCollapsibleRow;
    // The header covers the padding above and below the title row too, so the whole strip takes
    // the tap.
    d->header->setGeometry(0, 0, width(), top + kCollapsibleTop);
    if (!d->hasBody)
        return;
    const int textWidth = std::max(1, width() - 2 * kCardPadding);
    d->clip->setGeometry(kCardPadding, top + kCollapsibleBodyGap, textWidth, shownBodyHeight());
    // Full height even while closed: the clip hides the rest, and the view has nothing to scroll.
    d->text->setGeometry(0, 0, textWidth, bodyHeight(width(), true));
}

void Collapsible::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()).adjusted(0, 0, 0, -kCardBelow), kCardRadius,
                 withOpacity(d->options.colour, 0.10), withOpacity(d->options.colour, 0.30));
}

// ActivityItem

bool ActivityItem::startsOpen(const CMsg& item) {
    // Only the starting state, used by the group when its memory holds nothing for this item.
    return item.kind() == CMsg::Kind::Thinking || item.kind() == CMsg::Kind::Error;
}

ActivityItem::ActivityItem(CMsgPtr item, bool open, std::function<void(bool)> onToggled,
                           QWidget* parent)
    : QWidget(parent), item_(std::move(item)) {
    // Moves `onToggled` and its texts into the options, so it may run just once; the switch below
    // calls one helper at most. The card's heightChanged is passed on as this item's own.
    const auto collapsible = [&](QRgb colour, char32_t icon, QString title, QString body,
                                 QString badge, bool italic) {
        collapsible_ = new Collapsible({.colour = kindColour(colour),
                                        .icon = icon,
                                        .title = std::move(title),
                                        .body = std::move(body),
                                        .badge = std::move(badge),
                                        .open = open,
                                        .italic = italic,
                                        .onToggled = std::move(onToggled)},
                                       this);
        connect(collapsible_, &Collapsible::heightChanged, this, &ActivityItem::heightChanged);
        card_ = collapsible_;
    };
    // A plain card has no open state, so `open` and `onToggled` have no use here.
    const auto card = [&](QRgb colour, QWidget* content) {
        card_ = new Card(kindColour(colour), content, this);
    };
    // A null item is treated as a chat message, which builds no card and takes no height. In the
    // other cases the kind vouches for the static_cast, so each kind has to stay paired with its
    // message class.
    switch (item_ ? item_->kind() : CMsg::Kind::Chat) {
        case CMsg::Kind::Tool:
            card(colours::kActivityGreen, toolContent(static_cast<const ToolMsg&>(*item_)));
            break;
        case CMsg::Kind::ToolResult: {
            const auto& result = static_cast<const ToolResultMsg&>(*item_);
            // The tool's name is the title, its output the body and its summary the badge.
            collapsible(colours::kActivityGreen, lucide::kCheck, result.tool, result.content,
                        result.summary, false);
            break;
        }
        case CMsg::Kind::Thinking:
            collapsible(
                colours::kActivityPurple, lucide::kMessageSquare, QStringLiteral("Ragionamento"),
                static_cast<const ThinkingMsg&>(*item_).thinking, QStringLiteral("thinking"), true);
            break;
        case CMsg::Kind::Error:
            collapsible(colours::kActivityBlue, lucide::kSettings, QStringLiteral("Error"),
                        static_cast<const ErrorMsg&>(*item_).text, QStringLiteral("stream_error"),
                        false);
            break;
        case CMsg::Kind::Hook:
            collapsible(colours::kActivityBlue, lucide::kSettings, QStringLiteral("System"),
                        static_cast<const HookMsg&>(*item_).text, QString(), false);
            break;
        case CMsg::Kind::Plan:
            card(colours::kActivityBlue, planContent(static_cast<const PlanMsg&>(*item_)));
            break;
        case CMsg::Kind::Todo:
            card(colours::kActivityAmber, todoContent(static_cast<const TodoMsg&>(*item_)));
            break;
        case CMsg::Kind::Chat:
            break;
    }
}

int ActivityItem::heightForWidth(int width) const {
    if (!card_)
        return 0;
    const int height = card_->heightForWidth(width);
    // QWidget answers -1 when its layout has no height that depends on the width; the size hint
    // serves then.
    return height >= 0 ? height : card_->sizeHint().height();
}

QSize ActivityItem::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : kMinRowWidth;
    return {width, heightForWidth(width)};
}

void ActivityItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout here, so the card is fitted by hand each time the item is resized.
    if (card_)
        card_->setGeometry(rect());
}

// ActivityGroup

ActivitySummary ActivityGroup::summary(const QList<CMsgPtr>& items) {
    bool thinking = false;
    bool todo = false;
    bool plan = false;
    int results = 0;
    for (const CMsgPtr& item : items) {
        if (!item)
            continue;
        switch (item->kind()) {
            case CMsg::Kind::Error:
                // An error ends the search at once: its icon and words replace everything gathered
                // so far, wherever it stands in the list.
                return {lucide::kAlertTriangle, QStringLiteral("Attività (con un errore)")};
            case CMsg::Kind::Thinking:
                thinking = true;
                break;
            case CMsg::Kind::ToolResult:
                // Counts results and not calls, so a Tool message on its own adds nothing to the
                // line.
                ++results;
                break;
            case CMsg::Kind::Todo:
                todo = true;
                break;
            case CMsg::Kind::Plan:
                plan = true;
                break;
            default:
                break;
        }
    }
    // The parts come in this fixed order, not in that of the items. Thinking and a plan give "ha
    // ragionato · piano proposto", whichever came first.
    QStringList parts;
    if (thinking)
        parts << QStringLiteral("ha ragionato");
    if (results > 0)
        parts << countPhrase(results, QStringLiteral("%1 azione"), QStringLiteral("%1 azioni"));
    if (todo)
        parts << QStringLiteral("lista aggiornata");
    if (plan)
        parts << QStringLiteral("piano proposto");
    // Reached for an empty list and for one with nothing but kinds that add no words, such as
    // tools and hooks.
    if (parts.isEmpty())
        return {lucide::kHammer, QStringLiteral("Dettagli tecnici")};
    return {lucide::kHammer, parts.join(QStringLiteral(" · "))};
}

struct ActivityGroup::Private {
    QList<CMsgPtr> items;
    bool live = false;
    // Shared with the caller, so the open states can outlast this widget and be handed to another.
    std::shared_ptr<ActivityGroupMemory> memory;
    ActivitySummary summary;
    Hoverable* header = nullptr;
    VSpinner* spinner = nullptr;
    QWidget* body = nullptr;
    // Matches `items` index by index after syncCards, and stays empty until the row is first open.
    QList<ActivityItem*> cards;
    SpringValue* open = nullptr;
    kit::AnimationController* hover = nullptr;

    int pillWidth(int rowWidth) const {
        const int text =
            int(std::ceil(QFontMetricsF(interFont(kPillText)).horizontalAdvance(summary.text)));
        // The parts add up to 57 px around the text, so 100 px of text gives 157, or 175 with the
        // live spinner. The header's builder subtracts the same parts to find the text's room; a
        // part changed on one side only would cut the text or leave a hole.
        int width =
            2 * kPillPadding + int(kPillIcon) + kPillGap + text + kPillGap + int(kPillExpand);
        if (live)
            width += int(kPillSpinner) + kPillGap;
        return std::min(width, rowWidth);
    }

    int cardsHeight(int width) const {
        int height = 0;
        for (const ActivityItem* card : cards) height += card->heightForWidth(width);
        return height;
    }

    // The body's share of the row, the gap below the pill included.
    int shownBody(int rowWidth) const {
        // Clamped because a spring may swing below zero. At zero it returns before measuring, so a
        // closed row does not lay out its cards' texts.
        const double value = std::max(0.0, open->value());
        if (value <= 0.0)
            return 0;
        // The gap grows together with the cards, so a closed row keeps no empty strip. Half open
        // with 192 px of cards gives 0.5 * (8 + 192) = 100 px.
        return int(std::lround(value * (kRuleGap + cardsHeight(rowWidth - kCardsX))));
    }
};

ActivityGroup::ActivityGroup(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
    d->header = new Hoverable(this);
    d->hover = new kit::AnimationController(kHoverMs, this);
    connect(d->hover, &kit::AnimationController::valueChanged, d->header,
            [this] { d->header->update(); });
    connect(d->header, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        if (hovered)
            d->hover->forward();
        else
            d->hover->reverse();
    });
    d->header->setBuilder([this](QPainter& painter, Hoverable& surface, bool, bool) {
        const VTokens& tokens = VThemeX::v(&surface);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(surface.rect());
        const QColor fill =
            mix(withOpacity(tokens.muted, 0.5), withOpacity(tokens.accent, 0.6), d->hover->value());
        paintSurface(painter, pill, pill.height() / 2, fill, tokens.border);

        const QColor ink = tokens.mutedForeground;
        double x = kPillPadding;
        paintLucide(painter, QRectF(x, 0, kPillIcon, pill.height()), d->summary.icon, kPillIcon,
                    ink);
        x += kPillIcon + kPillGap;
        // The right-hand side is laid out inwards: first the chevron, then the spinner's place.
        // The spinner is a widget of its own, set there by relayout, so only its room is kept free
        // here.
        double right = pill.right() - kPillPadding - kPillExpand;
        paintExpand(painter,
                    QRectF(right, (pill.height() - kPillExpand) / 2, kPillExpand, kPillExpand),
                    kPillExpand, ink, d->open->value());
        right -= kPillGap;
        if (d->live)
            right -= kPillSpinner + kPillGap;
        const QFont font = interFont(kPillText);
        painter.setFont(font);
        painter.setPen(ink);
        const double room = std::max(0.0, right - x);
        painter.drawText(
            QRectF(x, 0, room, pill.height()), Qt::AlignLeft | Qt::AlignVCenter,
            kit::elidedLine(QFontMetricsF(font), d->summary.text, Qt::ElideRight, room));
    });
    d->header->setOnTap([this] {
        // There is no memory before the first bind, so there is no state to flip.
        if (!d->memory)
            return;
        d->memory->open = !d->memory->open;
        // The cards must exist before the spring starts, or the row would open with no height to
        // show.
        if (d->memory->open)
            syncCards();
        d->open->setTarget(d->memory->open ? 1.0 : 0.0);
    });
    d->spinner = new VSpinner(kPillSpinner, d->header);
    // The spinner lies on the header, and without this it would take the taps meant for it.
    d->spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    d->spinner->hide();
    // Holds the cards at their full height and cuts them off at its own, which is how they come
    // into view as the row opens.
    d->body = new QWidget(this);
    // Needed before any layout or painting, since both read the spring's value.
    jumpTo(d->open, 0.0, this, [this] { sizeChanged(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

ActivityGroup::~ActivityGroup() = default;

void ActivityGroup::bind(QList<CMsgPtr> items, bool live,
                         std::shared_ptr<ActivityGroupMemory> memory) {
    // Each call without a memory gets a new one, so it counts as another row and starts from the
    // default state.
    if (!memory)
        memory = std::make_shared<ActivityGroupMemory>();
    // The memory's identity tells whether the widget still shows the same row. It must be compared
    // before d->memory is replaced below.
    const bool sameRow = d->memory == memory;
    // A row seen for the first time opens if its turn is live. When the turn ends it closes once:
    // `wasLive` is false from then on, so if the user opens it again, later binds leave it open.
    if (!memory->initialised) {
        memory->initialised = true;
        memory->open = live;
    } else if (memory->wasLive && !live) {
        memory->open = false;
    }
    memory->wasLive = live;

    if (!sameRow) {
        // These cards carry the open states of the other row and write to its memory, so they
        // cannot be reused even for equal messages.
        qDeleteAll(d->cards);
        d->cards.clear();
    }
    d->memory = std::move(memory);
    d->items = std::move(items);
    d->live = live;
    d->summary = summary(d->items);
    d->header->setAccessibleName(d->summary.text);
    d->header->setVisible(!d->items.isEmpty());
    d->spinner->setVisible(live);

    // A row that has stayed closed builds no cards. Once they exist they are kept up to date even
    // while closed, so they are right when it opens.
    if (d->memory->open || !d->cards.isEmpty())
        syncCards();
    const double target = d->memory->open ? 1.0 : 0.0;
    // The same row moves to its new state; another row must appear in it at once.
    if (sameRow)
        d->open->setTarget(target);
    else
        jumpTo(d->open, target, this, [this] { sizeChanged(); });
    d->header->update();
    // The items may have changed with the spring at rest, and a new spring does not report its
    // first value, so the size is worked out here in any case.
    sizeChanged();
}

void ActivityGroup::syncCards() {
    // The toggles hold the memory weakly, so a card does not keep alive a row that the caller has
    // dropped. After the loops below there is one card per item, the surplus at the end deleted.
    const std::weak_ptr<ActivityGroupMemory> memory = d->memory;
    for (int i = 0; i < d->items.size(); ++i) {
        const CMsgPtr& item = d->items.at(i);
        if (i < d->cards.size()) {
            const CMsgPtr& shown = d->cards.at(i)->item();
            // A card whose message is the same object or an equal one stays, and with it a running
            // spring or a text selection. Only changed messages get a new card.
            if (shown == item || (shown && item && *shown == *item))
                continue;
            delete d->cards.at(i);
        } else {
            // A placeholder that makes index i valid; the new card replaces it at the end of this
            // pass.
            d->cards.append(nullptr);
        }
        // What was last set by hand at this position wins, so a card rebuilt for a changed message
        // keeps its state. Otherwise the kind decides, and a null item is closed.
        const bool open = d->memory->itemOpen.value(i, item && ActivityItem::startsOpen(*item));
        auto* card = new ActivityItem(
            item, open,
            [memory, i](bool nowOpen) {
                if (const auto kept = memory.lock())
                    kept->itemOpen[i] = nowOpen;
            },
            d->body);
        connect(card, &ActivityItem::heightChanged, this, [this] { sizeChanged(); });
        // A child made while its parent is already visible stays hidden until it is shown.
        card->show();
        d->cards[i] = card;
    }
    while (d->cards.size() > d->items.size()) delete d->cards.takeLast();
}

bool ActivityGroup::isOpen() const {
    // The state the row is in or moving to; the spring may still be on its way.
    return d->memory && d->memory->open;
}

Hoverable* ActivityGroup::header() const {
    return d->header;
}

QList<ActivityItem*> ActivityGroup::cards() const {
    return d->cards;
}

int ActivityGroup::heightForWidth(int width) const {
    if (d->items.isEmpty())
        return 0;
    // A closed row is 28 + 14 = 42 px high. An empty one takes nothing, not even the gap to the
    // next row.
    return kPillHeight + d->shownBody(rowWidthFor(this, width)) + kRowGap;
}

QSize ActivityGroup::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : kMaxRowWidth;
    return {width, heightForWidth(width)};
}

void ActivityGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ActivityGroup::relayout() {
    // The same width rule as in heightForWidth, so the cards are placed at the width their heights
    // were asked for.
    const int rowWidth = rowWidthFor(this, width());
    d->header->setGeometry(0, 0, d->pillWidth(rowWidth), kPillHeight);
    // Mirrors the right-hand side of the header's builder. In a live pill of 175 px this is 175 -
    // 10 - 12 - 6 - 12 = 135, and 100 px of text starting at 29 ends 6 px before it.
    const int spinnerX =
        d->header->width() - kPillPadding - int(kPillExpand) - kPillGap - int(kPillSpinner);
    d->spinner->setGeometry(spinnerX, (kPillHeight - int(kPillSpinner)) / 2, int(kPillSpinner),
                            int(kPillSpinner));
    const int shown = d->shownBody(rowWidth);
    // The shown share includes the gap above the cards, so 100 px leaves 92 for the body. In the
    // first 8 px of opening the body is still hidden.
    const int bodyHeight = std::max(0, shown - kRuleGap);
    d->body->setGeometry(0, kPillHeight + kRuleGap, rowWidth, bodyHeight);
    d->body->setVisible(bodyHeight > 0);
    int y = 0;
    const int cardWidth = std::max(0, rowWidth - kCardsX);
    for (ActivityItem* card : d->cards) {
        // Each card gets its full height even while the row is partly open, and the gap to the
        // next card is already part of that height.
        const int height = card->heightForWidth(cardWidth);
        card->setGeometry(kCardsX, y, cardWidth, height);
        y += height;
    }
}

void ActivityGroup::sizeChanged() {
    // Placed at once, because a spring step need not resize this widget. updateGeometry then lets
    // the parent give it the new height.
    relayout();
    updateGeometry();
    update();
    d->header->update();
}

void ActivityGroup::paintEvent(QPaintEvent*) {
    if (!d->body->isVisible())
        return;
    QPainter painter(this);
    // Taken from the body's geometry, so the rule grows with it. It lies in the 22 px strip left
    // of the cards, where the body paints nothing over it.
    const QRect rule(kRuleX, d->body->y(), kRuleWidth, d->body->height());
    painter.fillRect(rule, VThemeX::v(this).border);
}

// LiveStatus

struct LiveStatus::Private {
    TurnStartClock startedAt;
    // Replaceable through setWallClock, so the count can run on another clock.
    WallClock now = [] {
        return QDateTime::currentDateTime();
    };
    CMsgPtr item;
    LiveStatusText status;
    // The headline fading out. It also counts in the card's width, and is cleared when the change
    // completes.
    QString previousHeadline;
    int seconds = 0;
    double wave = 0.0;  // the dots' phase, 0..1 every 1.3 s
    QRect dotsBox;      // where the dots were last drawn, with room for their rise
    qint64 waveStart = 0;
    BrandIconTile* avatar = nullptr;
    kit::AnimationController* change = nullptr;
    kit::ClockTimer second;
    kit::Ticker ticker;

    static QFont headlineFont() { return interFont(kHeadlineSize, QFont::Medium); }
    static QFont elapsedFont() { return interFont(kElapsedSize); }
    QFont detailFont() const {
        // Thinking is set in italics, as in its card.
        return monospaceFont(kDetailSize, item && item->kind() == CMsg::Kind::Thinking);
    }
    static double headlineStep() { return std::ceil(QFontMetricsF(headlineFont()).lineSpacing()); }
    // Whole pixels keep the lines on a steady grid: 12 * 1.35 = 16.2 becomes 17.
    static double detailStep() { return std::ceil(kDetailSize * kDetailLineHeight); }

    // Tabular figures: every digit in a cell as wide as the widest.
    static double digitCell() {
        const QFontMetricsF metrics(elapsedFont());
        double cell = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            cell = std::max(cell, metrics.horizontalAdvance(QLatin1Char(digit)));
        return cell;
    }
    static double elapsedWidth(int seconds) {
        const QString digits = QString::number(seconds);
        return digits.size() * digitCell() +
               QFontMetricsF(elapsedFont()).horizontalAdvance(QLatin1Char('s'));
    }
    // 3 * 7 + 2 * 4 = 29 px.
    static double dotsWidth() { return 3 * kDot + 2 * kDotGap; }

    // The measures of the row for one width. They are worked out anew for each height query and
    // each painting from the same state, so the card drawn fits the height asked for.
    struct Layout {
        QRectF card;
        double headlineX = 0;
        double headlineWidth = 0;
        QStringList headline;
        QStringList previous;
        QStringList detail;
        double firstLine = 0;  // height of the headline block
    };

    Layout layoutFor(const QWidget* row, int width) const {
        Layout layout;
        const double rowWidth = rowWidthFor(row, width);
        // What is left for the card's content: a row of 700 px gives 700 - 34 - 14 - 32 = 620. The
        // floor of 40 keeps the sums below from going negative in a very narrow row.
        const double maxInner =
            std::max(40.0, rowWidth - kAvatar - kAvatarGap - 2 * kStatusPaddingX);
        // Room for two digits from the start, so the card does not widen when the count goes from
        // 9 to 10; it does at 100.
        const double elapsedRoom = elapsedWidth(std::max(seconds, 99));
        const double headlineRoom = std::max(
            20.0, maxInner - dotsWidth() - kDotsToHeadline - kHeadlineToElapsed - elapsedRoom);
        // While a change runs, the wider of the two headlines counts, so the old one is not
        // squeezed as it fades.
        const double naturalHeadline =
            std::max(QFontMetricsF(headlineFont()).horizontalAdvance(status.headline),
                     QFontMetricsF(headlineFont()).horizontalAdvance(previousHeadline));
        double inner = dotsWidth() + kDotsToHeadline + std::min(naturalHeadline, headlineRoom) +
                       kHeadlineToElapsed + elapsedRoom;
        // A long detail widens the card too, up to the room there is; beyond that it wraps.
        if (status.detail)
            inner = std::max(inner, QFontMetricsF(detailFont()).horizontalAdvance(*status.detail));
        inner = std::ceil(std::min(inner, maxInner));
        layout.headlineX = dotsWidth() + kDotsToHeadline;
        // The headline takes all that is left, which is more than it needs when the detail is
        // wider. That puts the seconds at the card's right edge.
        layout.headlineWidth =
            std::max(20.0, inner - layout.headlineX - kHeadlineToElapsed - elapsedRoom);
        layout.headline =
            clampedLines(status.headline, headlineFont(), layout.headlineWidth, kHeadlineLines);
        layout.previous =
            clampedLines(previousHeadline, headlineFont(), layout.headlineWidth, kHeadlineLines);
        // At least one line, so the dots and the seconds have a place even with no headline.
        layout.firstLine = std::max<qsizetype>(1, layout.headline.size()) * headlineStep();
        double height = kStatusPaddingY + layout.firstLine + kStatusPaddingY;
        if (status.detail) {
            layout.detail = clampedLines(*status.detail, detailFont(), inner, kDetailLines);
            height += kDetailGap + layout.detail.size() * detailStep();
        }
        layout.card = QRectF(kAvatar + kAvatarGap, 0, inner + 2 * kStatusPaddingX, height);
        return layout;
    }
};

LiveStatus::LiveStatus(TurnStartClock startedAt, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    d->startedAt = std::move(startedAt);
    d->avatar = new BrandIconTile(kAvatar, this);
    d->change = new kit::AnimationController(kHeadlineChangeMs, this);
    d->change->setCurve(kit::easeOutCurve());
    connect(d->change, &kit::AnimationController::valueChanged, this, [this] { update(); });
    connect(d->change, &kit::AnimationController::completed, this, [this] {
        // The old headline no longer counts in the width, so the card may become narrower and its
        // size must be asked for again.
        d->previousHeadline.clear();
        updateGeometry();
        update();
    });
    setAccessibleRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Sets the resting words directly, so the first showing does not fade in from an empty
    // headline.
    d->status = liveStatusFor(nullptr);
    setAccessibleName(d->status.headline);
    countSeconds();
}

LiveStatus::~LiveStatus() = default;

void LiveStatus::setItem(CMsgPtr item) {
    d->item = std::move(item);
    const LiveStatusText next = liveStatusFor(d->item);
    // Only a new headline fades; a new detail is swapped in place. The old words must be saved
    // before d->status is overwritten. The change starts from zero even if one is running, and the
    // headline just coming in is then the one that fades out.
    if (next.headline != d->status.headline) {
        d->previousHeadline = d->status.headline;
        d->change->forward(0.0);
    }
    d->status = next;
    setAccessibleName(d->status.headline);
    countSeconds();
    updateGeometry();
    update();
}

void LiveStatus::setWallClock(WallClock now) {
    d->now = std::move(now);
    countSeconds();
}

QString LiveStatus::headline() const {
    return d->status.headline;
}

std::optional<QString> LiveStatus::detail() const {
    return d->status.detail;
}

int LiveStatus::elapsedSeconds() const {
    return d->seconds;
}

bool LiveStatus::headlineChanging() const {
    return d->change->isAnimating();
}

qint64 LiveStatus::countSeconds() {
    const std::optional<QDateTime> started = d->startedAt ? d->startedAt() : std::nullopt;
    // No clock, or a clock with no start yet, counts as zero, and so does a start that lies in the
    // future.
    const qint64 elapsedMs = started ? std::max<qint64>(0, started->msecsTo(d->now())) : 0;
    const int before = d->seconds;
    // Whole seconds, rounded down: 2999 ms still shows 2. The milliseconds are returned so that
    // tick can time the next change.
    d->seconds = int(elapsedMs / kSecondMs);
    if (before != d->seconds)
        update();
    return elapsedMs;
}

// Each tick falls just after the next whole second, so the count never lags behind.
void LiveStatus::tick() {
    const qint64 elapsedMs = countSeconds();
    // At 2350 ms the next tick is 650 ms away, at exactly 3000 it is a full second. Working from
    // the clock each time keeps late ticks from adding up. Before the turn has a start it looks
    // again every second.
    d->second.start(kSecondMs - elapsedMs % kSecondMs, [this] { tick(); });
}

int LiveStatus::heightForWidth(int width) const {
    const Private::Layout layout = d->layoutFor(this, width);
    // The row is at least as high as the avatar, and the gap below belongs to it.
    return int(std::ceil(std::max(kAvatar, layout.card.height()))) + kStatusBelow;
}

QSize LiveStatus::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : kMaxRowWidth;
    return {width, heightForWidth(width)};
}

void LiveStatus::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d->avatar->move(0, 0);
}

void LiveStatus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Counts at once, so a row that was hidden for a while comes back with the right seconds, and
    // starts the timer again.
    tick();
    d->waveStart = kit::AnimationDriver::instance().now();
    d->ticker = kit::AnimationDriver::instance().addTicker([this](qint64 now) {
        // The remainder wraps the phase: 1950 ms after the start leaves 650 of 1300, a phase of
        // 0.5.
        d->wave = double((now - d->waveStart) % kWaveMs) / kWaveMs;
        // Only the dots move between the seconds.
        if (d->dotsBox.isValid())
            update(d->dotsBox);
        else
            update();
    });
}

void LiveStatus::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Both call back into this widget and would keep working for a row nobody sees; showEvent
    // starts them again.
    d->second.stop();
    d->ticker.stop();
}

void LiveStatus::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    const Private::Layout layout = d->layoutFor(this, width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, layout.card, kStatusRadius, tokens.popover, tokens.border);

    const double left = layout.card.left() + kStatusPaddingX;
    const double top = layout.card.top() + kStatusPaddingY;
    const double step = Private::headlineStep();
    // The middle of the headline's first line. The dots and the seconds are centred on it even
    // when the headline takes two lines.
    const double lineMiddle = top + step / 2;

    // The dots: each one a little behind the one before, rising and brightening.
    d->dotsBox =
        QRectF(left, lineMiddle - kDot / 2 - kDotRise, Private::dotsWidth(), kDot + 2 * kDotRise)
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // fmod keeps the sign, so a dot that trails past zero is moved back into 0..1: with the
        // wave at 0.1 the second dot is at -0.06, which becomes 0.94.
        double phase = std::fmod(d->wave - 0.16 * i, 1.0);
        if (phase < 0)
            phase += 1.0;
        // Up and down again within one turn: 0.25 gives 0.5, 0.5 gives 1 and 0.94 gives 0.12. The
        // opacity then runs from 0.4 to 0.95.
        const double triangle = phase < 0.5 ? 2 * phase : 2 * (1 - phase);
        const double eased = kit::easeInOut(triangle);
        painter.setBrush(withOpacity(tokens.primary, 0.4 + 0.55 * eased));
        const double x = left + i * (kDot + kDotGap);
        // The dot's centre swings from 2 px below the line's middle to 2 px above it, well inside
        // dotsBox.
        const double y = lineMiddle + kDotRise / 2 - kDot / 2 - kDotRise * eased;
        painter.drawEllipse(QRectF(x, y, kDot, kDot));
    }

    // The headline, the old one fading out under the new one sliding in.
    const QFont headlineFont = Private::headlineFont();
    const QFontMetricsF headlineMetrics(headlineFont);
    painter.setFont(headlineFont);
    const auto drawLines = [&](const QStringList& lines, double y, double opacity) {
        painter.setOpacity(opacity);
        painter.setPen(tokens.foreground);
        for (int i = 0; i < lines.size(); ++i) {
            // drawText takes a baseline, so the ascent and descent are centred within the line's
            // step.
            const double baseline =
                y + i * step + (step + headlineMetrics.ascent() - headlineMetrics.descent()) / 2;
            painter.drawText(QPointF(left + layout.headlineX, baseline), lines.at(i));
        }
        // Put back so that the text drawn afterwards is not faded as well.
        painter.setOpacity(1.0);
    };
    if (d->change->isAnimating()) {
        const double t = d->change->curvedValue();
        // The new headline starts a quarter of its own height too low and slides up: two lines of
        // 20 px begin 10 px down.
        const double quarter = layout.headline.size() * step / 4;
        drawLines(layout.previous, top, 1.0 - t);
        drawLines(layout.headline, top + (1.0 - t) * quarter, t);
    } else {
        drawLines(layout.headline, top, 1.0);
    }

    // The seconds, in figures of one width so the row does not shift as they count.
    const QFont elapsedFont = Private::elapsedFont();
    const QFontMetricsF elapsedMetrics(elapsedFont);
    painter.setFont(elapsedFont);
    painter.setPen(tokens.mutedForeground);
    const double cell = Private::digitCell();
    const double baseline = lineMiddle + (elapsedMetrics.ascent() - elapsedMetrics.descent()) / 2;
    // Starts where layoutFor ended the headline's room, not where its words end, so a shorter
    // headline does not pull the seconds to the left.
    double x = left + layout.headlineX + layout.headlineWidth + kHeadlineToElapsed;
    for (const QChar digit : QString::number(d->seconds)) {
        const double advance = elapsedMetrics.horizontalAdvance(digit);
        // Centred in its cell: a digit 5 px wide in a cell of 8 starts 1.5 px in.
        painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(digit));
        x += cell;
    }
    painter.drawText(QPointF(x, baseline), QStringLiteral("s"));

    if (!layout.detail.isEmpty()) {
        const QFont detailFont = d->detailFont();
        const QFontMetricsF detailMetrics(detailFont);
        // Only the font changes; the pen is still the muted one set for the seconds.
        painter.setFont(detailFont);
        const double detailStep = Private::detailStep();
        // Starts below the whole headline block, so a second headline line pushes the detail down.
        const double detailTop = top + layout.firstLine + kDetailGap;
        for (int i = 0; i < layout.detail.size(); ++i) {
            const double lineBaseline =
                detailTop + i * detailStep +
                (detailStep + detailMetrics.ascent() - detailMetrics.descent()) / 2;
            painter.drawText(QPointF(left, lineBaseline), layout.detail.at(i));
        }
    }
}

}  // namespace vellutara
