/*
 * Checks TLogger, which passes error lines to a notification callback and, once logging is
 * switched on for a folder, writes each line to a log file there. The fixture owns a
 * TBackgroundWork, records every notification in Shown, and reads back the first file in a Logs
 * folder inside a temporary directory. Lines from other threads are waited for by pumping events.
 */
#include "runtime/Logger.h"

#include "support/TestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {
struct TShown {
    QString Name, Title, Body;
};

class LoggerTest : public ::testing::Test {
  protected:
    TBackgroundWork Work;
    std::vector<TShown> Shown;
    // Declared after Work, so Work is built first and destroyed after the logger.
    TLogger Logger{Work, [this](const QString& N, const QString& T, const QString& B) {
                       Shown.push_back({N, T, B});
                   }};
    QTemporaryDir Dir;
    QString Logs = Dir.filePath(QStringLiteral("Logs"));

    QByteArray LogText() {
        const QStringList Files = QDir(Logs).entryList(QDir::Files);
        // Empty while no file exists yet, which keeps the wait loop below polling.
        return Files.isEmpty() ? QByteArray() : ReadAll(QDir(Logs).filePath(Files.first()));
    }
};
} // namespace

TEST_F(LoggerTest, ErrorsNotifyAndLinesReachFileOnlyWhenOn) {
    Logger.Log(QStringLiteral("quiet"), false);
    Logger.Log(QStringLiteral("boom"), true);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Name, QStringLiteral("TVNNotificationError"));
    EXPECT_EQ(Shown[0].Title, QStringLiteral("Tallyvane"));
    EXPECT_EQ(Shown[0].Body, QStringLiteral("boom"));
    // With logging off nothing is written, and the Logs folder is not even created.
    EXPECT_FALSE(QDir(Logs).exists());

    Logger.SetLogEnabled(true, Logs);
    Logger.Log(QStringLiteral("Loading Kraken"), false);
    Logger.Log(QStringLiteral("boom"), true);
    std::thread Task([&] { Logger.Log(QStringLiteral("from a task"), false); });
    // Poll until all three lines are in the file, pumping events meanwhile so the line from the
    // other thread can arrive.
    while (LogText().count('\n') < 3)
        QCoreApplication::processEvents();
    Task.join();
    // Lines end in CR LF, error lines carry an ERROR: prefix, and the order is the order logged.
    EXPECT_EQ(LogText(), QByteArray("Loading Kraken\r\nERROR: boom\r\nfrom a task\r\n"));
    EXPECT_TRUE(QFileInfo(Logger.LogFileName()).fileName().startsWith(QStringLiteral("log_")));
    // A colon is not allowed in file names on some platforms, so the name must avoid it.
    EXPECT_FALSE(QFileInfo(Logger.LogFileName()).fileName().contains(u':'));

    Logger.SetLogEnabled(false, Logs);
    Logger.Log(QStringLiteral("after"), false);
    EXPECT_FALSE(LogText().contains("after"));

    Work.BeginClosing();
    // Once closing has begun an error no longer notifies, so Shown keeps its two entries.
    Logger.Log(QStringLiteral("late"), true);
    EXPECT_EQ(Shown.size(), 2u);
}

TEST_F(LoggerTest, NotifyDefaultsAndEmptyBody) {
    // An empty body is dropped even though the name and title would get defaults.
    Logger.Notify(QString(), QString(), QString());
    EXPECT_TRUE(Shown.empty());
    Logger.Notify(QString(), QString(), QStringLiteral("b"));
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Name, QStringLiteral("TVNNotification"));
    EXPECT_EQ(Shown[0].Title, QStringLiteral("Tallyvane"));
    TLogger Silent(Work, {});
    Silent.Notify(QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("b")); // no centre: dropped
}

TEST_F(LoggerTest, UnwritableLogFolderIsNotified) {
    QFile Blocker(Dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    Blocker.close();
    // The log folder path runs through a plain file, so the folder cannot be created.
    Logger.SetLogEnabled(true, Dir.filePath(QStringLiteral("blocker/Logs")));
    // The failure gives one notification titled Error, yet logging stays switched on.
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Title, QStringLiteral("Error"));
    EXPECT_TRUE(Logger.LogEnabled());
    Logger.Log(QStringLiteral("goes nowhere"), false); // silently
}
