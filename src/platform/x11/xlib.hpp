// The Xlib headers the screen facility uses, all at once: Xlib defines Status as a macro
// for int, which its headers need and ours (the Result type) cannot have, so every file
// includes them here, before the macro goes.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#undef Status
