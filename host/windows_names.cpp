// Windows: names as bytes in the console's code page, and the names that
// Windows takes for devices.
#include "host/windows_names.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>

namespace haldup::host::windows {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

// The part of a name that Windows takes a device name from: the last
// component before its first dot or colon, trailing blanks ignored.
std::wstring_view DeviceBase(std::wstring_view name) {
  size_t last = name.find_last_of(L"\\/");
  std::wstring_view base = last == std::wstring_view::npos ? name : name.substr(last + 1);
  if (base.size() >= 2 && base[1] == L':' && last == std::wstring_view::npos) base.remove_prefix(2);
  base = base.substr(0, base.find_first_of(L".:"));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  return base;
}

// The reserved device names, by the rule Windows applies to the last component.
bool IsReservedDeviceName(std::wstring_view name) {
  std::wstring_view base = DeviceBase(name);
  static constexpr std::array<std::wstring_view, 6> kPlain = {L"CON", L"PRN", L"AUX", L"NUL",
                                                              L"CONIN$", L"CONOUT$"};
  for (std::wstring_view device : kPlain) {
    if (base.size() == device.size() && StartsWithNoCase(base, device)) return true;
  }
  if (base.size() == 4 && (StartsWithNoCase(base, L"COM") || StartsWithNoCase(base, L"LPT"))) {
    wchar_t digit = base[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
           digit == L'\u00b3';
  }
  return false;
}

using IsDosDeviceName = ULONG(WINAPI*)(PCWSTR);

IsDosDeviceName SystemRule() {
  static const IsDosDeviceName rule = [] {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    FARPROC found = ntdll ? ::GetProcAddress(ntdll, "RtlIsDosDeviceName_U") : nullptr;
    return reinterpret_cast<IsDosDeviceName>(reinterpret_cast<void*>(found));
  }();
  return rule;
}

}  // namespace

unsigned CodePage() {
  UINT console = ::GetConsoleCP();
  return console != 0 ? console : ::GetOEMCP();
}

std::wstring Wide(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  int length = ::MultiByteToWideChar(CodePage(), 0, bytes.data(), size, nullptr, 0);
  std::wstring text(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0) ::MultiByteToWideChar(CodePage(), 0, bytes.data(), size, text.data(), length);
  return text;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  int length = ::WideCharToMultiByte(CodePage(), 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CodePage(), 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  }
  return bytes;
}

NameKind KindOfName(const std::wstring& name) {
  if (name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) &&
      (name[2] == L'.' || name[2] == L'?') && IsSeparator(name[3])) {
    // The device namespace: a pipe, or a device named by one component
    // (\\.\C:, \\.\PhysicalDrive0, \\.\COM1). Longer names there are paths
    // on a drive (\\?\C:\dir\file).
    std::wstring_view rest = std::wstring_view(name).substr(4);
    if (StartsWithNoCase(rest, L"pipe") && rest.size() > 4 && IsSeparator(rest[4])) {
      return NameKind::kPipe;
    }
    if (rest.find_first_of(L"\\/") == std::wstring_view::npos) {
      return IsReservedDeviceName(rest) ? NameKind::kDevice : NameKind::kDisk;
    }
    return NameKind::kFile;
  }
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    // A share: \\server\pipe\name is a pipe on that server.
    std::wstring_view rest = std::wstring_view(name).substr(2);
    size_t server_end = rest.find_first_of(L"\\/");
    if (server_end != std::wstring_view::npos) {
      std::wstring_view share = rest.substr(server_end + 1);
      if (StartsWithNoCase(share, L"pipe") && share.size() > 4 && IsSeparator(share[4])) {
        return NameKind::kPipe;
      }
    }
    return NameKind::kFile;
  }
  if (IsDosDeviceName rule = SystemRule()) {
    return rule(name.c_str()) != 0 ? NameKind::kDevice : NameKind::kFile;
  }
  return IsReservedDeviceName(name) ? NameKind::kDevice : NameKind::kFile;
}

std::wstring DeviceOf(const std::wstring& name) {
  std::wstring device(name.rfind(L"\\\\", 0) == 0 || name.rfind(L"//", 0) == 0 ? std::wstring_view(name)
                                                                              : DeviceBase(name));
  for (wchar_t& c : device) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
  return device;
}

void SplitName(const std::wstring& name, std::wstring* directory, std::wstring* last) {
  const size_t at = name.find_last_of(L"\\/");
  const bool drive = name.size() >= 2 && name[1] == L':';
  if (at == std::wstring::npos) {
    *directory = drive ? name.substr(0, 2) + L"." : L".";
    *last = drive ? name.substr(2) : name;
    return;
  }
  // The root keeps its separator: "\x" is in "\", "C:\x" in "C:\".
  const bool root = at == 0 || (drive && at == 2);
  *directory = name.substr(0, root ? at + 1 : at);
  *last = name.substr(at + 1);
}

}  // namespace haldup::host::windows
