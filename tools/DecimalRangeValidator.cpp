/*
 * Decides for each edit whether the text is a number of the range, can still grow into one, or is
 * refused; validate passes the stored limits to the static rule.
 */
#include "tools/DecimalRangeValidator.h"

DecimalRangeValidator::DecimalRangeValidator(int minimum, int maximum, QObject* parent)
    : QValidator(parent), low(minimum), high(maximum)
{
}

void DecimalRangeValidator::setRange(int minimum, int maximum)
{
    // Unchanged limits emit no changed(), which would make a line edit validate again.
    if (minimum == low && maximum == high)
        return;
    low = minimum;
    high = maximum;
    emit changed();
}

QValidator::State DecimalRangeValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos)
    return Validate(input, low, high);
}

QValidator::State DecimalRangeValidator::Validate(const QString& input, int minimum, int maximum)
{
    if (input.isEmpty())
        return Intermediate;
    // Also keeps toLongLong below from overflowing: an int has at most ten digits.
    const int maximumDigits = QString::number(maximum).size();
    if (input.size() > maximumDigits)
        return Invalid;
    for (const QChar c : input) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Invalid;
    }
    const qint64 value = input.toLongLong();
    if (value >= minimum && value <= maximum)
        return Acceptable;
    // Digits added behind the text give the numbers from value * 10^k to (value + 1) * 10^k - 1.
    qint64 first = value;
    qint64 last = value;
    // For 100 to 255, "2" spans 20–29, then 200–299, which meets the range; "3" ends at 300–399
    // and is refused.
    for (int digits = input.size(); digits < maximumDigits; ++digits) {
        first *= 10;
        last = last * 10 + 9;
        if (first <= maximum && last >= minimum)
            return Intermediate;
    }
    return Invalid;
}
