// kstlbgen <description.xml> <header.h>
// Writes the C++ side of a type library description: identifiers, enums,
// the interfaces with their members in table-slot order (a property's get
// before its put), the dispatch identifiers and slot numbers, and one
// BindDispatch function per interface that fills a late-binding table with
// the members of the interface and its parents, calling the same C++ methods
// an early-bound caller calls. Exit status 1 with a message on a bad file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace {

struct TParam {
  std::string Name, Type, Dir;  // Dir: in, out, inout
};

struct TMember {
  std::string Name, Kind;  // method, propget, propput
  int DispId = 0;
  std::vector<TParam> Params;
  std::string Result;  // logical result type; "" for none
};

struct TInterface {
  std::string Name, Uuid, Base, Help;
  std::vector<TMember> Members;
};

struct TLibrary {
  std::string Name, Uuid, Version, Help;
  std::vector<std::pair<std::string, std::string>> Imports;  // interface name, uuid
  struct TEnum {
    std::string Name, Tag, Uuid;
    std::vector<std::pair<std::string, std::string>> Values;
  };
  std::vector<TEnum> Enums;
  std::vector<TInterface> Interfaces;
  struct TCoClass {
    std::string Name, Uuid, Default;
  };
  std::vector<TCoClass> CoClasses;
};

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string Need(const pugi::xml_node& node, const char* attr) {
  pugi::xml_attribute a = node.attribute(attr);
  if (!a) Fail(std::string("<") + node.name() + "> without " + attr);
  return a.value();
}

TMember ReadMember(const pugi::xml_node& node) {
  TMember m;
  m.Name = Need(node, "name");
  m.Kind = node.attribute("kind").as_string("method");
  m.DispId = std::stoi(Need(node, "dispid"));
  m.Result = node.attribute("result").as_string();
  for (pugi::xml_node p : node.children("param"))
    m.Params.push_back({Need(p, "name"), Need(p, "type"), p.attribute("dir").as_string("in")});
  if (m.Kind == "propput" && m.Params.empty()) Fail(m.Name + ": a put needs its value");
  return m;
}

TLibrary ReadLibrary(const std::string& fileName) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(fileName.c_str());
  if (!parsed) Fail(fileName + ": " + parsed.description());
  pugi::xml_node root = doc.child("typelib");
  if (!root) Fail(fileName + ": no <typelib>");
  TLibrary lib{Need(root, "name"), Need(root, "uuid"), Need(root, "version"), root.attribute("helpstring").as_string(),
               {}, {}, {}, {}};
  for (pugi::xml_node imp : root.children("importlib"))
    for (pugi::xml_node i : imp.children("import")) lib.Imports.emplace_back(Need(i, "interface"), Need(i, "uuid"));
  for (pugi::xml_node e : root.children("enum")) {
    TLibrary::TEnum en{Need(e, "name"), e.attribute("tag").as_string(), e.attribute("uuid").as_string(), {}};
    for (pugi::xml_node v : e.children("value")) en.Values.emplace_back(Need(v, "name"), Need(v, "value"));
    lib.Enums.push_back(en);
  }
  for (pugi::xml_node i : root.children("interface")) {
    TInterface intf{Need(i, "name"), Need(i, "uuid"), Need(i, "base"), i.attribute("helpstring").as_string(), {}};
    for (pugi::xml_node m : i.children("method")) intf.Members.push_back(ReadMember(m));
    lib.Interfaces.push_back(intf);
  }
  for (pugi::xml_node c : root.children("coclass")) {
    TLibrary::TCoClass cls{Need(c, "name"), Need(c, "uuid"), {}};
    for (pugi::xml_node impl : c.children("implements"))
      if (cls.Default.empty() || impl.attribute("default").as_bool()) cls.Default = Need(impl, "interface");
    lib.CoClasses.push_back(cls);
  }
  return lib;
}

class TWriter {
public:
  explicit TWriter(const TLibrary& lib) : L(lib) {
    for (const auto& e : L.Enums) FEnums.insert(e.Name);
    for (const auto& i : L.Interfaces) FInterfaces[i.Name] = &i;
    for (const auto& i : L.Imports) FImported.insert(i.first);
  }

  std::string Header() {
    Preamble();
    Identifiers();
    Enums();
    Imports();
    for (const auto& i : L.Interfaces) O << "struct " << i.Name << ";\n";
    O << "\n";
    for (const auto& i : L.Interfaces) Interface(i);
    for (const auto& i : L.Interfaces) Binder(i);
    return O.str();
  }

private:
  bool IsInterface(const std::string& t) const { return FInterfaces.count(t) || FImported.count(t); }

