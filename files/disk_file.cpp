// Disk-file entries of the file table, written once over the disk seam: the
// 8192-byte write buffer, the text reading of INI files, and the rule that
// keeps a log readable whatever fails: the bytes given since the last
// successful flush are in the file whole or not at all.
#include "files/disk_file.h"

#include <cstring>

#include "console/error.h"
#include "files/disk.h"

namespace {

constexpr int kEndOfData = 26;  // the DOS end-of-file byte ends text data

class DiskFile : public OpenFile {
 public:
  DiskFile(std::unique_ptr<DiskHandle> handle, FileMode mode, int64_t size)
      : handle_(std::move(handle)), buffer_(new char[kDiskBufferSize]), mode_(mode), size_(size) {}

  FileKind Kind() const override { return FileKind::Disk; }

  int AtEnd() override {
    SetErrorNumber(0);
    if (ended_) return -1;
    if (mode_ == FileMode::Input && consumed_ >= size_) return -1;
    return 0;
  }

  // Text is read by our own code over binary reads, so that both platforms
  // read INI files alike: CR LF is read as LF and a byte 26 ends the data.
  // A read that fails is reported (the INI reader ends with 55), rather
  // than taken as the end: settings read only in part are worse than none.
  int32_t LineInput(std::string* line) override {
    line->clear();
    if (read_failed_) return kFileIoError;
    if (ended_) return 0;
    for (;;) {
      int c = NextByte();
      if (c < 0) {
        if (read_failed_) return kFileIoError;
        // A last line without LF is still a line; a CR that ends the data
        // is the half of a line end that never came.
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return 0;
      }
      if (c == '\n') {
        if (!line->empty() && line->back() == '\r') line->pop_back();
        break;
      }
      line->push_back(static_cast<char>(c));
    }
    // Look one byte ahead, so that the at-end test answers true right after
    // the last line and a reader never gets a phantom empty line.
    NoteEndAhead();
    return 0;
  }

  // Bytes that fit stay in the buffer; a text longer than the buffer goes
  // to the file directly, never copied.
  int32_t Print(const char* data, size_t size) override {
    if (handle_ == nullptr || mode_ != FileMode::Append) return kFileIoError;
    if (size <= kDiskBufferSize - used_) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
      return 0;
    }
    if (!WriteOut(buffer_.get(), used_)) return CutBack();
    used_ = 0;
    if (size < kDiskBufferSize) {
      std::memcpy(buffer_.get(), data, size);
      used_ = size;
      return 0;
    }
    if (!WriteOut(data, size)) return CutBack();
    return 0;
  }

  int32_t Flush() override {
    if (handle_ == nullptr) return kFileIoError;
    if (mode_ != FileMode::Append) return 0;  // nothing written, nothing to hand on
    if (!WriteOut(buffer_.get(), used_) || handle_->Flush() != 0) return CutBack();
    used_ = 0;
    unflushed_in_file_ = 0;
    cut_back_failed_ = false;
    return 0;
  }

  bool CutBackFailed() const override { return cut_back_failed_; }

  // Buffered bytes are written out first. A failure of that or of the close
  // itself is reported; the file is released either way, so a second close
  // frees the entry.
  int32_t Close() override {
    if (handle_ == nullptr) return 0;
    int32_t result = mode_ == FileMode::Append && used_ > 0 ? Flush() : 0;
    if (handle_->Close() != 0) result = kFileIoError;
    handle_.reset();
    return result;
  }

  void NoteEndAhead() {
    int c = PeekByte();
    if (c == kEndOfData || (c < 0 && !read_failed_)) ended_ = true;
  }

 private:
  // Writes all the bytes; false when the disk failed or took nothing.
  bool WriteOut(const char* data, size_t size) {
    while (size > 0) {
      size_t written = 0;
      int error = handle_->Write(data, size, &written);
      if (written > size) written = size;
      unflushed_in_file_ += static_cast<int64_t>(written);
      data += written;
      size -= written;
      if (error != 0 || written == 0) return false;
    }
    return true;
  }

  // Undoes what was given since the last successful flush: the buffer is
  // dropped and what already reached the file is cut off its end, so the
  // file ends where the previous record ended. Measured from the end now,
  // not from a remembered length, so that bytes another program appended
  // before ours are kept.
  // A failed cut-back stays reported until a flush succeeds: the flush that
  // follows a failed print has nothing left to cut and must not forget it.
  int32_t CutBack() {
    used_ = 0;
    if (unflushed_in_file_ > 0) {
      int64_t length = 0;
      cut_back_failed_ = handle_->Size(&length) != 0 || length < unflushed_in_file_ ||
                         handle_->Truncate(length - unflushed_in_file_) != 0;
    }
    unflushed_in_file_ = 0;
    return kFileIoError;
  }

  // Refills the read buffer; false at the end of the file or on a failure.
  bool Fill() {
    if (read_at_ < used_) return true;
    read_at_ = used_ = 0;
    if (handle_ == nullptr || read_failed_) return false;
    size_t got = 0;
    if (handle_->Read(buffer_.get(), kDiskBufferSize, &got) != 0) {
      read_failed_ = true;
      return false;
    }
    used_ = got > kDiskBufferSize ? kDiskBufferSize : got;
    return used_ > 0;
  }

  int PeekByte() {
    if (!Fill()) return -1;
    return static_cast<unsigned char>(buffer_[read_at_]);
  }

  // The next byte of the text, or -1 when the data has ended (end of the
  // file, a failed read, or a byte 26).
  int NextByte() {
    int c = PeekByte();
    if (c < 0 || c == kEndOfData) {
      ended_ = true;
      return -1;
    }
    ++read_at_;
    ++consumed_;
    if (c == '\r' && PeekByte() == '\n') {
      ++read_at_;
      ++consumed_;
      return '\n';
    }
    return c;
  }

  std::unique_ptr<DiskHandle> handle_;  // nullptr once closed
  std::unique_ptr<char[]> buffer_;      // written bytes, or read-ahead bytes
  size_t used_ = 0;                     // bytes held in the buffer
  size_t read_at_ = 0;                  // next unread byte (input mode)
  int64_t unflushed_in_file_ = 0;       // bytes in the file since the last flush
  bool cut_back_failed_ = false;
  FileMode mode_;
  int64_t size_;
  int64_t consumed_ = 0;  // bytes of the file taken so far
  bool ended_ = false;
  bool read_failed_ = false;
};

}  // namespace

int32_t OpenDiskEntry(const std::string& name, FileMode mode,
                      std::unique_ptr<OpenFile>* entry) {
  if (mode == FileMode::Binary) return kIllegalFunctionCall;  // the serial port's
  std::unique_ptr<DiskHandle> handle;
  if (CurrentDisk()->Open(name, mode == FileMode::Input ? DiskMode::Read : DiskMode::Append,
                          &handle) != 0 ||
      handle == nullptr) {
    return kFileNotFound;
  }
  int64_t size = 0;
  if (handle->Size(&size) != 0) return kIllegalFunctionCall;  // the handle closes itself
  auto file = std::make_unique<DiskFile>(std::move(handle), mode, size);
  if (mode == FileMode::Input) file->NoteEndAhead();  // a file that starts with byte 26
  *entry = std::move(file);
  return 0;
}
