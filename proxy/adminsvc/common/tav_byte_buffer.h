// A growable run of bytes, and an array of plain records on top of it: the
// one reusable storage of the configuration readers (the line reader's
// buffer, the paths of an Include, the lines of a section, variables, the
// texts of a server.xml element).
//
// Growth doubles the block, so a buffer that is emptied and filled again
// (clear() keeps the block) costs no allocation once it has reached the
// size of its largest use. Blocks come from the allocator given (null: the
// C library heap); a failed growth leaves the contents as they were.
#ifndef PROXY_ADMINSVC_COMMON_TAV_BYTE_BUFFER_H
#define PROXY_ADMINSVC_COMMON_TAV_BYTE_BUFFER_H

#include <stddef.h>
#include <string.h>

#include <type_traits>
#include <utility>

#include <kztav/tav_alloc.h>

class TavByteBuffer {
 public:
  explicit TavByteBuffer(TavAllocator* allocator = nullptr)
      : allocator_(allocator) {}
  ~TavByteBuffer() { TavAllocator::deallocate(allocator_, data_); }
  TavByteBuffer(const TavByteBuffer&) = delete;
  TavByteBuffer& operator=(const TavByteBuffer&) = delete;

  // Room for `extra` more bytes; false when it cannot be had.
  [[nodiscard]] bool reserve(size_t extra) {
    if (extra <= capacity_ - size_) return true;
    size_t capacity = capacity_ != 0 ? capacity_ : 64;
    while (capacity - size_ < extra) {
      if (capacity > static_cast<size_t>(-1) / 2) return false;
      capacity *= 2;
    }
    void* block =
        data_ == nullptr
            ? TavAllocator::allocate(allocator_, capacity)
            : TavAllocator::reallocate(allocator_, data_, capacity_, capacity);
    if (block == nullptr) return false;
    data_ = static_cast<char*>(block);
    capacity_ = capacity;
    return true;
  }
  [[nodiscard]] bool append(const void* bytes, size_t length) {
    if (!reserve(length)) return false;
    if (length != 0) memcpy(data_ + size_, bytes, length);
    size_ += length;
    return true;
  }
  // `length` bytes and a NUL after them, the NUL counted: texts one after
  // another, each found by its terminator.
  [[nodiscard]] bool appendText(const char* text, size_t length) {
    if (!reserve(length + 1)) return false;
    if (length != 0) memcpy(data_ + size_, text, length);
    data_[size_ + length] = 0;
    size_ += length + 1;
    return true;
  }
  // `length` bytes with a NUL kept after them but not counted, so that the
  // whole buffer reads as one C string (text()).
  [[nodiscard]] bool appendTerminated(const char* text, size_t length) {
    if (!reserve(length + 1)) return false;
    if (length != 0) memcpy(data_ + size_, text, length);
    size_ += length;
    data_[size_] = 0;
    return true;
  }

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  // The bytes as a C string, for a buffer filled by appendTerminated (or
  // cut by truncateText): "" while it holds none.
  const char* text() const { return size_ != 0 ? data_ : ""; }

  // The room after the bytes, for a writer that fills it itself (a read
  // into data() + size()) and then counts what it wrote with extend().
  size_t room() const { return capacity_ - size_; }
  void extend(size_t length) { size_ += length; }

  // Drops everything from `size` on; the block stays.
  void truncate(size_t size) {
    if (size < size_) size_ = size;
  }
  // truncate() for a buffer read as one C string: the NUL moves along.
  void truncateText(size_t size) {
    truncate(size);
    if (data_ != nullptr) data_[size_] = 0;
  }
  // Drops the first `count` bytes; the rest moves to the front.
  void dropFront(size_t count) {
    if (count >= size_) {
      size_ = 0;
      return;
    }
    memmove(data_, data_ + count, size_ - count);
    size_ -= count;
  }
  void clear() { size_ = 0; }

  void swap(TavByteBuffer& other) {
    std::swap(allocator_, other.allocator_);
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
  }

 private:
  TavAllocator* allocator_;
  char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

// Records of a trivially copyable type T, kept in a TavByteBuffer. A
// pointer or reference to a record is valid until the next push.
template <class T>
class TavRecordArray {
  static_assert(std::is_trivially_copyable<T>::value,
                "records are moved as bytes");

 public:
  explicit TavRecordArray(TavAllocator* allocator = nullptr)
      : bytes_(allocator) {}

  [[nodiscard]] bool push(const T& record) {
    return bytes_.append(&record, sizeof record);
  }
  size_t size() const { return bytes_.size() / sizeof(T); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const {
    return reinterpret_cast<const T*>(bytes_.data())[i];
  }
  T* data() { return reinterpret_cast<T*>(bytes_.data()); }
  void truncate(size_t count) { bytes_.truncate(count * sizeof(T)); }
  void clear() { bytes_.clear(); }

 private:
  TavByteBuffer bytes_;
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_BYTE_BUFFER_H
