// SPDX-License-Identifier: Apache-2.0
// What every provider shares: runs with bounded output, records of machine
// output, text for text-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "providers/common/comment.h"
#include "providers/common/git_lfs.h"
#include "providers/common/run.h"
#include "providers/common/text_out.h"

namespace {

// Builds a run of `sh -c script` in "/", with limits and consumer left at their defaults. Each
// test then changes the one setting it is about before handing the run to runProgram.
providers::Run shell(const std::string& script) {
  providers::Run run;
  run.program = "sh";
  run.args = {"-c", script};
  run.folder = "/";
  return run;
}

TEST(ProviderRun, OutputPastTheLimitEndsTheRun) {
  providers::Run run = shell("yes");
  // `yes` never stops by itself, so the run can end only because its output passes this 1 MiB
  // limit. What the result keeps of that output is bounded separately, by keptOutput.
  run.limits.output = 1 << 20;
  providers::RunResult result = providers::runProgram(run);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.tooMuch);
  EXPECT_FALSE(result.succeeded());
  EXPECT_LE(result.out.size(), run.limits.keptOutput);
}

TEST(ProviderRun, AConsumerThatRefusesEndsTheRun) {
  providers::Run run = shell("echo one; yes");
  std::size_t seen = 0;
  // The count runs over all pieces, so the answer turns false with the piece that brings the total
  // to 4096 bytes or more, however the output is cut. `seen` is captured by reference and has to
  // outlive the run.
  run.consume = [&](const char*, std::size_t size) {
    seen += size;
    return seen < 4096;
  };
  providers::RunResult result = providers::runProgram(run);
  EXPECT_TRUE(result.refused);
  EXPECT_FALSE(result.succeeded());
  EXPECT_NE(result.exitCode, 0);
}

TEST(ProviderRun, TheDeadlineEndsTheRun) {
  providers::Run run = shell("sleep 30");
  // 200 ms against a sleep of 30 s: the script cannot finish first.
  run.limits.deadlineMs = 200;
  providers::RunResult result = providers::runProgram(run);
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.succeeded());
}

TEST(ProviderRun, AMissingFolderIsNoRun) {
  // The script itself would succeed, so the failure can come only from the folder.
  providers::Run run = shell("true");
  run.folder = "/no/such/folder";
  providers::RunResult result = providers::runProgram(run);
  EXPECT_TRUE(result.noFolder);
  EXPECT_FALSE(result.started);
}

TEST(ProviderRecords, RecordsAreCutAndAnOverlongOneIsRefused) {
  std::vector<std::string> seen;
  providers::Records records(
      '\0', [&](const std::string& r) { seen.push_back(r); }, 8);
  // The length is given because the text holds a NUL, at which the constructor from a plain
  // literal would stop.
  std::string input("ab\0cd", 5);
  EXPECT_TRUE(records.feed(input.data(), input.size()));
  // The "cd" left over from the first feed is joined with this "e" and ended by the NUL, giving
  // "cde".
  EXPECT_TRUE(records.feed("e\0", 2));
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "cde"}));
  // Nine bytes without a separator, in pieces: more than any record.
  EXPECT_TRUE(records.feed("12345", 5));
  // 5 + 4 = 9 bytes pass the limit of 8, counted across feeds and not per call.
  EXPECT_FALSE(records.feed("6789", 4));
  EXPECT_TRUE(records.overlong());
  records.finish();
  EXPECT_EQ(seen.size(), 2u) << "the overlong record is not handed on";
}

// At namespace scope because `collect` is passed as a plain function and can capture nothing. It
// outlives a test, so the test clears it first.
std::vector<std::string> messages;
scc::Long collect(const char* text, scc::Long) {
  messages.push_back(text);
  return 0;
}

TEST(ProviderTextOut, LongLinesGoOutInPiecesAndWhatIsLeftOutIsSaid) {
  messages.clear();
  platform::LocalEncoding encoding;
  providers::TextOut out{collect, &encoding};
  providers::ShownText text(out, scc::SCC_MSG_INFO, "revtest", "diff", 1u << 20);
  // One line of 1 MiB plus 100 KiB without a line break, against a limit of 1 MiB.
  std::string line((1u << 20) + (100u << 10), 'x');
  text.feed(line.data(), line.size());
  text.finish();
  // Sixteen full pieces make up the 1 MiB shown, and the seventeenth message reports the remaining
  // 100 * 1024 = 102400 bytes.
  ASSERT_EQ(messages.size(), 17u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(messages[i].size(), providers::ShownText::kLongestLine);
  }
  EXPECT_EQ(messages[16],
            "revtest: 102400 more bytes of the diff were left out (text-out shows 1 "
            "MiB of it per call)");
}

TEST(ProviderComment, BlankAndMissingCommentsAreNone) {
  platform::LocalEncoding encoding;
  std::string utf8;
  EXPECT_EQ(providers::commentToUtf8(encoding, nullptr, &utf8), providers::Comment::blank);
  EXPECT_EQ(providers::commentToUtf8(encoding, " \r\n\t", &utf8), providers::Comment::blank);
  EXPECT_EQ(providers::commentToUtf8(encoding, "fix\nmore", &utf8), providers::Comment::text);
  EXPECT_EQ(utf8, "fix\nmore");
}

// git-lfs's trace, as git-lfs 3.3 writes it: an answer only when every
// request got a status and the last was a success.
TEST(GitLfsTrace, AnAnswerOnlyWhenTheServerGaveOne) {
  const char* post =
      "10:00:00.000001 trace git-lfs: HTTP: POST http://h/team.git/info/lfs/locks/verify\n";
  // `last` is the latest HTTP status, or 0 if none came; `words` is what remains once the trace
  // lines are taken out.
  struct Case {
    std::string trace;
    bool answered;
    int last;
    std::string words;
  } cases[] = {
      {std::string(post) + "10:00:00.1 trace git-lfs: HTTP: 200\n"
                           "10:00:00.2 trace git-lfs: HTTP: {\"ours\": [], \"theirs\": []}\n",
       true, 200, ""},
      // Down: the request went out, nothing came back, nothing was said.
      {std::string(post) + "10:00:00.1 trace git-lfs: filepathfilter: accepting \"tmp\"\n", false,
       0, ""},
      // Asked for credentials, then let in.
      {std::string(post) + "x trace git-lfs: HTTP: 401\n" + post + "x trace git-lfs: HTTP: 200\r\n",
       true, 200, ""},
      {std::string(post) + "x trace git-lfs: HTTP: 403\nLocking a.bin failed: no\n", false, 403,
       "Locking a.bin failed: no"},
      // Two pages, the second unanswered.
      {std::string(post) + "x trace git-lfs: HTTP: 200\n" + post, false, 200, ""},
      {"09:00:00.0 git.c:750 trace: exec: git-lfs locks\nfatal: could not read Password\n", false,
       0, "fatal: could not read Password"},
  };
  for (const Case& c : cases) {
    providers::LfsExchange exchange = providers::readLfsTrace(c.trace);
    EXPECT_EQ(exchange.answered(), c.answered) << c.trace;
    EXPECT_EQ(exchange.last(), c.last) << c.trace;
    EXPECT_EQ(exchange.words, c.words) << c.trace;
    // Refusal is expected for a final 403 or a failed password prompt. A 401 followed by a 200
    // does not count.
    EXPECT_EQ(exchange.refused(), c.last == 403 || c.words.find("Password") != std::string::npos)
        << c.trace;
  }
}

}  // namespace
