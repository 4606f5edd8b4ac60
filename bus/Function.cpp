#include "bus/Function.h"

Function::Function(QObject* parent) : QObject(parent) {}

void Function::Start()
{
    // Running before the job starts: a job that ends at once must not find its end overwritten.
    int before = status.exchange(Running);
    if (!StartFunction()) {
        int expected = Running;
        status.compare_exchange_strong(expected, before);
        return;
    }
    if (before != Running)
        emit FunctionStatusChanged();
}

void Function::Stop()
{
    SetStatus(Stopping);
    if (StopFunction())
        SetStatus(Idle);
}

bool Function::StartFunction()
{
    return true;
}

bool Function::StopFunction()
{
    return true;
}

void Function::SetStatus(int value)
{
    if (status.exchange(value) != value)
        emit FunctionStatusChanged();
}
