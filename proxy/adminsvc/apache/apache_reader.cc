/*
 * One scan of the Apache configuration fills the document root and alias table, and webSpace()
 * builds its result from those two members, so it has content only after a successful read.
 */
#include "apache_reader.h"

#include "apache_servers.h"
#include "tav_server_report.h"

uint32_t TavApacheReader::read(const char* requested) {
  return readWith(requested, nullptr);
}

uint32_t TavApacheReader::readWith(const char* requested,
                                   const TavApacheSectionSink* sink) {
  const uint32_t rc = aliases_.init(kTavAliasBuckets, true);
  if (rc != 0) return rc;
  return tav_apache_locate_config_details(requested, documentRoot_, aliases_,
                                          sink);
}

TavWebSpace TavApacheReader::webSpace() {
  return tav_apache_web_space(documentRoot_.getData(), aliases_);
}

uint32_t TavApacheReader::reportServers() {
  return tav_apache_report_servers();
}

uint32_t TavApacheReader::reportChoice(const char* requested) {
  // The sink carries a pointer to this watch, so the watch must stay alive until readWith returns.
  TavApacheChoiceWatch watch(&origins_);
  const TavApacheSectionSink sink = watch.sink();
  const uint32_t rc = readWith(requested, &sink);
  if (rc != 0) {
    tav_report_no_choice(requested);
    return rc;
  }
  watch.reportHeading(requested);
  // The listing's web space, its aliases with the lines they came from.
  TavWebSpace space = webSpace();
  // origins_ is filled only through the watch's sink; a plain read() passes a null sink and
  // records no lines.
  space.mappings = origins_.mappings(aliases_);
  return tav_report_web_space(space, watch.rootOrigin(), "alias",
                              watch.rootNote());
}
