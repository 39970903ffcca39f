#pragma once

// The small chat of the connectors page where the user asks, in plain Italian, to connect or
// change a channel ("collega WhatsApp"); a dedicated assistant on the service answers and does
// the work. The conversation lives only here: it starts empty each time and is never stored.
//
//   column->addWidget(new ConnectorWizard);

#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QBoxLayout;

namespace vellutara {

class CappedScroll;
class VButton;
class VTextController;
class VTextField;

struct WizardMessage {
    // The user's own message.
    bool me = false;
    QString text;
};

// The text of the assistant's answer: "reply", else "message", each in its text form, else
// "Fatto." when both are absent or null.
QString wizardReplyText(const Rec& answer);

class ConnectorWizard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTranscriptCap = 256;

    explicit ConnectorWizard(QWidget* parent = nullptr);
    ~ConnectorWizard() override;

    const std::vector<WizardMessage>& messages() const { return messages_; }
    bool busy() const { return busy_; }
    VTextField* field() const { return field_; }
    VButton* sendButton() const { return send_; }
    // The box of the messages, while there is one.
    CappedScroll* transcript() const { return transcript_; }

private:
    QCoro::Task<> send();
    void append(WizardMessage message);
    void refresh();

    std::vector<WizardMessage> messages_;
    bool busy_ = false;
    VTextController* text_;
    VTextField* field_;
    VButton* send_;
    QWidget* transcriptHost_;
    CappedScroll* transcript_ = nullptr;
    QBoxLayout* bubbles_ = nullptr;
};

}  // namespace vellutara
