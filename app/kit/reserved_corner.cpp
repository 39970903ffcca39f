/*
 * Stores the kept size as a dynamic property on the area itself, so it goes when the widget does.
 * A change goes out through one shared signal that names no area, so watchers call over again to
 * learn their overlap. Resizing or moving a widget sends nothing from here.
 */
#include "kit/reserved_corner.h"

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace vellutara::kit {

namespace {

constexpr char kCornerProperty[] = "vellutaraReservedCorner";

// Tells the watchers of every kept corner; lives as long as the process.
class CornerNotices : public QObject {
    Q_OBJECT
public:
    static CornerNotices& instance() {
        static CornerNotices notices;
        return notices;
    }

Q_SIGNALS:
    void changed();
};

}  // namespace

void ReservedCorner::reserve(QWidget* area, QSize size) {
    if (!area)
        return;
    // A size with a side of zero or less becomes QSize(), which an unset property also reads as,
    // so giving back twice emits nothing.
    const QSize kept = size.isEmpty() ? QSize() : size;
    if (keptBy(area) == kept)
        return;
    area->setProperty(kCornerProperty, kept.isEmpty() ? QVariant() : QVariant(kept));
    Q_EMIT CornerNotices::instance().changed();
}

QSize ReservedCorner::keptBy(const QWidget* area) {
    return area ? area->property(kCornerProperty).toSize() : QSize();
}

QRect ReservedCorner::over(const QWidget* widget) {
    QRect overlap;
    for (const QWidget* area = widget; area; area = area->parentWidget()) {
        const QSize kept = keptBy(area);
        if (kept.isEmpty())
            continue;
        // An 800 by 600 area keeping 72 by 72 has its corner at (728, 528).
        const QRect corner(QPoint(area->width() - kept.width(), area->height() - kept.height()),
                           kept);
        const QRect mine(widget->mapFrom(area, corner.topLeft()), corner.size());
        // Uniting gives the bounding rectangle, which can cover space between two corners.
        overlap |= mine & widget->rect();
        if (area->isWindow())
            break;
    }
    return overlap;
}

QMetaObject::Connection ReservedCorner::watch(QObject* context, std::function<void()> changed) {
    return QObject::connect(&CornerNotices::instance(), &CornerNotices::changed, context,
                            std::move(changed));
}

}  // namespace vellutara::kit

#include "reserved_corner.moc"
