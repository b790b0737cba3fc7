/*
 * Normalises dialog text both ways: to CR LF for the message strings and to single line feeds for
 * Qt widgets. It also picks the message and details for each exception kind.
 */
#include "QtDialogTexts.h"

#include "NError.h"
#include "NStringUtils.h"
#include "XMLUtils.h"

namespace {

bool EndsSentence(char c) { return c == '.' || c == '!' || c == '?'; }

// The CDATA texts of the first MESSAGE and ALTERMSG of an OLE error text that
// is an error document; false when the text is not XML.
bool ReadErrorDocument(const std::string& text, TExceptionTexts& texts) {
  auto root = LoadFromXML(text, false);
  if (!root) return false;
  texts.Msg = GetChildCDATA(root, "MESSAGE");
  texts.Info = GetChildCDATA(root, "ALTERMSG");
  return true;
}

}  // namespace

std::string PrepareDialogMessage(const std::string& message, TMsgDlgType type) {
  std::string text = Trim(message);
  if (text.empty() && type == TMsgDlgType::mtError) text = "Ошибка";
  // Runs after the empty-error substitution, so an empty error becomes "Ошибка.".
  if (!text.empty() && !EndsSentence(text.back())) text += '.';
  return text;
}

std::string LineFeedsToCrLf(const std::string& text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // A line feed at index 0 has nothing before it and always gets a CR; "a\nb\r\n" becomes
    // "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

QString ToDisplayText(const std::string& text) {
  QString source = QString::fromStdString(text);
  QString result;
  result.reserve(source.size());
  for (qsizetype i = 0; i < source.size(); ++i) {
    QChar c = source[i];
    if (c != u'\r' && c != u'\n') {
      result += c;
      continue;
    }
    QChar pair = c == u'\r' ? u'\n' : u'\r';
    // Only the opposite character is swallowed, and only once: "\r\n\r\n" gives two breaks, and
    // "\n\n" also gives two.
    if (i + 1 < source.size() && source[i + 1] == pair) ++i;
    result += u'\n';
  }
  return result;
}

TExceptionTexts ExceptionDialogTexts(const Exception& error) {
  TExceptionTexts texts;
  // EOleException is tested first; an OLE text that does not load as XML becomes the whole
  // message, with empty details.
  if (auto* ole = dynamic_cast<const EOleException*>(&error)) {
    if (!ReadErrorDocument(ole->Message(), texts)) texts.Msg = ole->Message();
  } else if (auto* server = dynamic_cast<const ENError*>(&error)) {
    texts.Msg = server->Msg();
    texts.Info = server->AlterMsg();
  } else {
    texts.Msg = error.Message();
  }
  texts.Msg = LineFeedsToCrLf(texts.Msg);
  texts.Info = LineFeedsToCrLf(texts.Info);
  return texts;
}
