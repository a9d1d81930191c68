// The round trip of tests/editors/roundtrip.json through the protocol
// libraries VS Code's language client is built on (vscode-jsonrpc and
// vscode-languageserver-protocol), with the `initialize` parameters VS Code
// sends: their framing, their records and positions counted in UTF-16 units
// must interoperate with the server.
//
// Environment: QUORVEX_BINARY (the server), QUORVEX_EXAMPLES (the example
// workspace, copied to a scratch directory first), QUORVEX_STEPS (the table),
// NODE_PATH (where `npm ci` put the packages).
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const url = require('node:url');

const protocol = require('vscode-languageserver-protocol/node');

const binary = process.env.QUORVEX_BINARY;
const steps = JSON.parse(fs.readFileSync(process.env.QUORVEX_STEPS, 'utf8')).steps;
const workspace = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-vscode-'));
fs.cpSync(process.env.QUORVEX_EXAMPLES, workspace, { recursive: true });

const timeoutMs = 20000;

// ---- Texts, markers and positions -----------------------------------------

// Editors' copies of the documents they have open, as JavaScript strings,
// whose indexes count UTF-16 units like the protocol's characters.
const openTexts = new Map();
const versions = new Map();

const uriOf = (file) => url.pathToFileURL(path.join(workspace, file)).href;
const textOf = (file) => openTexts.get(file) ?? fs.readFileSync(path.join(workspace, file), 'utf8');

// A marked text: "<|>" stands for a position, "<[" and "]>" around a part
// for that part's range. Answers UTF-16 offsets into `text`.
function locate(text, marked) {
  const plain = marked.replace('<|>', '').replace('<[', '').replace(']>', '');
  const at = text.indexOf(plain);
  assert.notEqual(at, -1, `not in the text: ${JSON.stringify(plain)}`);
  if (marked.includes('<|>')) {
    const offset = at + marked.indexOf('<|>');
    return { start: offset, end: offset };
  }
  const start = at + marked.indexOf('<[');
  return { start, end: at + marked.indexOf(']>') - 2 };
}

function positionAt(text, offset) {
  const before = text.slice(0, offset);
  const line = before.split('\n').length - 1;
  return { line, character: offset - (before.lastIndexOf('\n') + 1) };
}

const rangeOf = (file, marked) => {
  const text = textOf(file);
  const { start, end } = locate(text, marked);
  return { start: positionAt(text, start), end: positionAt(text, end) };
};

// ---- The table's vocabulary -----------------------------------------------

// Replaces {"$uri": file}, {"$range": [file, marked]}, {"$position": [file,
// marked]} and {"$jsonText": value}; matchers stay for `matches`.
function expand(value) {
  if (Array.isArray(value)) return value.map(expand);
  if (value === null || typeof value !== 'object') return value;
  if ('$uri' in value) return uriOf(value.$uri);
  if ('$range' in value) return rangeOf(...value.$range);
  if ('$position' in value) return rangeOf(...value.$position).start;
  if ('$jsonText' in value) return JSON.stringify(expand(value.$jsonText));
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, expand(v)]));
}

// Whether `actual` is what the expanded pattern describes: equal JSON, where
// {"$prefix": s} and {"$includes": s} match strings, {"$contains": [p...]}
// an array with an element matching each p, {"$minItems": n} an array of at
// least n elements, and {"$subset": {...}} an object with at least those
// members.
function mismatch(pattern, actual, where = '') {
  const fail = (why) => `${where || 'the answer'}: ${why}`;
  if (pattern !== null && typeof pattern === 'object' && !Array.isArray(pattern)) {
    if ('$prefix' in pattern) {
      return typeof actual === 'string' && actual.startsWith(pattern.$prefix) ? null
        : fail(`${JSON.stringify(actual)} does not start with ${JSON.stringify(pattern.$prefix)}`);
    }
    if ('$includes' in pattern) {
      return typeof actual === 'string' && actual.includes(pattern.$includes) ? null
        : fail(`${JSON.stringify(actual)} does not include ${JSON.stringify(pattern.$includes)}`);
    }
    if ('$contains' in pattern || '$minItems' in pattern) {
      if (!Array.isArray(actual)) return fail(`not an array: ${JSON.stringify(actual)}`);
      if (actual.length < (pattern.$minItems ?? 0)) return fail(`${actual.length} elements, fewer than ${pattern.$minItems}`);
      for (const p of pattern.$contains ?? []) {
        if (!actual.some((a) => mismatch(p, a) === null)) return fail(`no element matches ${JSON.stringify(p)}`);
      }
      return null;
    }
    const partial = '$subset' in pattern;
    const members = partial ? pattern.$subset : pattern;
    if (actual === null || typeof actual !== 'object' || Array.isArray(actual)) {
      return fail(`expected an object, got ${JSON.stringify(actual)}`);
    }
    for (const [k, p] of Object.entries(members)) {
      if (!(k in actual)) return fail(`no member ${k} in ${JSON.stringify(actual)}`);
      const m = mismatch(p, actual[k], `${where}.${k}`);
      if (m) return m;
    }
    if (!partial) {
      const extra = Object.keys(actual).filter((k) => !(k in members));
      if (extra.length) return fail(`unexpected members ${extra.join(', ')} in ${JSON.stringify(actual)}`);
    }
    return null;
  }
  if (Array.isArray(pattern)) {
    if (!Array.isArray(actual) || actual.length !== pattern.length) {
      return fail(`expected ${pattern.length} elements, got ${JSON.stringify(actual)}`);
    }
    for (let i = 0; i < pattern.length; i++) {
      const m = mismatch(pattern[i], actual[i], `${where}[${i}]`);
      if (m) return m;
    }
    return null;
  }
  return pattern === actual ? null : fail(`expected ${JSON.stringify(pattern)}, got ${JSON.stringify(actual)}`);
}

