#pragma once

// The clients page: the client list of the active company, filtered by a search text, and in
// the list's place, within the same frame, the form of a client or its summary.

#include "core/anagrafiche_api.h"
#include "core/lucide_icons.h"
#include "kit/lazy_list.h"
#include "models/rec.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellutara {

class ClienteDetailView;
class ClienteFormView;
class ModuleScaffold;
class PhoneObserver;
template <class T>
class StatusView;
template <class T>
struct StatusViewParams;

// The client list as the page's body holds it: two are the same when they are the same answer
// of the service, so a fresh answer rebuilds the rows and a search does not.
struct ClientiElenco {
    std::vector<Cliente> clienti;
    bool operator==(const ClientiElenco& other) const;
};

// The column table: key and label, in table order.
const std::vector<std::pair<QString, QString>>& _colonneClienti();
// The columns to show: the preference's keys that stand in the table, in its order; every
// column without a preference.
QStringList _colonneVisibili(const std::optional<QStringList>& fields);
// The positions of the clients whose name, tax number, e-mail or telephone contains the
// search text (trimmed, any case); every position for an empty search.
std::vector<int> _filtra(const std::vector<Cliente>& clienti, const QString& search);
// Up to two initials of a name, "?" when it has no letter or digit.
QString _iniziali(const QString& nome);

class ClientiScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowGap = 8;
    static constexpr int kColumnGap = 24;
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 12;
    static constexpr int kCompactPaddingY = 7;
    static constexpr int kAvatarSize = 42;
    static constexpr char32_t kNewIcon = lucide::kUserPlus;

    static QString defaultTitle() { return QStringLiteral("Clienti"); }
    static QString pageDescription() {
        return QStringLiteral(
            "Anagrafica clienti dell'azienda attiva: usata da preventivi, commesse e fatture.");
    }
    static QString deleteFallback() {
        return QStringLiteral(
            "Impossibile eliminare: probabilmente è collegato a preventivi o commesse esistenti.");
    }

    explicit ClientiScreen(QWidget* parent = nullptr);
    ~ClientiScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    // The list's body while the list is shown, else null.
    StatusView<ClientiElenco>* body() const { return body_; }
    kit::LazyList* list() const { return list_; }
    // The open view ("form-<id>", "det-<id>-<updated_at>"), empty while the list is shown.
    const QString& viewKey() const { return viewKey_; }
    ClienteFormView* form() const;
    ClienteDetailView* detail() const;
    const QString& search() const { return search_; }
    // The columns shown now.
    const QStringList& columns() const { return columns_; }
    // The clients listed now, in order.
    std::vector<Cliente> listed() const;

    void _apriDettaglio(const Cliente& cliente);
    void _apriForm(const std::optional<Cliente>& cliente);
    QCoro::Task<> _elimina(Cliente cliente);
    void chiudiVista();

private:
    class Rows;

    void showList();
    void showView(const QString& key, QWidget* view);
    void replaceScaffold(ModuleScaffold* next);
    void setSearch(const QString& text);
    void applyPrefs();
    void applyEmptyTexts();
    void setEmptyTexts(StatusViewParams<ClientiElenco>& params) const;
    QWidget* buildList(const std::vector<Cliente>& clienti);
    void followList();
    void refilter(const std::vector<Cliente>& clienti);
    void mailTo(const Cliente& cliente);

    QString search_;
    QStringList columns_;
    bool compact_ = false;
    QString title_;
    QString viewKey_;
    ModuleScaffold* scaffold_ = nullptr;
    StatusView<ClientiElenco>* body_ = nullptr;
    QPointer<kit::LazyList> list_;
    QPointer<QWidget> view_;
    Rows* rows_ = nullptr;
    PhoneObserver* phone_ = nullptr;
    kit::ProviderSubscription<kit::AsyncValue<ModuleUi>> prefs_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cliente>>> clientiSub_;
    bool watchingPrefs_ = false;

    // What the filter reads, kept while the list stays the same answer; `indexed_` once a
    // list with clients has been read.
    bool indexed_ = false;
    // The clients' searchable texts one after the other, and where each ends.
    QByteArray haystacks_;
    std::vector<qsizetype> haystackEnds_;
    std::vector<Cliente> clienti_;
    std::vector<int> filtered_;
    // By position in `clienti_`: the client joined the listed rows with the last list or search
    // (it was not listed before), so its row plays its entrance the first time it is bound.
    std::vector<char> entering_;
    std::optional<QString> filteredFor_;
    bool takeEntering(int row);

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace vellutara
