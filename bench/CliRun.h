#pragma once

// The command line run as a child process, as a user runs it: its wall time and its peak resident
// size (what the system sees: data, file buffers, libraries).
#include <QByteArray>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TCliRun {
    bool Ok = false; // exit status 0
    double Seconds = 0;
    long PeakKB = 0;
};

inline TCliRun RunCli(const std::vector<QByteArray>& Args) {
    std::vector<char*> Argv{const_cast<char*>(TALLYVANE_CLI)};
    for (const QByteArray& A : Args)
        Argv.push_back(const_cast<char*>(A.constData()));
    Argv.push_back(nullptr);
    QElapsedTimer Clock;
    Clock.start();
    const pid_t Child = fork();
    if (Child == 0) {
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, 1);
        execv(TALLYVANE_CLI, Argv.data());
        _exit(127);
    }
    int Status = 0;
    struct rusage Usage {};
    TCliRun Run;
    Run.Ok = Child > 0 && wait4(Child, &Status, 0, &Usage) == Child && WIFEXITED(Status) &&
             WEXITSTATUS(Status) == 0;
    Run.Seconds = Clock.nsecsElapsed() / 1e9;
    Run.PeakKB = Usage.ru_maxrss;
    return Run;
}
