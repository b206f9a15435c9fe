// Administration support library, every service at once: paths of the
// install tree, stanza files, directory walking, file properties, base
// names, the XML line of a listing, message initialisation and server-name
// resolution. Code that needs one service includes its own header.
#ifndef KZTAV_KZTAV_PROXY_H
#define KZTAV_KZTAV_PROXY_H

#include <kzsvc/tav_messages.h>
#include <kztav/tav_alloc.h>
#include <kztav/tav_basename.h>
#include <kztav/tav_dir.h>
#include <kztav/tav_file_properties.h>
#include <kztav/tav_msg.h>
#include <kztav/tav_path.h>
#include <kztav/tav_resolve.h>
#include <kztav/tav_stanza.h>
#include <kztav/tav_strsupport.h>
#include <kztav/tav_xml.h>
#include <quorvel/tav_string.h>

#endif  // KZTAV_KZTAV_PROXY_H
