// The file operations of edition C, by file number, over the DOS file services.
//
// A file number is a Real converted to a 16-bit integer (error 6 outside);
// numbers 1 to kMaxFileNumber can be opened. Every operation that names a file
// number fails with error 54 when that number is not open (close excepted).
// Each open file records its number, its access kind, its position (32 bits,
// 0-based) and its size, and its record takes kFileRecord bytes of the string
// space (string_space.h).
//
// Each open number works on its handle's dos::BufferedFile (dos/buffered_file.h),
// whose contract is the whole of what a write does on its way to the disk;
// this table adds edition C's rules only. Every byte write and line write is
// one Seek, one or two Writes and a Commit before it returns: it reaches the
// file, or the disk space it needs is reserved and it reaches the file by the
// close. A full disk (error 61) is reported by the write that meets it. A
// device that fails when committed bytes reach it is reported by the operation
// that writes them out: the close of that number, or a later write once the
// buffer is full; the file then holds every write before those. Reads and
// lengths under one number see what was written under another number of the
// same file (SettleOthers), which the BufferedFiles, one per handle, would
// not.
//
// Device failures are never asked about; they and the other operating-system
// failures become run-time errors as FromDos (run_error.h) maps them, unless an
// operation below names its own number for them. Once the run has failed
// (run_error.h), every operation does nothing: a read yields the empty string,
// a length 0; CloseAll alone still closes.
//
// Names go to the file services as views of fields of the table's own
// (NameField), each of the host's longest name: a name that is a string of the
// program is copied out of the string space first. A name longer than the
// host's longest fails as the host's file services fail it, with error 76
// (the path does not exist), and touches no file. Nothing is allocated after
// the table is made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "dos/files.h"
#include "edition_c/runtime/numbers.h"
#include "edition_c/runtime/run_error.h"
#include "edition_c/runtime/string_space.h"

namespace haldup::c_runtime {

inline constexpr int kMaxFileNumber = 255;
inline constexpr size_t kMaxRenameName = 127;  // longest name that rename takes
// The files open at once: as many as the DOS handle table holds.
inline constexpr int kOpenFiles = dos::kHandleTable - dos::kFirstHandle;
// The longest name of a host whose file services take any string as a name
// (and refuse the names longer than they take themselves).
inline constexpr size_t kLongestName = kMaxStringLength;

// A name in a field of fixed size, as the file services take it: copied out
// of the string space, or from a text of the program. The field's bytes are
// given once (Attach) and stay its owner's.
class NameField {
 public:
  void Attach(char* bytes, size_t capacity) {
    bytes_ = bytes;
    capacity_ = capacity;
    length_ = 0;
  }
  // Holds the bytes of `name`: false (and the field empty) when they are
  // more than the field takes.
  bool Hold(const ByteString& name);
  bool Hold(std::string_view text);
  std::string_view view() const { return {bytes_, length_}; }
  // The field's bytes, for a call that writes a name there and yields its view.
  std::span<char> room() { return {bytes_, capacity_}; }

 private:
  char* bytes_ = nullptr;
  size_t capacity_ = 0;
  size_t length_ = 0;
};

enum class Access { kBinary, kOutput };

class FileTable {
 public:
  // Names of up to `longest_name` bytes, the host's longest (kLongestName
  // where the host takes any string).
  FileTable(dos::Files& files, StringSpace& space, size_t longest_name = kLongestName);
  ~FileTable();  // closes every file still open
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // binary open (name, n): opens the file for reading and writing under number
  // n at position 0; a missing file is created empty (not an error). A file
  // it makes is for `kind` (dos::NewFile): not an argument of the program's
  // operation, but whom the program makes the file for.
  // Errors, in this order: n outside 1..255 5; n already open 55; an empty
  // name (or one holding a zero byte) 64; then the path does not exist 76,
  // access denied (read-only file, directory) 75, too many open files 67; no
  // room for the record in the string space 14.
  // The name is a string of the program, or a constant of it (a text outside
  // the string space), as for every operation that takes a name.
  void BinaryOpen(const ByteString& name, Real n, At at, dos::NewFile kind = dos::NewFile::kNormal);
  void BinaryOpen(std::string_view name, Real n, At at, dos::NewFile kind = dos::NewFile::kNormal);
  // output open (name, n): creates the file (for `kind`), or empties it, for
  // writing under number n. Errors as binary open.
  void OutputOpen(const ByteString& name, Real n, At at, dos::NewFile kind = dos::NewFile::kNormal);
  void OutputOpen(std::string_view name, Real n, At at, dos::NewFile kind = dos::NewFile::kNormal);

