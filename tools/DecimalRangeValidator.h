#pragma once

#include <QValidator>

// A decimal number field that takes only what can still become a number of its range: typing that can
// never end in the range (a fourth digit, 999 where 255 is the most) is refused as it is typed, while a
// start that more digits can complete (2 on the way to 257) is let through. An empty field is allowed.
class DecimalRangeValidator : public QValidator
{
    Q_OBJECT

public:
    DecimalRangeValidator(int minimum, int maximum, QObject* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return low; }
    int maximum() const { return high; }

    State validate(QString& input, int& pos) const override;

    // The rule itself, for a range of non-negative numbers.
    static State Validate(const QString& input, int minimum, int maximum);

private:
    int low;
    int high;
};
