#include "plugins/window_control_plugin.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

using vellutara::host::WindowControlPlugin;
namespace test = vellutara::test;

namespace {

// A shown window with the view inside it, the channel made before it was shown, as in the
// host.
struct Framed {
    explicit Framed(bool frameless = true) : view(new QWidget) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        control = std::make_unique<WindowControlPlugin>(view);
        control->setTitleBarHidden(frameless);
        control->setSize(QSize(800, 600));
        control->show();
    }
    bool ready() { return QTest::qWaitForWindowExposed(&window); }
    QWindow* handle() { return window.windowHandle(); }

    QWidget window;
    QWidget* view;
    std::unique_ptr<WindowControlPlugin> control;
};

// The shape the application shows over everything, or nothing.
std::optional<Qt::CursorShape> overrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// Counts the presses that reach the content.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

class TestWindowEdges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which edges a point near the border of an 800 × 600 window resizes from: 5 pixels in
    // along each side, the corners reaching 12 along it.
    void edgesAt_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Qt::Edges>("edges");
        const QSize size(800, 600);
        const Qt::Edges none;
        QTest::newRow("middle") << QPoint(400, 300) << size << none;
        QTest::newRow("left border") << QPoint(0, 300) << size << Qt::Edges(Qt::LeftEdge);
        QTest::newRow("left, 4 in") << QPoint(4, 300) << size << Qt::Edges(Qt::LeftEdge);
        QTest::newRow("left, 5 in") << QPoint(5, 300) << size << none;
        QTest::newRow("right border") << QPoint(799, 300) << size << Qt::Edges(Qt::RightEdge);
        QTest::newRow("right, 4 in") << QPoint(795, 300) << size << Qt::Edges(Qt::RightEdge);
        QTest::newRow("right, 5 in") << QPoint(794, 300) << size << none;
        QTest::newRow("top") << QPoint(400, 0) << size << Qt::Edges(Qt::TopEdge);
        QTest::newRow("bottom") << QPoint(400, 599) << size << Qt::Edges(Qt::BottomEdge);
        QTest::newRow("top-left") << QPoint(0, 0) << size << (Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("top-right") << QPoint(799, 0) << size << (Qt::RightEdge | Qt::TopEdge);
        QTest::newRow("bottom-left") << QPoint(0, 599) << size << (Qt::LeftEdge | Qt::BottomEdge);
        QTest::newRow("bottom-right")
            << QPoint(799, 599) << size << (Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("left side, 11 down")
            << QPoint(2, 11) << size << (Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("left side, 12 down") << QPoint(2, 12) << size << Qt::Edges(Qt::LeftEdge);
        QTest::newRow("top side, 11 along")
            << QPoint(11, 2) << size << (Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("top side, 12 along") << QPoint(12, 2) << size << Qt::Edges(Qt::TopEdge);
        QTest::newRow("bottom side, 11 from right")
            << QPoint(788, 597) << size << (Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("just outside left") << QPoint(-1, 300) << size << none;
        QTest::newRow("just outside right") << QPoint(800, 300) << size << none;
        QTest::newRow("just outside bottom") << QPoint(400, 600) << size << none;
        // A window narrower than two borders never resizes from both sides at once.
        QTest::newRow("tiny, nearer top-left")
            << QPoint(3, 3) << QSize(8, 8) << (Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("tiny, nearer bottom-right")
            << QPoint(4, 4) << QSize(8, 8) << (Qt::RightEdge | Qt::BottomEdge);
    }
    void edgesAt() {
        QFETCH(QPoint, point);
        QFETCH(QSize, size);
        QFETCH(Qt::Edges, edges);
        QCOMPARE(WindowControlPlugin::resizeEdgesAt(point, size), edges);
    }

    // Over the border of a frameless window the pointer shows which way it resizes; inside,
    // and once it leaves the border, the content's own cursor is back. The channel follows the
    // native window when a change of the title bar makes a new one.
    void cursorShowsTheResizeOverTheBorder() {
        Framed framed;
        QVERIFY(framed.ready());
        const QList<std::pair<QPoint, std::optional<Qt::CursorShape>>> path{
            {QPoint(400, 300), std::nullopt},
            {QPoint(1, 300), Qt::SizeHorCursor},
            {QPoint(798, 300), Qt::SizeHorCursor},
            {QPoint(400, 1), Qt::SizeVerCursor},
            {QPoint(400, 598), Qt::SizeVerCursor},
            {QPoint(1, 1), Qt::SizeFDiagCursor},
            {QPoint(798, 598), Qt::SizeFDiagCursor},
            {QPoint(798, 1), Qt::SizeBDiagCursor},
            {QPoint(1, 598), Qt::SizeBDiagCursor},
            {QPoint(400, 300), std::nullopt},
        };
        for (int round = 0; round < 2; ++round) {
            for (const auto& [point, shape] : path) {
                QTest::mouseMove(framed.handle(), point);
                QCOMPARE(overrideShape(), shape);
            }
            // A new native window, after the title bar was shown and hidden again.
            framed.control->setTitleBarHidden(false);
            framed.control->setTitleBarHidden(true);
            QVERIFY(framed.ready());
        }
        QTest::mouseMove(framed.handle(), QPoint(1, 300));
        QCOMPARE(overrideShape(), std::optional(Qt::SizeHorCursor));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(framed.handle(), &leave);
        QCOMPARE(overrideShape(), std::nullopt);
    }

    // Where the system keeps the border (a title bar shown), where the window cannot be
    // resized (maximised, fixed size), the border is content like the rest.
    void noResizeWhereTheWindowCannotBeResized_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("system frame") << QStringLiteral("framed");
        QTest::newRow("maximised") << QStringLiteral("maximised");
        QTest::newRow("fixed size") << QStringLiteral("fixed");
    }
    void noResizeWhereTheWindowCannotBeResized() {
        QFETCH(QString, state);
        Framed framed(state != QStringLiteral("framed"));
        QVERIFY(framed.ready());
        if (state == QStringLiteral("maximised")) {
            framed.control->maximize();
            QVERIFY(test::waitUntil([&] { return framed.control->isMaximized(); }));
        } else if (state == QStringLiteral("fixed")) {
            framed.window.setFixedSize(800, 600);
        }
        PressCounter counter;
        framed.view->installEventFilter(&counter);
        const QPoint border(1, framed.window.height() / 2);

        QTest::mouseMove(framed.handle(), QPoint(400, 300));
        QTest::mouseMove(framed.handle(), border);
        QCOMPARE(overrideShape(), std::nullopt);
        QTest::mouseClick(framed.handle(), Qt::LeftButton, {}, border);
        QCOMPARE(counter.presses, 1);
    }

    // Maximising while the pointer rests on the border drops the resize cursor at once.
    void maximisingDropsTheResizeCursor() {
        Framed framed;
        QVERIFY(framed.ready());
        QTest::mouseMove(framed.handle(), QPoint(400, 300));
        QTest::mouseMove(framed.handle(), QPoint(1, 300));
        QCOMPARE(overrideShape(), std::optional(Qt::SizeHorCursor));
        framed.control->maximize();
        QVERIFY(test::waitUntil([&] { return framed.control->isMaximized(); }));
        QCOMPARE(overrideShape(), std::nullopt);
    }

    void minimiseAndClose() {
        Framed framed;
        QVERIFY(framed.ready());
        framed.control->minimize();
        QVERIFY(test::waitUntil([&] { return framed.window.isMinimized(); }));
        framed.control->close();
        QVERIFY(!framed.window.isVisible());
        QVERIFY(!framed.control->isVisible());
    }

    // Calls on a window that has gone change nothing and do not crash.
    void aWindowThatIsGoneIsLeftAlone() {
        auto* window = new QWidget;
        auto* view = new QWidget(window);
        WindowControlPlugin control(view);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        delete window;
        control.minimize();
        control.close();
        control.startResizing(Qt::LeftEdge);
        QVERIFY(!control.isVisible());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestWindowEdges)
#include "tst_window_edges.moc"
