#pragma once

// The postal address of the registry and quote forms: the street, and either an Italian
// municipality picked from the service's search (filling city, province and postal code
// together) or a free-form foreign address. The caller holds the values and stores what the
// callbacks report; the fields keep none of their own.

#include "core/lucide_icons.h"
#include "kit/animation_driver.h"
#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace vellutara {

struct ComuneOption;
class CappedScroll;
class Hoverable;
class VCheckbox;
class VFieldBox;
class VMenuItem;
class VPopover;
class VPopoverState;
class VTextController;
class VTextField;

// The search inside the municipality picker's popover: a text field and the municipalities
// the service finds for it, asked 220 ms after the last key. Lives while the popover is open.
class ComuneSearch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 220;
    static constexpr int kMinChars = 2;
    static constexpr int kPadding = 8;
    static constexpr char32_t kSearchGlyph = lucide::kSearch;
    static constexpr int kSearchGlyphSize = 15;
    static constexpr double kLineSize = 13.5;

    // `context` is the widget whose providers the search reads (the picker that opened it).
    ComuneSearch(QWidget* context, std::function<void(const ComuneOption&)> onSelected,
                 QString currentCitta, QString currentCap, QWidget* parent = nullptr);
    // Cancels the pending search.
    ~ComuneSearch() override;

    VTextField* field() const { return field_; }
    VTextController* controller() const { return controller_; }
    const std::vector<ComuneOption>& results() const { return results_; }
    bool isBusy() const { return busy_; }
    // A search is waiting for the last key's 220 ms.
    bool isDebouncing() const;
    // The line shown instead of the list while it is empty; empty while there are results.
    QString message() const;
    // One per result, in the answer's order.
    const QList<VMenuItem*>& items() const { return items_; }

    // "Bergamo (BG) — 24121".
    static QString optionLabel(const ComuneOption& option);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A search's request has ended; `shown` says whether its answer replaced the list.
    void searchSettled(const QString& text, bool shown);

private:
    friend class ComunePicker;

    void _search(const QString& text);
    QCoro::Task<> _fetch(QString text);
    // No further search once the popover begins to close.
    void stopWaiting();
    void rebuildList();

    QPointer<QWidget> context_;
    std::function<void(const ComuneOption&)> onSelected_;
    QString currentCitta_;
    QString currentCap_;
    VTextController* controller_;
    VTextField* field_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    CappedScroll* listScroll_ = nullptr;
    QLabel* message_ = nullptr;
    QList<VMenuItem*> items_;
    std::vector<ComuneOption> results_;
    bool busy_ = false;
    QString lastTyped_;
    // The 220 ms wait: on the animation driver's clock while it is manual (tests), a precise
    // timer otherwise.
    QTimer* timer_ = nullptr;
    kit::Ticker manualTimer_;
};

struct ComunePickerOptions {
    // Shown in the box; empty shows the hint.
    QString text;
    bool enabled = true;
    std::function<void(const ComuneOption&)> onSelected;
    // Marks the matching municipality in the list.
    QString currentCitta;
    QString currentCap;
};

// A field box that opens the municipality search in a popover below it, as wide as the box;
// choosing a municipality closes the popover, then hands it on. Drawn at half opacity and
// deaf to taps while disabled.
class ComunePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGap = 6.0;
    static constexpr double kMaxHeight = 340.0;
    static constexpr int kTextSize = 14;
    static constexpr int kChevronSize = 13;

    explicit ComunePicker(ComunePickerOptions options, QWidget* parent = nullptr);
    ~ComunePicker() override;

    const ComunePickerOptions& options() const { return options_; }
    void setOptions(ComunePickerOptions options);

    VPopover* popover() const { return popover_; }
    VFieldBox* box() const { return box_; }
    // The text drawn in the box now: the shown text, or the hint.
    QString boxText() const;
    bool showsHint() const;
    double drawOpacity() const;
    // The search of the open popover; null while closed.
    ComuneSearch* search() const;

    static QString hint() { return QStringLiteral("Cerca una città..."); }

private:
    void choose(const ComuneOption& option);
    void refresh();
    void toggle(VPopoverState& state);
    void makeRoomBelow();

    ComunePickerOptions options_;
    VPopover* popover_ = nullptr;
    VFieldBox* box_ = nullptr;
    QLabel* text_ = nullptr;
    QPointer<ComuneSearch> search_;
};