  // The C++ type of a parameter passed in.
  std::string InType(const std::string& t) const {
    if (t == "text") return "const std::string&";
    if (t == "bool") return "bool";
    if (t == "currency") return "Currency";
    if (t == "date") return "TDateTime";
    if (t == "variant") return "const TVariant&";
    if (t == "integer") return "int32_t";
    if (FEnums.count(t)) return t;
    if (IsInterface(t)) return t + "*";
    Fail("unknown type " + t);
  }
  // The type a value of t is held in (out parameters point at it).
  std::string Holder(const std::string& t) const {
    if (t == "text") return "std::string";
    if (t == "variant") return "TVariant";
    if (IsInterface(t)) return t + "*";
    return InType(t);
  }
  // The expression reading argument i of a late-bound call as t.
  std::string ArgExpr(const std::string& t, size_t i) const {
    std::string n = std::to_string(i);
    if (t == "text") return "DispArgText(A, " + n + ")";
    if (t == "bool") return "DispArgBool(A, " + n + ")";
    if (t == "currency") return "DispArgCurrency(A, " + n + ")";
    if (t == "date") return "DispArgDate(A, " + n + ")";
    if (t == "variant") return "DispArgVariant(A, " + n + ")";
    if (t == "integer") return "DispArgInt(A, " + n + ")";
    if (FEnums.count(t)) return "static_cast<" + t + ">(DispArgInt(A, " + n + "))";
    return "DispArgObject<" + t + ">(A, " + n + ")";
  }

  std::string MethodName(const TMember& m) const {
    if (m.Kind == "propget") return "get_" + m.Name;
    if (m.Kind == "propput") return "put_" + m.Name;
    return m.Name;
  }

  void Preamble() {
    O << "// Generated by kstlbgen from the type library " << L.Name << "; do not edit.\n"
      << "#pragma once\n#include <cstdint>\n#include <string>\n#include <vector>\n\n"
      << "#include \"ComBase.h\"\n#include \"ComDispatch.h\"\n#include \"ComDispatchArgs.h\"\n"
      << "#include \"ComErrorInfo.h\"\n#include \"ComPtr.h\"\n#include \"KsTypes.h\"\n\n";
  }

  void Identifiers() {
    O << "inline constexpr TGUID LIBID_" << L.Name << " = KS_GUID(\"" << L.Uuid << "\");\n";
    O << "inline constexpr const char* " << L.Name << "_HelpString = \"" << L.Help << "\";\n";
    for (const auto& c : L.CoClasses)
      O << "inline constexpr TGUID CLSID_" << c.Name << " = KS_GUID(\"" << c.Uuid << "\");  // default "
        << c.Default << "\n";
    O << "\n";
  }

  void Enums() {
    for (const auto& e : L.Enums) {
      O << "enum " << e.Name << " : int32_t {\n";
      for (const auto& v : e.Values) O << "  " << v.first << " = " << v.second << ",\n";
      O << "};\n";
      if (!e.Tag.empty()) O << "using " << e.Tag << " = " << e.Name << ";\n";
      if (!e.Uuid.empty()) O << "inline constexpr TGUID ENUMID_" << e.Name << " = KS_GUID(\"" << e.Uuid << "\");\n";
      O << "\n";
    }
  }

  void Imports() {
    for (const auto& [name, uuid] : L.Imports) {
      O << "#ifndef KS_DECLARED_" << name << "\n#define KS_DECLARED_" << name << "\n"
        << "// Imported from another type library; only its identity is used here.\n"
        << "struct KS_EXPORT " << name << " : IDispatch {\n  static constexpr TGUID IID = KS_GUID(\"" << uuid
        << "\");\n  using Base = IDispatch;\n};\n#endif\n\n";
    }
  }

  // Table slots in the platform's counting: IUnknown 3, IDispatch 7.
  int SlotsBefore(const TInterface& i) const {
    if (i.Base == "IDispatch") return 7;
    if (i.Base == "IUnknown") return 3;
    auto base = FInterfaces.find(i.Base);
    if (base == FInterfaces.end()) Fail(i.Name + ": unknown base " + i.Base);
    return SlotsBefore(*base->second) + static_cast<int>(base->second->Members.size());
  }

