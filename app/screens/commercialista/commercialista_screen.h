#pragma once

// The page "Commercialista Previsionale": turnover, tax savings, the flat-rate regime light,
// deadlines, the obligations checklist and the accountant's latest communications, all as the
// service forecasts them, beside a column kept for the accountant assistant.

#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class QScrollArea;

namespace vellutara {

class ModuleScaffold;
template <class T>
class StatusView;

//   shell.routes.push_back(_shellRoute(QStringLiteral("/commercialista"),
//                                      [](const RouteState&) { return new CommercialistaScreen;
//                                      }));
class CommercialistaScreen : public QWidget {
    Q_OBJECT
public:
    // From this width of the body on, the assistant column stands beside the overview.
    static constexpr int kWideFrom = 860;
    static constexpr int kColumnGap = 16;
    static constexpr int kPartGap = 12;

    explicit CommercialistaScreen(QWidget* parent = nullptr);
    ~CommercialistaScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Rec>* overview() const { return overview_; }
    // Built once; shown only while the body is wide enough.
    QWidget* assistantColumn() const { return assistant_; }

private:
    QWidget* buildContent(const Rec& data);
    QWidget* buildChecklist(const Rec& data);
    QCoro::Task<> toggle(qint64 id, bool done);

    ModuleScaffold* scaffold_;
    StatusView<Rec>* overview_;
    QWidget* assistant_;
    QPointer<QScrollArea> scroll_;
};

}  // namespace vellutara
