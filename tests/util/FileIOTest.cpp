#include "util/FileIO.h"

#include "support/TestData.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(SaveToFile, CreatesFoldersAndReplacesWhole) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("a/b/file.bin"));
    EXPECT_TRUE(SaveToFile(Name, "first").isEmpty());
    EXPECT_TRUE(SaveToFile(Name, "second").isEmpty());
    EXPECT_EQ(ReadAll(Name), QByteArray("second"));
    EXPECT_EQ(QFile::permissions(Name) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST(SaveToFile, FailureLeavesOldFileIntact) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("file.bin"));
    ASSERT_TRUE(SaveToFile(Name, "old content").isEmpty());
    TSaveOptions Options;
    Options.ChunkSize = 4;
    Options.BetweenChunks = [] { throw std::runtime_error("disk full"); };
    EXPECT_THROW(SaveToFile(Name, "new content that is longer", Options), std::runtime_error);
    EXPECT_EQ(ReadAll(Name), QByteArray("old content"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")});

    // A folder that cannot be created is an error text, not an exception.
    const QString Blocked = Dir.filePath(QStringLiteral("file.bin/inner/x.bin"));
    EXPECT_FALSE(SaveToFile(Blocked, "x").isEmpty());
}
