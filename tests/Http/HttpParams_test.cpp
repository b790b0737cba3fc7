// Request parameters, percent-encoding, body text decoding and the user's proxy setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "HTTPClient.h"
#include "IniFile.h"
#include "TempDir.h"

namespace {

// std::monostate stands for a null value, which is written as the name with no '='. The space in
// "x y" becomes %20.
TEST(HttpParams, NullValueGivesTheNameAlone) {
  TfxHttpParams params;
  params.SetParam("a", std::string("x y"));
  params.SetParam("b", std::monostate{});
  EXPECT_EQ(params.GetURLStr(), "a=x%20y&b");
}

TEST(HttpParams, SetParamReplacesCaseInsensitivelyInPlace) {
  TfxHttpParams params;
  params.SetParam("Task", std::string("1"));
  params.SetParam("job_id", int64_t{7});
  // "TASK" matches "Task" regardless of case. The value is replaced in place, keeping the first
  // spelling of the name and its position, so the count stays 2.
  params.SetParam("TASK", std::string("2"));
  EXPECT_EQ(params.Count(), 2);
  EXPECT_EQ(params.GetURLStr(), "Task=2&job_id=7");
  params.Clear();
  EXPECT_EQ(params.GetURLStr(), "");
}

// Twenty parameters are added, so the expected string shows that insertion order and every value
// survive past the eighth entry.
TEST(HttpParams, GrowsPastItsFirstBlockOfEight) {
  TfxHttpParams params;
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    params.SetParam("p" + std::to_string(i), int64_t{i});
    expected += (i ? "&p" : "p") + std::to_string(i) + "=" + std::to_string(i);
  }
  EXPECT_EQ(params.GetURLStr(), expected);
}

TEST(HttpParams, DateTimeValuesAreWrittenInTheRequestDateFormUnencoded) {
  TfxHttpParams params;
  params.SetParam("d", TfxHttpDateTime{45292.5});  // 2024-01-01 12:00
  // Colons and the dot stay literal, although HttpEncodeValue would turn ':' into %3A, so date
  // values bypass value encoding.
  EXPECT_EQ(params.GetURLStr(), "d=2024-01-01T12:00:00.000");
}

TEST(HttpParams, NamesAreNotEncoded) {
  TfxHttpParams params;
  params.SetParam("a b", std::string("c"));
  // The space in the name stays raw, while the same space in a value would become %20.
  EXPECT_EQ(params.GetURLStr(), "a b=c");
}

// Printable ASCII as it is, every other byte as \xNN, so case names stay plain.
std::string Visible(const std::string& AText) {
  std::string out;
  // Five bytes hold a backslash, 'x', two hex digits and the terminating NUL.
  char hex[5];
  for (unsigned char c : AText) {
    // Bytes 33 to 126 are kept as they are. Space, control bytes, 127 and every byte of 128 or
    // above are escaped.
    if (c > 32 && c < 127) out += static_cast<char>(c);
    else std::snprintf(hex, sizeof hex, "\\x%02X", c), out += hex;
  }
  return out;
}

struct EncodeCase {
  const char* input;
  const char* expected;
};
// gtest uses this overload to print a parameter, so a failing case shows control and non-ASCII
// bytes in readable form.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << Visible(c.input); }

class HttpEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(HttpEncode, EncodesOnlyTheAsciiPunctuationRanges) {
  EXPECT_EQ(HttpEncodeValue(GetParam().input), GetParam().expected);
}

// Letters, digits, '@' and non-ASCII bytes pass through unchanged. Every ASCII punctuation byte in
// 0x20–0x2F, 0x3A–0x3F, 0x5B–0x60 and 0x7B–0x7E becomes %XX in upper-case hex, and control bytes
// such as CR, LF, tab and 0x7F pass through.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpEncode,
    ::testing::Values(EncodeCase{"Привет", "Привет"}, EncodeCase{"user@host09", "user@host09"},
                      EncodeCase{"a/b", "a%2Fb"}, EncodeCase{"a-b_c", "a%2Db%5Fc"},
                      EncodeCase{" !\"#$%&'()*+,-./", "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2D%2E%2F"},
                      EncodeCase{":;<=>?", "%3A%3B%3C%3D%3E%3F"}, EncodeCase{"[\\]^_`", "%5B%5C%5D%5E%5F%60"},
                      EncodeCase{"{|}~", "%7B%7C%7D%7E"}, EncodeCase{"\r\n\t\x7f", "\r\n\t\x7f"},
                      EncodeCase{"é", "é"}));

TEST(ReadStreamText, ByteOrderMarksSelectTheEncodingAndAreSkipped) {
  EXPECT_EQ(ReadStreamText("\xEF\xBB\xBFЯ1"), "Я1");
  // The same two characters are given as UTF-16 little-endian and then big-endian pairs, each
  // behind its own byte-order mark. Input without a mark is read as UTF-8, and empty input gives
  // empty text.
  EXPECT_EQ(ReadStreamText(std::string("\xFF\xFE\x2F\x04\x31\x00", 6)), "Я1");
  EXPECT_EQ(ReadStreamText(std::string("\xFE\xFF\x04\x2F\x00\x31", 6)), "Я1");
  EXPECT_EQ(ReadStreamText("Я1"), "Я1");
  EXPECT_EQ(ReadStreamText(""), "");
}

struct ProxyCase {
  const char* value;
  bool found;
  const char* host;
  const char* port;
};
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << Visible(c.value); }

