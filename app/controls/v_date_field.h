#pragma once

// The date of a form: a field box showing an ISO date as dd/mm/yyyy (or "—") with a calendar
// icon, opening the date picker on a tap. Offered to the assistant as a "date" under the label
// of the form field around it, which may set it to any yyyy-mm-dd date.

#include "controls/v_field_box.h"
#include "core/lucide_icons.h"
#include "core/ui_fields.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;

namespace vellutara {

struct VDateFieldOptions {
    // An ISO date, "" for none.
    QString value;
    // Receives the new ISO date; the owner then sets it with setValue.
    std::function<void(const QString&)> onChanged;
    bool enabled = true;
};

//   auto* data = new VDateField({.value = fattura.data, .onChanged = [this](const QString& iso) {
//                                    fattura.data = iso;
//                                    dataField->setValue(iso);
//                                }});
//   form->addWidget(new LField(QStringLiteral("Data"), data));
//
// A disabled field is drawn at half opacity, does not open, and is not offered to the
// assistant.
class VDateField : public VFieldBox {
    Q_OBJECT
public:
    static constexpr char32_t kCalendarGlyph = lucide::kCalendar;
    static constexpr int kTextSize = 14;
    static constexpr int kIconSize = 16;

    explicit VDateField(VDateFieldOptions options = {}, QWidget* parent = nullptr);
    ~VDateField() override;

    // "—" for a value shorter than ten characters, else dd/mm/yyyy of its first ten.
    static QString shownText(const QString& value);

    const QString& value() const { return dateOptions_.value; }
    void setValue(const QString& value);
    void setOnChanged(std::function<void(const QString&)> onChanged);
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return dateOptions_.enabled; }

    // The text shown now.
    QString text() const;
    double drawOpacity() const;
    bool isRegistered() const { return field_.isRegistered(); }
    int fieldId() const { return field_.id(); }

    // What a tap does: the picker at the value's day (or now, when the value is no date);
    // the chosen day goes to onChanged, a cancel changes nothing.
    QCoro::Task<> pick();
    // What the assistant's setting does: a yyyy-mm-dd text goes to onChanged while enabled;
    // anything else is ignored.
    void setFromAssistant(const QString& text);

private:
    VDateFieldOptions dateOptions_;
    QLabel* label_;
    UiField field_;
};

}  // namespace vellutara
