#include "controls/v_table.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "pixel_colours.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <set>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::kit::LazyList;
using vellutara::test::paintOver;
using vellutara::test::waitUntil;

using vellutara::test::Backdrop;

namespace {

// A cell label that counts how many of its kind are alive.
class CellLabel : public QLabel {
public:
    static inline int alive = 0;
    explicit CellLabel(const QString& text) {
        ++alive;
        setTextFormat(Qt::PlainText);
        setText(text);
    }
    ~CellLabel() override { --alive; }
};

// Clients with a city and a balance, as the registry screens list them.
struct Clients {
    static QString name(int row) {
        static const QStringList surnames = {
            QStringLiteral("Rossi"),    QStringLiteral("Bianchi"), QStringLiteral("Esposito"),
            QStringLiteral("Ferrari"),  QStringLiteral("Romano"),  QStringLiteral("Colombo"),
            QStringLiteral("Ricci"),    QStringLiteral("Marino"),  QStringLiteral("Greco"),
            QStringLiteral("Bruno"),    QStringLiteral("Gallo"),   QStringLiteral("Conti"),
            QStringLiteral("De Luca"),  QStringLiteral("Mancini"), QStringLiteral("Costa"),
            QStringLiteral("Giordano"), QStringLiteral("Rizzo"),   QStringLiteral("Lombardi")};
        static const QStringList kinds = {
            QStringLiteral("Costruzioni"), QStringLiteral("Impianti"),
            QStringLiteral("Edilizia"),    QStringLiteral("Restauri"),
            QStringLiteral("Serramenti"),  QStringLiteral("Coperture")};
        return QStringLiteral("%1 %2 %3 S.r.l.")
            .arg(kinds[row % kinds.size()], surnames[(row / 6) % surnames.size()])
            .arg(row + 1);
    }
    static QString city(int row) {
        static const QStringList cities = {
            QStringLiteral("Milano"),  QStringLiteral("Bergamo"), QStringLiteral("Brescia"),
            QStringLiteral("Verona"),  QStringLiteral("Torino"),  QStringLiteral("Bologna"),
            QStringLiteral("Padova"),  QStringLiteral("Firenze"), QStringLiteral("Como"),
            QStringLiteral("Treviso"), QStringLiteral("Modena"),  QStringLiteral("Parma")};
        return cities[(row * 7) % cities.size()];
    }
    // Cents spread over -5 000 to 45 000 euro, scattered from row to row.
    static double amount(int row) {
        const quint32 spread = (quint32(row) * 2654435761u) % 5000000u;
        return (qint64(spread) - 500000) / 100.0;
    }
};

// The data of a table under test and what the table asked of it.
struct Source {
    QList<VColumn> columns{{QStringLiteral("Cliente"), 4, false},
                           {QStringLiteral("Città"), 2, false},
                           {QStringLiteral("Saldo"), 2, true}};
    int rowCount = 30;
    int cellCount = -1;  // -1: one per column
    double actionsWidth = 120;
    QString actionsLabel = QStringLiteral("Azioni");
    bool dense = false;
    bool withActions = true;
    QString prefix;
    std::vector<int> cellCalls;
    std::vector<int> clicked;

