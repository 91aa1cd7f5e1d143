// Windows implementation of the host file services.
//
// Each Win32 error becomes the seam's kind of failure in one table
// (FailureOf); the device faults keep their own kinds (a CRC error, a seek
// error, ...). Descriptors are indexes into a table of Win32 handles.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/hash.h"
#include "host/windows_errors.h"
#include "host/windows_names.h"

// Not every set of Windows headers names these.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

namespace haldup::host {

Failure windows::FailureOf(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS:
      return Failure::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:  // a character no name can hold: no file has that name
      return Failure::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return Failure::kNoFolder;  // the path, not the file, is missing
    case ERROR_TOO_MANY_OPEN_FILES:
      return Failure::kTooManyOpen;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
      return Failure::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Failure::kExists;
    case ERROR_INVALID_HANDLE:
      return Failure::kBadHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return Failure::kNoMemory;
    case ERROR_NOT_SAME_DEVICE:
      return Failure::kNotSameDevice;
    case ERROR_WRITE_PROTECT:
      return Failure::kWriteProtected;
    case ERROR_BAD_UNIT:
      return Failure::kUnknownUnit;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return Failure::kNotReady;
    case ERROR_BAD_COMMAND:
      return Failure::kUnknownCommand;
    case ERROR_CRC:
      return Failure::kCrc;
    case ERROR_BAD_LENGTH:
      return Failure::kBadRequestLength;
    case ERROR_SEEK:
      return Failure::kSeekError;
    case ERROR_NOT_DOS_DISK:
      return Failure::kUnknownMedium;
    case ERROR_SECTOR_NOT_FOUND:
      return Failure::kSectorNotFound;
    case ERROR_OUT_OF_PAPER:
      return Failure::kOutOfPaper;
    case ERROR_WRITE_FAULT:
      return Failure::kWriteFault;
    case ERROR_READ_FAULT:
      return Failure::kReadFault;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
      return Failure::kDiskFull;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_STOPPED_ON_SYMLINK:
      return Failure::kLinkLoop;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
      return Failure::kNotSupported;
    default:  // ERROR_GEN_FAILURE and any other fault of the device or the system
      return Failure::kDeviceFailure;
  }
}

