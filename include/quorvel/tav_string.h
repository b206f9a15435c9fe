// The string family of the programs.
//
// TavStringT<char> owns its text. Up to 255 characters live in a 256-character
// buffer inside the object; beyond that the text moves to a heap block taken
// from the string's TavAllocator (null: the C library heap) and stays there
// until the string is destroyed. Promised:
//   - the text is always NUL-terminated at data[length], so getData() can be
//     handed on as a C string, inline or on the heap;
//   - growth is exact-fit on purpose: the heap block always has exactly the
//     size last asked for (no doubling, no rounding), so a string past 255
//     characters that grows by repeated appends reallocates on every one;
//   - a failed allocation leaves length, characters and hash cache as they
//     were;
//   - the object is never copied bitwise (data may point into the object
//     itself); TavLCPString has a copy constructor, TavStringT has none.
// Not promised: exception safety (the code never throws), thread safety
// (hash() and a view's getLen() write into the object even through const).
//
// TavLCPString holds text in the local code page; TavString holds UTF-8,
// built from a TavLCPStringRef view by conversion. TavStringRefT<char> views
// a NUL-terminated text it does not own and counts its length on first use.
#ifndef QUORVEL_TAV_STRING_H
#define QUORVEL_TAV_STRING_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <kztav/tav_alloc.h>
#include <kztav/tav_strsupport.h>
#include <quorvel/tav_string_interfaces.h>

template <class C>
class TavStringT {
 public:
  enum { kInlineSize = 256 };
  static_assert(kInlineSize == 256, "up to 255 characters stay inline");

  TavStringT()
      : heap_(nullptr),
        capacity_(0),
        data_(inline_),
        length_(0),
        allocator_(nullptr),
        comparator_(&tav_strcmp),
        hasher_(&tav_string_hasher),
        hashValid_(false) {
    inline_[0] = 0;
  }
  TavStringT(const TavStringT&) = delete;
  TavStringT& operator=(const TavStringT&) = delete;

  ~TavStringT() {
    if (!isInline()) TavAllocator::deallocate(allocator_, heap_);
  }

  // Makes room for `length` characters plus the terminator.
  [[nodiscard]] bool expand(int length) {
    const int needed = length + 1;
    if (needed <= kInlineSize) return true;
    if (static_cast<unsigned>(needed) <= capacity_) return true;
    C* block;
    if (isInline()) {
      block = static_cast<C*>(TavAllocator::allocate(allocator_, needed));
      if (block == nullptr) return false;
      // Only the current text and its terminator are in the buffer; the
      // new length may lie far beyond it.
      memcpy(block, inline_, (length_ + 1) * sizeof(C));
    } else {
      block = static_cast<C*>(TavAllocator::reallocate(
          allocator_, heap_, capacity_ * sizeof(C), needed * sizeof(C)));
      if (block == nullptr) return false;
    }
    heap_ = block;
    data_ = block;
    capacity_ = static_cast<unsigned>(needed);
    return true;
  }

  // Adds `length` characters of `text`; a negative length counts up to the
  // NUL of `text`, which must then not be null. `text` may be a piece of
  // this string's own text.
  [[nodiscard]] bool append(const C* text, int length) {
    if (length < 0) length = nullTermLen(text);
    if (length <= 0) return true;
    // Growth moves the text; a piece of it is found again by its offset.
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data_);
    const bool own = at >= begin && at <= begin + length_ * sizeof(C);
    const size_t offset = static_cast<size_t>(text - (own ? data_ : text));
    if (!expand(length_ + length)) return false;
    if (own) text = data_ + offset;
    memmove(data_ + length_, text, length * sizeof(C));
    length_ += length;
    data_[length_] = 0;
    hashValid_ = false;
    return true;
  }
  [[nodiscard]] bool append(const TavStringT& other) {
    return append(other.getData(), other.getLen());
  }

  // Replaces the text; on failure the previous text stays. `text` may be a
  // piece of this string's own text.
  [[nodiscard]] bool set(const C* text, int length) {
    const int previous = length_;
    length_ = 0;
    // The piece lies within the current length, so no growth can move it;
    // append copies with memmove, so it may overlap its target.
    const bool ok = append(text, length);
    if (ok) {
      data_[length_] = 0;  // also when the new text is empty
      hashValid_ = false;
    } else {
      length_ = previous;
    }
    return ok;
  }
  [[nodiscard]] bool set(const TavStringT& other) {
    return set(other.getData(), other.getLen());
  }

  // Empties the text; a heap block stays in place for later growth.
  void reset() {
    length_ = 0;
    data_[0] = 0;
    hashValid_ = false;
  }

  C* getData() const { return data_; }
  int getLen() const { return length_; }

  // Any access may write, so the cached hash is dropped even for reads.
  C& operator[](int index) {
    hashValid_ = false;
    return data_[index];
  }

  unsigned int hash() {
    if (!hashValid_) {
      cachedHash_ = hasher_->hash(data_, length_);
      hashValid_ = true;
    }
    return cachedHash_;
  }

  // Three-way comparison with the first `length` characters of `text`
  // (negative: up to its NUL). Equal common characters are ordered by
  // length, so 0 means equal length and equal characters.
  int compare(const C* text, int length = -1,
              TavStringComparatorT<C>* comparator = nullptr) const {
    if (length < 0) length = nullTermLen(text);
    TavStringComparatorT<C>* cmp = comparator ? comparator : comparator_;
    const int n = length_ < length ? length_ : length;
    const int tie = length_ > length ? 1 : (length_ == length ? 0 : -1);
    const int r = cmp->compare(data_, text, n);
    return r != 0 ? r : tie;
  }

  // Replace the defaults consulted by compare() and hash().
  void useComparator(TavStringComparatorT<C>* comparator) {
    comparator_ = comparator;
  }
  void useHasher(TavStringHasherT<C>* hasher) {
    hasher_ = hasher;
    hashValid_ = false;
  }

  TavAllocator* getAllocator() const { return allocator_; }
  unsigned getCapacity() const { return capacity_; }
  bool isInline() const { return heap_ == nullptr; }

 protected:
  // A string whose heap block comes from `allocator`.
  explicit TavStringT(TavAllocator* allocator) : TavStringT() {
    allocator_ = allocator;
  }

 private:
  int nullTermLen(const C* text) const {
    assert(text != nullptr);
    int n = 0;
    while (text[n] != 0) ++n;
    return n;
  }

  // Member order is part of the design (see the header comment).
  C inline_[kInlineSize];
  C* heap_;
  unsigned capacity_;
  C* data_;
  int length_;
  TavAllocator* allocator_;
  TavStringComparatorT<C>* comparator_;
  TavStringHasherT<C>* hasher_;
  bool hashValid_;
  unsigned cachedHash_;
};

