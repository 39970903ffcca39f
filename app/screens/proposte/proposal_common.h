#pragma once

// What the proposal panels share: the proposal read from the notification's payload, the busy
// rule and the one way an action runs and ends (toast, the page's callback, the registries read
// again, the panel closed; or the error toast with everything kept), the service's explanation
// text, the radio list and the outlined box they draw their cards in.

#include "kit/animation_driver.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "models/shared_records.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class AppError;
class ToneText;
struct VTokens;

// The payload's "message" when it is a text, else the empty text: the service's explanation
// of its proposal, never an error.
QString proposalMessage(const Json& payload);

// The payload's "proposalId" as a whole number; none when absent or not a number.
std::optional<qint64> proposalIdOf(const Json& payload);

// The text form of a payload value for a sentence: texts as they are, numbers as written,
// nothing for an absent or null value.
QString payloadText(const Rec& payload, const char* key);

// A list of options with one circle each, of which the owner's `value` is drawn selected.
// It keeps no selection of its own: a tap only tells the owner, who sets the new value.
// Options are told apart by their value text, so equal values are selected together.
class ProposalRadios : public QWidget {
    Q_OBJECT
public:
    using Option = QPair<QString, QString>;  // value text, label

    static constexpr int kCircle = 18;
    static constexpr int kGap = 10;
    static constexpr int kRowPadding = 5;
    static constexpr double kSelectedBorder = 5.0;
    static constexpr double kBorder = 1.5;
    static constexpr int kMotionMs = 150;

    ProposalRadios(std::optional<QString> value, QList<Option> options,
                   std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

    void setValue(std::optional<QString> value);
    const std::optional<QString>& value() const { return value_; }
    const QList<Option>& options() const { return options_; }
    // The row of option `index`, for whoever presses it.
    QWidget* row(int index) const;
    // Where the circle of row `index` stands between unselected (0) and selected (1) now.
    double selection(int index) const;

private:
    std::optional<QString> value_;
    QList<Option> options_;
    std::function<void(const QString&)> onChanged_;
    std::vector<QWidget*> rows_;
    std::vector<kit::AnimationController*> motions_;
};

// A box outlined by a 1 px line in the border colour on a squircle of `radius`, filled with
// `fill` when given.
class ProposalOutline : public QWidget {
    Q_OBJECT
public:
    explicit ProposalOutline(double radius, std::function<QColor(const VTokens&)> fill = {},
                             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    std::function<QColor(const VTokens&)> fill_;
};

// What an action's request gave: done, with the success toast's text; or refused by the
// service without an HTTP error, with the text of the error toast.
struct ProposalOutcome {
    bool ok = true;
    QString text;
};

struct ProposalAction {
    // The request. A thrown AppError is a failure told by `errorText`.
    std::function<QCoro::Task<ProposalOutcome>()> request;
    // The error toast's text for a failure, from the failure's own text.
    std::function<QString(const QString& failure)> errorText;
    // The registries the action changed, read again after it succeeded.
    std::function<void(kit::ProviderContainer&)> invalidate;
};

// The base of the four proposal panels: the payload, the proposal id, the page's callback and
// the busy flag, and the run of an action.
class ProposalPanel : public QWidget {
    Q_OBJECT
public:
    ProposalPanel(const AppNotification& notification, std::function<void()> onChanged,
                  QWidget* parent = nullptr);

    const Rec& payload() const { return payload_; }
    const std::optional<qint64>& proposalId() const { return id_; }
    bool isBusy() const { return busy_; }
    // Shown to the user: not closed nor closing, in its dialog or in its page's panel.
    bool isShownNow() const;

protected:
    // Brings every control in line with the state.
    virtual void refresh() = 0;
    // Busy, the request, then the toast, the page's callback, the registries and the closing;
    // on failure the error toast and busy cleared, with everything chosen or typed kept.
    QCoro::Task<> run(ProposalAction action);
    // Dismisses the proposal through `request` (the panel's own dismiss path, given the id):
    // "Proposta scartata." on success, `errorText` of the failure otherwise. Nothing without
    // an id or while an action runs.
    QCoro::Task<> runDismiss(std::function<QCoro::Task<>(qint64 id)> request,
                             std::function<QString(const QString& failure)> errorText,
                             std::function<void(kit::ProviderContainer&)> invalidate = {});
    // Closes the dialog or the page's panel the panel stands in.
    void close();

    Rec payload_;
    std::optional<qint64> id_;
    std::function<void()> onChanged_;
    bool busy_ = false;
};

}  // namespace vellutara
