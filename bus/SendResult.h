#pragma once

#include <QtGlobal>

// The outcome of one send: a status and, when an answer came, its byte.
struct SendResult
{
    enum Status { NotSent = 0, NoAnswer = 1, Trash = 2, SendFailed = 3, Answer = 4 };

    // The frame went out: anything but NotSent and SendFailed.
    bool Left() const { return status != NotSent && status != SendFailed; }

    int status = NotSent;
    quint8 answer = 0; // the backward frame when status is Answer, else 0
};
