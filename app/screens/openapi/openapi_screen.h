#pragma once

// The page of the e-invoicing intermediary Openapi: the credit left, the estimated spend and
// the calls of the last 31 days, exactly as the service reports them.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "models/shared_records.h"

#include <QString>
#include <QWidget>

namespace vellutara {

class ModuleScaffold;
class PhoneObserver;
class VButton;
class VStatCard;

// OpenapiApi::utilizzo; released when the page closes.
extern const kit::FutureProvider<Rec> openapiUtilizzoProvider;

// The HTTP method of an endpoint key ("POST:host/path"): the text before its first colon.
QString _metodo(const QString& key);
// The Italian label of a known endpoint key, else the key without its leading method.
QString _etichetta(const QString& key);

//   Route{.pattern = "/openapi", .build = [](const RouteState&) { return new OpenapiScreen; }}
class OpenapiScreen : public QWidget {
    Q_OBJECT
public:
    // What stands below the cards.
    enum class Below { spinner, error, empty, sections };

    explicit OpenapiScreen(QWidget* parent = nullptr);
    ~OpenapiScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    VButton* refreshButton() const { return aggiorna_; }
    // Credit, today, month, year.
    QList<VStatCard*> cards() const;
    Below below() const { return below_; }
    QWidget* belowWidget() const { return belowWidget_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void subscribe();
    void rebuildCards();
    void rebuildBelow();

    ModuleScaffold* scaffold_;
    VButton* aggiorna_;
    PhoneObserver* phone_;
    QWidget* cardsHost_;
    QWidget* belowHost_;
    QWidget* belowWidget_ = nullptr;
    Below below_ = Below::spinner;
    bool subscribed_ = false;
    kit::ProviderSubscription<kit::AsyncValue<Rec>> utilizzo_;
    kit::ProviderSubscription<kit::AsyncValue<OpenapiCredito>> credito_;
};

}  // namespace vellutara
