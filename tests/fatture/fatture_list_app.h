#pragma once

// The fixture of the invoice list suites: the sales or purchase page in a shown window over the
// stand-in service, signed in as the demo owner, with stand-ins for the editor and the detail
// panel that record what they were opened on; and the ways a person finds its rows and
// controls.

#include "../widgets/registry_screens_app.h"
#include "controls/common_blocks.h"
#include "controls/v_select.h"
#include "controls/v_switch.h"
#include "kit/lazy_list.h"
#include "layout/module_scaffold.h"
#include "screens/fatture/fatture_screen.h"
#include "screens/fatture/fatture_widgets.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace vellutara::test {

// Stands in for the editor and the detail panel: each records what it was made for and keeps
// the ways back to the page.
struct PagesProbe {
    QStringList editors;
    std::function<void()> closeEditor;
    QList<qint64> details;
    std::function<void()> detailChanged;
    std::function<void(qint64)> detailOpenDraft;

    FatturePages pages() {
        return {.editor =
                    [this](const EditorTarget& target, std::function<void()> onClose) {
                        editors << target.chiave();
                        closeEditor = std::move(onClose);
                        return new QWidget;
                    },
                .detail =
                    [this](qint64 id, std::function<void()> onChanged,
                           std::function<void(qint64)> onOpenDraft) {
                        details << id;
                        detailChanged = std::move(onChanged);
                        detailOpenDraft = std::move(onOpenDraft);
                        auto* panel = new QWidget;
                        panel->setObjectName(QStringLiteral("dettaglio-%1").arg(id));
                        return panel;
                    }};
    }
};

inline const QString kFatture = QStringLiteral("/api/webchat/fatture");
inline const QString kBozze = QStringLiteral("/api/webchat/fatture-bozze");
inline const QString kStato = QStringLiteral("/api/webchat/fatturazione/stato");
inline const QString kSync = QStringLiteral("/api/webchat/fatturazione/sync");

inline QString fatturaPath(qint64 id, const QString& tail = {}) {
    return kFatture + QLatin1Char('/') + QString::number(id) + tail;
}
inline QString bozzaPath(qint64 id, const QString& tail = {}) {
    return kBozze + QLatin1Char('/') + QString::number(id) + tail;
}

// A control rule answering `method` on `path` with `status` and `body`.
inline service::Json answering(const char* method, const QString& path, int status,
                               service::Json body, int ms = 0) {
    service::Json rule{{"method", method},
                       {"path", path.toStdString()},
                       {"action", "status"},
                       {"status", status},
                       {"body", std::move(body)}};
    if (ms > 0)
        rule["ms"] = ms;
    return rule;
}

class FattureListApp : public RegistryScreensApp {
public:
    bool start(FattureParams params = {}, QSize size = QSize(1360, 860),
               const VTokens& tokens = VTokens::light()) {
        return RegistryScreensApp::start(
            [this, params] {
                return new FattureScreen(params, realPages ? fattureDefaultPages() : probe.pages());
            },
            size, demo::kOwnerEmail, demo::kTotpCode, tokens);
    }
    FattureScreen* screen() const { return static_cast<FattureScreen*>(page); }

    // The invoices view shows its table with its entrance played.
    bool listShown() {
        if (!screen()->listBody() || !until(screen()->listBody(), StatusViewBase::Shown::content))
            return false;
        playOut();
        return screen()->list() != nullptr;
    }
    bool draftsRead() {
        return waitUntil([&] {
            settle();
            return !sent("GET", kBozze).isEmpty() && screen()->draftList();
        });
    }

    QStringList shownNumbers() const {
        QStringList numbers;
        for (const Fattura& row : screen()->shown()) numbers << row.numero;
        return numbers;
    }
    QStringList bandLabels() const {
        QStringList labels;
        for (const VoceElenco& voce : screen()->voci())
            if (voce.band)
                labels << voce.label + QStringLiteral(" | ") + voce.summary;
        return labels;
    }

    void typeSearch(const QString& text) {
        auto* line = screen()->scaffold()->findChild<QLineEdit*>();
        line->setFocus();
        line->selectAll();
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClicks(line, text);
        settle();
    }
    void chooseView(bool drafts) {
        click(screen()->viewSwitch()->segments()[drafts ? 1 : 0]);
        playOut();
    }

    // The row widget of the invoice numbered `numero`, scrolled into view.
    // The list is looked up again after each scroll: a re-read may rebuild it meanwhile.
    QWidget* row(const QString& numero) {
        const auto rowOf = [&](int i) -> QWidget* {
            kit::LazyList* list = screen()->list();
            QWidget* widget = list && i < list->rowCount() ? list->rowWidget(i) : nullptr;
            return widget && widget->accessibleName() == QStringLiteral("Fattura ") + numero
                       ? widget
                       : nullptr;
        };
        for (int i = 0; i < int(screen()->voci().size()); ++i) {
            if (screen()->voci()[std::size_t(i)].band)
                continue;
            if (screen()->shown().empty() || !screen()->list())
                return nullptr;
            if (QWidget* widget = rowOf(i))
                return widget;
            screen()->list()->scrollToRow(i, kit::LazyList::ScrollHint::Top);
            playOut();
            if (QWidget* widget = rowOf(i))
                return widget;
        }
        return nullptr;
    }
    // The draft row of the queue at `index`.
    // The queue may be read again and its list rebuilt while the scroll plays out: the row is
    // looked up in the list on show afterwards, never in the one scrolled.
    QWidget* draftRow(int index) {
        QPointer<kit::LazyList> list = screen()->draftList();
        if (!list || index >= list->rowCount())
            return nullptr;
        list->scrollToRow(index, kit::LazyList::ScrollHint::Visible);
        playOut();
        list = screen()->draftList();
        return list && index < list->rowCount() ? list->rowWidget(index) : nullptr;
    }

    // The controls of a row that are on show (an action that does not apply is hidden).
    static QStringList shownActions(QWidget* row) {
        QStringList actions;
        for (VButton* button : row->findChildren<VButton*>())
            if (button->isVisibleTo(row))
                actions << button->options().label;
        for (VIconButton* button : row->findChildren<VIconButton*>())
            if (button->isVisibleTo(row))
                actions << button->options().tooltip;
        return actions;
    }
    static QStringList badges(QWidget* row) {
        QStringList labels;
        for (VBadge* badge : row->findChildren<VBadge*>())
            if (badge->isVisibleTo(row))
                labels << badge->options().label;
        return labels;
    }
    static VButton* button(const QWidget* root, const QString& label) {
        for (VButton* button : root->findChildren<VButton*>())
            if (button->options().label == label && button->isVisibleTo(root->window()))
                return button;
        return nullptr;
    }
    bool pressIcon(QWidget* root, const QString& tooltip) {
        VIconButton* found = iconButton(root, tooltip);
        if (!found || !found->options().onPressed)
            return false;
        click(found);
        return true;
    }

    bool confirm(const QString& title, bool yes = true) {
        QWidget* shown = dialog();
        if (!shown || !test::textsIn(shown).contains(title))
            return false;
        auto* button = yes ? shown->findChild<VButton*>(QStringLiteral("confirm"))
                           : test::labelled<VButton>(shown, QStringLiteral("Annulla"));
        return press(button) && dialogClosed();
    }
    bool toastShown(const QString& message) {
        return waitUntil([&] {
            settle();
            return toasts().contains(message);
        });
    }
    int reads(const QString& path) const { return sent("GET", path).size(); }

    PagesProbe probe;
    // The App's own editor and detail panel in place of the probe's stand-ins.
    bool realPages = false;
};

}  // namespace vellutara::test