  // Not an operation of the program: tells the files below that the open file
  // number n will hold no more than `bytes` bytes, so that the disk space they
  // reserve ahead stops there (dos::Files::ExpectLength). An n that is not
  // open is ignored.
  void ExpectLength(int n, uint64_t bytes);

  // byte read (n, k): up to k bytes at the file's position, which advances by
  // the number read. Shorter than k at the end of the file, empty at or past it;
  // that is no error. Binary files only, else 54; k < 0: error 5; error 14 when
  // the string does not fit. One read from the file's buffer per call.
  ByteString ByteRead(Real n, Real k, At at);
  // byte write (n, s): writes s at the file's position and advances it; the size
  // grows when the position passes it. Binary files only, else 54; fewer bytes
  // stored than given: 61. s is a string of the program or a constant of it.
  void ByteWrite(Real n, const ByteString& s, At at);
  void ByteWrite(Real n, std::string_view s, At at);
  // position set (n, x): the next read or write happens at offset x, rounded to
  // an integer (ties to even); beyond the end is allowed. Binary files only,
  // else 54; x outside the signed 32-bit range: 6. A negative offset is taken
  // as DOS takes it, as an unsigned 32-bit value.
  void PositionSet(Real n, Real x, At at);
  // file length (n): the file's current size in bytes. Not open: 54.
  Real FileLength(Real n, At at);
  // line write (n, s): writes s followed by the bytes 13 and 10. Output files
  // only, else 54; fewer bytes stored than given: 61.
  void LineWrite(Real n, const ByteString& s, At at);
  void LineWrite(Real n, std::string_view s, At at);
  // close (n): closes the file; a number that is not open is ignored. A failure
  // of the operating system at the close is reported as FromDos maps it.
  void Close(Real n, At at);
  // Closes every open file, ignoring failures (the end of the run).
  void CloseAll();

  // delete (name): an empty name 5; a name holding a zero byte 64; the file
  // does not exist 53; the path does not exist 76; read-only or a directory 75.
  void Delete(const ByteString& name, At at);
  void Delete(std::string_view name, At at);
  // Deletes the symbolic link of that name, never the file it points to;
  // failures as for delete.
  void DeleteLink(const ByteString& name, At at);
  // rename (old, new): never replaces a file. A name longer than 127 bytes, an
  // empty name or one holding a zero byte 64; the old name does not exist 53;
  // the new name exists already 75; the path does not exist 76; the names are
  // on different drives (file systems) 74.
  void Rename(const ByteString& old_name, const ByteString& new_name, At at);
  void Rename(std::string_view old_name, std::string_view new_name, At at);

  // Whether the fields of the names were had; a table without them must
  // not be used.
  bool made() const { return name_bytes_ != nullptr; }
  // The bytes that the table takes for its names.
  static size_t NameBytes(size_t longest_name) { return kNameFields * longest_name; }

  // Whether file number n is open (for tests).
  bool IsOpen(int n) const;

 private:
  // An open file, kept in the slot of its handle.
  struct Record {
    Access access = Access::kBinary;
    dos::Handle handle = dos::kNoHandle;
    dos::BufferedFile* file = nullptr;  // the handle's
    uint32_t position = 0;
    uint64_t size = 0;
    NameField name;  // as opened
  };
  static constexpr uint8_t kClosed = 0xFF;
  // Opens the name that name_ holds (held: false when it was too long).
  void Open(bool held, Real n, Access access, At at, dos::NewFile kind);
  // The open record of number n, of that access kind when one is given;
  // error 54 otherwise (and null, as once the run has failed).
  Record* Find(Real n, std::optional<Access> access, At at);
  // Puts bytes at r's position into its buffer: false after a failure.
  bool Put(Record& r, const ByteString& s, At at);
  bool Put(Record& r, std::string_view s, At at);
  // Commits what Put put there, `count` bytes in all, and moves r's position
  // past them.
  void Committed(Record& r, uint32_t count, At at);
  // Writes out what other numbers of r's file hold committed but not yet on
  // the disk, so that r's length and reads see it.
  void SettleOthers(const Record& r, At at);

  // Closes the record of number n (open), giving its room in the space back.
  dos::WriteBack CloseRecord(int n);

  // A field for each record's name, and the two of the operation under way.
  static constexpr size_t kNameFields = kOpenFiles + 2;

  dos::Files& files_;
  StringSpace& space_;
  std::unique_ptr<char[]> name_bytes_;
  // The record of each open file number, by the slot of its handle.
  uint8_t slot_of_[kMaxFileNumber + 1];
  Record records_[kOpenFiles];
  // The names of the operation under way.
  NameField name_;
  NameField other_name_;
};

}  // namespace haldup::c_runtime