    VTable::Config config() {
        VTable::Config c;
        c.columns = columns;
        c.rowCount = rowCount;
        c.cells = [this](int row) {
            cellCalls.push_back(row);
            QList<QWidget*> cells{new CellLabel(prefix + Clients::name(row)),
                                  new CellLabel(Clients::city(row)),
                                  new CellLabel(eur(Clients::amount(row)))};
            const int count = cellCount < 0 ? int(columns.size()) : cellCount;
            while (cells.size() < count)
                cells << new CellLabel(QStringLiteral("extra %1").arg(cells.size()));
            while (cells.size() > count) delete cells.takeLast();
            return cells;
        };
        if (withActions) {
            c.actions = [this](int row) -> QWidget* {
                auto* button = new QPushButton(QStringLiteral("Apri"));
                button->setAccessibleName(QStringLiteral("Apri riga %1").arg(row));
                QObject::connect(button, &QPushButton::clicked,
                                 [this, row] { clicked.push_back(row); });
                return button;
            };
        }
        c.actionsWidth = actionsWidth;
        c.actionsLabel = actionsLabel;
        c.dense = dense;
        return c;
    }
};

void settleTable() {
    test::settle(0, 3);
}

// A shown window with the theme's tokens holding one table, 12 pixels in from its edges.
struct TableWindow {
    explicit TableWindow(VTable::Config config, QSize size = {900, 600},
                         const VTokens& tokens = VTokens::light())
        : scope(tokens) {
        applyToolkitTheme(&scope, buildToolkitTheme(tokens));
        auto* page = new Backdrop;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(12, 12, 12, 12);
        table = new VTable(std::move(config));
        layout->addWidget(table);
        scope.setChild(page);
        scope.resize(size);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        settleTable();
    }
    bool resizeTo(QSize size) {
        scope.resize(size);
        const bool done = waitUntil([&] { return scope.size() == size; });
        settleTable();
        return done;
    }
    LazyList* list() const { return table->list(); }
    QWidget* card(int row) const { return list()->rowWidget(row); }
    // The table's cards and header band: the widgets it made itself.
    QWidget* header() const {
        for (QWidget* child : table->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != list())
                return child;
        }
        return nullptr;
    }
    QList<QLabel*> titles() const {
        return header()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    }
    // The cards alive, shown or kept for reuse.
    int cards(bool onlyVisible = false) const {
        int count = 0;
        for (QObject* child : list()->viewport()->children()) {
            const auto* widget = qobject_cast<QWidget*>(child);
            if (widget && widget != list()->footer() && (!onlyVisible || widget->isVisible()))
                ++count;
        }
        return count;
    }
    QColor pixel(QPoint inWindow) {
        return scope.grab(QRect(inWindow, QSize(1, 1))).toImage().pixelColor(0, 0);
    }
    QRect place(const QWidget* widget) const {
        return QRect(widget->mapTo(&scope, QPoint(0, 0)), widget->size());
    }

    VThemeScope scope;
    VTable* table = nullptr;
};

bool withinTolerance(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString colourText(const QColor& colour) {
    return colour.name(QColor::HexArgb);
}

// The shares of the columns as the table divides them: [left, right) of each column, then of
// the actions box, across `inner` pixels starting at `left`.
QList<QPair<double, double>> expectedShares(const QList<VColumn>& columns, double actionsWidth,
                                            double left, double inner) {
    int flexTotal = 0;
    for (const VColumn& column : columns) flexTotal += column.flex;
    const double unit = (inner - actionsWidth) / flexTotal;
    QList<QPair<double, double>> shares;
    double x = left;
    for (const VColumn& column : columns) {
        shares.append({x, x + unit * column.flex});
        x += unit * column.flex;
    }
    shares.append({x, x + actionsWidth});
    return shares;
}

// The cells a card shows, in column order (the order the card holds them in). CellLabel has
// no meta-object of its own, so it is told from the table's own labels by its C++ type.
QList<CellLabel*> cellsOf(QWidget* card) {
    QList<CellLabel*> cells;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (auto* cell = dynamic_cast<CellLabel*>(label))
            cells << cell;
    }
    return cells;
}

QLabel* cellLabel(QWidget* card, int column) {
    const QList<CellLabel*> cells = cellsOf(card);
    return column < cells.size() ? cells[column] : nullptr;
}

class TestVTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() {
        AnimationDriver::instance().setManualClock(true);
        CellLabel::alive = 0;
    }
    void cleanup() { QCOMPARE(CellLabel::alive, 0); }

    // Titles and cells take exactly their flex share of the width beside the actions box, 8
    // in from the share's edges, at the start or the end; the header band's and the cards'
    // edges (a 1-pixel border and 16 across) line them up.
    void columnsTakeTheirFlexShare_data() {
        QTest::addColumn<QList<VColumn>>("columns");
        QTest::addColumn<double>("actionsWidth");
        QTest::addColumn<int>("width");
        QTest::newRow("equal shares")
            << QList<VColumn>{{"A", 1}, {"B", 1}, {"C", 1}} << 60.0 << 900;
        QTest::newRow("deadlines") << QList<VColumn>{{"Scadenza", 3},
                                                     {"Documento", 6},
                                                     {"Categoria", 3},
                                                     {"Intestatario", 3},
                                                     {"Stato", 3}}
                                   << 230.0 << 1100;
        QTest::newRow("payments, an amount at the end") << QList<VColumn>{{"Scadenza", 2},
                                                                          {"Tipo", 3},
                                                                          {"Descrizione", 6},
                                                                          {"Importo", 2, true},
                                                                          {"Stato", 3}}
                                                        << 190.0 << 1000;
        QTest::newRow("ledger, two amounts at the end") << QList<VColumn>{{"Data", 2},
                                                                          {"Descrizione", 6},
                                                                          {"Origine", 3},
                                                                          {"Importo", 2, true},
                                                                          {"Saldo", 2, true}}
                                                        << 60.0 << 777;
        QTest::newRow("no actions column")
            << QList<VColumn>{{"Nome", 5}, {"Ruolo", 2, true}} << 0.0 << 640;
    }
    void columnsTakeTheirFlexShare() {
        QFETCH(QList<VColumn>, columns);
        QFETCH(double, actionsWidth);
        QFETCH(int, width);
        Source source;
        source.columns = columns;
        source.cellCount = int(columns.size());
        source.actionsWidth = actionsWidth;
        TableWindow window(source.config(), {width + 24, 600});
        QCOMPARE(window.table->width(), width);

        const QList<QLabel*> titles = window.titles();
        QCOMPARE(titles.size(), columns.size() + 1);
        const auto shares = expectedShares(columns, actionsWidth, 17, width - 34);
        QWidget* card = window.card(0);
        QVERIFY(card);
        QCOMPARE(card->width(), width);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QRect title = titles[i]->geometry();
            QLabel* cell = cellLabel(card, int(i));
            const QRect cellBox = QRect(cell->mapTo(card, QPoint(0, 0)), cell->size());
            if (columns[i].alignEnd) {
                const int end = int(std::lround(shares[i].second)) - 8;
                QCOMPARE(title.right() + 1, end);
                QCOMPARE(cellBox.right() + 1, end);
                QVERIFY(titles[i]->alignment() & Qt::AlignRight);
            } else {
                const int start = int(std::lround(shares[i].first)) + 8;
                QCOMPARE(title.left(), start);
                QCOMPARE(cellBox.left(), start);
            }
            // Neither spills into the next column.
            QVERIFY(cellBox.right() < std::lround(shares[i].second));
            QVERIFY(title.left() >= std::lround(shares[i].first));
        }
        // The actions box ends at the inner edge; its title and button sit at that end.
        QCOMPARE(titles.last()->geometry().right() + 1, width - 17);
        auto* button = card->findChild<QPushButton*>();
        QCOMPARE(button->geometry().right() + 1, width - 17);
        QVERIFY(button->geometry().left() >= std::lround(shares.last().first));
    }

    // The band shows the titles and the actions title in 12.5-pixel semibold muted text, in
    // the column order, and follows the theme when it changes.
    void headerShowsTheTitles() {
        Source source;
        TableWindow window(source.config());
        QWidget* header = window.header();
        QVERIFY(header && header->isVisible());
        QStringList texts;
        for (QLabel* title : window.titles()) {
            texts << title->text();
            QCOMPARE(title->textFormat(), Qt::PlainText);
            QCOMPARE(title->font().weight(), QFont::DemiBold);
            QCOMPARE(QFontInfo(title->font()).pixelSize(), 13);  // 12.5 as the font is given
            QCOMPARE(title->font().pointSizeF() * title->logicalDpiY() / 72.0, 12.5);
            QCOMPARE(title->palette().color(QPalette::WindowText),
                     VTokens::light().mutedForeground);
        }
        QCOMPARE(texts, (QStringList{"Cliente", "Città", "Saldo", "Azioni"}));
        // 10 down inside a 1-pixel border; the rows start 6 below the band.
        QCOMPARE(header->height(), window.titles().first()->height() + 22);
        QCOMPARE(window.list()->geometry().top(), header->geometry().bottom() + 1 + 6);

        window.scope.setTokens(VTokens::darkTokens());
        for (QLabel* title : window.titles()) {
            QCOMPARE(title->palette().color(QPalette::WindowText),
                     VTokens::darkTokens().mutedForeground);
        }
        const QPoint inBand = window.place(header).topLeft() + QPoint(6, header->height() / 2);
        QVERIFY2(withinTolerance(window.pixel(inBand), paintOver(VTokens::darkTokens().background,
                                                                 VTokens::darkTokens().bandFill())),
                 qPrintable(colourText(window.pixel(inBand))));
    }

    // A card keeps 3 above and below it, has a 1-pixel border, and pads its row 16 across
    // (12 on phones) and 11 down (6 when dense); the cells are centred in the row's height.
    void cardsPadTheirRow_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dense");
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        QTest::newRow("desktop") << false << false << 16 << 11;
        QTest::newRow("desktop, dense") << false << true << 16 << 6;
        QTest::newRow("phone") << true << false << 12 << 11;
        QTest::newRow("phone, dense") << true << true << 12 << 6;
    }
    void cardsPadTheirRow() {
        QFETCH(bool, phone);
        QFETCH(bool, dense);
        QFETCH(int, across);
        QFETCH(int, down);
        Source source;
        source.dense = dense;
        TableWindow window(source.config(), phone ? QSize(420, 700) : QSize(900, 600));
        QCOMPARE(window.table->isPhoneForm(), phone);
        QWidget* first = window.card(0);
        QWidget* second = window.card(1);
        QCOMPARE(first->geometry().top(), 0);
        QCOMPARE(second->geometry().top(), first->geometry().bottom() + 1);

        QLabel* name = cellLabel(first, 0);
        auto* button = first->findChild<QPushButton*>();
        const QRect nameBox(name->mapTo(first, QPoint(0, 0)), name->size());
        QCOMPARE(nameBox.left(), 1 + across + (phone ? 0 : 8));
        if (phone) {
            QCOMPARE(nameBox.top(), 3 + 1 + down);
            QCOMPARE(button->geometry().right() + 1, first->width() - 1 - across);
            QCOMPARE(button->geometry().bottom() + 1, first->height() - 3 - 1 - down);
        } else {
            // The button is the tallest: it sets the row's height and the name is centred on it.
            QVERIFY(button->height() > name->height());
            QCOMPARE(button->geometry().top(), 3 + 1 + down);
            QCOMPARE(first->height(), button->height() + 2 * (3 + 1 + down));
            QVERIFY(std::abs(nameBox.center().y() - button->geometry().center().y()) <= 1);
        }
    }

    // Without rows and footer the desktop shows just the header, phones nothing at all.
    void emptyTable_data() {
        QTest::addColumn<bool>("phone");
        QTest::newRow("desktop") << false;
        QTest::newRow("phone") << true;
    }
    void emptyTable() {
        QFETCH(bool, phone);
        Source source;
        source.rowCount = 0;
        TableWindow window(source.config(), phone ? QSize(420, 600) : QSize(900, 600));
        QCOMPARE(window.header()->isVisible(), !phone);
        QCOMPARE(window.list()->contentHeight(), 0);
        QCOMPARE(window.cards(), 0);
        QVERIFY(source.cellCalls.empty());
        const QPoint middle = window.place(window.list()).center();
        QVERIFY(withinTolerance(window.pixel(middle), VTokens::light().background, 0));
    }

    // The footer is the item after the last row: it follows it directly and scrolls with the
    // rows; alone, it is the only item.
    void footerFollowsTheRows() {
        Source source;
        source.rowCount = 40;
        QPointer<QLabel> footer = new QLabel(QStringLiteral("40 commesse totali."));
        VTable::Config config = source.config();
        config.footer = footer;
        TableWindow window(config);
        LazyList* list = window.list();
        QCOMPARE(list->footer(), footer);
        list->setScrollPosition(list->maximumScrollPosition());
        settleTable();
        QVERIFY(footer->isVisible());
        QCOMPARE(footer->geometry().top(), window.card(39)->geometry().bottom() + 1);
        QCOMPARE(footer->geometry().bottom() + 1, list->viewport()->height());
        const int before = footer->geometry().top();
        list->setScrollPosition(list->scrollPosition() - 50);
        QCOMPARE(footer->geometry().top(), before + 50);

        Source empty;
        empty.rowCount = 0;
        VTable::Config alone = empty.config();
        alone.footer = new QLabel(QStringLiteral("0 commesse totali."));
        window.table->setConfig(alone);
        settleTable();
        QVERIFY(footer.isNull());  // the table owned the footer it replaced
        QCOMPARE(list->footer(), alone.footer);
        QCOMPARE(alone.footer->geometry().top(), 0);
        QCOMPARE(window.cards(true), 0);
    }

    // 10 000 rows scroll from end to end with fewer than 100 cards and their cells alive,
    // every row in view showing its own data, and the cells asked for only near the view.
    void tenThousandRowsStayLazy() {
        Source source;
        source.rowCount = 10000;
        TableWindow window(source.config(), {900, 700});
        LazyList* list = window.list();
        const int view = list->viewport()->height();
        std::set<int> shown;
        int steps = 0;
        while (true) {
            const int first = list->firstVisibleRow();
            const int last = list->lastVisibleRow();
            QVERIFY(first >= 0 && last >= first);
            QVERIFY2(window.cards() < 100, qPrintable(QString::number(window.cards())));
            QVERIFY2(CellLabel::alive < 100 * 3, qPrintable(QString::number(CellLabel::alive)));
            const int reach = 2 * (last - first + 1);
            for (int row : source.cellCalls) {
                QVERIFY2(
                    row >= first - reach && row <= last + reach,
                    qPrintable(QStringLiteral("row %1 built far from %2").arg(row).arg(first)));
            }
            source.cellCalls.clear();
            for (int row = first; row <= last; ++row) {
                QWidget* card = window.card(row);
                QVERIFY(card && card->isVisible());
                QCOMPARE(cellLabel(card, 0)->text(), Clients::name(row));
                shown.insert(row);
            }
            if (list->scrollPosition() == list->maximumScrollPosition())
                break;
            // Steps of nearly a view: every row is seen in view at least once.
            list->setScrollPosition(list->scrollPosition() + view - 60);
            settleTable();
            ++steps;
        }
        QCOMPARE(int(shown.size()), 10000);
        QCOMPARE(list->lastVisibleRow(), 9999);
        QVERIFY(steps > 500);
    }

    // The card under the pointer fills from its resting white to its lit white over 120 ms on
    // the animation clock, and back when the pointer leaves; the others stay at rest.
    void hoverLightsTheRow_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("rest");
        QTest::addColumn<QRgb>("lit");
        QTest::newRow("light") << false << QRgb(0x73FFFFFF) << QRgb(0xB3FFFFFF);
        QTest::newRow("dark") << true << QRgb(0x12FFFFFF) << QRgb(0x24FFFFFF);
    }
    void hoverLightsTheRow() {
        QFETCH(bool, dark);
        QFETCH(QRgb, rest);
        QFETCH(QRgb, lit);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        Source source;
        TableWindow window(source.config(), {900, 600}, tokens);
        auto& clock = AnimationDriver::instance();
        const auto inside = [&](int row) {
            return window.place(window.card(row)).topLeft() +
                   QPoint(8, window.card(row)->height() / 2);
        };
        const QColor atRest = paintOver(tokens.background, QColor::fromRgba(rest));
        const QColor lighted = paintOver(tokens.background, QColor::fromRgba(lit));
        const QColor halfway =
            paintOver(tokens.background, QColor(255, 255, 255, (qAlpha(rest) + qAlpha(lit)) / 2));
        QTest::mouseMove(window.header(), QPoint(20, 10));
        settleTable();
        QVERIFY2(withinTolerance(window.pixel(inside(2)), atRest),
                 qPrintable(colourText(window.pixel(inside(2)))));

        QTest::mouseMove(window.card(2), QPoint(40, window.card(2)->height() / 2));
        settleTable();
        QVERIFY(withinTolerance(window.pixel(inside(2)), atRest));
        clock.advance(64);
        QVERIFY2(withinTolerance(window.pixel(inside(2)), halfway, 8),
                 qPrintable(colourText(window.pixel(inside(2)))));
        clock.advance(64);
        QVERIFY2(withinTolerance(window.pixel(inside(2)), lighted),
                 qPrintable(colourText(window.pixel(inside(2)))));
        QVERIFY(withinTolerance(window.pixel(inside(3)), atRest));

        QTest::mouseMove(window.card(3), QPoint(40, window.card(3)->height() / 2));
        settleTable();
        clock.advance(128);
        QVERIFY(withinTolerance(window.pixel(inside(2)), atRest));
        QVERIFY(withinTolerance(window.pixel(inside(3)), lighted));
    }

    // Rows moving under a pointer that stays still: the row now under it lights up and the
    // one that left goes out.
    void hoverFollowsTheRowsUnderAStillPointer() {
        Source source;
        source.rowCount = 200;
        TableWindow window(source.config());
        auto& clock = AnimationDriver::instance();
        LazyList* list = window.list();
        const QColor lighted = paintOver(VTokens::light().background, QColor::fromRgba(0xB3FFFFFF));
        const QColor atRest = paintOver(VTokens::light().background, QColor::fromRgba(0x73FFFFFF));
        const auto inside = [&](int row) {
            return window.place(window.card(row)).topLeft() + QPoint(8, 20);
        };
        QTest::mouseMove(list->viewport(), QPoint(60, window.card(4)->geometry().center().y()));
        settleTable();
        clock.advance(200);
        QVERIFY(withinTolerance(window.pixel(inside(4)), lighted));

        // Row 4 leaves the pointer and row 10 comes under it.
        const int underPointer = list->rowRect(4).top();
        list->setScrollPosition(list->scrollPosition() + list->rowRect(10).top() - underPointer);
        settleTable();
        clock.advance(200);
        QCOMPARE(list->rowRect(10).top(), underPointer);
        QVERIFY(withinTolerance(window.pixel(inside(10)), lighted));
        QVERIFY(withinTolerance(window.pixel(inside(11)), atRest));
        QVERIFY(withinTolerance(window.pixel(inside(9)), atRest));

        // Row 10's card came to the pointer, not the pointer to it; leaving still puts it out.
        QTest::mouseMove(window.header(), QPoint(20, 10));
        settleTable();
        clock.advance(200);
        QVERIFY(withinTolerance(window.pixel(inside(10)), atRest));
        QTest::mouseMove(list->viewport(), QPoint(60, list->rowRect(10).center().y()));
        settleTable();
        clock.advance(200);

        // A rebuilt table lights the row under the pointer again.
        Source renamed;
        renamed.rowCount = 200;
        renamed.prefix = QStringLiteral("Nuovo ");
        window.table->setConfig(renamed.config());
        settleTable();
        clock.advance(200);
        QCOMPARE(cellLabel(window.card(10), 0)->text(),
                 QStringLiteral("Nuovo ") + Clients::name(10));
        QVERIFY(withinTolerance(window.pixel(inside(10)), lighted));
        QVERIFY(withinTolerance(window.pixel(inside(11)), atRest));
    }

    // Below 600 pixels the header goes and a row stacks: the first cell in weight 600, each
    // further cell on a line under its column title (12 pixels, muted, 96 wide), lines 5
    // apart and aligned to their top, the actions 8 lower at the right. Widening the window
    // brings the desktop form back, live.
    void phoneFormStacksTheRow() {
        Source source;
        TableWindow window(source.config(), {420, 700});
        QVERIFY(window.table->isPhoneForm());
        QVERIFY(!window.header()->isVisible());
        QCOMPARE(window.list()->geometry().top(), 0);
        QWidget* card = window.card(0);
        QLabel* name = cellLabel(card, 0);
        QLabel* city = cellLabel(card, 1);
        QLabel* balance = cellLabel(card, 2);
        QCOMPARE(name->font().weight(), QFont::DemiBold);
        QCOMPARE(city->font().weight(), QFont::Normal);

        QList<QLabel*> captions;
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (!dynamic_cast<CellLabel*>(label))
                captions << label;
        }
        QCOMPARE(captions.size(), 2);
        const auto box = [card](const QWidget* widget) {
            return QRect(widget->mapTo(card, QPoint(0, 0)), widget->size());
        };
        const QList<QLabel*> cells{city, balance};
        const QStringList titles{QStringLiteral("Città"), QStringLiteral("Saldo")};
        int above = box(name).bottom() + 1;
        for (int line = 0; line < 2; ++line) {
            QLabel* caption = captions[line];
            QCOMPARE(caption->text(), titles[line]);
            QCOMPARE(caption->width(), 96);
            QCOMPARE(caption->font().pointSizeF() * caption->logicalDpiY() / 72.0, 12.0);
            QCOMPARE(caption->palette().color(QPalette::WindowText),
                     VTokens::light().mutedForeground);
            QCOMPARE(box(caption).left(), 13);
            QCOMPARE(box(cells[line]).left(), 13 + 96);
            QCOMPARE(box(caption).top(), above + 5);
            QCOMPARE(box(cells[line]).top(), box(caption).top());
            above = std::max(box(caption).bottom(), box(cells[line]).bottom()) + 1;
        }
        auto* button = card->findChild<QPushButton*>();
        QCOMPARE(box(button).top(), above + 8);
        QCOMPARE(box(button).right() + 1, card->width() - 13);

        QVERIFY(window.resizeTo({900, 700}));
        QVERIFY(!window.table->isPhoneForm());
        QVERIFY(window.header()->isVisible());
        card = window.card(0);
        QVERIFY(card->findChildren<QLabel*>().size() == 3);  // no line labels
        QCOMPARE(cellLabel(card, 1)->mapTo(card, QPoint(0, 0)).y(),
                 cellLabel(card, 0)->mapTo(card, QPoint(0, 0)).y());
        QCOMPARE(cellLabel(card, 0)->font().weight(), QFont::Normal);
    }

    // Cells and columns are matched by position: phones show a line for each further column
    // that has a cell, the desktop an empty column for a missing cell; extra cells are not
    // shown and not kept.
    void cellsMatchColumnsByPosition_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("shownCells");
        QTest::addColumn<int>("lines");
        QTest::newRow("phone, as many cells as columns") << true << 3 << 3 << 2;
        QTest::newRow("phone, more cells than columns") << true << 5 << 3 << 2;
        QTest::newRow("phone, fewer cells than columns") << true << 2 << 2 << 1;
        QTest::newRow("phone, the first cell only") << true << 1 << 1 << 0;
        QTest::newRow("desktop, more cells than columns") << false << 5 << 3 << 0;
        QTest::newRow("desktop, fewer cells than columns") << false << 2 << 2 << 0;
    }
    void cellsMatchColumnsByPosition() {
        QFETCH(bool, phone);
        QFETCH(int, cells);
        QFETCH(int, shownCells);
        QFETCH(int, lines);
        Source source;
        source.cellCount = cells;
        source.rowCount = 3;
        TableWindow window(source.config(), phone ? QSize(420, 600) : QSize(900, 600));
        QWidget* card = window.card(0);
        const QList<CellLabel*> shown = cellsOf(card);
        QCOMPARE(int(shown.size()), shownCells);
        QCOMPARE(CellLabel::alive, 3 * shownCells);
        for (CellLabel* cell : shown) QVERIFY(cell->isVisible());
        const int labels = int(card->findChildren<QLabel*>().size());
        QCOMPARE(labels - shownCells, lines);
        if (!phone && cells < 3) {
            // The empty column keeps its share: the cells around it stay in their columns.
            const auto shares = expectedShares(source.columns, 120, 17, card->width() - 34);
            QCOMPARE(shown[1]->mapTo(card, QPoint(0, 0)).x(),
                     int(std::lround(shares[1].first)) + 8);
        }
    }

    // Each row's actions are clickable and act on their own row, also on cards recycled for
    // rows far down; Tab reaches them in row order; phones keep them.
    void rowActionsAreReachable() {
        Source source;
        source.rowCount = 2000;
        TableWindow window(source.config());
        LazyList* list = window.list();
        const auto buttonOf = [&](int row) {
            return window.card(row)->findChild<QPushButton*>();
        };
        QTest::mouseClick(buttonOf(3), Qt::LeftButton);
        list->scrollToRow(1500, LazyList::ScrollHint::Centre);
        settleTable();
        QTest::mouseClick(buttonOf(1500), Qt::LeftButton);
        QCOMPARE(source.clicked, (std::vector<int>{3, 1500}));

        buttonOf(1500)->setFocus();
        QTest::keyClick(window.scope.focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), buttonOf(1501));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(source.clicked.back(), 1501);

        QVERIFY(window.resizeTo({420, 700}));
        QVERIFY(window.table->isPhoneForm());
        const int row = list->firstVisibleRow() + 1;
        QVERIFY(buttonOf(row)->isVisible());
        QTest::mouseClick(buttonOf(row), Qt::LeftButton);
        QCOMPARE(source.clicked.back(), row);
    }

    // Screen readers meet a table (a list on phones) named by its columns, column headers,
    // and rows that read each cell after its column's title.
    void screenReadersReadTheRows() {
        Source source;
        TableWindow window(source.config());
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window.table);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Cliente, Città, Saldo"));
        for (QLabel* title : window.titles()) {
            QAccessibleInterface* header = QAccessible::queryAccessibleInterface(title);
            QCOMPARE(header->role(), QAccessible::ColumnHeader);
            QCOMPARE(header->text(QAccessible::Name), title->text());
        }
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(window.card(7));
        QCOMPARE(row->role(), QAccessible::Row);
        const QString expected =
            QStringLiteral("Cliente: %1, Città: %2, Saldo: %3")
                .arg(Clients::name(7), Clients::city(7), eur(Clients::amount(7)));
        QCOMPARE(row->text(QAccessible::Name), expected);
        QAccessibleInterface* action =
            QAccessible::queryAccessibleInterface(window.card(7)->findChild<QPushButton*>());
        QCOMPARE(action->role(), QAccessible::Button);
        QCOMPARE(action->text(QAccessible::Name), QStringLiteral("Apri riga 7"));

        QVERIFY(window.resizeTo({420, 700}));
        QCOMPARE(table->role(), QAccessible::List);
        row = QAccessible::queryAccessibleInterface(window.card(7));
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), expected);
    }

    // New fields rebuild the rows in view with the new cells, keep the first visible row, and
    // rebuild the header when the columns change.
    void newConfigRebuildsInPlace() {
        Source source;
        source.rowCount = 500;
        TableWindow window(source.config());
        LazyList* list = window.list();
        list->scrollToRow(200, LazyList::ScrollHint::Top);
        settleTable();
        QCOMPARE(list->firstVisibleRow(), 200);

        source.prefix = QStringLiteral("Aggiornato ");
        source.columns = {{QStringLiteral("Impresa"), 3, false},
                          {QStringLiteral("Sede"), 3, false},
                          {QStringLiteral("Importo"), 2, true}};
        source.actionsLabel.clear();
        window.table->setConfig(source.config());
        settleTable();
        QCOMPARE(list->firstVisibleRow(), 200);
        for (int row = 200; row <= list->lastVisibleRow(); ++row) {
            QCOMPARE(cellLabel(window.card(row), 0)->text(), source.prefix + Clients::name(row));
        }
        QStringList texts;
        for (QLabel* title : window.titles()) texts << title->text();
        QCOMPARE(texts, (QStringList{"Impresa", "Sede", "Importo", ""}));
        QCOMPARE(window.table->columns().size(), 3);

        source.rowCount = 150;
        window.table->setConfig(source.config());
        settleTable();
        QCOMPARE(window.table->rowCount(), 150);
        QCOMPARE(list->lastVisibleRow(), 149);
    }

    // 10 000 clients scrolled to the middle with a row under the pointer, in both themes and
    // on a phone; saved for a look when VELLUTARA_SHOTS names a folder.
    void tenThousandClientsForALook_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("file");
        QTest::newRow("light") << false << QSize(1100, 720) << "v_table_light.png";
        QTest::newRow("dark") << true << QSize(1100, 720) << "v_table_dark.png";
        QTest::newRow("phone, light") << false << QSize(402, 760) << "v_table_phone_light.png";
        QTest::newRow("phone, dark") << true << QSize(402, 760) << "v_table_phone_dark.png";
    }
    void tenThousandClientsForALook() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, file);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        VTable::Config config;
        config.columns = {{QStringLiteral("Cliente"), 5, false},
                          {QStringLiteral("Città"), 3, false},
                          {QStringLiteral("Cantieri"), 2, true},
                          {QStringLiteral("Saldo"), 3, true}};
        config.rowCount = 10000;
        config.cells = [](int row) -> QList<QWidget*> {
            auto* name = new CellLabel(Clients::name(row));
            QFont medium = name->font();
            medium.setWeight(QFont::Medium);
            name->setFont(medium);
            return {name, new CellLabel(Clients::city(row)),
                    new CellLabel(QString::number(row % 7)),
                    new CellLabel(eur(Clients::amount(row)))};
        };
        config.actions = [](int) -> QWidget* {
            auto* box = new QWidget;
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            for (const auto& [glyph, label] :
                 {std::pair{lucide::kPencil, "Modifica"}, std::pair{lucide::kTrash2, "Elimina"}}) {
                auto* button = new QToolButton;
                button->setText(QString(QChar(glyph)));
                button->setFont(QFont(QStringLiteral("lucide"), 12));
                button->setAccessibleName(QString::fromUtf8(label));
                button->setAutoRaise(true);
                row->addWidget(button);
            }
            return box;
        };
        config.actionsWidth = 100;
        config.actionsLabel = QStringLiteral("Azioni");
        config.footer = new QLabel(QStringLiteral("10.000 clienti totali."));
        TableWindow window(config, size, tokens);
        LazyList* list = window.list();
        list->scrollToRow(5000, LazyList::ScrollHint::Top);
        settleTable();
        QCOMPARE(list->firstVisibleRow(), 5000);
        QWidget* hovered = window.card(5003);
        QTest::mouseMove(hovered, QPoint(hovered->width() / 3, hovered->height() / 2));
        settleTable();
        AnimationDriver::instance().advance(200);
        const QPoint inside = window.place(hovered).topLeft() + QPoint(8, hovered->height() / 2);
        const QRgb lit = dark ? 0x24FFFFFF : 0xB3FFFFFF;
        QVERIFY(withinTolerance(window.pixel(inside),
                                paintOver(tokens.background, QColor::fromRgba(lit))));
        QCOMPARE(cellLabel(hovered, 0)->text(), Clients::name(5003));

        QVERIFY(test::saveShot(window.scope.grab(), file));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestVTable)
#include "tst_v_table.moc"
