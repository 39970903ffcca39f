#pragma once

// The fixture of the deadline and ledger suites: one of the three pages in a shown window over
// the stand-in service, signed in as the demo owner, on the manual clock; and how a person finds
// a row, its buttons, the cards and the dialogs on show.

#include "../widgets/registry_screens_app.h"
#include "controls/common_blocks.h"
#include "controls/v_badge_ui.h"
#include "controls/v_stat_card.h"
#include "core/formatting.h"
#include "labelled.h"
#include "models/scadenze.h"

#include <QDate>

namespace vellutara::test {

class ScadenzeApp : public RegistryScreensApp {
public:
    // Signs in and shows the page, then waits until `ready` holds.
    template <class Make, class Ready>
    bool open(Make make, Ready ready, QSize size = QSize(1280, 860)) {
        if (!start(make, size))
            return false;
        return waitUntil([&] {
            advance(50);
            return ready();
        });
    }

    // The view shows its content, at rest, with a row's delete button on show.
    bool ready(StatusViewBase* view, const QString& deleteTip = QStringLiteral("Elimina")) const {
        if (view->shown() != StatusViewBase::Shown::content || view->isFading())
            return false;
        for (VIconButton* button : page->findChildren<VIconButton*>()) {
            if (button->isVisible() && button->options().tooltip == deleteTip)
                return true;
        }
        return false;
    }

    // Every text read on `root`, badges included.
    static QStringList allTexts(const QWidget* root) {
        QStringList texts = textsIn(root);
        for (const VBadge* badge : root->findChildren<VBadge*>()) texts << badge->options().label;
        for (const VBadgeUi* badge : root->findChildren<VBadgeUi*>()) texts << badge->text();
        return texts;
    }
    QStringList texts() const { return allTexts(page); }
    bool shows(const QString& text) const { return texts().contains(text); }
    bool waitFor(const std::function<bool()>& what) {
        return waitUntil([&] {
            advance(50);
            return what();
        });
    }

    // The value of the stat card whose caption reads `label`; empty when none is on show.
    QString card(const QString& label) const {
        for (VStatCard* card : page->findChildren<VStatCard*>()) {
            if (card->isVisible() && card->options().label == label)
                return card->options().value;
        }
        return {};
    }
    QStringList cardLabels() const {
        QStringList labels;
        for (VStatCard* card : page->findChildren<VStatCard*>()) {
            if (card->isVisible())
                labels << card->options().label;
        }
        return labels;
    }

    // The table row (or phone card) that shows `text`: the smallest widget holding the text
    // and exactly one delete button.
    QWidget* rowOf(const QString& text, const QString& deleteTip = QStringLiteral("Elimina")) {
        for (VIconButton* button : page->findChildren<VIconButton*>()) {
            if (!button->isVisible() || button->options().tooltip != deleteTip)
                continue;
            for (QWidget* up = button->parentWidget(); up && up != page; up = up->parentWidget()) {
                int deletes = 0;
                for (VIconButton* other : up->findChildren<VIconButton*>())
                    deletes += other->options().tooltip == deleteTip ? 1 : 0;
                if (deletes > 1)
                    break;
                if (allTexts(up).contains(text))
                    return up;
            }
        }
        return nullptr;
    }
    static VButton* button(const QWidget* root, const QString& label) {
        return root ? labelled<VButton>(root, label) : nullptr;
    }

    // Confirms the question on show, or turns it down.
    bool answerDialog(bool confirm) {
        QWidget* shown = dialog();
        if (!shown)
            return false;
        if (!confirm) {
            openDialog()->dismiss();
            return dialogClosed();
        }
        return press(shown->findChild<VButton*>(QStringLiteral("confirm")));
    }
    // The question on show: its title and message.
    QStringList question() {
        QWidget* shown = dialog();
        return shown ? textsIn(shown) : QStringList();
    }

    // The due dates the table shows, top to bottom (a row's date is the one day/month/year
    // text in it).
    QList<QDate> datesInTable(const QWidget* table) const {
        QList<std::pair<int, QDate>> placed;
        for (const ToneText* text : table->findChildren<ToneText*>()) {
            const QDate date = QDate::fromString(text->text(), QStringLiteral("dd/MM/yyyy"));
            if (text->isVisible() && date.isValid())
                placed.append({text->mapTo(page, QPoint()).y(), date});
        }
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<QDate> dates;
        for (const auto& [y, date] : placed) dates << date;
        return dates;
    }
    // Why `dates` are not in calendar order; empty when they are.
    static QString orderFault(const QList<QDate>& dates) {
        for (int i = 1; i < dates.size(); ++i) {
            if (dates[i] < dates[i - 1])
                return QStringLiteral("%1 is shown after %2 (row %3 of %4)")
                    .arg(dates[i].toString(Qt::ISODate), dates[i - 1].toString(Qt::ISODate))
                    .arg(i + 1)
                    .arg(dates.size());
        }
        return dates.size() < 2 ? QStringLiteral("fewer than two dates shown") : QString();
    }

    static QString today(qint64 offset = 0) {
        return isoDate(QDate::currentDate().addDays(offset));
    }
};

}  // namespace vellutara::test
