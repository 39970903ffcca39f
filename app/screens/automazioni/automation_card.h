#pragma once

// One automation of the automations page: what it is and does, its switch, "Esegui ora",
// deletion, the planned activation or deactivation with its editor, and the history of its
// runs. What a card remembers (history unfolded, last runs, the editor and what was typed in
// it) belongs to the automation, not to a place on the page: it stays with the automation
// while the list moves around it, and the lazy list may drop and rebuild the card's widgets.

#include "kit/clock_timer.h"
#include "models/rec.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class VTextField;

// The state of one automation's card and its requests. It lives while the automation is on
// the list of the open page; a request that ends after it has gone shows no toast.
class AutomationCardState : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRunsRereadMs = 4000;

    static QString kindActivate() { return QStringLiteral("attiva"); }
    static QString kindDeactivate() { return QStringLiteral("disattivata"); }

    // `page` shows the toasts and finds the providers; the state is its child.
    AutomationCardState(Rec automation, QWidget* page);

    // The record of the last list read.
    const Rec& a() const { return a_; }
    void setRecord(Rec automation);
    bool isActive() const;

    bool runsOpen() const { return runsOpen_; }
    // Absent until a read of the runs has come.
    const std::optional<std::vector<Rec>>& runs() const { return runs_; }
    // The first read of the runs failed and none has come since.
    bool runsFailed() const { return runsFailed_; }
    bool editorOpen() const { return editorOpen_; }
    // Unset until the card is first drawn, then chosen from the status of that moment.
    const QString& kind() const { return kind_; }
    const QString& date() const { return date_; }
    const QString& time() const { return time_; }

    // The card is drawn: the schedule kind is chosen the first time.
    void drawn();
    void setKind(const QString& kind);
    void setDate(const QString& isoDate);
    void setTime(const QString& time);
    void openEditor();
    // Keeps what was typed.
    void closeEditor();
    // Unfolding reads the runs again.
    void toggleRuns();

    // The requests; each ends with its own toast.
    QCoro::Task<> setStatus(bool on);
    QCoro::Task<> salva();
    QCoro::Task<> annullaPianificazione();
    QCoro::Task<> eseguiOra();
    QCoro::Task<> elimina();
    QCoro::Task<> _loadRuns();

Q_SIGNALS:
    // The record, the editor's openness or the history changed: the card draws them again.
    void recordChanged();
    void editorChanged();
    void runsChanged();

private:
    QCoro::Task<> _patch(Json body, QString success, QString failure);
    void toastHere(const QString& message, bool error = false);
    void invalidateList();

    Rec a_;
    QPointer<QWidget> page_;
    bool runsOpen_ = false;
    std::optional<std::vector<Rec>> runs_;
    bool runsFailed_ = false;
    quint64 runsRead_ = 0;
    bool editorOpen_ = false;
    QString kind_;
    QString date_;
    QString time_ = QStringLiteral("09:00");
    kit::ClockTimer reread_;
};

// The card of one automation, drawing an AutomationCardState; `bind` gives it another.
class AutomationCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kDotSize = 8;

    explicit AutomationCard(AutomationCardState* state, QWidget* parent = nullptr);

    void bind(AutomationCardState* state);
    AutomationCardState* state() const { return state_; }

    // The run's line: its time, " — " and its summary.
    static QString runLine(const Rec& run);

private:
    void drawHead();
    void drawEditor();
    void drawRuns();
    QWidget* head();
    QWidget* editor();
    QWidget* runs();

    QPointer<AutomationCardState> state_;
    QList<QMetaObject::Connection> connections_;
    QVBoxLayout* headHost_ = nullptr;
    QVBoxLayout* editorHost_ = nullptr;
    QVBoxLayout* runsHost_ = nullptr;
};

}  // namespace vellutara
