#pragma once

// What the notifications page knows of categories and types: the three categories with their
// fixed look, which types are only informational (read once, then gone), where an
// informational one leads, and how the cards share the page.

#include "core/anagrafiche_api.h"
#include "models/shared_records.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellutara {

struct NotificheCategory {
    QString key;
    QString label;
    QString description;
    // The same in both themes.
    QColor colour;
};

// "errore", "gestione" and "mail", the order the page keeps their selections in.
const QStringList& notificheCategoryKeys();
// The descriptor of a category; an unknown category takes that of "gestione".
const NotificheCategory& notificheCategory(const QString& key);

// Consumed by reading: closing its detail deletes it.
bool isInformationalNotification(const QString& type);

struct InformationalLink {
    QString label;
    QString route;
    bool operator==(const InformationalLink&) const = default;
};
// The follow-up page of an informational notification, if it has one.
std::optional<InformationalLink> informationalLink(const AppNotification& notification);

// The payload's "message" as text, if it has one.
std::optional<QString> notificaMessage(const AppNotification& notification);
// The line under a row's label: the message, or the whole payload written out.
QString notificaSummary(const AppNotification& notification);
// The payload's other keys, one "key: value" line each in payload order; empty when none.
QString notificaTechnicalDetails(const AppNotification& notification);

// The cards shown, in order: the module preference's choice, else the default, never "mail".
QStringList notificheVisibleCategories(const std::optional<ModuleUi>& ui);

struct NotificheGridShape {
    int columns = 1;
    // Width over height of each cell.
    double ratio = 1.5;
};
inline constexpr int kNotificheGridGap = 16;
// For the room the grid has and the number of cards.
NotificheGridShape notificheGridShape(double width, double height, int cards);

}  // namespace vellutara