function assertMatches(pattern, actual) {
  const m = mismatch(expand(pattern), actual);
  assert.equal(m, null, m ?? '');
}

// Applies text edits the way VS Code does: ranges against the text before
// any of them, in UTF-16 units.
function applyEdits(text, edits) {
  const offsetOf = (p) => {
    const lines = text.split('\n');
    let offset = 0;
    for (let i = 0; i < p.line && i < lines.length; i++) offset += lines[i].length + 1;
    return Math.min(offset + (p.line < lines.length ? Math.min(p.character, lines[p.line].length) : 0), text.length);
  };
  const sorted = edits.map((e) => ({ start: offsetOf(e.range.start), end: offsetOf(e.range.end), text: e.newText }))
    .sort((a, b) => b.start - a.start);
  for (const e of sorted) text = text.slice(0, e.start) + e.text + text.slice(e.end);
  return text;
}

// ---- The server and the client connection ---------------------------------

const server = childProcess.spawn(binary, ['lsp'], { cwd: workspace, stdio: ['pipe', 'pipe', 'pipe'] });
let stderr = '';
server.stderr.setEncoding('utf8');
server.stderr.on('data', (d) => { stderr += d; });
const exited = new Promise((resolve) => server.on('exit', (code, signal) => resolve({ code, signal })));

const connection = protocol.createProtocolConnection(
  new protocol.StreamMessageReader(server.stdout), new protocol.StreamMessageWriter(server.stdin));

// Every published list, by document; waiters are woken on each arrival.
const published = new Map();
let waiters = [];
connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
  if (!published.has(params.uri)) published.set(params.uri, []);
  published.get(params.uri).push(params);
  for (const w of waiters) w();
});
const logMessages = [];
connection.onNotification(protocol.LogMessageNotification.type, (params) => logMessages.push(params));
connection.listen();

// Waits until `pick` finds a published list of `uri` (arrived after the
// `from`-th one) and answers it.
async function waitPublished(uri, from, pick) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = (published.get(uri) ?? []).slice(from).reverse().find(pick);
    if (found) return found;
    const left = deadline - Date.now();
    assert.ok(left > 0, `no diagnostics published for ${uri}`);
    await new Promise((resolve) => {
      const timer = setTimeout(resolve, left);
      waiters.push(() => { clearTimeout(timer); resolve(); });
    });
    waiters = [];
  }
}
const publishedCount = (uri) => (published.get(uri) ?? []).length;

// Waits for the list published for the document's newest version.
function waitCurrent(file) {
  const uri = uriOf(file);
  return waitPublished(uri, 0, (p) => p.version === versions.get(file));
}

