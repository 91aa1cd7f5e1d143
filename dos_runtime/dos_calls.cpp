#include "dos_runtime/dos_calls.h"

#include "dos_runtime/interrupts.h"

extern "C" uint32_t haldup_exec(const char* program, void* parameters);

namespace haldup::dos_runtime {
namespace {

// The registers of one INT 21h call, in and out.
struct Registers {
  uint32_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// One INT 21h call with DS = ES = the data segment; EBP is kept, since a
// handler on the way may not keep its high word. Yields the result: AX as
// the value, or the error code when the carry flag is set; a device error
// failed by the critical-error handler wins.
DosResult Call(Registers& r) {
  ClearDeviceError();
  bool carry;
  asm volatile(
      "push %%ebp\n\t"
      "int $0x21\n\t"
      "pop %%ebp"
      : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
      :
      : "memory");
  int device = TakeDeviceError();
  if (device >= 0) return {0, static_cast<uint16_t>(kDeviceErrorBase + device)};
  if (carry) return {0, static_cast<uint16_t>(r.ax & 0xFFFF)};
  return {r.ax & 0xFFFF, 0};
}

// A name as DOS takes it: the bytes and a closing NUL.
class Asciz {
 public:
  explicit Asciz(std::string_view name) {
    if (name.size() > kMostNameBytes) return;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\0') return;
      text_[i] = name[i];
    }
    text_[name.size()] = '\0';
    ok_ = true;
  }
  bool ok() const { return ok_; }
  const char* text() const { return text_; }
  uint32_t offset() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text_)); }

 private:
  char text_[kMostNameBytes + 1];
  bool ok_ = false;
};

constexpr DosResult kUnusableName{0, kPathNotFound};

// The most bytes one read or write moves: a 16-bit count.
constexpr size_t kMostBytesPerCall = 0xFFF0;

uint32_t Offset(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

DosResult NameCall(uint32_t ax, std::string_view name, uint32_t cx = 0) {
  Asciz asciz(name);
  if (!asciz.ok()) return kUnusableName;
  Registers r;
  r.ax = ax;
  r.cx = cx;
  r.dx = asciz.offset();
  return Call(r);
}

}  // namespace

DosResult Create(std::string_view name, uint16_t attributes) { return NameCall(0x3C00, name, attributes); }

DosResult CreateNew(std::string_view name, uint16_t attributes) { return NameCall(0x5B00, name, attributes); }

DosResult Open(std::string_view name, Access access) {
  return NameCall(0x3D00 | static_cast<uint32_t>(access), name);
}

DosResult Close(uint16_t handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  return Call(r);
}

namespace {

// Reads (3Fh) or writes (40h) n bytes in calls of at most kMostBytesPerCall,
// until one moves fewer than it was asked to (the end of a file, a full disk).
DosResult Transfer(uint16_t function, uint16_t handle, uintptr_t at, size_t n) {
  uint32_t total = 0;
  while (n > 0) {
    size_t chunk = n < kMostBytesPerCall ? n : kMostBytesPerCall;
    Registers r;
    r.ax = function;
    r.bx = handle;
    r.cx = static_cast<uint32_t>(chunk);
    r.dx = static_cast<uint32_t>(at);
    DosResult result = Call(r);
    if (!result.ok()) return {total, result.error};
    total += result.value;
    if (result.value < chunk) break;
    at += chunk;
    n -= chunk;
  }
  return {total, 0};
}

}  // namespace

DosResult Read(uint16_t handle, void* buffer, size_t n) {
  return Transfer(0x3F00, handle, reinterpret_cast<uintptr_t>(buffer), n);
}

DosResult Write(uint16_t handle, const void* buffer, size_t n) {
  return Transfer(0x4000, handle, reinterpret_cast<uintptr_t>(buffer), n);
}

DosResult Truncate(uint16_t handle) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = 0;
  return Call(r);
}

DosResult Delete(std::string_view name) { return NameCall(0x4100, name); }

DosResult Seek(uint16_t handle, uint32_t offset, Origin origin) {
  Registers r;
  r.ax = 0x4200 | static_cast<uint32_t>(origin);
  r.bx = handle;
  r.cx = offset >> 16;
  r.dx = offset & 0xFFFF;
  DosResult result = Call(r);
  if (result.ok()) result.value = ((r.dx & 0xFFFF) << 16) | (r.ax & 0xFFFF);
  return result;
}

DosResult GetAttributes(std::string_view name) {
  Asciz asciz(name);
  if (!asciz.ok()) return kUnusableName;
  Registers r;
  r.ax = 0x4300;
  r.dx = asciz.offset();
  DosResult result = Call(r);
  if (result.ok()) result.value = r.cx & 0xFFFF;
  return result;
}