  void Interface(const TInterface& i) {
    if (!i.Help.empty()) O << "// " << i.Help << "\n";
    O << "struct KS_EXPORT " << i.Name << " : " << i.Base << " {\n"
      << "  static constexpr TGUID IID = KS_GUID(\"" << i.Uuid << "\");\n  using Base = " << i.Base << ";\n";
    std::set<std::string> named;
    int slot = SlotsBefore(i);
    for (const auto& m : i.Members) {
      ++slot;
      if (named.insert(m.Name).second)
        O << "  static constexpr int32_t DISPID_" << m.Name << " = " << m.DispId << ";\n";
      O << "  static constexpr int SLOT_" << MethodName(m) << " = " << slot << ";\n";
    }
    for (const auto& m : i.Members) {
      O << "  virtual HRESULT " << MethodName(m) << "(";
      std::string sep;
      for (const auto& p : m.Params) {
        O << sep << (p.Dir == "in" ? InType(p.Type) : Holder(p.Type) + "*") << " " << p.Name;
        sep = ", ";
      }
      if (!m.Result.empty()) O << sep << Holder(m.Result) << "* " << (m.Kind == "propget" ? "Value" : "Result");
      O << ") = 0;\n";
    }
    O << "};\n\n";
  }

  void BinderMember(const TMember& m) {
    O << "  AMembers.Add(" << m.DispId << ", \"" << m.Name << "\", TInvokeKind::"
      << (m.Kind == "propget" ? "ikPropertyGet" : m.Kind == "propput" ? "ikPropertyPut" : "ikMethod")
      << ", [ASelf](std::vector<TVariant>& A) -> TVariant {\n";
    O << "    DispArgCount(A, " << m.Params.size() << ");\n";
    std::vector<std::string> call;
    for (size_t k = 0; k < m.Params.size(); ++k) {
      const TParam& p = m.Params[k];
      std::string v = "a" + std::to_string(k);
      bool intf = IsInterface(p.Type);
      if (intf && p.Dir != "in") Fail(m.Name + ": interfaces are passed in or as the result only");
      if (p.Dir == "out") {
        O << "    " << Holder(p.Type) << " " << v << "{};\n";
        call.push_back("&" + v);
      } else if (intf) {
        O << "    ComPtr<" << p.Type << "> " << v << " = " << ArgExpr(p.Type, k) << ";\n";
        call.push_back(v + ".Get()");
      } else {
        O << "    " << Holder(p.Type) << " " << v << " = " << ArgExpr(p.Type, k) << ";\n";
        call.push_back(p.Dir == "inout" ? "&" + v : v);
      }
    }
    if (!m.Result.empty()) {
      O << "    " << Holder(m.Result) << " r{};\n";
      call.push_back("&r");
    }
    O << "    HRESULT hr = ASelf->" << MethodName(m) << "(";
    for (size_t k = 0; k < call.size(); ++k) O << (k ? ", " : "") << call[k];
    O << ");\n";
    bool resultIntf = !m.Result.empty() && IsInterface(m.Result);
    if (resultIntf) O << "    ComPtr<" << m.Result << "> held = ComPtr<" << m.Result << ">::Attach(r);\n";
    O << "    CheckCall(hr);\n";
    for (size_t k = 0; k < m.Params.size(); ++k)
      if (m.Params[k].Dir != "in") O << "    A[" << k << "] = DispValue(a" << k << ");\n";
    if (m.Result.empty()) O << "    return TVariant();\n";
    else if (resultIntf) O << "    return DispValue(held);\n";
    else O << "    return DispValue(r);\n";
    O << "  });\n";
  }

  void Binder(const TInterface& i) {
    O << "// Fills a late-binding table with the members of " << i.Name << " and its parents.\n"
      << "inline void BindDispatch(TDispatchMembers& AMembers, " << i.Name << "* ASelf) {\n";
    if (FInterfaces.count(i.Base)) O << "  BindDispatch(AMembers, static_cast<" << i.Base << "*>(ASelf));\n";
    for (const auto& m : i.Members) BinderMember(m);
    O << "}\n\n";
  }

  const TLibrary& L;
  std::set<std::string> FEnums, FImported;
  std::map<std::string, const TInterface*> FInterfaces;
  std::ostringstream O;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kstlbgen <description.xml> <header.h>\n";
    return 2;
  }
  try {
    TLibrary lib = ReadLibrary(argv[1]);
    std::string text = TWriter(lib).Header();
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) Fail(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "kstlbgen: " << e.what() << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
