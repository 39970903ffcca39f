#pragma once

// The work register page: one calendar month at a time, with the month's totals, a calendar
// whose cells show each day's work, and a summary card per client with a tile per site. From
// it entries are added, changed and deleted, one day or one site is looked at in a dialog, and
// the register documents are opened. A change of the month's entries updates what changed in
// place: cells, totals and the cards of the clients concerned.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "models/registro_mese.h"
#include "models/session.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace vellutara {

class GiornoView;
class ModuleScaffold;
class MonthNavigator;
class PhoneObserver;
class RegistroCalendar;
class Riepilogo;
class ToneText;
class VButton;
class VSegmented;
template <class T>
class StatusView;

// What the monthly register is made of: the month's entries and the names they show.
struct RegistroMensileDati {
    std::vector<Rec> voci;
    QHash<qint64, QString> clienti;
    QHash<qint64, QString> cantieri;
    QDate month;
};

// What a client's hour sheet is made of: the client, the site or none for all of them, the
// sites it covers (id and name, in the site list's order), their entries and the month.
struct ModuloOreDati {
    Cliente cliente;
    std::optional<Cantiere> cantiere;
    std::vector<std::pair<qint64, QString>> cantieri;
    std::vector<Rec> voci;
    QDate month;
};

// The register documents the page opens in its module panel. Without them the buttons that
// open them stay disabled.
struct RegistroDocumenti {
    std::function<void(QWidget* page, RegistroMensileDati dati)> registroMensile;
    std::function<void(QWidget* page, ModuloOreDati dati)> moduloOre;
};

//   shell.routes.push_back(_shellRoute(QStringLiteral("/registro-lavori"),
//                                      [](const RouteState&) { return new RegistroLavoriScreen;
//                                      }));
class RegistroLavoriScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogWidth = 560;

    static QString pageTitle() { return QStringLiteral("Registro Lavori"); }
    static QString pageDescription();

    explicit RegistroLavoriScreen(RegistroDocumenti documenti = {}, QWidget* parent = nullptr);
    ~RegistroLavoriScreen() override;

    QDate month() const { return month_; }
    void setMonth(QDate month);
    QString _key() const;
    int phoneTab() const { return phoneTab_; }
    void setPhoneTab(int tab);
    std::optional<QString> selectedDay() const { return selectedDay_; }
    void selectDay(const QString& iso);
    // The day of the phone day panel: the selected one in this month, else today in this
    // month, else the month's first day.
    QString panelDay() const;
    bool isPhoneForm() const;

    // The month on show; empty before its entries have come.
    const MeseLavori& mese() const;
    QHash<qint64, QString> clientiById() const;
    QHash<qint64, QString> cantieriById() const;
    std::vector<Cliente> clienti() const;
    std::vector<Cantiere> cantieri() const;
    bool hasActiveCompany() const;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<std::shared_ptr<const MeseLavori>>* body() const { return body_; }
    // Null while a month loads with nothing shown.
    MonthNavigator* navigator() const;
    RegistroCalendar* calendar() const;
    Riepilogo* riepilogo() const;
    GiornoView* dayPanel() const;
    VSegmented* tabs() const;
    VButton* aggiungiButton() const { return aggiungi_; }
    // The "Stampa registro mese" of the form on show.
    VButton* stampaButton() const;
    // "Ore lavoro", "Ore viaggio" / "Viaggio", "Fatturato...": the values shown.
    QStringList totaliShown() const;
    // How many times the content was updated from the month's entries.
    int updates() const { return updates_; }

    void _openAdd(const QString& giorno, std::optional<qint64> clienteId = {},
                  std::optional<qint64> cantiereId = {});
    void _openEdit(const Rec& voce);
    void _refresh();
    void _moduloOre(qint64 clienteId, std::optional<qint64> cantiereId);
    void _registroMensile();
    void _apriGiorno(const QString& iso);
    void _apriCantiere(qint64 clienteId, qint64 cantiereId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContent();
    void watchMonth();
    void showLoad();
    void updateContent();
    void updateForm();
    void updateButtons();
    void updateDayPanel();

    RegistroDocumenti documenti_;
    QDate month_;
    int phoneTab_ = 0;
    std::optional<QString> selectedDay_;
    // Grouped on the pool as it was read, shared with the month's provider.
    std::shared_ptr<const MeseLavori> mese_;
    int updates_ = 0;

    kit::ProviderSubscription<kit::AsyncValue<std::shared_ptr<const MeseLavori>>> voci_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cliente>>> clienti_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<Cantiere>>> cantieri_;
    kit::ProviderSubscription<AuthState> auth_;

    PhoneObserver* phone_;
    ModuleScaffold* scaffold_;
    StatusView<std::shared_ptr<const MeseLavori>>* body_;
    // Made again when the view has let go of it (a month moved to loads with nothing shown).
    QPointer<QWidget> content_;
    // Everything below lives inside content_: guarded, so a month still loading reads null
    // rather than a widget the view has already deleted.
    QPointer<MonthNavigator> navigator_;
    QPointer<QWidget> wideTotals_;
    QPointer<QWidget> phoneTotals_;
    QList<QPointer<ToneText>> wideValues_;
    QList<QPointer<ToneText>> phoneValues_;
    VButton* aggiungi_ = nullptr;
    QPointer<VButton> stampaWide_;
    VButton* stampaPhone_ = nullptr;
    QPointer<VSegmented> tabs_;
    QPointer<QWidget> calendarCard_;
    QPointer<RegistroCalendar> calendar_;
    QPointer<GiornoView> dayPanel_;
    QPointer<Riepilogo> riepilogo_;
};

}  // namespace vellutara