DosResult SetAttributes(std::string_view name, uint16_t attributes) { return NameCall(0x4301, name, attributes); }

DosResult Rename(std::string_view from, std::string_view to) {
  Asciz old_name(from);
  Asciz new_name(to);
  if (!old_name.ok() || !new_name.ok()) return kUnusableName;
  Registers r;
  r.ax = 0x5600;
  r.dx = old_name.offset();
  r.di = new_name.offset();
  return Call(r);
}

DosResult DeviceInfo(uint16_t handle) {
  uint16_t ax = 0x4400;
  uint16_t dx = 0;
  bool carry;
  asm volatile("push %%ebp\n\tint $0x21\n\tpop %%ebp"
               : "=@ccc"(carry), "+a"(ax), "=d"(dx)
               : "b"(handle)
               : "memory");
  if (carry) return {0, ax};
  return {dx, 0};
}

DosResult TrueName(std::string_view name, char* out) {
  Asciz asciz(name);
  if (!asciz.ok()) return kUnusableName;
  Registers r;
  r.ax = 0x6000;
  r.si = asciz.offset();
  r.di = Offset(out);
  DosResult result = Call(r);
  if (!result.ok()) return result;
  size_t length = 0;
  while (length < kTrueNameBytes - 1 && out[length] != '\0') ++length;
  out[length] = '\0';
  return {static_cast<uint32_t>(length), 0};
}

uint16_t Version() {
  Registers r;
  r.ax = 0x3000;
  Call(r);
  return static_cast<uint16_t>((r.ax & 0xFF) * 100 + ((r.ax >> 8) & 0xFF));
}

DosResult Allocate(uint16_t paragraphs) {
  Registers r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  DosResult result = Call(r);
  if (!result.ok()) result.value = r.bx & 0xFFFF;
  return result;
}

namespace {

// A call on a memory block, whose segment goes in ES (INT 21h 49h, 4Ah):
// whether DOS refused it (carry), with AX and BX as DOS left them.
bool BlockCall(uint16_t segment, uint16_t& ax, uint16_t& bx) {
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "mov %w3, %%es\n\t"
      "push %%ebp\n\t"
      "int $0x21\n\t"
      "pop %%ebp\n\t"
      "popw %%es"
      : "=@ccc"(carry), "+a"(ax), "+b"(bx)
      : "r"(segment)
      : "memory");
  return carry;
}

}  // namespace

DosResult Resize(uint16_t segment, uint16_t paragraphs) {
  uint16_t ax = 0x4A00;
  uint16_t bx = paragraphs;
  ClearDeviceError();
  if (BlockCall(segment, ax, bx)) return {bx, ax};
  return {segment, 0};
}

DosResult FreeBlock(uint16_t segment) {
  uint16_t ax = 0x4900;
  uint16_t bx = 0;
  if (BlockCall(segment, ax, bx)) return {0, ax};
  return {0, 0};
}

DosResult Execute(std::string_view program, std::string_view tail) {
  Asciz name(program);
  if (!name.ok() || tail.size() > 126) return kUnusableName;
  // The tail as DOS keeps it: its length, its bytes, a carriage return.
  static char tail_block[128];
  tail_block[0] = static_cast<char>(tail.size());
  for (size_t i = 0; i < tail.size(); ++i) tail_block[1 + i] = tail[i];
  tail_block[1 + tail.size()] = '\r';
  // Two empty file control blocks: no drive, blank names.
  static char fcb[16 + 20];
  for (char& c : fcb) c = 0;
  for (int i = 1; i <= 11; ++i) fcb[i] = ' ';
  uint16_t ds;
  asm("mov %%ds, %w0" : "=r"(ds));
  struct [[gnu::packed]] {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
  } parameters = {0,  static_cast<uint16_t>(Offset(tail_block)), ds, static_cast<uint16_t>(Offset(fcb)), ds,
                  static_cast<uint16_t>(Offset(fcb)), ds};
  ClearDeviceError();
  uint32_t out = haldup_exec(name.text(), &parameters);
  int device = TakeDeviceError();
  if (device >= 0) return {0, static_cast<uint16_t>(kDeviceErrorBase + device)};
  if (out & 0x10000) return {0, static_cast<uint16_t>(out & 0xFFFF)};
  return {0, 0};
}

ChildEnd ChildEndInfo() {
  Registers r;
  r.ax = 0x4D00;
  Call(r);
  return {static_cast<uint8_t>(r.ax & 0xFF), static_cast<uint8_t>((r.ax >> 8) & 0xFF)};
}

}  // namespace haldup::dos_runtime
