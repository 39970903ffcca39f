#pragma once

// The fixture of the suppliers, sites, companies and users suites: one page of the registry in
// a shown window under a provider scope, as the shell holds it, over the stand-in service with
// one real ApiClient, signed in as the demo owner, on the manual clock; and the ways a person
// finds and uses its controls.

#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_text_field.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "labelled.h"
#include "pointer_window.h"
#include "stand_in_app.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

// Two JSON values equal, or both written out in the failure.
#define COMPARE_JSON(actual, expected)                                        \
    QVERIFY2((actual) == (expected),                                          \
             qPrintable(QString::fromStdString(service::Json(actual).dump() + \
                                               " != " + service::Json(expected).dump())))

namespace vellutara::test {

class RegistryScreensApp : public StandInApp {
public:
    // Signs in as `email`, then shows the page `make` builds; false when either failed.
    template <class Make>
    bool start(Make make, QSize size = QSize(1200, 800), const QString& email = demo::kOwnerEmail,
               const QString& code = demo::kTotpCode, const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens);
        if (!signIn(email, code))
            return false;
        auto* area = new PointerPage;
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        page = make();
        layout->addWidget(page);
        scope->setChild(area);
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        return QTest::qWaitForWindowActive(scope.get());
    }

    // Runs until `view` shows `state` with no fade left.
    bool until(StatusViewBase* view, StatusViewBase::Shown state) {
        return waitUntil([&] {
            test::settle(100, 1);
            return view->shown() == state && !view->isFading();
        });
    }

    QStringList toasts() const {
        QStringList messages;
        for (VToast* shown : scope->findChildren<VToast*>()) {
            if (shown->isShown())
                messages << (shown->isError() ? QStringLiteral("!") : QString()) + shown->message();
        }
        return messages;
    }

    // The page of the dialog on show, once its entry has begun.
    QWidget* dialog() {
        VDialogRoute* route = nullptr;
        if (!waitUntil([&] {
                advance(kFrame);
                route = openDialog();
                return route && route->page() && route->page()->isVisible();
            }))
            return nullptr;
        playOut();
        return route->page();
    }
    bool dialogClosed() {
        return waitUntil([&] {
            advance(kFrame);
            return !openDialog() || !openDialog()->isOpen();
        });
    }

    // The labelled field on show in `root` whose caption reads `label`.
    static LField* field(const QWidget* root, const QString& label) {
        for (LField* field : root->findChildren<LField*>()) {
            if (field->isVisible() && field->label() == label)
                return field;
        }
        return nullptr;
    }
    static VTextField* textField(const QWidget* root, const QString& label) {
        LField* found = field(root, label);
        return found ? found->findChild<VTextField*>() : nullptr;
    }

    // The icon button with `tooltip` inside `root`.
    static VIconButton* iconButton(const QWidget* root, const QString& tooltip) {
        for (VIconButton* button : root->findChildren<VIconButton*>()) {
            if (button->options().tooltip == tooltip)
                return button;
        }
        return nullptr;
    }
    static QStringList tooltips(const QWidget* root) {
        QStringList tips;
        for (VIconButton* button : root->findChildren<VIconButton*>())
            tips << button->options().tooltip;
        return tips;
    }

    void click(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        settle();
    }
    // Presses a button only when it can be pressed: a disabled one answers false.
    bool press(VButton* button) {
        if (!button || !button->options().onPressed)
            return false;
        click(button);
        return true;
    }

    // Replaces the text of `field` by typing it, as a person does.
    void type(VTextField* field, const QString& text) {
        if (auto* line = field->findChild<QLineEdit*>()) {
            line->setFocus();
            line->selectAll();
            if (text.isEmpty())
                QTest::keyClick(line, Qt::Key_Backspace);
            else
                QTest::keyClicks(line, text);
        } else if (auto* lines = field->findChild<QTextEdit*>()) {
            lines->setFocus();
            lines->selectAll();
            QTest::keyClicks(lines, text);
        }
        settle();
    }

    // The body of the last `method` request on `path`; null when there was none.
    service::Json sentBody(const QString& method, const QString& path) const {
        const QList<service::ReceivedRequest> requests = sent(method, path);
        return requests.isEmpty() ? service::Json()
                                  : service::Json::parse(requests.last().body.toStdString());
    }

    QWidget* page = nullptr;
};

}  // namespace vellutara::test
