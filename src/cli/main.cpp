#include "cli/CliCommands.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    QTextStream Out(stdout);
    QTextStream Err(stderr);
    const int Status = RunCli(App.arguments().mid(1), Out, Err);
    Out.flush();
    Err.flush();
    return Status;
}
