#include "edition_b/record_file.h"

namespace haldup::edition_b {

IoCode IoCodeOf(dos::DosError error) {
  if (dos::IsDeviceFailure(error)) {
    return static_cast<IoCode>(kDeviceFailure + dos::DeviceErrorNumber(error));
  }
  return static_cast<IoCode>(error);
}

IoCode DeleteFile(dos::Files& files, const std::string& name) {
  return IoCodeOf(files.Delete(name));
}

IoCode RenameFile(dos::Files& files, const std::string& from, const std::string& to) {
  return IoCodeOf(files.Rename(from, to));
}

IoCode RecordFile::Core::Adopt(dos::Opened opened, uint32_t size) {
  if (opened.error != dos::DosError::kNone) return IoCodeOf(opened.error);
  handle = opened.handle;
  record_size = size;
  mode = Mode::kIdle;
  base = 0;
  window = Window{};
  return kIoOk;
}

IoCode RecordFile::Core::Create(const std::string& name, uint32_t size) {
  return Adopt(files.Create(name), size);
}

IoCode RecordFile::Core::Open(const std::string& name, uint32_t size) {
  return Adopt(files.Open(name), size);
}

uint32_t RecordFile::Core::Position() const {
  switch (mode) {
    case Mode::kReading:
      return base + static_cast<uint32_t>(window.read_at - buffer.data());
    case Mode::kWriting:
      return base + static_cast<uint32_t>(window.write_at - buffer.data());
    case Mode::kIdle:
      break;
  }
  return base;
}

IoCode RecordFile::Core::PushWrites() {
  const auto pending = static_cast<uint32_t>(window.write_at - buffer.data());
  if (pending == 0) return kIoOk;
  window.write_at = buffer.data();
  const uint32_t at = base;
  base += pending;
  if (dos::DosError e = files.Seek(handle, at); e != dos::DosError::kNone) return IoCodeOf(e);
  dos::Transfer t = files.Write(handle, buffer.data(), pending);
  if (t.error != dos::DosError::kNone) return IoCodeOf(t.error);
  if (t.count < pending) return kShortWrite;
  return kIoOk;
}

IoCode RecordFile::Core::Settle() {
  IoCode code = kIoOk;
  if (mode == Mode::kWriting) code = PushWrites();
  base = Position();
  mode = Mode::kIdle;
  window = Window{};
  return code;
}

IoCode RecordFile::Core::Read(uint8_t* record) {
  if (IoCode code = Settle(); code != kIoOk) return code;
  if (dos::DosError e = files.Seek(handle, base); e != dos::DosError::kNone) return IoCodeOf(e);
  if (record_size != 1) {
    dos::Transfer t = files.Read(handle, record, record_size);
    base += t.count;
    if (t.error != dos::DosError::kNone) return IoCodeOf(t.error);
    return t.count < record_size ? kShortRead : kIoOk;
  }
  // Fetch ahead; what the file does not hold is simply not in the window, so
  // the request for the first missing byte comes back here and finds nothing.
  dos::Transfer t = files.Read(handle, buffer.data(), kWindow);
  if (t.error != dos::DosError::kNone) return IoCodeOf(t.error);
  if (t.count == 0) return kShortRead;
  mode = Mode::kReading;
  window.read_at = buffer.data();
  window.read_end = buffer.data() + t.count;
  *record = *window.read_at++;
  return kIoOk;
}

IoCode RecordFile::Core::Write(const uint8_t* record) {
  if (record_size != 1) {
    if (IoCode code = Settle(); code != kIoOk) return code;
    if (dos::DosError e = files.Seek(handle, base); e != dos::DosError::kNone) return IoCodeOf(e);
    dos::Transfer t = files.Write(handle, record, record_size);
    base += t.count;
    if (t.error != dos::DosError::kNone) return IoCodeOf(t.error);
    if (t.count < record_size) return kShortWrite;
    // Records this size are few; push each to the host at once, so that a
    // failure shows at the request that caused it.
    return Flush();
  }
  if (mode == Mode::kWriting) {
    // The window is full.
    if (IoCode code = PushWrites(); code != kIoOk) return code;
  } else {
    if (IoCode code = Settle(); code != kIoOk) return code;
    if (handle == dos::kNoHandle) return IoCodeOf(dos::DosError::kInvalidHandle);
    mode = Mode::kWriting;
    window.write_at = buffer.data();
    window.write_end = buffer.data() + kWindow;
  }
  *window.write_at++ = *record;
  return kIoOk;
}

IoCode RecordFile::Core::Flush() {
  if (mode == Mode::kWriting) {
    if (IoCode code = PushWrites(); code != kIoOk) return code;
  }
  dos::WriteBack wb = files.Commit(handle);
  if (wb.error != dos::DosError::kNone) return IoCodeOf(wb.error);
  return wb.complete ? kIoOk : kShortWrite;
}

IoCode RecordFile::Core::Seek(uint32_t record) {
  const uint32_t offset = record * record_size;
  if (mode == Mode::kReading &&
      offset - base <= static_cast<uint32_t>(window.read_end - buffer.data())) {
    // Inside the bytes fetched ahead (or at their end): no need to fetch again.
    window.read_at = buffer.data() + (offset - base);
    return kIoOk;
  }
  if (mode == Mode::kWriting && offset == Position()) return kIoOk;
  if (IoCode code = Settle(); code != kIoOk) return code;
  if (handle == dos::kNoHandle) return IoCodeOf(dos::DosError::kInvalidHandle);
  base = offset;
  return kIoOk;
}

RecordFile::RecordCount RecordFile::Core::Size() {
  if (IoCode code = Settle(); code != kIoOk) return {code, 0, 0};
  dos::Length length = files.Size(handle);
  if (length.error != dos::DosError::kNone) return {IoCodeOf(length.error), 0, 0};
  return {kIoOk, static_cast<int32_t>(length.length / record_size), length.length};
}

IoCode RecordFile::Core::Close() {
  if (IoCode code = Settle(); code != kIoOk) return code;
  dos::WriteBack wb = files.Close(handle);
  handle = dos::kNoHandle;
  if (wb.error != dos::DosError::kNone) return IoCodeOf(wb.error);
  return wb.complete ? kIoOk : kShortWrite;
}

}  // namespace haldup::edition_b
