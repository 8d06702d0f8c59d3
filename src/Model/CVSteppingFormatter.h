#pragma once

// What a formatter tells a stepper beside its field: the step and the
// limits. A formatter mixes this in and names the answers it gives; the
// stepper keeps its own value for any it leaves out.
class CVSteppingFormatter {
public:
    enum Capability : unsigned {
        AnswersPreferredIncrement = 1u << 0,
        AnswersMinValue = 1u << 1,
        AnswersMaxValue = 1u << 2,
    };

    virtual ~CVSteppingFormatter();
    virtual unsigned steppingCapabilities() const = 0;
    virtual double preferredIncrement() const { return 1; }
    virtual double minValue() const { return 0; }
    virtual double maxValue() const { return 0; }
};
