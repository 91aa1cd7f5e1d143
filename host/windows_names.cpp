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

void WideName::Assign(std::string_view bytes) {
  size_ = 0;
  if (!bytes.empty()) {
    const int length = ::MultiByteToWideChar(CodePage(), 0, bytes.data(), static_cast<int>(bytes.size()), text_,
                                             static_cast<int>(kRoom - 1));
    size_ = static_cast<size_t>(std::max(length, 0));
  }
  if (size_ != 0) text_[size_] = L'\0';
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

NameKind KindOfName(std::wstring_view name) {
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
    return rule(name.data()) != 0 ? NameKind::kDevice : NameKind::kFile;
  }
  return IsReservedDeviceName(name) ? NameKind::kDevice : NameKind::kFile;
}

std::wstring DeviceOf(const std::wstring& name) {
  std::wstring device;
  if (IsSeparator(name[0]) && name.size() >= 2 && IsSeparator(name[1])) {
    std::wstring_view rest = name.size() >= 4 ? std::wstring_view(name).substr(4) : std::wstring_view();
    const bool local = name.size() >= 4 && (name[2] == L'.' || name[2] == L'?') && IsSeparator(name[3]);
    if (local && rest.find_first_of(L"\\/") == std::wstring_view::npos && IsReservedDeviceName(rest)) {
      device = DeviceBase(rest);  // \\.\NUL is NUL
    } else {
      device = name;
      if (local) device[2] = L'.';  // \\?\pipe\x is \\.\pipe\x
    }
  } else {
    device = DeviceBase(name);
  }
  for (wchar_t& c : device) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
  return device;
}

namespace {

bool StartsWithLocalPrefix(std::wstring_view name, wchar_t which) {
  return name.size() >= 4 && name[0] == L'\\' && name[1] == L'\\' && name[2] == which && name[3] == L'\\';
}

// The length of a full path's root, the part that no ".." leaves and that
// names no file: "C:" of C:\x, "\\server\share" of \\server\share\x, with
// their \\?\ forms.
size_t RootLength(std::wstring_view path) {
  size_t at = 0;
  bool share = false;
  if (StartsWithLocalPrefix(path, L'?') || StartsWithLocalPrefix(path, L'.')) {
    at = 4;
    if (StartsWithNoCase(path.substr(at), L"UNC\\")) {
      at += 4;
      share = true;
    }
  } else if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    at = 2;
    share = true;
  }
  if (share) {
    // The server and the share.
    for (int component = 0; component < 2 && at < path.size(); ++component) {
      size_t end = path.find(L'\\', at);
      at = end == std::wstring_view::npos ? path.size() : end + (component == 0 ? 1 : 0);
    }
    return at;
  }
  if (path.size() >= at + 2 && path[at + 1] == L':') return at + 2;
  return at;
}

// The path with the short 8.3 alias of each existing component replaced by
// its long name: the longest part of it that exists goes through
// GetLongPathNameW, the components beyond it (which do not exist, and so
// have no alias) stay as they are.
std::wstring LongPath(const std::wstring& path) {
  const size_t root = RootLength(path);
  std::wstring prefix = path;
  std::wstring rest;
  while (prefix.size() > root) {
    DWORD length = ::GetLongPathNameW(prefix.c_str(), nullptr, 0);
    if (length > 0) {
      std::wstring long_name(length, L'\0');
      length = ::GetLongPathNameW(prefix.c_str(), long_name.data(), length);
      if (length > 0 && length < long_name.size()) {
        long_name.resize(length);
        return long_name + rest;
      }
    }
    const size_t at = prefix.find_last_of(L'\\');
    if (at == std::wstring::npos || at <= root) break;
    rest.insert(0, prefix, at, std::wstring::npos);
    prefix.resize(at);
  }
  return path;
}

// The full path as Windows makes it of a name it normalises.
std::wstring FullPath(const std::wstring& name) {
  DWORD length = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) return name;
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return name;
  full.resize(length);
  return full;
}

}  // namespace

std::wstring FileKey(const std::wstring& name) {
  if (name.empty()) return std::wstring();
  if (KindOfName(name) != NameKind::kFile) {
    std::wstring device = DeviceOf(name);
    return device.rfind(L"\\\\", 0) == 0 ? device : L"\\\\.\\" + device;
  }
  // A \\?\ path goes to the file system as it stands: no separator, dot or
  // blank of it is Windows' to change.
  std::wstring key = StartsWithLocalPrefix(name, L'?') ? name : FullPath(name);
  // The stream of a file: everything from the first colon of the last
  // component (a drive's colon belongs to the root).
  const size_t root = RootLength(key);
  const size_t last = key.find_last_of(L'\\');
  const size_t from = last == std::wstring::npos || last < root ? root : last + 1;
  const size_t colon = key.find(L':', from);
  if (colon != std::wstring::npos) key.resize(colon);
  key = LongPath(key);
  // One spelling of the root: C:\x for \\?\C:\x and \\.\C:\x,
  // \\server\share\x for \\?\UNC\server\share\x.
  if (StartsWithLocalPrefix(key, L'?') || StartsWithLocalPrefix(key, L'.')) {
    std::wstring_view rest = std::wstring_view(key).substr(4);
    if (StartsWithNoCase(rest, L"UNC\\")) {
      key = L"\\\\" + std::wstring(rest.substr(4));
    } else if (rest.size() >= 2 && rest[1] == L':') {
      key = std::wstring(rest);
    }
  }
  return key;
}

bool SameFileName(const std::wstring& a, const std::wstring& b) {
  const std::wstring key_a = FileKey(a);
  const std::wstring key_b = FileKey(b);
  if (key_a.empty() || key_b.empty()) return false;
  return ::CompareStringOrdinal(key_a.c_str(), static_cast<int>(key_a.size()), key_b.c_str(),
                                static_cast<int>(key_b.size()), TRUE) == CSTR_EQUAL;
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
