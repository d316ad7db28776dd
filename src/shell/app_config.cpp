#include "shell/app_config.hpp"

#include "lib/paths/asset_scope.hpp"
#include "lib/paths/page_files.hpp"
#include "platform/folders.hpp"
#include "shell/embedded_files.hpp"

namespace tovrin::shell {

AppConfig generated_context() {
  AppConfig config;
  config.content_security_policy = content_security_policy(kScriptHashes);
  if (std::optional<std::string> dir = platform::config_dir()) config.start_asset_scope = preview_documents_folder(*dir);
  return config;
}

}  // namespace tovrin::shell
