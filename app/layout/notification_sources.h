#pragma once

// Small helpers of the bells and the company picker: the provider scope above a widget, as a
// pointer that tells when it has gone, and URI-component encoding.

#include <QPointer>
#include <QString>

class QWidget;

namespace vellutara {

namespace kit {
class ProviderScope;
}

// The provider scope `widget` finds above itself, as a pointer that tells when it has gone.
QPointer<kit::ProviderScope> providerScopeAbove(QWidget* widget);

// The text as a URI component: everything but letters, digits and - _ . ! ~ * ' ( ) is
// percent-encoded, as UTF-8.
QString uriComponent(const QString& text);

}  // namespace vellutara
