#pragma once

// While it lives, writes that would make a file larger than the limit fail as on a full disk (also for
// root, whom folder permissions do not stop). The signal the kernel sends for it is ignored meanwhile.

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        active = getrlimit(RLIMIT_FSIZE, &saved) == 0;
        if (!active)
            return;
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsActive() const { return active; }

private:
    rlimit saved {};
    void (*previousHandler)(int) = SIG_DFL;
    bool active = false;
};
