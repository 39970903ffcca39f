#pragma once

// The page "Le mie cose": what is pending for the signed-in user (unread notifications not to
// be missed, drafts the service kept, the edit locks the user holds), with the recovery of a
// draft.

#include "core/lucide_icons.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

class QScrollArea;

namespace vellutara {

class ModuleScaffold;
template <class T>
class StatusView;

// An epoch value of the service as local date and time, "01/03/2025, 09:05:03": milliseconds
// above 99 999 999 999, seconds otherwise; absent or not a number counts as 0, a real number
// by its whole part.
QString _dt(const Json& value);

// "resource_label" when present and not empty, else "resource_key".
QString _resourceLabel(const Rec& resource);

//   shell.routes.push_back(_shellRoute(QStringLiteral("/my-stuff"),
//                                      [](const RouteState&) { return new MyStuffScreen; }));
class MyStuffScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSectionGap = 24;
    static constexpr int kNotificationGap = 8;
    static constexpr int kDraftPadding = 8;
    static constexpr int kLockPadding = 4;
    static constexpr int kHeaderIconSize = 16;
    static constexpr int kHeaderIconGap = 8;
    static constexpr char32_t kRecoverIcon = lucide::kRotateCcw;
    static constexpr char32_t kLockIcon = lucide::kLock;

    static QString pageTitle() { return QStringLiteral("Le mie cose"); }
    static QString pageDescription();
    static QString emptyTitle() { return QStringLiteral("Tutto in ordine"); }
    static QString emptyMessage();
    static QString noDrafts() { return QStringLiteral("Nessuna bozza in sospeso."); }
    static QString noLocks();
    static QString recovered() { return QStringLiteral("Bozza recuperata."); }

    explicit MyStuffScreen(QWidget* parent = nullptr);
    ~MyStuffScreen() override;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<Rec>* body() const { return body_; }

    // MyStuffApi::recuperaBozza. After success, with the page still open: the
    // toast "Bozza recuperata." and the lists asked for again. A failure changes nothing.
    QCoro::Task<> recover(qint64 id);

private:
    QWidget* buildContent(const Rec& data);
    QWidget* draftsSection(const std::vector<Rec>& drafts);

    ModuleScaffold* scaffold_;
    StatusView<Rec>* body_;
    QPointer<QScrollArea> scroll_;
};

}  // namespace vellutara
