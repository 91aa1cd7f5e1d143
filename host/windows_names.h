// Names and text on a Windows host: the programs hold every name and every text
// as bytes in the console's code page, as a DOS program does; the Win32 calls
// take UTF-16. These helpers convert between the two and say what kind of name
// a text is.
#pragma once

#include <string>
#include <string_view>

namespace haldup::host::windows {

// The code page of the bytes the programs hold: the console's input code page
// when the process has a console, the OEM code page (what a console would use)
// when it has none.
unsigned CodePage();

// The name in UTF-16 for the Win32 calls. A byte that the code page cannot map
// becomes the code page's default character, as the console would show it.
std::wstring Wide(std::string_view bytes);

// The same conversion into a fixed room, terminated: the longest name the
// Win32 calls take (32767 units) and its terminator. A name of up to
// kRoom - 1 bytes always fits, since each byte becomes at most one unit.
class WideName {
 public:
  static constexpr size_t kRoom = 32768;

  // Made empty without a write to the room, which costs no memory until a
  // call takes it.
  WideName() = default;
  WideName(const WideName&) = delete;
  WideName& operator=(const WideName&) = delete;

  // Holds `bytes` in UTF-16 (requires bytes.size() < kRoom).
  void Assign(std::string_view bytes);

  const wchar_t* c_str() const { return size_ == 0 ? L"" : text_; }
  std::wstring_view view() const { return std::wstring_view(c_str(), size_); }
  bool empty() const { return size_ == 0; }

 private:
  size_t size_ = 0;
  wchar_t text_[kRoom];
};
// UTF-16 text as bytes in CodePage(); a character that the code page lacks
// becomes its default character ("?"), as DOS would have received it.
std::string Narrow(std::wstring_view text);

// What a name is before any file is opened by it. Windows resolves some names
// to devices by their text alone: CON, NUL, COM1 and the like in any
// directory and with any extension, and anything in the device namespace
// (\\.\ or \\?\ followed by one component). Named pipes live under \\.\pipe\.
// kDisk: a disk or volume by its device name (\\.\C:, \\.\PhysicalDrive0).
enum class NameKind { kFile, kDevice, kDisk, kPipe };
// `name` is terminated (the system's own rule reads it to its NUL).
NameKind KindOfName(std::wstring_view name);

// Which device a name of kind kDevice, kDisk or kPipe stands for, in one
// spelling: "nul.tmp", "sub\\NUL" and "\\\\.\\nul" give "NUL"; the device
// namespace's other names are taken whole, under \\.\ ("\\\\.\\PIPE\\X"
// for \\?\pipe\x too).
std::wstring DeviceOf(const std::wstring& name);

// The name as Windows tells files apart, for comparing names whose files need
// not exist: the full path after Windows' own normalisation (GetFullPathNameW:
// either separator, "." and ".." resolved, the trailing dots and blanks of a
// component dropped), except that a \\?\ path is taken as it stands, as
// Windows takes it; the short 8.3 alias of each existing folder or file on the
// way replaced by its long name; a stream's name (out.bmp:x, out.bmp::$DATA)
// cut off, since a file's streams go with it. A device or pipe name gives
// \\.\ and its device (DeviceOf), whatever its folder, extension and case.
// Empty for the empty name, which names nothing.
std::wstring FileKey(const std::wstring& name);

// Whether two names are one file by their keys: the keys upper-cased and
// compared ordinally, as Windows' file systems compare names
// (CompareStringOrdinal ignoring case). The empty name is no file's.
bool SameFileName(const std::wstring& a, const std::wstring& b);

// The directory part of a name, by either separator and a drive ("." when the
// name has none: "C:x" gives "C:."), and its last component.
void SplitName(const std::wstring& name, std::wstring* directory, std::wstring* last);

}  // namespace haldup::host::windows
