#pragma once
// Type libraries: an XML description of a library's classes and interfaces,
// embedded in the ELF section ".kstypelib" of the file that declares them
// (cmake/KsTypeLib.cmake) and read from the file without loading it.
//
//   <typelib name="Torvane" uuid="{...}" version="1.0" helpstring="...">
//     <interface name="ILocalKernel" uuid="{...}" base="IClientObject">
//       <method name="CreateModule" dispid="401"/>
//       <method name="Caption" dispid="6" kind="propget"/>    kind: method (default), propget, propput
//     </interface>
//     <coclass name="_LocalKernel" uuid="{...}">
//       <implements interface="ILocalKernel" default="true"/>
//     </coclass>
//   </typelib>
//
// Elements of other names are skipped, so descriptions may grow.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ComBase.h"

inline constexpr const char* kTypeLibSection = ".kstypelib";

enum class TTypeKind { tkInterface, tkCoClass };

struct TTypeLibMethod {
  std::string Name;
  int32_t DispId = 0;
  TInvokeKind Kind = TInvokeKind::ikMethod;
};

struct TTypeLibType {
  TTypeKind Kind = TTypeKind::tkInterface;
  std::string Name;
  TGUID Guid;
  std::string Base;                      // interfaces: the parent interface's name
  std::vector<TTypeLibMethod> Methods;   // interfaces
  std::vector<std::string> Interfaces;   // coclasses: the implemented interfaces
  std::string DefaultInterface;          // coclasses
};

struct KS_EXPORT TTypeLib {
  std::string Name;
  TGUID Guid;
  uint16_t MajorVersion = 0;
  uint16_t MinorVersion = 0;
  std::string HelpString;
  std::vector<TTypeLibType> Types;

  // The type of that name (without regard to case); null when there is none.
  const TTypeLibType* Find(std::string_view name) const;
};

// Reads a description; EOleSysError (TYPE_E_CANTLOADLIBRARY) naming the fault
// when it is not a valid one.
KS_EXPORT TTypeLib ParseTypeLib(std::string_view xml);
// Reads the type library embedded in the file; EOleSysError
// (TYPE_E_CANTLOADLIBRARY) when the file is missing, not ELF, has no type
// library or an invalid one.
KS_EXPORT TTypeLib LoadTypeLib(const std::string& fileName);
