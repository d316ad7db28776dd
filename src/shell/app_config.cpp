/*
 * Computes the policy and the folder; the window keeps its defaults.
 */
#include "shell/app_config.hpp"

#include "lib/paths/page_files.hpp"
#include "platform/folders.hpp"
#include "shell/embedded_files.hpp"

namespace tovrin::shell {

AppConfig generated_context() {
  AppConfig config;
  config.content_security_policy = content_security_policy(kScriptHashes);
  // An empty path makes the shell skip the start scope.
  config.config_dir = platform::config_dir().value_or("");
  return config;
}

}  // namespace tovrin::shell
