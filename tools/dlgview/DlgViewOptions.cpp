/*
 * Turns dlgview's argument list into a TDlgViewOptions. QCommandLineParser handles the syntax, and
 * the case-insensitive lookups turn the --type and --buttons names into values. Any bad input
 * raises EArgumentError through Fail with a message meant for the user.
 */
#include "DlgViewOptions.h"

#include <QCommandLineParser>
#include <map>

namespace {

const std::map<QString, TMsgDlgType>& TypeNames() {
  // Function-local statics are built once, on first use. Lookups lowercase their key first, so
  // "Warning" and "warning" both match.
  static const std::map<QString, TMsgDlgType> names{
      {"warning", TMsgDlgType::mtWarning},         {"error", TMsgDlgType::mtError},
      {"information", TMsgDlgType::mtInformation}, {"confirmation", TMsgDlgType::mtConfirmation},
      {"custom", TMsgDlgType::mtCustom}};
  return names;
}

const std::map<QString, TMsgDlgBtn>& ButtonNames() {
  static const std::map<QString, TMsgDlgBtn> names{
      {"yes", mbYes},     {"no", mbNo},       {"ok", mbOK},         {"cancel", mbCancel},
      {"abort", mbAbort}, {"retry", mbRetry}, {"ignore", mbIgnore}, {"all", mbAll},
      {"notoall", mbNoToAll}, {"yestoall", mbYesToAll}, {"help", mbHelp}, {"close", mbClose}};
  return names;
}

// Marked noreturn so callers can use the lookup result right after the check.
[[noreturn]] void Fail(const QString& text) { throw EArgumentError(text.toStdString()); }

TMsgDlgType ReadType(const QString& name) {
  auto found = TypeNames().find(name.toLower());
  if (found == TypeNames().end()) Fail("unknown dialog type: " + name);
  return found->second;
}

TMsgDlgButtons ReadButtons(const QString& list) {
  TMsgDlgButtons buttons = 0;
  // Empty items are skipped, and each name is trimmed and lowercased before the flag is added; for
  // example, "Yes, no,," gives mbYes and mbNo. An empty list gives no buttons, and repeated names
  // change nothing.
  for (const QString& name : list.split(',', Qt::SkipEmptyParts)) {
    auto found = ButtonNames().find(name.trimmed().toLower());
    if (found == ButtonNames().end()) Fail("unknown button: " + name);
    buttons |= found->second;
  }
  return buttons;
}

}  // namespace

const char* DlgViewUsage() {
  return "dlgview message [--type warning|error|information|confirmation|custom]\n"
         "                [--buttons yes,no,ok,cancel,abort,retry,ignore,all,notoall,yestoall,help,close]\n"
         "                --text TEXT [--details TEXT] [--expand] [--screenshot FILE.png]\n"
         "dlgview error    --file ERROR.xml [--ignore] [--developer] [--expand] [--screenshot FILE.png]\n"
         "Prints the modal result. \\n and \\r in TEXT stand for line breaks.\n";
}

namespace {

std::string Unescape(const QString& text) {
  QString result = text;
  // Each two-character sequence backslash-r or backslash-n becomes one control character; for
  // example, the text a\nb typed on the command line turns into "a", a line break, and "b".
  result.replace("\\r", "\r").replace("\\n", "\n");
  return result.toStdString();
}

}  // namespace

TDlgViewOptions ParseDlgViewOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addPositionalArgument("kind", "message or error");
  parser.addOptions({{"type", "dialog type", "type", "information"},
                     {"buttons", "buttons", "list"},
                     {"text", "message text", "text"},
                     {"details", "details text", "text"},
                     {"file", "error document", "file"},
                     {"ignore", "the error may be ignored"},
                     {"developer", "developer mode"},
                     {"expand", "unfold the details"},
                     {"screenshot", "save the window and close it", "file"}});
  // parse treats the first element as the program name, which is why "dlgview" is put in front of
  // the arguments that were passed without it.
  if (!parser.parse(QStringList{"dlgview"} + arguments)) Fail(parser.errorText());
  // Exactly one kind must be given; none or two both fail.
  if (parser.positionalArguments().size() != 1) Fail("say which dialog: message or error");
  TDlgViewOptions options;
  QString kind = parser.positionalArguments().front();
  if (kind == "error") {
    options.Kind = TDlgViewOptions::TKind::Error;
    // Only the error kind requires an option; the message kind accepts a missing --text as empty.
    if (!parser.isSet("file")) Fail("the error dialog needs --file");
  } else if (kind != "message") {
    Fail("unknown dialog: " + kind);
  }
  // Every option is read for either kind. An option that is not set yields an empty string, except
  // --type, which defaults to "information".
  options.Type = ReadType(parser.value("type"));
  options.Buttons = ReadButtons(parser.value("buttons"));
  options.Message = Unescape(parser.value("text"));
  options.Details = Unescape(parser.value("details"));
  options.ErrorFile = parser.value("file").toStdString();
  options.CanIgnore = parser.isSet("ignore");
  options.Developer = parser.isSet("developer");
  options.Expand = parser.isSet("expand");
  options.Screenshot = parser.value("screenshot").toStdString();
  return options;
}