class UserProxySetting : public ::testing::TestWithParam<ProxyCase> {
protected:
  // Both spellings are cleared, so the variables of the machine running the tests cannot leak into
  // a case. TearDown reuses this to leave nothing behind.
  void SetUp() override {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
  }
  void TearDown() override { SetUp(); }
};

TEST_P(UserProxySetting, TakesHostAndPortNotTheScheme) {
  setenv("http_proxy", GetParam().value, 1);
  // Both outputs start as "old", so each expected value must actually be written by the call.
  std::string host = "old", port = "old";
  ASSERT_EQ(ReadUserProxySetting(host, port), GetParam().found);
  if (!GetParam().found) return;
  EXPECT_EQ(host, GetParam().host);
  EXPECT_EQ(port, GetParam().port);
}

// The scheme, the user:password part and a trailing slash are dropped, and surrounding spaces are
// trimmed. A missing port gives an empty port, IPv6 keeps its brackets, and a value with no host
// is not found.
INSTANTIATE_TEST_SUITE_P(Table, UserProxySetting,
                         ::testing::Values(ProxyCase{"proxy.local:3128", true, "proxy.local", "3128"},
                                           ProxyCase{"http://user:pw@proxy.local:8080/", true, "proxy.local", "8080"},
                                           ProxyCase{" proxy.local ", true, "proxy.local", ""},
                                           ProxyCase{"http://[::1]:3128", true, "[::1]", "3128"},
                                           ProxyCase{"", false, "", ""}, ProxyCase{":8080", false, "", ""}));

TEST_F(UserProxySetting, UpperCaseVariableIsReadWhenTheLowerCaseOneIsMissing) {
  setenv("HTTP_PROXY", "upper:1", 1);
  // The request is built without a library. Here LoadProxyFromRegistry reads the proxy variables
  // and falls back to HTTP_PROXY.
  auto request = CreateHttpRequest(nullptr);
  ASSERT_TRUE(request->LoadProxyFromRegistry());
  EXPECT_EQ(request->GetProxyServer(), "upper");
  EXPECT_EQ(request->GetProxyPort(), "1");
}

TEST_F(UserProxySetting, NoSettingLeavesTheRequestUnchanged) {
  auto request = CreateHttpRequest(nullptr);
  request->SetProxyServer("keep");
  // It returns false and leaves the proxy server that was already set untouched.
  EXPECT_FALSE(request->LoadProxyFromRegistry());
  EXPECT_EQ(request->GetProxyServer(), "keep");
}

TEST(HttpLimitSettings, ReadFromSectionHttp) {
  struct TCase {
    const char* Text;
    int Connect;
    int Read;
    size_t MaxMB;
    const char* CAFile;
  } cases[] = {{"", 0, 0, DEFAULT_MAX_ANSWER_MB, ""},
               {"ConnectTimeout=5\nReadTimeout=30\nMaxAnswerSize=64\nCAFile= /etc/org-ca.pem \n", 5, 30, 64,
                "/etc/org-ca.pem"},
               {"ConnectTimeout=0\nReadTimeout=-3\nMaxAnswerSize=0\n", 0, 0, DEFAULT_MAX_ANSWER_MB, ""},
               {"ConnectTimeout=ten\nMaxAnswerSize=lots\n", 0, 0, DEFAULT_MAX_ANSWER_MB, ""}};
  for (const TCase& c : cases) {
    TMemIniFile ini;
    // ReadTimeout=99 in [COMMON] must be ignored, which shows that only the [HTTP] section is
    // read.
    ini.SetText(std::string("[COMMON]\nReadTimeout=99\n[HTTP]\n") + c.Text);
    TfxHttpLimits limits = ReadHttpLimits(&ini);
    EXPECT_EQ(limits.ConnectTimeout, c.Connect) << c.Text;
    EXPECT_EQ(limits.ReadTimeout, c.Read) << c.Text;
    // MaxAnswerSize is given in megabytes and stored in bytes, so 64 becomes 64 * 1024 * 1024 =
    // 67108864.
    EXPECT_EQ(limits.MaxAnswerSize, c.MaxMB * 1024 * 1024) << c.Text;
    EXPECT_EQ(limits.CAFile, c.CAFile) << c.Text;
  }
}

TEST(ProxyServerForms, HostAndPortAreTakenFromEveryAcceptedForm) {
  struct TCase {
    const char* Server;
    const char* Port;
    const char* Host;
    const char* WantPort;
  } cases[] = {{"proxy", "3128", "proxy", "3128"},         {"proxy:8080", "", "proxy", "8080"},
               {"http://proxy", "3128", "proxy", "3128"},  {"http://proxy:8080/", "", "proxy", "8080"},
               {"proxy:8080", "3128", "proxy", "3128"},    {"http://u:p@[::1]:3128", "", "::1", "3128"}};
  for (const TCase& c : cases) {
    std::string host, port;
    SplitProxyServer(c.Server, c.Port, host, port);
    EXPECT_EQ(host, c.Host) << c.Server;
    EXPECT_EQ(port, c.WantPort) << c.Server;
  }
  std::string host, port;
  // An https scheme, and a server string with no host, are both refused with EHttpProxyError.
  EXPECT_THROW(SplitProxyServer("https://proxy:443", "", host, port), EHttpProxyError);
  EXPECT_THROW(SplitProxyServer("http://:8080", "", host, port), EHttpProxyError);
}

}  // namespace