namespace {

using windows::FailureOf;
using windows::NameKind;
using windows::Wide;

Result Fail() { return Result{-1, FailureOf(::GetLastError())}; }

// The longest name the Win32 calls take, in bytes of the code page (each
// becomes at least one UTF-16 unit).
constexpr size_t kLongestName = 32767;

// A name the seam hands over that no Win32 call can take: longer than any
// path (kNameTooLong), or holding a NUL byte, which would end it early
// (kInvalid). kNone for every other name.
Failure Unfit(std::string_view name) {
  if (name.size() > kLongestName) return Failure::kNameTooLong;
  if (name.find('\0') != std::string_view::npos) return Failure::kInvalid;
  return Failure::kNone;
}

bool IsDiskFull(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == ERROR_DISK_QUOTA_EXCEEDED;
}

// Any program may open, rename or delete a file that a run holds open, as on
// DOS and on POSIX hosts.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A reparse point that stands for another name: a symbolic link or a junction.
// Other reparse points (deduplicated or cloud files) are ordinary files.
bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

// A handle for looking at a file, not its data; follow: through links.
HANDLE OpenForQuery(const wchar_t* name, bool follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // directories too
  if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return ::CreateFileW(name, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

// Whether some component of the name is longer than any file system allows
// (255 characters), which DOS, like POSIX hosts, reports as a missing path.
bool TooLong(std::wstring_view name) {
  size_t run = 0;
  for (wchar_t c : name) {
    run = (c == L'\\' || c == L'/') ? 0 : run + 1;
    if (run > 255) return true;
  }
  return false;
}

// Whether the name itself is a symbolic link or a junction.
bool NameIsLink(const wchar_t* name) {
  DWORD attributes = ::GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  HANDLE h = OpenForQuery(name, false);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  bool link = ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
              (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(tag.ReparseTag);
  ::CloseHandle(h);
  return link;
}

// The reparse data of a symbolic link or a junction, as the file system keeps
// it (the layout of REPARSE_DATA_BUFFER, which not every set of headers has).
struct ReparseData {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
constexpr ULONG kSymlinkRelative = 1;  // SYMLINK_FLAG_RELATIVE

// The name a link leads to, as the link holds it; *relative when it is to be
// taken from the link's own directory.
bool LinkTarget(const std::wstring& link, std::wstring* target, bool* relative) {
  HANDLE h = OpenForQuery(link.c_str(), false);
  if (h == INVALID_HANDLE_VALUE) return false;
  alignas(8) unsigned char buffer[16 * 1024 + 64];
  DWORD got = 0;
  const bool read = ::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr);
  ::CloseHandle(h);
  if (!read || got < sizeof(ReparseData)) return false;
  ReparseData head;
  std::memcpy(&head, buffer, sizeof head);
  const unsigned char* path = buffer + sizeof head;
  *relative = false;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) {
    ULONG flags = 0;
    std::memcpy(&flags, path, sizeof flags);
    *relative = (flags & kSymlinkRelative) != 0;
    path += sizeof flags;
  } else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    ::SetLastError(ERROR_NOT_A_REPARSE_POINT);
    return false;
  }
  // The name to show is the one as the user made it; the substitute name is
  // the system's (\??\C:\...).
  const bool printable = head.print_length > 0;
  const WORD offset = printable ? head.print_offset : head.substitute_offset;
  const WORD length = printable ? head.print_length : head.substitute_length;
  if (path + offset + length > buffer + got) return false;
  std::wstring text(length / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), path + offset, length);
  if (!printable && text.rfind(L"\\??\\", 0) == 0) text.erase(0, 4);
  *target = text;
  return true;
}

// A standard handle that names nothing (none was given, or the one given
// is closed) could be the very value of a file the run opens later, and the
// console's texts would then be written into that file. Each such handle is
// held by NUL instead.
void HoldStandardHandles() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = ::GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
      // GetFileType knows every kind of handle, console handles included.
      ::SetLastError(NO_ERROR);
      if (::GetFileType(h) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR) continue;
    }
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) ::SetStdHandle(which, nul);
  }
}

class WindowsFiles final : public FileSystem {
 public:
  WindowsFiles() { HoldStandardHandles(); }

  // A call's hold on the rooms for its names (first_name_, second_name_).
  struct NameRooms {
    explicit NameRooms(WindowsFiles& files)
        : hold(files.names_lock_), first(files.first_name_), second(files.second_name_) {}
    std::lock_guard<std::mutex> hold;
    windows::WideName& first;
    windows::WideName& second;
  };

  Result Open(std::string_view name, OpenOf of) override {
    Result opened = OpenWith(name, OPEN_EXISTING);
    if (!opened.ok() || of != OpenOf::kMovedHere) return opened;
    // Decided on the opened handle: the file this run moved there itself.
    FileIdentity found;
    if (!IdentityOf(HandleOf(static_cast<int>(opened.count)), &found) || !MovedHere(name, found)) {
      Close(static_cast<int>(opened.count));
      return Result{-1, Failure::kAccessDenied};
    }
    return opened;
  }
  // A new file's rights are the folder's to give (its inherited access
  // control list): every kind of new file is made alike.
  Result Create(std::string_view name, NewFile) override { return OpenWith(name, CREATE_ALWAYS); }
  Result OpenOrCreate(std::string_view name, NewFile) override { return OpenWith(name, OPEN_ALWAYS); }

  Result Read(int fd, void* buffer, size_t n) override {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Result{-1, Failure::kBadHandle};
    size_t done = 0;
    while (done < n) {
      DWORD got = 0;
      DWORD ask = static_cast<DWORD>(std::min<size_t>(n - done, kLargestTransfer));
      if (!::ReadFile(h, static_cast<char*>(buffer) + done, ask, &got, nullptr)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
        return Result{static_cast<int64_t>(done), FailureOf(error)};
      }
      if (got == 0) break;
      done += got;
    }
    return Result{static_cast<int64_t>(done)};
  }

