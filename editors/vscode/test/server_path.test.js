'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { findServer } = require('../src/server_path');

test('the configured server binary is found only when it is an executable file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-server-path-'));
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  const exe = path.join(bin, 'quorvex');
  fs.writeFileSync(exe, '#!/bin/sh\n');
  fs.chmodSync(exe, 0o755);
  const plain = path.join(bin, 'plain');
  fs.writeFileSync(plain, 'not a program\n');
  fs.chmodSync(plain, 0o644);
  fs.mkdirSync(path.join(bin, 'folder'));
  const envPath = ['', '/nonexistent', bin].join(path.delimiter);
  try {
    const cases = [
      ['an absolute path', exe, exe],
      ['a name on PATH', 'quorvex', exe],
      ['a path relative to the workspace', 'bin/quorvex', exe],
      ['surrounding blanks', ` ${exe} `, exe],
      ['a name missing from PATH', 'quorvex-missing', undefined],
      ['a missing path', path.join(dir, 'missing'), undefined],
      ['a file without execute permission', plain, undefined],
      ['a name on PATH without execute permission', 'plain', undefined],
      ['a directory', path.join(bin, 'folder'), undefined],
      ['a directory named on PATH', 'folder', undefined],
      ['an empty setting', '', undefined],
      ['a setting of the wrong type', 42, undefined],
    ];
    for (const [what, configured, expected] of cases) {
      assert.strictEqual(findServer(configured, { workspaceDir: dir, envPath }), expected, what);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
