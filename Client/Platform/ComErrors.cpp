/*
 * Maps HRESULT codes to message text and raises an error for failed codes. OleErrorMessage
 * searches a fixed table of known codes in order and falls back to a generic message with the code
 * in hexadecimal; OleCheck throws EOleSysError with that text.
 */
#include "ComErrors.h"

#include <cstdio>

namespace {

struct TKnownCode {
  HRESULT Code;
  const char* Text;
};

// A code that is missing here still gets a message through the hexadecimal fallback.
constexpr TKnownCode kKnownCodes[] = {
    {E_ABORT, "Операция прервана"},
    {E_FAIL, "Неопознанная ошибка"},
    {E_NOINTERFACE, "Интерфейс не поддерживается"},
    {E_POINTER, "Недопустимый указатель"},
    {E_NOTIMPL, "Не реализовано"},
    {E_UNEXPECTED, "Катастрофический сбой"},
    {E_OUTOFMEMORY, "Недостаточно памяти для завершения операции."},
    {E_INVALIDARG, "Параметр задан неверно."},
    {CLASS_E_NOAGGREGATION, "Класс не поддерживает агрегацию"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory не может предоставить запрошенный класс"},
    {REGDB_E_CLASSNOTREG, "Класс не зарегистрирован"},
    {CO_E_CLASSSTRING, "Недопустимая строка класса"},
    {CO_E_DLLNOTFOUND, "Не найдена библиотека DLL сервера"},
    {CO_E_ERRORINDLL, "Ошибка в файле сервера"},
    {DISP_E_MEMBERNOTFOUND, "Член группы не найден."},
    {DISP_E_UNKNOWNNAME, "Неизвестное имя."},
    {DISP_E_EXCEPTION, "Исключение."},
    {DISP_E_BADPARAMCOUNT, "Недопустимое число параметров."},
    {TYPE_E_ELEMENTNOTFOUND, "Элемент не найден."},
    {TYPE_E_CANTLOADLIBRARY, "Ошибка при загрузке библиотеки типов."},
};

}  // namespace

std::string OleErrorMessage(HRESULT hr) {
  for (const TKnownCode& known : kKnownCodes)
    if (known.Code == hr) return known.Text;
  char text[32];
  // An unknown code prints as eight hex digits of its unsigned value, e.g. 0x80070005 as
  // "80070005"; the buffer holds the prefix and those digits.
  std::snprintf(text, sizeof(text), "Ошибка OLE %08X", static_cast<unsigned>(hr));
  return text;
}

HRESULT OleCheck(HRESULT hr) {
  // Only failed codes throw; any other code is returned, so calls can be chained.
  if (Failed(hr)) throw EOleSysError(OleErrorMessage(hr), hr);
  return hr;
}
