// Polymorphic interfaces that a string consults: comparison, hashing and
// conversion between code pages.
#ifndef QUORVEL_TAV_STRING_INTERFACES_H
#define QUORVEL_TAV_STRING_INTERFACES_H

template <class C>
class TavStringT;
template <class C>
class TavStringRefT;

template <class C>
class TavStringComparatorT {
 public:
  // 0 when the first n characters of a and b are equal under this
  // comparator, negative when a orders first, positive when b does.
  virtual int compare(const C* a, const C* b, int n) = 0;

 protected:
  ~TavStringComparatorT() = default;
};

template <class C>
class TavStringHasherT {
 public:
  // Hash of the `length` characters at `text`.
  virtual unsigned int hash(const C* text, int length) = 0;

 protected:
  ~TavStringHasherT() = default;
};

template <class C>
class TavStringConverterT {
 public:
  // Appends the converted form of `length` characters at `text` to `out`.
  virtual unsigned int convert(TavStringT<C>& out, const C* text,
                               int length) = 0;

  // Converts the text of a view and appends it to `out`.
  unsigned int append(TavStringT<C>& out, const TavStringRefT<C>& source) {
    return convert(out, source.getData(), source.getLen());
  }

 protected:
  ~TavStringConverterT() = default;
};

#endif  // QUORVEL_TAV_STRING_INTERFACES_H
