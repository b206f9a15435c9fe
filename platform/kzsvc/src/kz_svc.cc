// Placeholder until the serviceability library lands: everything a no-op.
#include <kzsvc/kz_svc.h>

#include <stdarg.h>
#include <string.h>

struct KzSvcHandle {
  const char* name;
};
static KzSvcHandle tavHandle = {"tav"};
static KzSvcHandle tavConfigHandle = {"tav_config"};
kz_svc_handle_t kz_tav_svc_handle = &tavHandle;
kz_svc_handle_t kz_tav_config_svc_handle = &tavConfigHandle;

void kz_svc_set_program_name(const char*) {}
void kz_svc_printf_withfile(kz_svc_handle_t, const char*, int, const char*,
                            int, unsigned, uint32_t, ...) {}
void kz_fprintf(FILE*, uint32_t, ...) {}
void kz_svc_routing(const char*, uint32_t* status) {
  if (status) *status = 0;
}
char* kz_error_inq_text(uint32_t, char* buffer, void*) {
  buffer[0] = 0;
  return buffer;
}
int kz_code_page_register(const char*) { return 1; }
const char* kz_code_page_name(int) { return "UTF-8"; }
char* lox_strstr(int, const char* text, const char* pattern) {
  return const_cast<char*>(strstr(text, pattern));
}
char* lox_strrchr(int, const char* text, int ch) {
  return const_cast<char*>(strrchr(text, ch));
}
