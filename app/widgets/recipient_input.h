#pragma once

// The one-line address field of the To, Cc and Ccn rows: while the user types the last
// address, the chosen mailbox's address book is asked (150 ms after the last key) and up to six
// matching contacts float in a list just under the field; a click on one puts its address in
// place of the word being typed. The caller's text controller is the recipient list.
//
//   auto* a = new RecipientInput({.controller = to_,
//                                 .accountId = account.id,
//                                 .label = QStringLiteral("A"),
//                                 .placeholder = QStringLiteral("email del destinatario"),
//                                 .onChanged = [this] { refreshSend(); }});

#include "core/mail_api.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class VMenuItem;
class VTextController;
class VTextField;

namespace kit {
class OverlayEntry;
}

struct RecipientInputOptions {
    // Holds the recipient text; the caller's.
    VTextController* controller = nullptr;
    // The mailbox whose address book is searched; without one nothing is ever asked.
    std::optional<qint64> accountId;
    // The row's label ("A", "Cc", "Ccn"): the field's name for screen readers. The placeholder
    // only shows what may be typed, and goes with the first character.
    QString label;
    QString placeholder;
    // After every edit by the user and after every pick.
    std::function<void()> onChanged;
};

class RecipientInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 150;
    static constexpr int kFocusLossMs = 180;
    static constexpr int kMaxSuggestions = 6;
    static constexpr int kUnmeasuredWidth = 300;
    static constexpr double kNameWeight = 500;
    static constexpr double kListRadius = 12.0;

    explicit RecipientInput(RecipientInputOptions options, QWidget* parent = nullptr);
    ~RecipientInput() override;

    // The composer changes mailbox under a field that stays.
    void setAccountId(std::optional<qint64> accountId);
    std::optional<qint64> accountId() const { return options_.accountId; }

    VTextField* field() const { return field_; }
    const std::vector<ContactSuggestion>& suggestions() const { return suggestions_; }
    // The floating list's rows while it is shown; empty otherwise.
    QList<VMenuItem*> rows() const;
    QWidget* list() const;

    // What a click on a suggestion does.
    void pick(const ContactSuggestion& suggestion);

    // The address being typed: what follows the last "," or ";", trimmed and in lower case.
    static QString termOf(const QString& text);
    // The text after picking `email`: every recipient before the one being typed kept as it
    // was typed, then the address and ", ".
    static QString pickedText(const QString& text, const QString& email);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void query();
    QCoro::Task<> ask(QString term);
    void setSuggestions(std::vector<ContactSuggestion> suggestions);
    void syncOverlay();
    QWidget* buildList();

    RecipientInputOptions options_;
    VTextField* field_;
    std::vector<ContactSuggestion> suggestions_;
    QTimer debounce_;
    QTimer focusLoss_;
    QString pendingTerm_;
    QPointer<kit::OverlayEntry> overlay_;
    QList<VMenuItem*> rows_;
    int width_ = kUnmeasuredWidth;
};

}  // namespace vellutara
