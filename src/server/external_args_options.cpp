/*
 * Copies the configured external variables and top-level arguments unchanged into the evaluator's
 * argument record.
 */
#include "server/external_args_options.hpp"

namespace quorvex::server {

evaluation::ExternalArgs ExternalArgsOptions(const Configuration& config) {
  return evaluation::ExternalArgs{config.ExtVars, config.ExtCode, config.TlaVars, config.TlaCode};
}

}  // namespace quorvex::server
