#pragma once
// The script of the preview frames: it runs in a script world of its own in every frame of the
// window (never in the page itself), where a previewed document's scripts can neither read what
// it holds nor replace what it calls. It tells the page, through window messages signed with
// `key`, what the user did in the frame: a context menu, an arrow key, a link followed; and it
// applies the zoom the page sends.
#include <webkit2/webkit2.h>

#include <string>

namespace tovrin::shell {

void install_preview_frame_script(WebKitUserContentManager* content, const std::string& key);

}  // namespace tovrin::shell
