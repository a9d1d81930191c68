// A generated Jsonnet document of about a given size, written like real
// configuration code, shared by the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace quorvex::bench {

// A document in the style of real configuration code: objects of services
// with functions, comprehensions, string forms, comments and text blocks.
inline std::string GenerateDocument(std::size_t targetBytes) {
  std::string out;
  // The slack holds the last service, which may run past the target, and the closing lines, so the
  // string does not regrow.
  out.reserve(targetBytes + 4096);
  out +=
      "// Generated configuration for the front-end benchmark.\n"
      "local util = {\n"
      "  /**\n"
      "   * Joins the parts with a separator.\n"
      "   */\n"
      "  join(sep, parts):: std.join(sep, [std.toString(p) for p in parts if p != null]),\n"
      "  labels(name, extra={}):: { app: name, tier: 'backend' } + extra,\n"
      "  port(n):: if n < 1024 then error 'privileged port %d' % n else n,\n"
      "};\n"
      "{\n";
  int i = 0;
  // Size is tested between services, so none is cut short; a target below the header's size gives
  // no services and `count: 0`.
  while (out.size() < targetBytes) {
    std::string n = std::to_string(i);
    out += "  // Service number " + n + ": generated with its defaults.\n";
    // Benchmarks find the middle service by `service_N::`, which the `$.service_N {` reference
    // below cannot match.
    out += "  service_" + n + ":: {\n";
    out += "    local name = 'service-" + n + "',\n";
    out += "    local replicas = " + std::to_string(1 + i % 5) + ",\n";
    out += "    name: name,\n";
    out += "    metadata: {\n";
    out += "      labels: util.labels(name, { version: 'v" + std::to_string(i % 7) + "' }),\n";
    out += "      annotations+: { \"checksum/config\": std.md5(name), owner: @'team-\"core\"' },\n";
    out += "    },\n";
    out += "    spec: {\n";
    // Gives 1 to 9, so the assert below holds: service 7 has 1 + 7 % 5 = 3 replicas, hence 5.
    out += "      replicas: replicas * 2 - 1,\n";
    out += "      ports: [util.port(8000 + p) for p in std.range(0, 3) if p % 2 == 0],\n";
    out += "      env: { [k]: std.toString(self.defaults[k]) for k in std.objectFields(self.defaults) },\n";
    out += "      defaults:: { LOG_LEVEL: 'info', WORKERS: replicas * 4, RATIO: 0.75, ENABLED: true },\n";
    // The parentheses make the modulo run before the string formatting.
    out += "      command: ['/bin/server', '--name=' + name, '--shard=%d' % (" + n + " % 16)],\n";
    out += "      probe(path='/healthz', delay=5):: { httpGet: { path: path, port: 8080 }, delaySeconds: delay },\n";
    out += "      liveness: self.probe(delay=10),\n";
    out += "      config: |||\n";
    out += "        # configuration of service " + n + "\n";
    out += "        listen = 0.0.0.0:8080\n";
    out += "        threads = 4\n";
    out += "      |||,\n";
    out += "    },\n";
    out += "    assert self.spec.replicas > 0 : 'replicas must be positive',\n";
    out += "  },\n";
    // A benchmark types into this `replicas: ` number, found after `deployed_N:`.
    out += "  deployed_" + n + ": $.service_" + n + " { spec+: { replicas: 3 } },\n";
    ++i;
  }
  // Fixtures halve this number to pick the middle service, so it must stay the last `count: ` in
  // the text.
  out += "  count: " + std::to_string(i) + ",\n}\n";
  return out;
}

}  // namespace quorvex::bench