// Text in the local code page: the string of all the programs' own code.
class TavLCPString : public TavStringT<char> {
 public:
  TavLCPString() = default;
  // A constructor cannot say that the text did not fit: the string is then
  // empty. Code that must know builds the string with set() instead.
  TavLCPString(const char* text) {  // NOLINT: converting on purpose
    if (text != nullptr) static_cast<void>(TavStringT<char>::append(text, -1));
  }
  // The copy starts afresh: null allocator, default comparator and hasher.
  TavLCPString(const TavLCPString& other) : TavStringT<char>() {
    if (other.getData() != nullptr) {
      static_cast<void>(
          TavStringT<char>::append(other.getData(), other.getLen()));
    }
  }
  explicit TavLCPString(TavAllocator* allocator)
      : TavStringT<char>(allocator) {}
  TavLCPString& operator=(const TavLCPString&) = delete;

  using TavStringT<char>::append;
  using TavStringT<char>::set;
  [[nodiscard]] bool append(const char* text) {
    return TavStringT<char>::append(text, -1);
  }
  [[nodiscard]] bool append(const TavLCPString& other) {
    return TavStringT<char>::append(other.getData(), other.getLen());
  }
  [[nodiscard]] bool set(const char* text) {
    return TavStringT<char>::set(text, -1);
  }
  [[nodiscard]] bool set(const TavLCPString& other) {
    return TavStringT<char>::set(other.getData(), other.getLen());
  }

  // Heap creation: the block records the allocator that its release gives
  // it back to (TavAllocator::allocateRecorded). A failed allocation yields
  // null and constructs nothing.
  static void* operator new(size_t size, TavAllocator* allocator) noexcept {
    return TavAllocator::allocateRecorded(allocator, size);
  }
  static void* operator new(size_t size) noexcept {
    return TavAllocator::allocateRecorded(nullptr, size);
  }
  static void operator delete(void* object) noexcept {
    TavAllocator::deallocateRecorded(object);
  }
  // Called only when a constructor run by `new (allocator)` fails to
  // complete; the programs never throw, but the pairing keeps it sound.
  static void operator delete(void* object, TavAllocator*) noexcept {
    TavAllocator::deallocateRecorded(object);
  }
};

// A view of a NUL-terminated text that it does not own.
template <class C>
class TavStringRefT {
 public:
  explicit TavStringRefT(const C* text)
      : text_(text),
        fromCString_(1),
        length_(-1),
        reserved1_(0),
        reserved2_(0),
        owned_(nullptr),
        allocator_(nullptr),
        comparator_(&tav_strcmp),
        hasher_(&tav_string_hasher),
        hashValid_(false) {}
  TavStringRefT(const TavStringRefT&) = delete;
  TavStringRefT& operator=(const TavStringRefT&) = delete;
  ~TavStringRefT() {
    if (owned_ != nullptr) TavAllocator::deallocate(allocator_, owned_);
  }

  const C* getData() const { return text_; }

  // Counted on the first call, then remembered.
  int getLen() const {
    if (length_ < 0) {
      int n = 0;
      if (text_ != nullptr)
        while (text_[n] != 0) ++n;
      length_ = n;
    }
    return length_;
  }

 private:
  const C* text_;

 protected:
  // Set at construction and kept for layout; nothing in this system reads
  // them, and nothing gives a view an owned block.
  int fromCString_;
  mutable int length_;
  int reserved1_;
  int reserved2_;
  C* owned_;
  TavAllocator* allocator_;
  TavStringComparatorT<C>* comparator_;
  TavStringHasherT<C>* hasher_;
  bool hashValid_;
  unsigned cachedHash_ = 0;
};

class TavLCPStringRef : public TavStringRefT<char> {
 public:
  explicit TavLCPStringRef(const char* text) : TavStringRefT<char>(text) {}
};

// UTF-8 text, converted from the local code page.
class TavString : public TavStringT<char> {
 public:
  TavString() = default;
  explicit TavString(const TavLCPStringRef& source) { set(source); }

  void set(const TavLCPStringRef& source) {
    reset();
    append(source);
  }
  // The conversion's result is not examined: a failed conversion leaves
  // whatever the converter appended.
  void append(const TavLCPStringRef& source) {
    TavCPToUTF8Converter converter(tavsvc_get_local_code_page());
    converter.append(*this, source);
  }
};

#endif  // QUORVEL_TAV_STRING_H
