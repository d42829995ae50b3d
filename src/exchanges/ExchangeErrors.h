#pragma once

#include "net/RESTConnection.h"

#include <QString>

class TBackgroundWork;

// The "error" (else "msg") member of an exchange's JSON answer, a list of texts joined; empty when the
// answer says no error.
QString JsonErrorText(const TJson& Value);
class TLogger;

// The errors of one exchange update, collected while it runs and said together at its end. Each is
// logged as it comes. Add on the user-interface thread; ReportJsonError from any thread.
class TExchangeErrors {
  public:
    TExchangeErrors(TLogger& Logger, TBackgroundWork& Work) : fLogger(Logger), fWork(Work) {}

    void Add(const QString& Text);
    // Records the "error" (else "msg") member of an exchange's JSON answer, when it says one; false
    // when the answer has no error text.
    bool ReportJsonError(const QString& ExchangeName, const TJson& Value);
    void Reset();
    int Count() const { return fCount; }
    // One error per line (CR LF).
    QString Texts() const { return fTexts; }

  private:
    TLogger& fLogger;
    TBackgroundWork& fWork;
    int fCount = 0;
    QString fTexts;
};
