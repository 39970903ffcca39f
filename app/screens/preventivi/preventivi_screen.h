#pragma once

// The quotes page: the active company's quotes with a status filter, a text search, row
// selection and deletion of one quote or of the ticked ones the filter shows; a second view,
// "Recupera lavoro", with the work left unsaved (new quotes never created, kept on this
// computer, and the service's working drafts of existing quotes); and, in the page's place
// while a quote is open, the quote editor.

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_segmented.h"
#include "kit/async_value.h"
#include "kit/lazy_list.h"
#include "kit/providers.h"
#include "models/preventivo_in_elenco.h"
#include "models/rec.h"
#include "screens/preventivi/preventivo_editor_host.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <set>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class ModuleScaffold;
class PhoneObserver;
template <class T>
class StatusView;

// What the route gives the page; read once, when the page is made.
struct PreventiviParams {
    std::optional<qint64> editId;
    std::optional<qint64> cloneId;
    bool nuovo = false;
    bool recupera = false;
};

// The service's quote list as the list view holds it: the same answer is the same list, so a
// search or a tick does not build the view again.
struct ElencoPreventivi {
    std::vector<PreventivoInElenco> righe;
    bool operator==(const ElencoPreventivi& other) const;
};

// The work to recover: the service's quotes with a working draft and the local drafts. Two
// are the same when they hold the same answer and the same drafts as last written.
struct LavoroDaRecuperare {
    std::vector<PreventivoInElenco> righe;
    std::vector<BozzaLocale> locali;
    bool operator==(const LavoroDaRecuperare& other) const;
};

class PreventiviScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickColumn = 30;
    static constexpr int kActionsWidth = 84;
    static constexpr int kRowPaddingX = 14;
    static constexpr int kRowGap = 6;

    static QString pageTitle() { return QStringLiteral("Preventivi"); }
    // The status filter's values and labels, in order.
    static const QList<std::pair<QString, QString>>& filtri();
    // The editor the route's parameters ask for: a clone wins over an edit, an edit over a
    // new quote.
    static std::optional<RichiestaEditor> richiestaIniziale(const PreventiviParams& params);
    // Whether a quote is listed under `filtro` ("tutti" lists every status) for `search`
    // (trimmed, any case, found in the number, the client or the title).
    static bool _corrisponde(const PreventivoInElenco& quote, const QString& search,
                             const QString& filtro);
    // "Recupera lavoro", with " (N)" when there is work to recover.
    static QString etichettaRecupera(int count);
    // The toast after deleting `total` quotes of which `failed` were refused.
    static QString esitoEliminazione(int total, int failed);
    // The amount column: the euro text of "importo", "—" when it is absent or no number.
    static QString importoTesto(const PreventivoInElenco& quote);

    explicit PreventiviScreen(PreventiviParams params = {}, EditorBuilder editor = {},
                              QWidget* parent = nullptr);
    ~PreventiviScreen() override;

    // Null while the editor is shown.
    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<ElencoPreventivi>* listBody() const { return listBody_; }
    StatusView<LavoroDaRecuperare>* recoverBody() const { return recoverBody_; }
    VSegmented* viewSwitch() const { return views_; }
    VSegmented* filterSwitch() const { return filterSwitch_; }
    kit::LazyList* list() const { return list_; }
    VCheckbox* selectAllBox() const { return selectAll_; }
    // Shown only while ticked quotes are listed.
    VButton* bulkDelete() const { return bulk_; }
    ToneText* countText() const { return count_; }
    // The editor on show, else null.
    QWidget* editor() const { return editor_; }
    const std::optional<RichiestaEditor>& richiesta() const { return richiesta_; }

    const QString& search() const { return search_; }
    const QString& filtro() const { return filtro_; }
    bool isRecupera() const { return recupera_; }
    const std::set<qint64>& selezione() const { return selezione_; }
    // The quotes the list shows now, in the service's order.
    std::vector<PreventivoInElenco> shown() const;
    // The ticked quotes among those shown: what "Elimina (N)" deletes.
    std::vector<qint64> daEliminare() const;

    void setSearch(const QString& text);
    void setFiltro(const QString& filtro);
    void setRecupera(bool recupera);
    void setSelected(qint64 id, bool selected);
    void selezionaTutti();

    void apri(const RichiestaEditor& request);
    void chiudiEditor();
    // Invalidates the quote list, the work to recover and the local drafts, in that order.
    void refresh();

    QCoro::Task<> _elimina(PreventivoInElenco quote);
    QCoro::Task<> _eliminaSelezione();
    void _scartaLocale(const BozzaLocale& bozza);
    QCoro::Task<> _scartaServer(PreventivoInElenco quote);
    QCoro::Task<> _ripristinaServer(qint64 id, QString draft);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Rows;

    void showPage();
    void showEditor();
    void watch();
    void unwatch();
    void followList();
    void followRecover();
    // The search texts and states of every quote, read once per list.
    void indexSearch();
    void refilter();
    void refreshToolbar();
    void refreshViewSwitch();
    int workCount() const;
    QWidget* buildList(const std::vector<PreventivoInElenco>& righe);
    QWidget* buildRecover(const LavoroDaRecuperare& lavoro);
    QWidget* localCard(const BozzaLocale& bozza);
    QWidget* serverCard(const PreventivoInElenco& quote);

    EditorBuilder editorBuilder_;
    QString search_;
    QString filtro_ = QStringLiteral("tutti");
    bool recupera_ = false;
    std::optional<RichiestaEditor> richiesta_;
    std::set<qint64> selezione_;

    QVBoxLayout* column_ = nullptr;
    ModuleScaffold* scaffold_ = nullptr;
    QPointer<QWidget> editor_;
    VSegmented* views_ = nullptr;
    StatusView<ElencoPreventivi>* listBody_ = nullptr;
    StatusView<LavoroDaRecuperare>* recoverBody_ = nullptr;
    QPointer<kit::LazyList> list_;
    QPointer<VCheckbox> selectAll_;
    QPointer<VButton> bulk_;
    QPointer<ToneText> count_;
    QPointer<QWidget> noMatch_;
    QPointer<VSegmented> filterSwitch_;
    Rows* rows_ = nullptr;
    PhoneObserver* phone_ = nullptr;

    kit::ProviderSubscription<kit::AsyncValue<std::vector<PreventivoInElenco>>> quotesSub_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<PreventivoInElenco>>> workSub_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<BozzaLocale>>> localSub_;

    // The list the filter reads, with each quote's searched texts lower-cased once per answer.
    std::vector<PreventivoInElenco> righe_;
    std::vector<QString> haystacks_;
    std::vector<QString> statuses_;
    std::vector<int> filtered_;
};

}  // namespace vellutara
