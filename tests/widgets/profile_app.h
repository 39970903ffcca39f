#pragma once

// The fixture of the profile and settings suites: the stand-in service, one real ApiClient in
// a root provider scope, a demo user signed in, and a shown window holding one page over the
// aurora as the shell holds it, with the ways a person reaches its controls: pressing through
// the window, typing into fields, reading the toasts and the requests the service received.

#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "pointer_window.h"
#include "stand_in_app.h"
#include "test_wait.h"

#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara::test {

class ProfileApp : public StandInApp {
public:
    // Signs `email` in, then shows the page `makePage` builds; false when either fails.
    bool start(const QString& email, const std::function<QWidget*()>& makePage,
               QSize size = QSize(1440, 900), const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens);
        if (!signIn(email, demo::kTotpCode))
            return false;
        service.clearReceived();
        auto* area = new QWidget;
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(24, 24, 24, 24);
        page = makePage();
        layout->addWidget(page);
        scope->setChild(new AuroraBackground(area));
        // The window's palette and font, as the App gives them.
        applyToolkitTheme(scope.get(), buildToolkitTheme(tokens));
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        settle();
        return true;
    }

    // Each turn also deletes what was let go, so a page's old parts are gone between checks.
    // Runs the event loop (the clock standing still) until `condition` holds.
    template <class Condition>
    bool until(Condition condition) {
        return waitUntil([&] {
            settle();
            return bool(condition());
        });
    }

    // Lets the springs and fades of the page finish, for a picture.
    void finishMotion() {
        for (int elapsed = 0; elapsed < 1500; elapsed += kit::AnimationDriver::kFrameIntervalMs) {
            kit::AnimationDriver::instance().advance(kit::AnimationDriver::kFrameIntervalMs);
            settle();
        }
    }

    // The shown button with that label, or null.
    VButton* button(const QString& label) const {
        for (VButton* each : scope->findChildren<VButton*>()) {
            if (each->options().label == label && each->isVisible())
                return each;
        }
        return nullptr;
    }

    // The shown text field with that placeholder, or under a form caption of that label.
    VTextField* field(const QString& name) const {
        for (VTextField* each : scope->findChildren<VTextField*>()) {
            if (each->isVisible() && each->options().placeholder == name)
                return each;
        }
        for (LField* each : scope->findChildren<LField*>()) {
            if (each->isVisible() && each->label() == name)
                return qobject_cast<VTextField*>(each->child());
        }
        return nullptr;
    }

    static bool enabled(const VButton* button) {
        return button && bool(button->options().onPressed);
    }

    // Into view in its scroll area, then a click through the window as a pointer gives it,
    // with nothing else delivered after it.
    void pressNow(QWidget* widget) {
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(widget, 0, 60);
                break;
            }
        }
        settle();
        clickThroughWindow(widget);
    }

    void press(QWidget* widget) {
        pressNow(widget);
        settle();
    }

    void type(VTextField* field, const QString& text) {
        QWidget* editor = field->editor();
        editor->setFocus();
        QTest::keyClicks(editor, text);
        settle();
    }

    void clear(VTextField* field) {
        QWidget* editor = field->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        settle();
    }

    void retype(VTextField* field, const QString& text) {
        clear(field);
        type(field, text);
    }

    // The messages of the toasts shown since the last call, oldest first, and whether each
    // has the error look ("!" before the message).
    QStringList newToasts() {
        const QStringList messages = newToastsPeek();
        for (const VToast* each : scope->findChildren<VToast*>())
            lastToast_ = std::max(lastToast_, each->id());
        return messages;
    }

    // The same, leaving them new.
    QStringList newToastsPeek() const {
        QList<VToast*> toasts = scope->findChildren<VToast*>();
        std::sort(toasts.begin(), toasts.end(),
                  [](const VToast* a, const VToast* b) { return a->id() < b->id(); });
        QStringList messages;
        for (const VToast* each : std::as_const(toasts)) {
            if (each->id() <= lastToast_)
                continue;
            messages << (each->isError() ? QStringLiteral("!") : QString()) + each->message();
        }
        return messages;
    }

    // The JSON body of a request, written out compactly, as `text` writes what is expected.
    static QString body(const service::ReceivedRequest& request) {
        return text(service::Json::parse(request.body.toStdString(), nullptr, false));
    }
    static QString text(const service::Json& json) { return QString::fromStdString(json.dump()); }

    void failNext(const QString& method, const QString& path, int status = 500,
                  std::optional<service::Json> answer = std::nullopt) {
        service::Json rule{{"method", method.toStdString()},
                           {"path", path.toStdString()},
                           {"action", "status"},
                           {"status", status}};
        if (answer)
            rule["body"] = *answer;
        service.addRule(rule);
    }

    QWidget* page = nullptr;

private:
    int lastToast_ = 0;
};

}  // namespace vellutara::test
