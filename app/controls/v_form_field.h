#pragma once

// A labelled text field of a form: its label above (red while there is an error), the field,
// and the error line below it.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vellutara {

class VTextField;

struct VFormFieldOptions {
    QString label;
    // Taken over. Screen readers hear the label as its name.
    VTextField* field = nullptr;
    std::optional<QString> error;
};

//   auto* email = new VFormField({.label = QStringLiteral("Email"),
//                                 .field = new VTextField({.placeholder = esempio})});
//   ...
//   email->setError(QStringLiteral("Inserisci un indirizzo email valido."));
class VFormField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelSize = 13;
    static constexpr int kLabelGap = 8;
    static constexpr int kErrorGap = 6;
    static constexpr int kErrorSize = 13;

    explicit VFormField(VFormFieldOptions options = {}, QWidget* parent = nullptr);
    ~VFormField() override;

    QString label() const { return options_.label; }
    void setLabel(const QString& label);
    VTextField* field() const { return options_.field; }
    std::optional<QString> error() const { return options_.error; }
    void setError(std::optional<QString> error);
    // The error line while there is an error.
    QLabel* errorLabel() const { return error_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    VFormFieldOptions options_;
    QLabel* error_;
};

}  // namespace vellutara
