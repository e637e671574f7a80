// The sale journal's writer: whole records in CR LF at the end of the journal, on the disk once
// appended, and a record that does not fit taken back.
#include "inventory/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "files/file_rules.h"
#include "tests/support/files.h"

namespace inv {
namespace {

struct JournalWriterTest : ::testing::Test {
  std::filesystem::path journal() const { return scratch.path() / kJournalFile; }
  qv::testing::ScratchDir scratch;
};

TEST_F(JournalWriterTest, AppendCreatesTheJournalAndWritesCrLf) {
  {
    auto w = JournalWriter::open(journal());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->append("001 Milk\n"));
    EXPECT_TRUE(w->append(""));
    EXPECT_TRUE(w->append("002 Bread\n\n"));
  }
  EXPECT_EQ(scratch.read(kJournalFile), "001 Milk\r\n002 Bread\r\n\r\n");
}

TEST_F(JournalWriterTest, AppendGoesToTheEndOfWhatIsThere) {
  scratch.write(kJournalFile, "first\r\nsecond\r\n");
  auto w = JournalWriter::open(journal());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->append("third\n"));
  EXPECT_EQ(scratch.read(kJournalFile), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(JournalWriterTest, AnAppendedRecordSurvivesSigkill) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto w = JournalWriter::open(journal());
    if (w && w->append("001 Milk\n")) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(scratch.read(kJournalFile), "001 Milk\r\n");
}

// Under a file-size limit (the signal ignored, as the register has it), a record that would
// cross it is taken back whole and reported; one that fits still goes in.
TEST_F(JournalWriterTest, ARecordCutByTheFileSizeLimitIsTakenBack) {
  scratch.write(kJournalFile, "001 Milk\r\n");  // 10 bytes
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    files::FileSizeSignalIgnored ignored;
    const rlimit limit{20, 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    auto w = JournalWriter::open(journal());
    if (!w) _exit(3);
    if (w->append("002 Bread and butter\n")) _exit(4);  // 22 bytes: past the limit
    if (!w->append("003 Tea\n")) _exit(5);              // 9 bytes: 19 in all
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(scratch.read(kJournalFile), "001 Milk\r\n003 Tea\r\n");
}

}  // namespace
}  // namespace inv
