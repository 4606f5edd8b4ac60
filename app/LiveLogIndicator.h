#pragma once

#include <QLabel>
#include <QString>

// The status-bar icon that is visible while live logging is on: the live log picture while the files
// are written, a warning with the reason in its tooltip while they cannot be.
class LiveLogIndicator : public QLabel
{
    Q_OBJECT

public:
    explicit LiveLogIndicator(QWidget* parent = nullptr);

    void SetHidden(bool hidden);
    bool IsHidden() const { return hidden; }

    // Writing again, or not written with the reason; a new start of live logging writes.
    void SetWriting(bool writing, const QString& reason = QString());
    bool IsWriting() const { return writing; }

private:
    bool hidden = true;
    bool writing = true;
};
