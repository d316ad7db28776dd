#pragma once
// The web view's own context menu, where the page lets it through (text fields, editable
// elements, links, pictures): only its editing, copying and spelling items, never navigation.
#include <webkit2/webkit2.h>

namespace tovrin::shell {

void filter_context_menus(WebKitWebView* view);

}  // namespace tovrin::shell
