#pragma once

#include <QLabel>

// The status-bar icon that is visible while live logging writes the log to files.
class LiveLogIndicator : public QLabel
{
    Q_OBJECT

public:
    explicit LiveLogIndicator(QWidget* parent = nullptr);

    void SetHidden(bool hidden);
    bool IsHidden() const { return hidden; }

private:
    bool hidden = true;
};
