#pragma once

// The dialog that starts a client's or a site's price list: the client, optionally one of its
// sites, and the list to start from (nothing, or a copy of an existing list). "Continua" hands
// the page the new list's scope and the items to copy; the page creates them.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "models/tariffario.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;

namespace vellutara {

class VButton;
class VDialogRoute;
class VSelect;

// An existing list offered as the starting point of a new one.
struct CloneSource {
    // "generale", "cliente-" and the client id, "cantiere-" and the site id.
    QString key;
    QString label;
    std::vector<Rec> voci;
};

using NuovoScopeHandler = std::function<void(TariffarioScope, std::vector<Rec>)>;

//   showNuovoScope(this, clienti, sources, [this](auto scope, auto voci) { crea(scope, voci); });
class NuovoScope : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kFieldGap = 14;
    static QString title() { return QStringLiteral("Nuovo tariffario per cliente/commessa"); }
    static QString subtitle();
    static QString sourceLabel(const CloneSource& source);

    NuovoScope(std::vector<Cliente> clienti, std::vector<CloneSource> sources,
               NuovoScopeHandler onContinue, QWidget* parent = nullptr);

    std::optional<qint64> clienteId() const { return clienteId_; }
    std::optional<qint64> cantiereId() const { return cantiereId_; }
    QString clone() const { return clone_; }
    VSelect* clienteSelect() const { return cliente_; }
    // Shown once a client is chosen, else null.
    VSelect* cantiereSelect() const { return cantiere_; }
    VSelect* sourceSelect() const { return source_; }
    VButton* continueButton() const { return continue_; }

    void chooseCliente(qint64 id);
    void chooseCantiere(qint64 id);
    void chooseSource(const QString& key);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void watchSites();
    void rebuild();

    std::vector<Cliente> clienti_;
    std::vector<CloneSource> sources_;
    NuovoScopeHandler onContinue_;
    std::optional<qint64> clienteId_;
    std::optional<qint64> cantiereId_;
    QString clone_;
    std::vector<Cantiere> sites_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> sitesWatch_;
    VSelect* cliente_ = nullptr;
    VSelect* cantiere_ = nullptr;
    VSelect* source_ = nullptr;
    VButton* continue_ = nullptr;
    QBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
};

VDialogRoute* showNuovoScope(QWidget* context, std::vector<Cliente> clienti,
                             std::vector<CloneSource> sources, NuovoScopeHandler onContinue);

}  // namespace vellutara
