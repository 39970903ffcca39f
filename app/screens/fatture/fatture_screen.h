#pragma once

// The invoices page, sales ("/fatture") or purchases ("/fatture-acquisto"): the service's
// invoices with a search, four orders and, for sales in work-period order, month bands with
// their count and sum; marks collected or paid, deletions, the detail panel and the pull of
// new invoices from Openapi. The sales page also holds the queue of drafts (fatture_bozze.cpp),
// the correction of an issued invoice and, in the page's place while it is open, the editor.
//
//   auto* vendite = new FattureScreen({.tipo = QStringLiteral("vendita"), .openId = 42});

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "controls/v_switch.h"
#include "kit/async_value.h"
#include "kit/lazy_list.h"
#include "kit/providers.h"
#include "models/fatture.h"
#include "models/money.h"
#include "models/rec.h"
#include "state/fatture_list.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class ModuleScaffold;
class PhoneObserver;
class StatusError;
template <class T>
class StatusView;

// The order of the invoice list.
enum class SortMode { periodo, scadenza, emissione, numero };

// What the route gives the page; read once, when the page is made.
struct FattureParams {
    // "acquisto" for the purchase page; anything else is the sales page.
    QString tipo = QStringLiteral("vendita");
    std::optional<qint64> openId;
    // Sales page only: a draft to open in the editor at once.
    std::optional<qint64> bozza;
};

// The document the editor is open on: a draft (none for a new document) and its type, "TD01"
// (invoice) or "TD04" (credit note).
struct EditorTarget {
    std::optional<qint64> bozzaId;
    QString tipoDoc = QStringLiteral("TD01");

    // "ed-12-TD01", "ed-null-TD04": a different target always builds a fresh editor.
    QString chiave() const;
    bool operator==(const EditorTarget& other) const = default;
};

// The two pages the list shows but does not own: the editor in its place and the detail panel
// over it. Tests give stand-ins; the App gives the real ones (fattureDefaultPages).
struct FatturePages {
    std::function<QWidget*(const EditorTarget& target, std::function<void()> onClose)> editor;
    std::function<QWidget*(qint64 id, std::function<void()> onChanged,
                           std::function<void(qint64)> onOpenDraft)>
        detail;
};
FatturePages fattureDefaultPages();

// The order of a list under one mode, and each invoice's month key (periodoGroupKey).
struct OrdineFatture {
    SortMode mode = SortMode::periodo;
    std::vector<QString> keys;
    std::vector<int> order;
};

// The service's list as the page holds it: one answer is one list, so a keystroke never
// builds the table again. A long list comes with its order, made away from the window.
struct ElencoFatture {
    std::shared_ptr<const std::vector<Fattura>> fatture;
    std::shared_ptr<const OrdineFatture> ordine;
    bool operator==(const ElencoFatture& other) const { return fatture == other.fatture; }
};

// One line of the table: a month band or an invoice (its index in the service's list).
struct VoceElenco {
    bool band = false;
    int fattura = -1;
    QString label;    // band: the month's name
    QString summary;  // band: "3 fatture · 1.234,00 €"
    bool rowsAbove = false;
};

class FattureScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsWidth = 272;
    static constexpr int kSlotMark = 152;
    static constexpr int kSlotIcon = 36;
    static constexpr int kSortWidth = 240;
    static constexpr int kDraftActionsWidth = 240;
    static constexpr int kCorrectionWidth = 480;

    // The labels of the sort select, in order, as the page offers them.
    static QList<std::pair<SortMode, QString>> ordini(bool acquisto);
    // A new list with the same invoices in `mode`'s order. Every order ends on the id, higher
    // first, so two reads of one list always come out in the same order.
    static std::vector<Fattura> ordinaLista(const std::vector<Fattura>& list, SortMode mode);
    // Whether the invoice stays under `term` (already trimmed and lower-cased).
    static bool corrisponde(const Fattura& fattura, const QString& term);
    // "1 fattura · 120,00 €", "3 fatture · …": the count and the exact sum of the amounts.
    static QString riepilogoBanda(int count, const Money& somma);
    // Bands before the invoices `shown` (indexes into `list`, in order) when grouping applies.
    static std::vector<VoceElenco> voci(const std::vector<Fattura>& list,
                                        const std::vector<int>& shown, bool grouped);
    // The pull's toast for its answer: "nuove", else "create", else none.
    static QString esitoSync(const Rec& answer);

    explicit FattureScreen(FattureParams params = {}, FatturePages pages = {},
                           QWidget* parent = nullptr);
    ~FattureScreen() override;

    bool isAcquisto() const { return acquisto_; }
    const QString& tipo() const { return tipo_; }

    // Null while the editor is shown.
    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<ElencoFatture>* listBody() const { return listBody_; }
    QWidget* draftsBody() const { return draftsBody_; }
    VSegmented* viewSwitch() const { return views_; }
    VSelect* sortSelect() const { return sort_; }
    // The grouping control of the toolbar: the switch on desktop, the button on phones; null
    // when the toolbar offers none.
    QWidget* groupControl() const;
    VButton* syncButton() const { return sync_; }
    kit::LazyList* list() const { return list_; }
    kit::LazyList* draftList() const { return draftList_; }
    ToneText* countText() const { return count_; }
    // The editor on show, else null.
    QWidget* editor() const { return editor_; }
    const std::optional<EditorTarget>& editorTarget() const { return editorTarget_; }

    const QString& query() const { return query_; }
    SortMode sortMode() const { return sortMode_; }
    bool grouped() const { return grouped_; }
    bool groupingApplies() const;
    bool showsDrafts() const { return showDrafts_; }
    std::optional<qint64> swapFrom() const { return swapFrom_; }
    // The invoices and bands the table shows now, in order.
    const std::vector<VoceElenco>& voci() const { return voci_; }
    std::vector<Fattura> shown() const;
    // The queue as last read, or empty.
    const std::vector<FatturaBozza>& bozze() const { return bozze_; }
    // Marks still waiting for their answer.
    const std::set<qint64>& inCorso() const { return inCorso_; }

    void setQuery(const QString& text);
    void setSort(SortMode mode);
    void setGrouped(bool grouped);
    void setShowDrafts(bool drafts);
    void apriEditor(const EditorTarget& target);
    void chiudiEditor();
    // Invalidates this type's invoices, the drafts and the invoicing status.
    void refresh();

    // Row actions.
    void apriDettaglio(qint64 id);
    QCoro::Task<> segna(Fattura fattura);
    QCoro::Task<> elimina(Fattura fattura);
    QCoro::Task<> aggiornaDaOpenapi();
    // Draft queue.
    QCoro::Task<> ordina(std::function<QCoro::Task<>()> operation);
    void scambio(qint64 id);
    QCoro::Task<> eliminaBozza(FatturaBozza bozza);
    QCoro::Task<> modifica(Fattura fattura);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Rows;

    void showPage();
    void showEditor();
    void watch();
    void unwatch();
    void followList();
    // Orders a long answer on the background pool, then shows it unless a later answer came.
    QCoro::Task<> showOrderedAway(std::shared_ptr<const std::vector<Fattura>> lista, bool loading,
                                  std::optional<StatusError> error);
    void followDrafts();
    void followStatus();
    void resort();
    void refilter();
    void refreshToolbar();
    void refreshViewSwitch();
    void refreshRowsInView();
    QWidget* buildList(const ElencoFatture& elenco);
    QWidget* buildToolbar(bool phone);
    void buildDrafts();
    // The least widths of the drafts' columns that show the App's own texts, alike in the
    // header and in every row.
    struct DraftRooms {
        int periodo = 0;
        int origine = 0;
        int totale = 0;
        int stato = 0;
    };
    static DraftRooms draftRooms();
    QWidget* draftRow(const FatturaBozza& bozza, bool phone, const DraftRooms& rooms);
    QWidget* draftControls(const FatturaBozza& bozza);
    void invalidateList();
    void invalidateDrafts();

    FatturePages pages_;
    QString tipo_;
    bool acquisto_ = false;
    std::optional<qint64> openId_;
    bool openIdDone_ = false;

    QString query_;
    SortMode sortMode_;
    bool grouped_;
    bool showDrafts_ = false;
    std::optional<EditorTarget> editorTarget_;
    std::optional<qint64> swapFrom_;
    bool syncing_ = false;
    bool collegata_ = false;
    std::set<qint64> inCorso_;

    QVBoxLayout* column_ = nullptr;
    ModuleScaffold* scaffold_ = nullptr;
    QPointer<QWidget> editor_;
    QPointer<VSegmented> views_;
    StatusView<ElencoFatture>* listBody_ = nullptr;
    QPointer<QWidget> draftsBody_;
    QPointer<VButton> sync_;
    QPointer<VSelect> sort_;
    QPointer<VSwitch> groupSwitch_;
    QPointer<QWidget> groupSwitchBox_;
    QPointer<VButton> groupButton_;
    QPointer<ToneText> count_;
    QPointer<kit::LazyList> list_;
    QPointer<kit::LazyList> draftList_;
    Rows* rows_ = nullptr;
    PhoneObserver* phone_ = nullptr;

    kit::ProviderSubscription<kit::AsyncValue<FattureLista>> listSub_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<FatturaBozza>>> draftsSub_;
    kit::ProviderSubscription<kit::AsyncValue<Rec>> statusSub_;

    // The answer the table reads, each invoice's searched text lower-cased once per answer,
    // its order under the current mode once per answer or mode, and what is shown.
    std::shared_ptr<const std::vector<Fattura>> fatture_;
    std::vector<QString> haystacks_;
    std::vector<QString> keys_;
    std::vector<int> ordered_;
    std::vector<int> filtered_;
    std::vector<VoceElenco> voci_;
    std::vector<FatturaBozza> bozze_;
    // The number of the last answer handed to the list: one still being ordered is dropped
    // when a later one comes.
    int answers_ = 0;
};

}  // namespace vellutara
