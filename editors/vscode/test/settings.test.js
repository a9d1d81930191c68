'use strict';
// The contributed settings against the server's own record: the push the
// language client makes from them (VS Code nests the dotted keys of the
// section) holds every member at the server's default, and every value the
// Settings UI lets a user enter is one the real server accepts.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('child_process');
const manifest = require('../package.json');

const properties = manifest.contributes.configuration.properties;

// What the language client sends for `synchronize.configurationSection`.
function sectionOf(values) {
  const section = {};
  for (const [key, value] of Object.entries(values)) {
    const parts = key.split('.').slice(1);
    let at = section;
    for (const part of parts.slice(0, -1)) at = at[part] ??= {};
    at[parts[parts.length - 1]] = value;
  }
  return section;
}

function defaults() {
  return Object.fromEntries(Object.entries(properties).map(([key, p]) => [key, p.default]));
}

// The server's settings and their defaults, as its README lists them.
const serverDefaults = {
  diag: { linter: true, evaluate: false, timeLimitSeconds: 30, memoryLimitMiB: 4096 },
  jpaths: [],
  fmt: {
    indent: 2, maxBlankLines: 2, stringStyle: '"', commentStyle: '//', prettyFieldNames: true,
    padArrays: false, padObjects: true, sortImports: true, implicitPlus: true,
  },
  extVars: {}, extCode: {}, tlaVars: {}, tlaCode: {},
};

test('every contributed server setting is at the server default; the extension adds only its own', () => {
  const { server, trace, ...pushed } = sectionOf(defaults());
  assert.deepStrictEqual(pushed, serverDefaults);
  assert.deepStrictEqual(server, { path: 'quorvex' });
  assert.deepStrictEqual(trace, { server: 'off' });
});

// Values the contributed schema admits but the defaults do not show.
function admitted(key, p) {
  if (p.enum) return p.enum;
  switch (p.type) {
    case 'boolean': return [!p.default];
    case 'integer': return [7, 0, -1];
    case 'number': return [1.5, 7];
    case 'string': return ['/opt/quorvex/bin/quorvex'];
    case 'array': return [['lib', 'vendor']];
    case 'object': return [{ name: 'value', other: '{"a": 1}' }];
    default: throw new Error(`${key}: no sample for type ${p.type}`);
  }
}

function frame(message) {
  const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }));
  return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
}

// Sends each push to a real server and returns, for each, whether the
// server refused it (the log line that follows its "did change config").
function pushAll(pushes) {
  const binary = process.env.QUORVEX_BINARY;
  assert.ok(binary, 'QUORVEX_BINARY names the server binary');
  return new Promise((resolve, reject) => {
    const server = spawn(binary, ['lsp'], { stdio: ['pipe', 'pipe', 'pipe'] });
    let log = '';
    server.stderr.on('data', (d) => { log += d; });
    server.stdout.resume();
    server.on('error', reject);
    server.on('exit', (code) => {
      if (code !== 0) return reject(new Error(`server exited with ${code}:\n${log}`));
      const lines = log.split('\n').map((l) => l.replace(/^I\d{4} [\d:.]+\]/, ''));
      const refused = [];
      lines.forEach((line, i) => {
        if (line.startsWith('did change config: ')) {
          refused.push((lines[i + 1] || '').startsWith('failed to parse new configuration'));
        }
      });
      resolve({ refused, log });
    });
    server.stdin.write(frame({ id: 1, method: 'initialize', params: { processId: null, rootUri: null, capabilities: {} } }));
    server.stdin.write(frame({ method: 'initialized', params: {} }));
    for (const settings of pushes) {
      server.stdin.write(frame({ method: 'workspace/didChangeConfiguration', params: { settings } }));
    }
    server.stdin.write(frame({ id: 2, method: 'shutdown' }));
    server.stdin.end();
  });
}

test('the server accepts the defaults and every value the Settings UI admits, and refuses a wrong type', async () => {
  const cases = [['the defaults', { quorvex: sectionOf(defaults()) }, false]];
  for (const [key, p] of Object.entries(properties)) {
    for (const value of admitted(key, p)) {
      cases.push([`${key} = ${JSON.stringify(value)}`, { quorvex: sectionOf({ ...defaults(), [key]: value }) }, false]);
    }
  }
  // What a hand-edited settings.json can still hold.
  cases.push(['quorvex.diag.linter = "yes"', { quorvex: sectionOf({ ...defaults(), 'quorvex.diag.linter': 'yes' }) }, true]);
  cases.push(['quorvex.fmt.indent = 2.5', { quorvex: sectionOf({ ...defaults(), 'quorvex.fmt.indent': 2.5 }) }, true]);

  const { refused, log } = await pushAll(cases.map(([, settings]) => settings));
  assert.strictEqual(refused.length, cases.length, log);
  cases.forEach(([what, , expected], i) => assert.strictEqual(refused[i], expected, `${what}\n${log}`));
});
