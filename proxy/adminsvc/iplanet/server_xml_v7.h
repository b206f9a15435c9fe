// The version 7 layout of server.xml, read with an XML parser (libexpat),
// streaming: memory does not grow with the number of virtual servers.
//
//   <server>
//     <variable><name>webroot</name><value>/srv/web</value></variable>
//     <virtual-server>
//       <name>shop</name>
//       <host>shop.example.org</host>
//       <host>*.shop.example.org</host>
//       <object-file>shop-obj.conf</object-file>
//       <document-root>$webroot/shop</document-root>
//     </virtual-server>
//   </server>
//
// Each virtual server is matched against the requested name: by its
// <name>, compared exactly, else by its <host> names (letter case does not
// count; "*" and "?" are wildcards). Which one answers is the visitor's
// choice (vs_discovery.h: a name anywhere beats a host, the first host in
// file order beats later ones).
//
// Of the virtual server taken:
//   - <document-root>, "../docs" when missing or empty, with $NAME and
//     ${NAME} replaced by the value of the <variable> of that name: the
//     virtual server's own, else the <server>'s (wherever in the file it
//     stands); $id is the virtual server's name. A variable that is not
//     defined, and a "$" not followed by a name, stay as written. Values
//     are put in as they are: a "$" inside a value is not expanded again.
//     A relative path is taken from the config directory (the server's
//     working directory); the result is cleaned without looking at the
//     file system (tav_clean_path): no ".", "..", doubled or final "/".
//   - <object-file>, "obj.conf" when missing or empty; a relative path is
//     taken from the config directory.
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
// its root element is <server>; any other root (the 6.x root is <SERVER>),
// or a file that is not XML up to its root, gives kDeclined, read no
// further than that. Every <virtual-server> is considered at its end tag;
// the one to take is taken when the whole file has been read, since a
// <server> variable it uses may stand further down. A visitor that takes
// `every` server has the file read twice: its <server> variables first,
// then each server taken at its end tag, resolved with them; memory stays
// that of one server's record.
// A file that is not well-formed is reported (0x35e1e19f with the file,
// the line and the parser's reason, on the run's channel) and gives
// kMalformed with nothing taken; one that cannot be read to its end is
// reported as a file that cannot be read (0x35e1e0e9 with the reason) and
// gives kUnreadable with nothing taken, or fails the run when its reading
// failed for want of resources (tav_line_reader.h). Memory exhausted in
// the parser is TAV_MSG_NO_MEMORY. The verdict is kUnknown for a
// well-formed file without <virtual-server> elements.
[[nodiscard]] uint32_t tav_v7_read(const TavServerXml& file,
                                   const TavVsVisitor& visitor,
                                   TavServerXmlVerdict* verdict);

#endif  // PROXY_ADMINSVC_IPLANET_SERVER_XML_V7_H