function withTimeout(promise, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no answer to ${what}`)), timeoutMs);
  })]).finally(() => clearTimeout(timer));
}

// The text change VS Code sends: a range in UTF-16 units with its length.
function change(file, start, end, text) {
  const old = openTexts.get(file);
  const range = { start: positionAt(old, start), end: positionAt(old, end) };
  openTexts.set(file, old.slice(0, start) + text + old.slice(end));
  versions.set(file, versions.get(file) + 1);
  connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: uriOf(file), version: versions.get(file) },
    contentChanges: [{ range, rangeLength: end - start, text }],
  });
}

// ---- What VS Code sends ----------------------------------------------------

function initializeParams() {
  const params = JSON.parse(fs.readFileSync(path.join(__dirname, 'initialize_params.json'), 'utf8'));
  params.processId = process.pid;
  params.rootPath = workspace;
  params.rootUri = url.pathToFileURL(workspace).href;
  params.workspaceFolders = [{ uri: params.rootUri, name: path.basename(workspace) }];
  return params;
}

// ---- The steps --------------------------------------------------------------

const actions = {
  async initialize(step) {
    const result = await withTimeout(connection.sendRequest(protocol.InitializeRequest.type, initializeParams()), 'initialize');
    assertMatches(step.expect, result);
    connection.sendNotification(protocol.InitializedNotification.type, {});
    assert.deepEqual(logMessages.map((m) => m.message), ['Quorvex Server Initialized']);
  },

  async configure(step) {
    connection.sendNotification(protocol.DidChangeConfigurationNotification.type, { settings: step.settings });
  },

  async open(step) {
    if (step.text !== undefined) fs.writeFileSync(path.join(workspace, step.file), step.text);
    const text = fs.readFileSync(path.join(workspace, step.file), 'utf8');
    openTexts.set(step.file, text);
    versions.set(step.file, 1);
    connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
      textDocument: { uri: uriOf(step.file), languageId: 'jsonnet', version: 1, text },
    });
    const list = await waitCurrent(step.file);
    if (step.diagnostics) assertMatches(step.diagnostics, list.diagnostics);
  },

  async type(step) {
    const { start, end } = locate(openTexts.get(step.file), step.at);
    change(step.file, start, end, step.text);
    if (step.wait === false) return;
    const list = await waitCurrent(step.file);
    if (step.diagnostics) assertMatches(step.diagnostics, list.diagnostics);
  },

  // Many changes in a row, none waiting for the server.
  async burst(step) {
    for (let i = 0; i < step.count; i++) {
      const { start, end } = locate(openTexts.get(step.file), step.at);
      change(step.file, start, end, step.text);
    }
    const list = await waitCurrent(step.file);
    if (step.diagnostics) assertMatches(step.diagnostics, list.diagnostics);
  },

  async published(step) {
    const list = await waitCurrent(step.file);
    assertMatches(step.diagnostics, list.diagnostics);
  },

  async close(step) {
    const uri = uriOf(step.file);
    const from = publishedCount(uri);
    openTexts.delete(step.file);
    connection.sendNotification(protocol.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
    // Lists published for changes carry a version, the one on closing does not.
    const list = await waitPublished(uri, from, (p) => p.version === undefined);
    assertMatches(step.diagnostics, list.diagnostics);
  },

  async notify(step) {
    connection.sendNotification(step.method, expand(step.params ?? {}));
  },

  async request(step) {
    const params = expand(step.params ?? {});
    if (step.file !== undefined || step.uri !== undefined) {
      params.textDocument = { uri: uriOf(step.file ?? step.uri) };
    }
    if (step.at !== undefined) params.position = rangeOf(step.file, step.at).start;
    if (step.position !== undefined) params.position = step.position;
    let result;
    try {
      result = await withTimeout(connection.sendRequest(step.method, params), step.method);
    } catch (e) {
      if (!step.error) throw e;
      assertMatches(step.error, { code: e.code, message: e.message });
      return;
    }
    assert.ok(!step.error, `expected an error, got ${JSON.stringify(result)}`);
    if ('expect' in step) assertMatches(step.expect, result);
    if (step.jumpsTo) {
      assert.equal(result.length, 1);
      assert.equal(result[0].uri, uriOf(step.jumpsTo[0]));
      assert.deepEqual(result[0].range.start, rangeOf(...step.jumpsTo).start);
    }
    if (step.applied !== undefined) assert.equal(applyEdits(openTexts.get(step.file), result), step.applied);
    if (step.unchanged) assert.equal(applyEdits(openTexts.get(step.file), result), openTexts.get(step.file));
  },

  async shutdown() {
    assert.equal(await withTimeout(connection.sendRequest(protocol.ShutdownRequest.type), 'shutdown'), null);
    connection.sendNotification(protocol.ExitNotification.type);
    const { code } = await withTimeout(exited, 'exit');
    assert.equal(code, 0, 'exit after shutdown ends the server with status 0');
  },
};

test('the round trip with the VS Code protocol libraries', async (t) => {
  let failed = false;
  try {
    for (const step of steps) {
      await t.test(step.name, async () => {
        try {
          await actions[step.do](step);
        } catch (e) {
          failed = true;
          throw e;
        }
      });
    }
  } finally {
    connection.dispose();
    server.kill();
    fs.rmSync(workspace, { recursive: true, force: true });
    // The server's log tells what it made of the traffic.
    if (failed) process.stderr.write(`---- the server's standard error, last part ----\n${stderr.slice(-20000)}\n`);
  }
});
