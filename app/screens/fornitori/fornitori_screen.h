#pragma once

// The suppliers page: the suppliers of the active company, found by a search text, each row
// with its mail, edit and delete buttons; creation and editing in the supplier dialog.

#include "core/lucide_icons.h"
#include "models/rec.h"
#include "widgets/module_customize_button.h"
#include "widgets/module_prefs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellutara {

class ModuleScaffold;
class ModulePrefsWatch;
class PhoneObserver;
template <class T>
class StatusView;

// One supplier of the list: its columns side by side on the desktop, a bordered card with
// the columns stacked on phones; the buttons at the end.
class FornitoreRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnGap = 24;
    static constexpr int kPadding = 12;
    static constexpr int kCompactPadding = 6;
    static constexpr QMargins kCardPadding{14, 14, 8, 8};
    static constexpr int kCardGap = 8;
    static constexpr double kCardRadius = 16.0;

    FornitoreRow(QWidget* content, bool compact, QWidget* parent = nullptr);

    bool isCard() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPhone(bool phone);

    bool compact_;
    PhoneObserver* phone_;
};

//   shell.routes.push_back(_shellRoute(QStringLiteral("/fornitori"),
//                                      [](const RouteState&) { return new FornitoriScreen; }));
class FornitoriScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char32_t kIdentityIcon = lucide::kTruck;
    static constexpr int kButtonSide = 30;
    static constexpr int kButtonIcon = 16;
    static constexpr int kRowGap = 8;

    static QString pageTitle() { return QStringLiteral("Fornitori"); }
    static QString pageDescription();
    // "identita", "indirizzo", "contatti".
    static const QStringList& columnKeys();
    static ModuleLabels columnLabels();

    // The suppliers whose name, tax code or VAT number, e-mail or telephone holds the search
    // text (trimmed, any case), in the service's order.
    static std::vector<Rec> _filtra(const std::vector<Rec>& fornitori, const QString& search);
    // The address and contacts columns as text ("—" when empty).
    static QString indirizzo(const Rec& fornitore);
    static QString contatti(const Rec& fornitore);

    explicit FornitoriScreen(QWidget* parent = nullptr);
    ~FornitoriScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Listed<Rec>>* body() const { return body_; }
    QString search() const { return search_; }
    void setSearch(const QString& search);
    // The columns shown now.
    QStringList columns() const;

    void _apriForm(std::optional<Rec> fornitore);
    QCoro::Task<> _elimina(Rec fornitore);

private:
    void refresh();
    QWidget* buildList(const std::vector<Rec>& fornitori);
    QWidget* row(const Rec& fornitore, const QStringList& columns, bool compact);
    QWidget* _field(const Rec& fornitore, const QString& column);

    QString search_;
    ModulePrefsWatch* prefs_;
    ModuleScaffold* scaffold_;
    StatusView<Listed<Rec>>* body_;
};

}  // namespace vellutara