  Result Write(int fd, const void* buffer, size_t n) override {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Result{-1, Failure::kBadHandle};
    size_t done = 0;
    while (done < n) {
      DWORD put = 0;
      DWORD ask = static_cast<DWORD>(std::min<size_t>(n - done, kLargestTransfer));
      if (!::WriteFile(h, static_cast<const char*>(buffer) + done, ask, &put, nullptr)) {
        DWORD error = ::GetLastError();
        // A full disk is a short count, as the DOS write reports it.
        if (IsDiskFull(error)) break;
        return Result{static_cast<int64_t>(done), FailureOf(error)};
      }
      if (put == 0) break;
      done += put;
    }
    return Result{static_cast<int64_t>(done)};
  }

  Result Seek(int fd, uint64_t offset) override {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Result{-1, Failure::kBadHandle};
    if (offset > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max())) return Result{-1, Failure::kInvalid};
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER at;
    if (!::SetFilePointerEx(h, to, &at, FILE_BEGIN)) return Fail();
    return Result{static_cast<int64_t>(at.QuadPart)};
  }

  Result Size(int fd) override {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Result{-1, Failure::kBadHandle};
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(h, &size)) return Fail();
    return Result{static_cast<int64_t>(size.QuadPart)};
  }

  Result Close(int fd) override {
    HANDLE h = Release(fd);
    if (h == INVALID_HANDLE_VALUE) return Result{-1, Failure::kBadHandle};
    if (!::CloseHandle(h)) return Fail();
    return Result{};
  }

  Result Remove(std::string_view name) override {
    if (const Failure unfit = Unfit(name); unfit != Failure::kNone) return Result{-1, unfit};
    // DeleteFileW removes a symbolic link itself, never the file it names.
    NameRooms rooms(*this);
    rooms.first.Assign(name);
    if (!::DeleteFileW(rooms.first.c_str())) return Fail();
    return Result{};
  }

  Result RenameNoReplace(std::string_view from, std::string_view to) override {
    for (std::string_view name : {from, to}) {
      if (const Failure unfit = Unfit(name); unfit != Failure::kNone) return Result{-1, unfit};
    }
    // Without MOVEFILE_REPLACE_EXISTING an existing new name fails with
    // ERROR_ALREADY_EXISTS; without MOVEFILE_COPY_ALLOWED another volume fails
    // with ERROR_NOT_SAME_DEVICE, as a DOS rename does.
    {
      NameRooms rooms(*this);
      rooms.first.Assign(from);
      rooms.second.Assign(to);
      if (!::MoveFileExW(rooms.first.c_str(), rooms.second.c_str(), 0)) return Fail();
    }
    NoteMoved(to);
    return Result{};
  }

  // As Windows would open them (windows::FileKey): case, trailing dots and
  // blanks, either separator, short aliases, streams, devices.
  bool SameName(std::string_view a, std::string_view b) override {
    if (Unfit(a) != Failure::kNone || Unfit(b) != Failure::kNone) return false;
    return windows::SameFileName(Wide(a), Wide(b));
  }

  Result Stat(std::string_view name, FileInfo* info) override {
    *info = FileInfo{};
    if (const Failure unfit = Unfit(name); unfit != Failure::kNone) return Result{-1, unfit};
    NameRooms rooms(*this);
    windows::WideName& wide = rooms.first;
    wide.Assign(name);
    if (wide.empty()) return Result{};  // no file has the empty name
    if (TooLong(wide.view())) return Result{-1, Failure::kNameTooLong};
    switch (windows::KindOfName(wide.view())) {
      case NameKind::kPipe:
        // Looking at a pipe would connect to it; it is no file whatever it is.
        info->is_pipe = true;
        return Device(wide.view(), info);
      case NameKind::kDisk:
        info->is_block_device = true;
        return Device(wide.view(), info);
      case NameKind::kDevice:
        return Device(wide.view(), info);
      case NameKind::kFile:
        break;
    }
    info->is_link = NameIsLink(wide.c_str());
    HANDLE h = OpenForQuery(wide.c_str(), true);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      // A missing file is no failure; a missing directory on the path is (3).
      if (FailureOf(error) == Failure::kNotFound) return Result{};
      return Result{-1, FailureOf(error)};
    }
    info->exists = true;
    const DWORD type = ::GetFileType(h);
    BY_HANDLE_FILE_INFORMATION about{};
    if (type != FILE_TYPE_DISK) {
      info->is_special = true;
      info->is_pipe = type == FILE_TYPE_PIPE;
      info->writable = true;
    } else if (::GetFileInformationByHandle(h, &about)) {
      info->is_directory = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      info->writable = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
      // A file's identity: the volume's serial number and the file's index on it.
      info->has_identity = true;
      info->links = about.nNumberOfLinks;
      info->device = about.dwVolumeSerialNumber;
      info->inode = (uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow;
    } else {
      Result failed = Fail();
      ::CloseHandle(h);
      return failed;
    }
    ::CloseHandle(h);
    return Result{};
  }

  Result Reserve(int fd, uint64_t offset, uint64_t length) override {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Result{-1, Failure::kBadHandle};
    // Windows reserves from the start of the file: the allocation size covers
    // [0, offset + length); the file's length stays as it is.
    // Anything but a full disk means that this file cannot hold space ahead.
    auto refused = [] {
      DWORD error = ::GetLastError();
      return Result{-1, IsDiskFull(error) ? Failure::kDiskFull : Failure::kNotSupported};
    };
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) return refused();
    const uint64_t wanted = offset + length;
    if (static_cast<uint64_t>(standard.AllocationSize.QuadPart) >= wanted) return Result{};
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(wanted);
    if (!::SetFileInformationByHandle(h, FileAllocationInfo, &allocation, sizeof allocation)) {
      return refused();
    }
    return Result{};
  }

  Result Truncate(int fd, uint64_t length) override {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Result{-1, Failure::kBadHandle};
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return Fail();
    // Setting the length leaves a larger allocation in place: give it back.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFileInformationByHandle(h, FileAllocationInfo, &allocation, sizeof allocation)) {
      return Fail();
    }
    return Result{};
  }

  // A run's turn: a named mutex of this session for its temp name and one
  // for its target, so that runs whose temp names or targets are one file
  // take turns (the same target by another spelling has another temp name:
  // s.bmp and .\S.BMP give s.tmp and .tmp). They are taken in the order of
  // their names, so that two runs never wait for each other. The system
  // releases them when the process ends, however it ends (the next holder
  // finds one abandoned, which is as good as released); they are no files,
  // and no other session can hold them. A name whose folder does not exist
  // is not locked: nothing can be made there.
  Result LockRun(std::string_view, std::string_view target, std::string_view temp) override {
    std::vector<std::wstring> names;
    for (std::string_view name : {temp, target}) {
      if (const Failure unfit = Unfit(name); unfit != Failure::kNone) return Result{-1, unfit};
      std::wstring mutex;
      if (!name.empty() && MutexName(name, &mutex)) names.push_back(mutex);
    }
    if (names.empty()) return Result{-1, Failure::kNotFound};
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    auto turn = std::make_unique<MutexTurn>();
    for (const std::wstring& name : names) {
      HANDLE lock = ::CreateMutexW(nullptr, FALSE, name.c_str());
      if (lock == nullptr) return Fail();  // the turn's destructor releases what it holds
      DWORD waited = ::WaitForSingleObject(lock, INFINITE);
      if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        Result broken = Fail();
        ::CloseHandle(lock);
        return broken;
      }
      turn->held.push_back(lock);
    }
    return Result{static_cast<int64_t>(reinterpret_cast<intptr_t>(turn.release()))};
  }

  Result Unlock(int64_t lock) override {
    delete reinterpret_cast<MutexTurn*>(static_cast<intptr_t>(lock));
    return Result{};
  }

  // Symbolic links and junctions followed by their reparse data, each
  // relative one from the directory of the link that holds it.
  Result ResolveLink(std::string_view name, std::span<char> file) override {
    if (const Failure unfit = Unfit(name); unfit != Failure::kNone) return Result{-1, unfit};
    std::wstring current = Wide(name);
    for (int followed = 0; NameIsLink(current.c_str()); ++followed) {
      if (followed == kMostLinks) return Result{-1, Failure::kLinkLoop};
      std::wstring target;
      bool relative = false;
      if (!LinkTarget(current, &target, &relative)) return Fail();
      if (relative) {
        std::wstring directory, last;
        windows::SplitName(current, &directory, &last);
        target = directory + L"\\" + target;
      }
      current = target;
    }
    // The name must come back as bytes of the code page unchanged.
    std::string narrow = windows::Narrow(current);
    if (Wide(narrow) != current) return Result{-1, Failure::kNotFound};
    if (narrow.size() > file.size()) return Result{-1, Failure::kNameTooLong};
    narrow.copy(file.data(), narrow.size());
    return Result{static_cast<int64_t>(narrow.size())};
  }

 private:
  // Volume serial numbers are 32-bit: this one is no disk's.
  static constexpr uint64_t kDeviceVolume = ~uint64_t{0};
  // ReadFile and WriteFile take a 32-bit count.
  static constexpr size_t kLargestTransfer = 1u << 30;
  // Descriptors start above the standard streams' numbers, as on POSIX hosts.
  static constexpr int kFirstDescriptor = 3;

  // The mutexes of one run's turn, released in the order opposite to their
  // taking.
  struct MutexTurn {
    std::vector<HANDLE> held;
    ~MutexTurn() {
      for (auto h = held.rbegin(); h != held.rend(); ++h) {
        ::ReleaseMutex(*h);
        ::CloseHandle(*h);
      }
    }
  };

  // The name of the mutex that stands for a file name: the directory's
  // identity (volume serial number and file index) and the last component of
  // the name's key (windows::FileKey: every spelling of one file gives one)
  // in upper case, as the file system compares names. False when the
  // directory cannot be looked at.
  static bool MutexName(std::string_view name, std::wstring* mutex) {
    std::wstring directory, last;
    const std::wstring wide = Wide(name);
    const bool file = windows::KindOfName(wide) == NameKind::kFile;
    windows::SplitName(file ? windows::FileKey(wide) : wide, &directory, &last);
    HANDLE d = OpenForQuery(directory.c_str(), true);
    if (d == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION about{};
    const bool known = ::GetFileInformationByHandle(d, &about);
    ::CloseHandle(d);
    if (!known) return false;
    if (!last.empty()) ::CharUpperBuffW(last.data(), static_cast<DWORD>(last.size()));
    const uint64_t hash = Hash(kHashStart, last.data(), last.size() * sizeof(wchar_t));
    wchar_t text[96];
    std::swprintf(text, 96, L"Local\\haldup-%08lx-%08lx%08lx-%016llx",
                  static_cast<unsigned long>(about.dwVolumeSerialNumber),
                  static_cast<unsigned long>(about.nFileIndexHigh), static_cast<unsigned long>(about.nFileIndexLow),
                  static_cast<unsigned long long>(hash));
    *mutex = text;
    return true;
  }

  // A device by its name: its identity is the device's name in one spelling,
  // on a volume serial number that no disk has, so that NUL and nul.tmp are
  // one device and NUL and CON are two.
  static Result Device(std::wstring_view name, FileInfo* info) {
    info->exists = info->is_special = info->writable = true;
    uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a of the UTF-16 units
    for (wchar_t c : windows::DeviceOf(std::wstring(name))) {
      hash ^= static_cast<uint16_t>(c);
      hash *= 0x100000001b3u;
    }
    info->has_identity = true;
    info->links = 1;
    info->device = kDeviceVolume;
    info->inode = hash;
    return Result{};
  }

  Result OpenWith(std::string_view name, DWORD disposition) {
    if (const Failure unfit = Unfit(name); unfit != Failure::kNone) return Result{-1, unfit};
    HANDLE h = INVALID_HANDLE_VALUE;
    {
      NameRooms rooms(*this);
      windows::WideName& wide = rooms.first;
      wide.Assign(name);
      if (TooLong(wide.view())) return Result{-1, Failure::kNameTooLong};
      // Nothing is created through a link: one that leads nowhere is refused.
      if (disposition != OPEN_EXISTING && NameIsLink(wide.c_str())) {
        HANDLE target = OpenForQuery(wide.c_str(), true);
        if (target == INVALID_HANDLE_VALUE) return Result{-1, Failure::kAccessDenied};
        ::CloseHandle(target);
      }
      h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return Fail();
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < handles_.size(); ++i) {
      if (handles_[i] == INVALID_HANDLE_VALUE) {
        handles_[i] = h;
        return Result{static_cast<int64_t>(i) + kFirstDescriptor};
      }
    }
    // Every descriptor of the table is in use.
    ::CloseHandle(h);
    return Result{-1, Failure::kTooManyOpen};
  }

  // A file's identity: the volume's serial number and the file's index on it.
  struct FileIdentity {
    DWORD volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
  };
  // A name and the file that the run moved there.
  struct MovedFile {
    std::wstring name;
    FileIdentity file;
  };

  static bool IdentityOf(HANDLE h, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION about{};
    if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &about)) return false;
    identity->volume = about.dwVolumeSerialNumber;
    identity->index = (uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow;
    return true;
  }

  // Notes the file now under `to` as the one the run moved there (OpenOf::kMovedHere).
  void NoteMoved(std::string_view to) {
    const std::wstring wide = Wide(to);
    FileIdentity file;
    HANDLE h = OpenForQuery(wide.c_str(), false);
    const bool known = IdentityOf(h, &file);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    std::lock_guard<std::mutex> hold(lock_);
    auto at = std::find_if(moved_.begin(), moved_.end(),
                           [&](const MovedFile& m) { return windows::SameFileName(m.name, wide); });
    if (at != moved_.end()) moved_.erase(at);
    if (known) moved_.push_back(MovedFile{wide, file});
  }

  bool MovedHere(std::string_view name, const FileIdentity& found) {
    const std::wstring wide = Wide(name);
    std::lock_guard<std::mutex> hold(lock_);
    for (const MovedFile& m : moved_) {
      if (windows::SameFileName(m.name, wide)) return m.file == found;
    }
    return false;
  }

  HANDLE HandleOf(int fd) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t i = static_cast<size_t>(fd - kFirstDescriptor);
    if (fd < kFirstDescriptor || i >= handles_.size()) return INVALID_HANDLE_VALUE;
    return handles_[i];
  }

  HANDLE Release(int fd) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t i = static_cast<size_t>(fd - kFirstDescriptor);
    if (fd < kFirstDescriptor || i >= handles_.size()) return INVALID_HANDLE_VALUE;
    HANDLE h = handles_[i];
    handles_[i] = INVALID_HANDLE_VALUE;
    return h;
  }

  std::mutex lock_;
  // The Win32 handles by descriptor (INVALID_HANDLE_VALUE: free). A run has
  // a few files open at once (DOS's table has 20 handles).
  static constexpr size_t kDescriptors = 256;
  std::array<HANDLE, kDescriptors> handles_ = MakeFreeHandles();
  static std::array<HANDLE, kDescriptors> MakeFreeHandles() {
    std::array<HANDLE, kDescriptors> handles;
    handles.fill(INVALID_HANDLE_VALUE);
    return handles;
  }

  // The rooms for the names of one call in UTF-16 (a rename takes two), made
  // once: a call holds them, and the lock that keeps two threads' calls
  // apart, while it converts its names and makes its Win32 calls.
  std::mutex names_lock_;
  windows::WideName first_name_;
  windows::WideName second_name_;
  // The files the run moved, by the name it moved each one to.
  std::vector<MovedFile> moved_;
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFiles files;
  return files;
}

}  // namespace haldup::host
