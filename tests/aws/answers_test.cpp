// The readers of AWS's answers, on answers shaped as AWS sends them.
#include "aws/answers.hpp"

#include <gtest/gtest.h>

#include "support/same_secret.hpp"

namespace morvath::aws {
namespace {

TEST(Answers, ErrorsOfBothProtocols) {
  const auto query = queryError(
      R"(<ErrorResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><Error><Type>Sender</Type>)"
      R"(<Code>AccessDenied</Code><Message>not &lt;enabled&gt;</Message></Error><RequestId>1</RequestId></ErrorResponse>)");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->code, "AccessDenied");
  EXPECT_EQ(query->message, "not <enabled>");
  const auto json =
      jsonError(R"({"__type":"com.amazon.coral.availability#ThrottlingException","message":"Rate"})");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->code, "ThrottlingException");
  EXPECT_EQ(json->message, "Rate");
  EXPECT_FALSE(queryError("<html>busy</html>"));
  EXPECT_FALSE(jsonError("<html>busy</html>"));
  EXPECT_FALSE(jsonError(R"({"Accounts":[]})"));
}

TEST(Answers, AccountsPages) {
  auto page = accountsPage(R"({"Accounts":[{"Id":"111111111111","Name":"A","Status":"ACTIVE","Arn":"x"},)"
                           R"({"Id":"222222222222","Status":"SUSPENDED"}],"NextToken":"t2"})");
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page.value().accounts.size(), 2u);
  EXPECT_EQ(page.value().accounts[1].id, "222222222222");
  EXPECT_EQ(page.value().accounts[1].status, "SUSPENDED");
  EXPECT_EQ(page.value().nextToken, "t2");
  auto last = accountsPage(R"({"Accounts":[]})");
  ASSERT_TRUE(last.ok());
  EXPECT_TRUE(last.value().nextToken.empty());
  for (const char* bad : {"", "{}", R"({"Accounts":[{"Name":"no id"}]})", R"({"Accounts":{}})"})
    EXPECT_EQ(accountsPage(bad).error().kind, Error::Kind::Answer) << bad;
}

TEST(Answers, AssumedRootCredentials) {
  auto credentials = assumedCredentials(
      R"(<AssumeRootResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><AssumeRootResult>)"
      R"(<Credentials><AccessKeyId>ASIAEXAMPLE</AccessKeyId><SecretAccessKey>s&amp;cret</SecretAccessKey>)"
      R"(<SessionToken>tok</SessionToken><Expiration>2030-01-01T00:00:00Z</Expiration></Credentials>)"
      R"(</AssumeRootResult></AssumeRootResponse>)");
  ASSERT_TRUE(credentials.ok());
  EXPECT_EQ(credentials.value().accessKeyId, "ASIAEXAMPLE");
  EXPECT_TRUE(test::sameSecret(credentials.value().secretAccessKey.view(), "s&cret"));
  EXPECT_TRUE(test::sameSecret(credentials.value().sessionToken.view(), "tok"));
  EXPECT_FALSE(assumedCredentials("<AssumeRootResponse><AssumeRootResult/></AssumeRootResponse>").ok());
  EXPECT_FALSE(assumedCredentials("not xml").ok());
}

TEST(Answers, RootUserLists) {
  auto serials = mfaSerialNumbers(
      "<ListMFADevicesResponse><ListMFADevicesResult><MFADevices>"
      "<member><SerialNumber>arn:aws:iam::111111111111:mfa/root</SerialNumber></member>"
      "<member><SerialNumber>GAHT12345678</SerialNumber></member>"
      "</MFADevices><IsTruncated>false</IsTruncated></ListMFADevicesResult></ListMFADevicesResponse>");
  ASSERT_TRUE(serials.ok());
  ASSERT_EQ(serials.value().size(), 2u);
  EXPECT_TRUE(isVirtualMfa(serials.value()[0]));
  EXPECT_FALSE(isVirtualMfa(serials.value()[1]));
  auto keys = accessKeys(
      "<ListAccessKeysResponse><ListAccessKeysResult><AccessKeyMetadata><member><AccessKeyId>AKIA1</"
      "AccessKeyId>"
      "<Status>Inactive</Status></member></AccessKeyMetadata></ListAccessKeysResult></"
      "ListAccessKeysResponse>");
  ASSERT_TRUE(keys.ok());
  ASSERT_EQ(keys.value().size(), 1u);
  EXPECT_EQ(keys.value()[0].id, "AKIA1");
  EXPECT_EQ(keys.value()[0].status, "Inactive");
  auto none = signingCertificates(
      "<ListSigningCertificatesResponse><ListSigningCertificatesResult><Certificates/>"
      "</ListSigningCertificatesResult></ListSigningCertificatesResponse>");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
  // Another action's answer is not taken for this one.
  EXPECT_FALSE(
      signingCertificates("<ListAccessKeysResponse><ListAccessKeysResult/></ListAccessKeysResponse>").ok());
}

}  // namespace
}  // namespace morvath::aws
