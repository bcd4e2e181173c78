// The results file: what a run writes per row, and what a later run reads back.
#include "fleet/import_results.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvath::fleet {
namespace {

TEST(ImportResults, LinesReadBackAsTheRowsThatAreDone) {
  // Row 2 fails first and is done on a second try, row 3 has an unknown outcome, and the last line
  // breaks off inside a string with no newline after it.
  const std::string text =
      resultJson({.row = 1,
                  .accountNumber = "111111111111",
                  .action = "create",
                  .outcome = Outcome::Done,
                  .ids = {"20_1", "21_1"}}) +
      "\n" +
      resultJson({.row = 2,
                  .accountNumber = "222222222222",
                  .action = "create",
                  .outcome = Outcome::Failed,
                  .errorCode = "PASWS042E",
                  .errorMessage = "Safe \"x\"\nnot found"}) +
      "\n" +
      resultJson(
          {.row = 3, .accountNumber = "333333333333", .action = "update", .outcome = Outcome::Unknown}) +
      "\n" +
      resultJson({.row = 2, .accountNumber = "222222222222", .action = "create", .outcome = Outcome::Done}) +
      "\n" + R"({"row":4,"accountNumber":"4444)";  // cut short when the run was killed
  // The quote and the newline of the message come out escaped, which keeps one result on one line.
  EXPECT_THAT(text, testing::HasSubstr(R"("errorMessage":"Safe \"x\"\nnot found")"));
  const auto done = doneRows(text);
  ASSERT_TRUE(done.ok());
  // The later line for row 2 wins over its failure, row 3 is left out, and the broken tail is
  // passed over without an error.
  EXPECT_EQ(done.value(), (std::map<std::size_t, std::string>{{1, "111111111111"}, {2, "222222222222"}}));
}

TEST(ImportResults, AnythingElseIsRefusedNamingTheLine) {
  // The bad line is ended by a newline here, so it cannot pass for a tail cut short by a killed
  // run.
  for (const std::string text :
       {"{\"row\":1}\n", "not json\n{}\n", "{\"row\":0,\"accountNumber\":\"1\",\"outcome\":\"done\"}\n"}) {
    const auto done = doneRows(text);
    ASSERT_FALSE(done.ok()) << text;
    EXPECT_EQ(lastLine(done.error()), "Line 1 of the results file is not a result");
  }
  // An empty file is valid and simply has no rows done.
  EXPECT_TRUE(doneRows("").ok());
}

}  // namespace
}  // namespace morvath::fleet
