#include "controls/typed_input_guard.h"

#include "controls/v_dialog.h"
#include "kit/leave_guard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

namespace {

// What an editor shows, for the kinds a person types into; null for any other widget.
std::optional<QString> editorText(const QObject* object) {
    if (const auto* line = qobject_cast<const QLineEdit*>(object))
        return line->isReadOnly() ? std::nullopt : std::optional<QString>(line->text());
    if (const auto* box = qobject_cast<const QTextEdit*>(object))
        return box->isReadOnly() ? std::nullopt : std::optional<QString>(box->toPlainText());
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object))
        return plain->isReadOnly() ? std::nullopt : std::optional<QString>(plain->toPlainText());
    return std::nullopt;
}

// A drop lands on a text box's viewport, not on the box.
QWidget* editorOf(QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return nullptr;
    if (editorText(widget))
        return widget;
    QWidget* parent = widget->parentWidget();
    return parent && editorText(parent) ? parent : nullptr;
}

bool changesText(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Notes, for every editor of its area that input reaches, what the editor held just before.
// Text a page fills in by itself (a record loaded, a default) is never taken for typing.
class TypedInputWatch : public QObject {
public:
    TypedInputWatch(QWidget* area, std::function<bool()> open)
        : QObject(area), area_(area), open_(std::move(open)) {
        qApp->installEventFilter(this);
    }
    ~TypedInputWatch() override { qApp->removeEventFilter(this); }

    bool holdsTyped() const {
        if (!area_ || (open_ && !open_()))
            return false;
        for (const auto& [editor, before] : before_) {
            const std::optional<QString> now = editor ? editorText(editor) : std::nullopt;
            if (now && *now != before)
                return true;
        }
        return false;
    }
    // Whether a guard other than `own` stands inside the area.
    bool othersGuard(const kit::LeaveGuard* own) const {
        const QList<kit::LeaveGuard*> guards = kit::LeaveGuard::within(area_);
        return std::any_of(guards.cbegin(), guards.cend(),
                           [own](const kit::LeaveGuard* guard) { return guard != own; });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!changesText(event) || !area_)
            return false;
        QWidget* editor = editorOf(receiver);
        if (!editor || !area_->isAncestorOf(editor))
            return false;
        for (const auto& [known, before] : before_) {
            if (known == editor)
                return false;
        }
        before_.emplace_back(editor, *editorText(editor));
        return false;
    }

private:
    QPointer<QWidget> area_;
    std::function<bool()> open_;
    std::vector<std::pair<QPointer<QWidget>, QString>> before_;
};

QCoro::Task<bool> askToDropTyped(QPointer<QWidget> area) {
    if (!area)
        co_return true;
    QCoro::Task<bool> asking =
        showVConfirm(area, QStringLiteral("Chiudi senza salvare"),
                     QStringLiteral("Le modifiche non salvate andranno perse."),
                     QStringLiteral("Chiudere senza salvare?"), {.destructive = true});
    const bool leave = co_await std::move(asking);
    // A dialog left without saving goes with it, rather than staying open over the page that
    // follows.
    if (VDialogRoute* route = area && leave ? VDialogRoute::of(area) : nullptr;
        route && route->isOpen())
        route->pop();
    co_return leave;
}

}  // namespace

void guardTypedInput(QWidget* area, std::function<bool()> open) {
    auto* watch = new TypedInputWatch(area, std::move(open));
    auto* guard = new kit::LeaveGuard(area, {});
    guard->setHooks(
        {.unsaved = [watch, guard] { return !watch->othersGuard(guard) && watch->holdsTyped(); },
         .ask =
             [area = QPointer<QWidget>(area)] {
                 return askToDropTyped(area);
             }});
}

}  // namespace vellutara
