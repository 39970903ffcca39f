#pragma once

// The users page: the users who have access to the companies the signed-in user owns, each
// with a role per company; new accounts and a user's access in the two users' dialogs.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"
#include "widgets/module_customize_button.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace vellutara {

class ModuleScaffold;
class ModulePrefsWatch;
class VButton;
template <class T>
class StatusView;

//   shell.routes.push_back(_shellRoute(QStringLiteral("/utenti"),
//                                      [](const RouteState&) { return new UtentiScreen; }));
class UtentiScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsWidth = 100;

    static QString pageTitle() { return QStringLiteral("Utenti"); }
    static QString pageDescription();
    struct Column {
        QString key;
        QString header;
        int flex;
    };
    // "nome", "email", "aziende": always shown in this order.
    static const QList<Column>& columnTable();
    static ModuleLabels columnLabels();

    // The users whose name or e-mail holds the search text (trimmed, any case).
    static std::vector<Rec> _filtra(const std::vector<Rec>& users, const QString& search);
    // "name: role" of a membership; the company id stands for a company the user does not own.
    static QString membershipText(const Rec& membership, const std::vector<Rec>& owned);

    explicit UtentiScreen(QWidget* parent = nullptr);
    ~UtentiScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Rec>* body() const { return body_; }
    VButton* newButton() const { return nuovo_; }
    void setSearch(const QString& search);
    QStringList columns() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    std::vector<Rec> owned() const;
    QWidget* buildTable(const Rec& team);
    QWidget* cell(const Rec& user, const QString& column, const std::vector<Rec>& owned);

    QString search_;
    kit::ProviderSubscription<kit::AsyncValue<Rec>> team_;
    ModulePrefsWatch* prefs_;
    VButton* nuovo_;
    ModuleScaffold* scaffold_;
    StatusView<Rec>* body_;
};

}  // namespace vellutara