// Every parameter is given by the caller, texts possibly empty.
struct AddressFieldsOptions {
    QString via;
    QString citta;
    // Province code in Italy; state, province or region abroad.
    QString provincia;
    QString cap;
    QString paese;
    bool estero = false;
    std::function<void(const QString&)> onVia;
    std::function<void(const QString&)> onCitta;
    std::function<void(const QString&)> onProvincia;
    std::function<void(const QString&)> onCap;
    std::function<void(const QString&)> onPaese;
    std::function<void(bool)> onEstero;
    bool readOnly = false;
};

// As a form writes it, giving the values back after every report:
//
//   indirizzo_ = new AddressFields(addressOptions());
//   ...
//   AddressFieldsOptions ClienteForm::addressOptions() {
//       return {.via = form_.via, .citta = form_.citta, ..., .estero = form_.estero,
//               .onCitta = [this](const QString& v) { form_.citta = v; syncAddress(); },
//               ...};
//   }
//   void ClienteForm::syncAddress() { indirizzo_->setOptions(addressOptions()); }
//
// A text field takes its value when it is made: later values do not rewrite what the user is
// typing. A change of mode makes fresh fields from the values given with it.
class AddressFields : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr double kModeCheckSize = 18.0;
    static constexpr int kModeGap = 8;
    static constexpr double kModeTextSize = 13.5;
    static constexpr double kFixedBoxOpacity = 0.6;

    explicit AddressFields(AddressFieldsOptions options, QWidget* parent = nullptr);
    ~AddressFields() override;

    const AddressFieldsOptions& options() const { return options_; }
    // What the parent's rebuild with new parameters does.
    void setOptions(AddressFieldsOptions options);

    // `citta`, " (provincia)" when there is one, " — cap" when there is one; empty without a
    // city.
    static QString comuneText(const QString& citta, const QString& provincia, const QString& cap);
    static QString modeText() {
        return QStringLiteral(
            "Non trovo la città nell'elenco, oppure l'indirizzo è fuori dall'Italia");
    }

    VTextField* viaField() const { return via_; }
    Hoverable* modeRow() const { return modeRow_; }
    VCheckbox* modeCheck() const { return modeCheck_; }
    // Italian mode only (null abroad).
    ComunePicker* comunePicker() const { return picker_; }
    VFieldBox* provinciaBox() const { return provinciaBox_; }
    VFieldBox* capBox() const { return capBox_; }
    QString provinciaShown() const;
    QString capShown() const;
    // Foreign mode only (null in Italy).
    VTextField* paeseField() const { return paese_; }
    VTextField* cittaField() const { return cittaEstero_; }
    VTextField* provinciaField() const { return provinciaEstero_; }
    VTextField* capField() const { return capEstero_; }

private:
    void buildMode();
    QWidget* buildItalian();
    QWidget* buildForeign();
    void applyValues();
    void applyReadOnly();
    void chooseComune(const ComuneOption& option);
    void report(std::function<void(const QString&)> AddressFieldsOptions::*callback,
                const QString& value);

    AddressFieldsOptions options_;
    QVBoxLayout* column_;
    VTextField* via_ = nullptr;
    Hoverable* modeRow_ = nullptr;
    VCheckbox* modeCheck_ = nullptr;
    QWidget* mode_ = nullptr;
    ComunePicker* picker_ = nullptr;
    VFieldBox* provinciaBox_ = nullptr;
    VFieldBox* capBox_ = nullptr;
    QLabel* provinciaText_ = nullptr;
    QLabel* capText_ = nullptr;
    VTextField* paese_ = nullptr;
    VTextField* cittaEstero_ = nullptr;
    VTextField* provinciaEstero_ = nullptr;
    VTextField* capEstero_ = nullptr;
};

// The keys under which a form keeps the five address texts in its JSON values.
struct AddressKeys {
    const char* via;
    const char* citta;
    const char* provincia;
    const char* cap;
    const char* paese;
};

// Options over a form's JSON values: each report writes its key (a missing or non-text value
// reads as empty) and runs `changed`; the foreign switch goes to `onEstero`. `values` must
// outlive the fields.
AddressFieldsOptions addressOptionsOver(Json& values, const AddressKeys& keys, bool estero,
                                        std::function<void()> changed,
                                        std::function<void(bool)> onEstero);

}  // namespace vellutara
