#include "edition_b/record_file.h"

namespace haldup::edition_b {

IoCode IoCodeOf(dos::DosError error) {
  if (dos::IsDeviceFailure(error)) {
    return static_cast<IoCode>(kDeviceFailure + dos::DeviceErrorNumber(error));
  }
  return static_cast<IoCode>(error);
}

IoCode DeleteFile(dos::Files& files, std::string_view name) {
  return IoCodeOf(files.Delete(name));
}

IoCode RenameFile(dos::Files& files, std::string_view from, std::string_view to) {
  return IoCodeOf(files.Rename(from, to));
}

IoCode RecordFile::Core::Adopt(dos::Opened opened, uint32_t size) {
  if (opened.error != dos::DosError::kNone) return IoCodeOf(opened.error);
  handle = opened.handle;
  file = files.Buffer(handle);
  record_size = size;
  mode = Mode::kIdle;
  base = 0;
  window_start = nullptr;
  window = Window{};
  return kIoOk;
}

IoCode RecordFile::Core::Create(std::string_view name, uint32_t size, dos::NewFile kind) {
  return Adopt(files.Create(name, kind), size);
}

IoCode RecordFile::Core::Open(std::string_view name, uint32_t size) {
  return Adopt(files.Open(name), size);
}

uint32_t RecordFile::Core::Position() const {
  switch (mode) {
    case Mode::kReading:
      return base + static_cast<uint32_t>(window.read_at - window_start);
    case Mode::kWriting:
      return base + static_cast<uint32_t>(window.write_at - window_start);
    case Mode::kIdle:
      break;
  }
  return base;
}

void RecordFile::Core::Settle() {
  if (mode == Mode::kWriting) file->Wrote(static_cast<uint32_t>(window.write_at - window_start));
  base = Position();
  mode = Mode::kIdle;
  window_start = nullptr;
  window = Window{};
}

namespace {

IoCode CodeOf(const dos::WriteBack& wb) {
  if (wb.error != dos::DosError::kNone) return IoCodeOf(wb.error);
  return wb.complete ? kIoOk : kShortWrite;
}

}  // namespace

IoCode RecordFile::Core::OpenWriteWindow() {
  file->Seek(base);
  dos::BufferedFile::Space room = file->Room(kUnit);
  if (IoCode code = CodeOf(room.written_out); code != kIoOk) return code;
  mode = Mode::kWriting;
  window_start = room.at;
  window.write_at = room.at;
  window.write_end = room.at + room.size;
  return kIoOk;
}

IoCode RecordFile::Core::Read(uint8_t* record) {
  Settle();
  if (!file) return IoCodeOf(dos::DosError::kInvalidHandle);
  file->Seek(base);
  if (record_size != 1) {
    dos::Transfer t = file->Read(record, record_size);
    base += t.count;
    if (t.error != dos::DosError::kNone) return IoCodeOf(t.error);
    return t.count < record_size ? kShortRead : kIoOk;
  }
  // The bytes the buffer holds from here; what the file does not hold is
  // simply not in the window, so the request for the first missing byte comes
  // back here and finds nothing.
  dos::BufferedFile::Bytes ahead = file->ReadAhead();
  if (ahead.error != dos::DosError::kNone) return IoCodeOf(ahead.error);
  if (ahead.size == 0) return kShortRead;
  mode = Mode::kReading;
  window_start = ahead.at;
  window.read_at = ahead.at;
  window.read_end = ahead.at + ahead.size;
  *record = *window.read_at++;
  return kIoOk;
}

IoCode RecordFile::Core::Write(const uint8_t* record) {
  Settle();
  if (!file) return IoCodeOf(dos::DosError::kInvalidHandle);
  if (record_size != 1) {
    file->Seek(base);
    dos::Transfer t = file->Write(record, record_size);
    base += t.count;
    if (t.error != dos::DosError::kNone) return IoCodeOf(t.error);
    if (t.count < record_size) return kShortWrite;
    // Records this size are few; push each to the host at once, so that a
    // failure shows at the request that caused it.
    return Flush();
  }
  // Opened, or full (a caller that writes more than kUnit between flushes).
  if (IoCode code = OpenWriteWindow(); code != kIoOk) return code;
  *window.write_at++ = *record;
  return kIoOk;
}

IoCode RecordFile::Core::Flush() {
  const bool writing = mode == Mode::kWriting;
  Settle();
  if (!file) return IoCodeOf(dos::DosError::kInvalidHandle);
  if (IoCode code = CodeOf(file->Commit()); code != kIoOk) return code;
  // The next unit finds its room, or the bytes held are written out now.
  return writing ? OpenWriteWindow() : kIoOk;
}

IoCode RecordFile::Core::Seek(uint32_t record) {
  const uint32_t offset = record * record_size;
  if (mode == Mode::kReading &&
      offset - base <= static_cast<uint32_t>(window.read_end - window_start)) {
    // Inside the bytes fetched ahead (or at their end): no need to fetch again.
    window.read_at = window_start + (offset - base);
    return kIoOk;
  }
  if (mode == Mode::kWriting && offset == Position()) return kIoOk;
  Settle();
  if (handle == dos::kNoHandle) return IoCodeOf(dos::DosError::kInvalidHandle);
  base = offset;
  return kIoOk;
}

RecordFile::RecordCount RecordFile::Core::Size() {
  Settle();
  dos::Length length = files.Size(handle);
  if (length.error != dos::DosError::kNone) return {IoCodeOf(length.error), 0, 0};
  return {kIoOk, static_cast<int32_t>(length.length / record_size), length.length};
}

IoCode RecordFile::Core::Close() {
  Settle();
  dos::WriteBack wb = files.Close(handle);
  handle = dos::kNoHandle;
  file = nullptr;
  return CodeOf(wb);
}

}  // namespace haldup::edition_b
