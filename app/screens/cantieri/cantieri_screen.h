#pragma once

// The building-sites page: every site of the active company with its client, place and
// status, found by a search text; creation and editing in the site dialog, deletion at once,
// and the site's OneDrive folder opened in the drive browser.

#include "core/lucide_icons.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "widgets/module_customize_button.h"
#include "widgets/module_prefs.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellutara {

class ModuleScaffold;
class ModulePrefsWatch;
template <class T>
class StatusView;

//   shell.routes.push_back(_shellRoute(QStringLiteral("/cantieri"),
//                                      [](const RouteState&) { return new CantieriScreen; }));
class CantieriScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char32_t kSiteIcon = lucide::kHardHat;
    static constexpr int kActionsWidth = 120;

    static QString pageTitle() { return QStringLiteral("Commesse"); }
    static QString pageDescription();
    // The columns with their headers and shares of the width, in their default order.
    struct Column {
        QString key;
        QString header;
        int flex;
    };
    static const QList<Column>& columnTable();
    static ModuleLabels columnLabels();

    // "#" and the id when no client of the list has the site's client id.
    static QString clienteNome(const Cantiere& cantiere, const std::vector<Cliente>& clienti);
    // The sites whose name, city, street or client name holds the search text (trimmed, any
    // case).
    static std::vector<Cantiere> _filtra(const std::vector<Cantiere>& cantieri,
                                         const std::vector<Cliente>& clienti,
                                         const QString& search);
    // "via, citta, provincia" of the present ones; "—" when none is.
    static QString localita(const Cantiere& cantiere);
    // Where the drive browser opens a folder of a Microsoft 365 account.
    static QString folderLocation(qint64 accountId, const QString& path);

    explicit CantieriScreen(QWidget* parent = nullptr);
    ~CantieriScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Listed<Cantiere>>* body() const { return body_; }
    QString search() const { return search_; }
    void setSearch(const QString& search);
    QStringList columns() const;
    // The client list as it stands (empty while it loads or after a failure).
    std::vector<Cliente> clienti() const;

    void _apriForm(std::optional<Cantiere> cantiere);
    QCoro::Task<> _elimina(Cantiere cantiere);
    QCoro::Task<> _apriCartella(Cantiere cantiere);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* buildTable(const std::vector<Cantiere>& cantieri);
    QWidget* cell(const Cantiere& cantiere, const QString& column,
                  const std::vector<Cliente>& clienti);
    QWidget* actions(const Cantiere& cantiere);

    QString search_;
    kit::FutureProvider<std::vector<Cantiere>> siti_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cliente>>> clienti_;
    ModulePrefsWatch* prefs_;
    ModuleScaffold* scaffold_;
    StatusView<Listed<Cantiere>>* body_;
};

}  // namespace vellutara
