#pragma once
// "Follow system" on a freedesktop desktop: the colour-scheme preference of the settings portal
// (org.freedesktop.appearance color-scheme) and its changes, mirrored into GTK's prefer-dark
// setting, from which WebKit answers the page's prefers-color-scheme. With no portal, or with
// "no preference", the GTK theme decides as before.

namespace tovrin::shell {

// Asks the portal once (without waiting for it) and follows its changes for the process's life.
// Main thread, after GTK is initialised.
void follow_portal_color_scheme();

}  // namespace tovrin::shell
