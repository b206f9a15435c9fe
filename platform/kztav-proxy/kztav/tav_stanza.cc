// Stanza files, read whole into memory when opened:
//
//   # comment            ; comment too
//   [stanza]
//   key = value
//
// White space around names, keys and values is trimmed, a carriage return
// before the line feed belongs to the line ending, a key with nothing after
// "=" has the empty value "", and names are case-sensitive. Lines that are
// neither a header nor an entry, entries with an empty key and entries in
// front of the first header are ignored; so is a line holding a NUL byte,
// with a warning, since the C-string results could not show what follows
// it. Only regular files are read (tav_open_config_file).
// Lookups find the first stanza of a name and the first entry of a key in
// it, in file order.
#include <kztav/tav_stanza.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kztav/tav_file.h>

// One block each: the record, then the key and value texts behind it.
struct TavStzEntry {
  TavStzEntry* next;
  const char* key;
  const char* value;
};

struct TavStzStanza {
  TavStzStanza* next;
  TavStzEntry* first;
  TavStzEntry** tail;  // where the next entry of the stanza is linked in
  const char* name;
};

struct TavStzData {
  TavStzStanza* first;
  TavStzStanza* last;  // the stanza that entries are added to while reading
};

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
         c == '\f';
}

// Narrows [*begin, *end) to the text without surrounding white space.
void trim(const char** begin, const char** end) {
  while (*begin < *end && isBlank(**begin)) ++*begin;
  while (*end > *begin && isBlank((*end)[-1])) --*end;
}

char* copyText(char* to, const char* begin, const char* end) {
  const size_t n = static_cast<size_t>(end - begin);
  memcpy(to, begin, n);
  to[n] = 0;
  return to;
}

void freeData(TavStzData* data) {
  if (data == nullptr) return;
  TavStzStanza* stanza = data->first;
  while (stanza != nullptr) {
    TavStzEntry* entry = stanza->first;
    while (entry != nullptr) {
      TavStzEntry* next = entry->next;
      free(entry);
      entry = next;
    }
    TavStzStanza* next = stanza->next;
    free(stanza);
    stanza = next;
  }
  free(data);
}

// Adds what one line says to `data`; false only when memory runs out.
bool parseLine(TavStzData* data, const char* line, size_t length) {
  const char* begin = line;
  const char* end = line + length;
  trim(&begin, &end);
  if (begin == end || *begin == '#' || *begin == ';') return true;

  if (*begin == '[' && end[-1] == ']' && end - begin >= 2) {
    const char* nameBegin = begin + 1;
    const char* nameEnd = end - 1;
    trim(&nameBegin, &nameEnd);
    const size_t nameLength = static_cast<size_t>(nameEnd - nameBegin);
    void* block = malloc(sizeof(TavStzStanza) + nameLength + 1);
    if (block == nullptr) return false;
    TavStzStanza* stanza = static_cast<TavStzStanza*>(block);
    stanza->next = nullptr;
    stanza->first = nullptr;
    stanza->tail = &stanza->first;
    stanza->name = copyText(static_cast<char*>(block) + sizeof(TavStzStanza),
                            nameBegin, nameEnd);
    if (data->last != nullptr)
      data->last->next = stanza;
    else
      data->first = stanza;
    data->last = stanza;
    return true;
  }

  const char* equals = static_cast<const char*>(
      memchr(begin, '=', static_cast<size_t>(end - begin)));
  if (equals == nullptr) return true;  // neither header nor entry
  const char* keyBegin = begin;
  const char* keyEnd = equals;
  const char* valueBegin = equals + 1;
  const char* valueEnd = end;
  trim(&keyBegin, &keyEnd);
  trim(&valueBegin, &valueEnd);
  if (keyBegin == keyEnd) return true;
  // Entries belong to a stanza; those in front of the first header have
  // none and could never be found.
  TavStzStanza* stanza = data->last;
  if (stanza == nullptr) return true;

  const size_t keyLength = static_cast<size_t>(keyEnd - keyBegin);
  const size_t valueLength = static_cast<size_t>(valueEnd - valueBegin);
  void* block = malloc(sizeof(TavStzEntry) + keyLength + valueLength + 2);
  if (block == nullptr) return false;
  char* texts = static_cast<char*>(block) + sizeof(TavStzEntry);
  TavStzEntry* entry = static_cast<TavStzEntry*>(block);
  entry->next = nullptr;
  entry->key = copyText(texts, keyBegin, keyEnd);
  entry->value = copyText(texts + keyLength + 1, valueBegin, valueEnd);
  *stanza->tail = entry;
  stanza->tail = &entry->next;
  return true;
}

