// The session request texts (the password goes in its shared hashed form).
#include <gtest/gtest.h>

#include "NSysUtils.h"
#include "SessionRequests.h"

namespace {

// Each builder's whole text is compared, which fixes attribute order, escaping and the hashed
// password forms. LoginRequest adds NEW_PASSWORD only when a new password is given, and an empty
// current password still goes out in the ver3 form.
TEST(SessionRequestTexts, AttributesInProtocolOrder) {
  // A fixed work date, so CURDATE is known in every expected text.
  const TDateTime workDate = EncodeDate(2024, 3, 15);
  struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {CheckSessionsCountRequest("ivanov", "", ""),
       "<SESSIONPROVIDER action=\"check_sessions_count\" LOGIN=\"ivanov\" CertSN=\"\"/>"},
      // CertSN is written twice; the issuer serial number is what goes out.
      {CheckSessionsCountRequest("", "7A11", "5EED"),
       "<SESSIONPROVIDER action=\"check_sessions_count\" LOGIN=\"\" CertSN=\"5EED\"/>"},
      {LoginRequest("root", "wqmz", "", 3000000000LL, workDate),
       "<SESSIONPROVIDER action=\"login\" LOGIN=\"root\" PASSWORD=\"ver3:C439284B9F6748BCA1F2971E2E0E10AE\" "
       "BUDGET_ID=\"3000000000\" CURDATE=\"2024-03-15\"/>"},
      {LoginRequest("root", "", "wqmz", 0, workDate),
       "<SESSIONPROVIDER action=\"login\" LOGIN=\"root\" PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" "
       "NEW_PASSWORD=\"ver3:C439284B9F6748BCA1F2971E2E0E10AE\" BUDGET_ID=\"0\" CURDATE=\"2024-03-15\"/>"},
      {VerifyCertRequest("MIIB+/="), "<PUBLIC action=\"verify_cert\" signFormat=\"0\" cert=\"MIIB+/=\"/>"},
      {CertLoginRequest("demo", "{K}", "S==", "7A11", "5EED", "MIIB", -5, workDate),
       "<SESSIONPROVIDER action=\"crtlogin\" LOGIN=\"demo\" KEYPHRASE=\"{K}\" SIGNEDPHRASE=\"S==\" CERTSN=\"7A11\" "
       "CERTISSUERSN=\"5EED\" CERTIFICATE=\"MIIB\" BUDGET_ID=\"-5\" CURDATE=\"2024-03-15\"/>"},
      {LogoutRequest(4294967297LL), "<SESSIONPROVIDER action=\"logout\" SESSION_ID=\"4294967297\"/>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(SessionRequestTexts, UserTextsAreEscaped) {
  // Quote, '<' and '&' in the login become entities, and the apostrophe is left as it is.
  EXPECT_EQ(CheckSessionsCountRequest("a\"<&'b", "", ""),
            "<SESSIONPROVIDER action=\"check_sessions_count\" LOGIN=\"a&quot;&lt;&amp;'b\" CertSN=\"\"/>");
}

}  // namespace
