#pragma once

// An invoice of the invoice lists, sales or purchases, as the service lists it. Its fields
// are read through the Rec accessors until the invoicing screens give it their own.

#include "models/rec.h"

namespace vellutara {

class Fattura : public Rec {
public:
    Fattura() = default;
    template <class Source>
    static Fattura of(Source&& value) {
        return Fattura(Rec::of(std::forward<Source>(value)));
    }
    template <class Source>
    static std::vector<Fattura> list(Source&& value) {
        return listAs<Fattura>(std::forward<Source>(value));
    }

private:
    friend class Rec;
    explicit Fattura(Rec rec) : Rec(std::move(rec)) {}
};

}  // namespace vellutara