uint32_t openFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return TAV_MSG_STZ_NO_FILE;
    case EACCES:
    case EPERM: return TAV_MSG_STZ_ACCESS;
    case ENOMEM: return TAV_MSG_STZ_MEMORY;
    default: return TAV_MSG_STZ_OPEN;
  }
}

// Reads and parses the whole stream of the file `path`; 0, or the code of
// the failure with *error set to its errno.
uint32_t readAll(FILE* stream, const char* path, TavStzData* data, int* error) {
  char* line = nullptr;
  size_t capacity = 0;
  uint32_t result = 0;
  int nulLines = 0;
  for (long number = 1;; ++number) {
    errno = 0;
    const ssize_t n = getline(&line, &capacity, stream);
    if (n < 0) {
      *error = errno;
      if (ferror(stream))
        result = errno == ENOMEM ? TAV_MSG_STZ_MEMORY : TAV_MSG_STZ_READ;
      else if (errno == ENOMEM)
        result = TAV_MSG_STZ_MEMORY;
      break;
    }
    if (memchr(line, 0, static_cast<size_t>(n)) != nullptr) {
      tav_report_nul_line(path, number, &nulLines);
      continue;
    }
    if (!parseLine(data, line, static_cast<size_t>(n))) {
      *error = ENOMEM;
      result = TAV_MSG_STZ_MEMORY;
      break;
    }
  }
  free(line);
  return result;
}

void setStatus(uint32_t* status, uint32_t code) {
  if (status != nullptr) *status = code;
}

}  // namespace

TavStzFile* tavStzFileOpen(const char* path, int mode, uint32_t* status) {
  return tavStzFileOpenWithReason(path, mode, status, nullptr);
}

TavStzFile* tavStzFileOpenWithReason(const char* path, int mode,
                                     uint32_t* status, const char** reason) {
  setStatus(status, 0);
  if (reason != nullptr) *reason = nullptr;
  if (path == nullptr || mode != 1) {
    setStatus(status, TAV_MSG_STZ_OPEN);
    if (reason != nullptr) *reason = "only reading is supported";
    return nullptr;
  }
  int error = 0;
  FILE* stream = tav_fopen_config_file(path, &error);
  if (stream == nullptr) {
    setStatus(status, openFailure(error));
    if (reason != nullptr) *reason = tav_open_error_text(error);
    return nullptr;
  }

  TavStzFile* file = static_cast<TavStzFile*>(malloc(sizeof(TavStzFile)));
  TavStzData* data = static_cast<TavStzData*>(malloc(sizeof(TavStzData)));
  uint32_t result = TAV_MSG_STZ_MEMORY;
  error = ENOMEM;
  if (file != nullptr && data != nullptr) {
    data->first = nullptr;
    data->last = nullptr;
    result = readAll(stream, path, data, &error);
  }
  fclose(stream);
  if (result != 0) {
    freeData(data);
    free(file);
    setStatus(status, result);
    if (reason != nullptr) *reason = strerror(error != 0 ? error : EIO);
    return nullptr;
  }
  file->status = 0;
  file->value = nullptr;
  file->entry = nullptr;
  file->data = data;
  file->stanza = nullptr;
  return file;
}

int tavStzMoveStanza(TavStzFile* file, const char* name) {
  if (file == nullptr) return 0;
  file->entry = nullptr;
  file->value = nullptr;
  file->stanza = nullptr;
  if (name != nullptr) {
    for (TavStzStanza* s = file->data->first; s != nullptr; s = s->next) {
      if (strcmp(s->name, name) == 0) {
        file->stanza = s;
        file->status = 0;
        return 1;
      }
    }
  }
  file->status = TAV_MSG_STZ_STANZA_MISSING;
  return 0;
}

int tavStzMoveEntryInStanza(TavStzFile* file, const char* key) {
  if (file == nullptr) return 0;
  file->entry = nullptr;
  file->value = nullptr;
  if (file->stanza != nullptr && key != nullptr) {
    for (TavStzEntry* e = file->stanza->first; e != nullptr; e = e->next) {
      if (strcmp(e->key, key) == 0) {
        file->entry = e;
        file->value = e->value;
        file->status = 0;
        return 1;
      }
    }
  }
  file->status = TAV_MSG_STZ_ENTRY_MISSING;
  return 0;
}

void tavStzFileClose(TavStzFile* file) {
  if (file == nullptr) return;
  freeData(file->data);
  free(file);
}
