#pragma once

// The fixture of the automations suites: the page in a shown window over the stand-in,
// signed in, on the manual clock, with the ways a person reaches a card and its controls.

#include "controls/common_blocks.h"
#include "controls/status_view.h"
#include "controls/v_badge_ui.h"
#include "controls/v_text_field.h"
#include "kit/lazy_list.h"
#include "registry_screens_app.h"
#include "screens/automazioni/automation_card.h"
#include "screens/automazioni/automazioni_screen.h"

namespace vellutara::test {

inline const QString kAutomations = QStringLiteral("/api/webchat/automations");

inline QString path(qint64 id, const QString& tail = {}) {
    return kAutomations + QLatin1Char('/') + QString::number(id) + tail;
}

// A service answer of `status` to the next `times` requests of `method` on `where`.
inline service::Json failing(const char* method, const QString& where, int times = 1) {
    return service::Json{{"method", method},
                         {"path", where.toStdString()},
                         {"action", "status"},
                         {"status", 500},
                         {"times", times}};
}

class AutomazioniApp : public RegistryScreensApp {
public:
    bool start(const QString& email = demo::kOwnerEmail, const QString& code = demo::kTotpCode,
               QSize size = QSize(1200, 800), const VTokens& tokens = VTokens::light()) {
        return RegistryScreensApp::start([] { return new AutomazioniScreen; }, size, email, code,
                                         tokens);
    }
    // The list on show with its entrance played.
    bool shown() {
        if (!until(screen()->body(), StatusViewBase::Shown::content))
            return false;
        playOut();
        return true;
    }
    AutomazioniScreen* screen() const { return static_cast<AutomazioniScreen*>(page); }
    AutomationCardState* state(qint64 id) const { return screen()->cards()->state(id); }

    // The card of `id`, scrolled to the top of the list so it is built and on show.
    AutomationCard* card(qint64 id) {
        AutomazioniList* cards = screen()->cards();
        if (!cards)
            return nullptr;
        const std::vector<Rec>& rows = cards->automazioni();
        for (int row = 0; row < int(rows.size()); ++row) {
            if (rows[row].id() == id) {
                cards->list()->scrollToRow(row, kit::LazyList::ScrollHint::Top);
                settle();
                return cards->card(id);
            }
        }
        return nullptr;
    }
    VButton* button(qint64 id, const QString& label) { return labelled<VButton>(card(id), label); }
    bool toastShown(const QString& message) {
        return waitUntil([&] {
            settle();
            return toasts().contains(message);
        });
    }
    int listReads() const { return sent("GET", kAutomations).size(); }
    // The list read again and drawn since `reads` reads.
    bool reread(int reads) {
        return waitUntil([&] {
                   test::settle(100, 1);
                   return listReads() > reads &&
                          screen()->body()->shown() == StatusViewBase::Shown::content &&
                          !screen()->body()->isFading();
               }) &&
               (playOut(), true);
    }
};

// The badges of a card: filled ones marked with "*".
inline QStringList badges(const QWidget* card) {
    QStringList found;
    for (VBadge* badge : card->findChildren<VBadge*>()) found << badge->options().label;
    for (VBadgeUi* badge : card->findChildren<VBadgeUi*>())
        found << QStringLiteral("*") + badge->text();
    return found;
}

// The time of the schedule editor, known by its placeholder.
inline VTextField* timeField(const QWidget* card) {
    auto* field = card->findChild<VTextField*>();
    return field && field->options().placeholder == u"HH:MM" ? field : nullptr;
}

inline ToneText* textStartingWith(const QWidget* root, const QString& start) {
    for (ToneText* text : root->findChildren<ToneText*>()) {
        if (text->text().startsWith(start))
            return text;
    }
    return nullptr;
}

}  // namespace vellutara::test
