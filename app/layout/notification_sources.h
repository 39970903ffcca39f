#pragma once

// A small helper of the bells and the company picker: the provider scope above a widget, as a
// pointer that tells when it has gone.

#include <QPointer>
#include <QString>

class QWidget;

namespace vellutara {

namespace kit {
class ProviderScope;
}

// The provider scope `widget` finds above itself, as a pointer that tells when it has gone.
QPointer<kit::ProviderScope> providerScopeAbove(QWidget* widget);

}  // namespace vellutara
