#pragma once

#include <xcb/xcb.h>

namespace platform {

// The application's X connection; null on another platform (offscreen tests).
xcb_connection_t *xConnection();
// The atom of that name, asked of the server (XCB_ATOM_NONE when it cannot answer).
xcb_atom_t internAtom(xcb_connection_t *c, const char *name);

} // namespace platform
