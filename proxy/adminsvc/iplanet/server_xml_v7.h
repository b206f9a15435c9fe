// The version 7 layout of server.xml, read with an XML parser (libexpat),
// streaming: memory does not grow with the number of virtual servers.
//
//   <server>
//     <variable><name>webroot</name><value>/srv/web</value></variable>
//     <virtual-server>
//       <name>shop</name>
//       <host>shop.example.org</host>
//       <host>www[0-9].shop.(com|org)</host>
//       <object-file>shop-obj.conf</object-file>
//       <document-root>../docs/shop</document-root>
//       <variable><name>cgidir</name><value>$webroot/cgi</value></variable>
//     </virtual-server>
//   </server>
//
// Each virtual server is matched against the requested name: by its
// <name>, compared exactly, else by its <host> names, the server's shell
// expressions compared without letter case (tav_shell_pattern.h): a host
// that is the name itself answers before one that matches it as an
// expression. Which one answers is the visitor's choice (vs_discovery.h).
// A server whose <enabled> is false, off, no or 0 is handed on as
// disabled.
//
// Of the virtual server taken:
//   - <document-root>, "../docs" when missing or empty, taken as written:
//     the server expands variables in the object file only. A relative
//     path is taken from the config directory (the server's working
//     directory); the result is cleaned without looking at the file system
//     (tav_clean_path): no ".", "..", doubled or final "/".
//   - <object-file>, "obj.conf" when missing or empty; a relative path is
//     taken from the config directory. <default-object-name>, "default"
//     when missing.
//   - its variables, for the object file: its own <variable> elements
//     before the <server>'s (wherever in the file they stand); $id its
//     name, which nothing overrides; $docroot, when no variable of that
//     name is defined, its document root (unless it holds a "$").
// Element texts are taken without the white space around them. Comments,
// CDATA sections, character and entity references count as XML says; a
// <virtual-server> inside a comment is no virtual server. Only the
// elements above, in the places shown, are looked at.
#ifndef PROXY_ADMINSVC_IPLANET_SERVER_XML_V7_H
#define PROXY_ADMINSVC_IPLANET_SERVER_XML_V7_H

#include <stdint.h>
#include <stdio.h>

#include "virtual_server.h"

// The layout reader (see virtual_server.h). A file is of this layout when
// its root element is <server>; any other root (the 6.x root is <SERVER>)
// gives kDeclined, read no further than that. So does a file that is not
// XML up to its root, unless it holds "<virtual-server" or "<VS": that one
// is an instance's configuration that cannot be read, reported as not
// well-formed, never handed to the 6.x line rules. Every <virtual-server>
// is considered at its end tag; the one to take is taken when the whole
// file has been read, since a <server> variable it uses may stand further
// down. A visitor that takes `every` server has the file read twice: its
// <server> variables first, then each server taken at its end tag, with
// them; memory stays that of one server's record.
// A file that is not well-formed is reported (0x35e1e19f with the file,
// the line and the parser's reason, on the run's channel) and gives
// kMalformed with nothing taken; one that cannot be read to its end is
// reported as a file that cannot be read (0x35e1e0e9 with the reason) and
// gives kUnreadable with nothing taken, or fails the run when its reading
// failed for want of resources (tav_line_reader.h). Memory exhausted in
// the parser is TAV_MSG_NO_MEMORY. The verdict is kUnknown for a
// well-formed file without <virtual-server> elements.
//
// The parser is handed 64 KiB at a time; a single token larger than that
// (an attribute, a comment of megabytes) gets blocks as large as what the
// parser holds of it, so it is read a few times, not once per 64 KiB.
[[nodiscard]] uint32_t tav_v7_read(const TavServerXml& file,
                                   const TavVsVisitor& visitor,
                                   TavServerXmlVerdict* verdict);

// Whether `file`, read from where it stands to its end, holds each of the
// `count` texts (found[i] for texts[i]), in constant memory. 0; when the
// reading fails, the run's result for it (tav_line_reader.h:
// TAV_MSG_NO_MEMORY or TAV_MSG_NOT_FOUND), found telling what was read.
[[nodiscard]] uint32_t tav_server_xml_holds(FILE* file,
                                            const char* const* texts,
                                            int count, bool* found);

#endif  // PROXY_ADMINSVC_IPLANET_SERVER_XML_V7_H
