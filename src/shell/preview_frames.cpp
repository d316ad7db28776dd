/*
 * Fills a JavaScript template with the signing key and registers it to run at the start of each
 * matching document. In the top window the script returns at once; in a frame it adds its
 * listeners, posts tvReady to the parent, then tvPaint from an animation frame once the DOM is
 * parsed. A press raises a gesture counter, and a followed link records the count it used: after
 * one press (gesture 1) the first link click posts tvOpen, and another click event at count 1
 * posts nothing.
 */
#include "shell/preview_frames.hpp"

#include <fmt/format.h>

#include "lib/json/json_text.hpp"

namespace tovrin::shell {
namespace {

constexpr const char* kFrameWorld = "tovrin-frames";

// It speaks only for trusted events (what the user did, never what a script dispatched), and
// hands on at most one link per gesture (a press of a pointer or key).
constexpr const char* kFrameScript = R"((function () {{
  if (window.top === window) return
  var key = {0}
  var target = parent
  var post = function (m) {{ m.tvKey = key; target.postMessage(m, '*') }}
  var gesture = 0
  var usedGesture = -1
  var pressed = function (e) {{ if (e.isTrusted) gesture++ }}
  addEventListener('pointerdown', pressed, true)
  addEventListener('keydown', pressed, true)
  addEventListener('message', function (e) {{
    var d = e.data
    if (e.source === target && d && typeof d.tvZoom === 'number')
      document.documentElement.style.setProperty('zoom', String(d.tvZoom), 'important')
  }})
  addEventListener('contextmenu', function (e) {{
    e.preventDefault()
    if (e.isTrusted) post({{ tvCtx: 1, x: e.clientX, y: e.clientY }})
  }}, true)
  addEventListener('keydown', function (e) {{
    if (!e.isTrusted || (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight')) return
    if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return
    var t = e.target
    if (t && t.closest && t.closest('input, textarea, select, [contenteditable="true"]')) return
    post({{ tvNav: e.key === 'ArrowRight' ? 1 : -1 }})
  }}, true)
  addEventListener('click', function (e) {{
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null
    if (!a) return
    var href = a.getAttribute('href') || ''
    e.preventDefault()
    if (href.charAt(0) === '#') {{
      if (href === '#') scrollTo(0, 0)
      else location.hash = href
      return
    }}
    if (!e.isTrusted || usedGesture === gesture) return
    usedGesture = gesture
    post({{ tvOpen: 1, url: new URL(href, document.baseURI).href }})
  }}, true)
  post({{ tvReady: 1 }})
  var painted = function () {{ requestAnimationFrame(function () {{ post({{ tvPaint: 1 }}) }}) }}
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', painted)
  else painted()
}})())";

}  // namespace

void install_preview_frame_script(WebKitUserContentManager* content, const std::string& key) {
  // The template is an fmt format string, so its literal braces are doubled and {0} takes the key.
  // JSON text brings its own quotes and escapes: key ab yields var key = "ab".
  std::string source = fmt::format(kFrameScript, json_text(Json(key)));
  // Every frame but those of the page origin (the page itself).
  const char* const block[] = {"tovrin://*/*", nullptr};
  // The null allow list matches every address, and the block list, which ends at its nullptr,
  // takes precedence over it.
  WebKitUserScript* script =
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFrameWorld, nullptr, block);
  webkit_user_content_manager_add_script(content, script);
  // The manager keeps its own reference, so this releases only the one from creation.
  webkit_user_script_unref(script);
}

}  // namespace tovrin::shell
